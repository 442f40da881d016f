/*
 * Lays out a fixed-height page header with the back button on the left and the title label taking
 * the rest of the row.
 */
#include "title_bar.h"

#include "screen_adapter.h"
#include "themes/default_theme_data.h"
#include "vo_icon_button.h"
#include "widgets/svg_icon.h"

#include <QHBoxLayout>
#include <QLabel>

namespace tolvane::gui {

TitleBar::TitleBar(const QString& title, double titleSize, std::function<void()> onBack, QWidget* parent)
    : QWidget(parent)
{
    // Colours are read from the parent's theme once, here.
    const ThemeData& theme = ThemeData::of(parent);
    setFixedHeight(wi(56));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(wi(4), 0, wi(12), 0);
    layout->setSpacing(wi(8));
    back_ = new VoIconButton(svgIcon(QStringLiteral(":/assets/icon/arrow_back.svg"), theme.appBarIcon), tr("返回"),
                             std::move(onBack), this);
    title_ = new QLabel(title, this);
    title_->setFont(ThemeData::font(titleSize, theme.appBarTitleWeight));
    // The title colour is set in the label's own palette as WindowText, the role a QLabel paints
    // its text with.
    QPalette colours = title_->palette();
    colours.setColor(QPalette::WindowText, theme.appBarTitle);
    title_->setPalette(colours);
    layout->addWidget(back_);
    // Stretch 1 gives the title all the width left after the back button.
    layout->addWidget(title_, 1);
}

} // namespace tolvane::gui
