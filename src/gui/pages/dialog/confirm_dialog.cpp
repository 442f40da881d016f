/*
 * Builds a small card with the question and two text buttons, and runs the callback at most once.
 * Confirm answers yes and then dismisses; cancel dismisses, and the dismissed signal and the
 * destructor each answer no. answer() empties the stored callback before calling it, so any later
 * no finds nothing to run.
 */
#include "confirm_dialog.h"

#include "screen_adapter.h"
#include "themes/default_theme_data.h"
#include "widgets/text_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tolvane::gui {

ConfirmDialog::ConfirmDialog(const QString& question, const QString& confirmText, std::function<void(bool)> answer,
                             QWidget* parent)
    : DialogOverlay(QSize(wi(280), wi(140)), w(12), parent)
    , answer_(std::move(answer))
{
    const ThemeData& theme = ThemeData::of(parent);
    auto* layout = new QVBoxLayout(card());
    layout->setContentsMargins(wi(16), wi(18), wi(8), wi(8));
    question_ = new QLabel(question, card());
    question_->setFont(ThemeData::font(16, QFont::Bold));
    question_->setWordWrap(true);
    QPalette colours = question_->palette();
    colours.setColor(QPalette::WindowText, theme.headlineText);
    question_->setPalette(colours);
    layout->addWidget(question_);
    layout->addStretch(1);

    auto* row = new QHBoxLayout;
    row->setSpacing(wi(4));
    row->addStretch(1);
    cancel_ = textButton(tr("取消"), theme.onSurface, card());
    confirm_ = textButton(confirmText, theme.emphasis, card());
    row->addWidget(cancel_);
    row->addWidget(confirm_);
    layout->addLayout(row);
    // A stray Enter keeps what runs.
    cancel_->setFocus();

    connect(cancel_, &QPushButton::clicked, this, &DialogOverlay::dismiss);
    connect(confirm_, &QPushButton::clicked, this, [this] {
        // Yes must come before dismiss: the dismissed handler answers no, and only the first
        // answer counts.
        this->answer(true);
        dismiss();
    });
    connect(this, &DialogOverlay::dismissed, this, [this] { this->answer(false); });
}

ConfirmDialog::~ConfirmDialog()
{
    answer(false);
}

void ConfirmDialog::answer(bool yes)
{
    // std::exchange leaves answer_ empty before the call, so a callback that leads back into
    // answer() runs nothing.
    if (auto answer = std::exchange(answer_, nullptr))
        answer(yes);
}

} // namespace tolvane::gui
