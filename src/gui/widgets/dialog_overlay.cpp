#include "dialog_overlay.h"

#include "page_stack.h"
#include "screen_adapter.h"
#include "themes/default_theme_data.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>

namespace tolvane::gui {
namespace {
// The card: a rounded panel in the theme's surface colour.
class DialogCard final : public QFrame {
public:
    DialogCard(double radius, QWidget* parent)
        : QFrame(parent)
        , radius_(radius)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ThemeData::of(this).surface);
        painter.drawRoundedRect(QRectF(rect()), radius_, radius_);
    }

private:
    double radius_;
};
} // namespace

DialogOverlay::DialogOverlay(QSize cardSize, double radius, QWidget* parent)
    : QWidget(parent)
    , card_(new DialogCard(radius, this))
{
    const ThemeData& theme = ThemeData::of(parent);
    card_->setFixedSize(cardSize);
    card_->setPalette(theme.palette());
    // Presses on the card's empty space stay on the card; only the barrier dismisses.
    card_->setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(Qt::NoFocus);
}

DialogOverlay::~DialogOverlay() = default;

void DialogOverlay::open(QWidget* context)
{
    PageStack* stack = PageStack::of(context);
    if (!stack) {
        deleteLater();
        return;
    }
    opened_.start();
    stack->push(this, PageStack::Kind::Overlay);
}

void DialogOverlay::dismiss()
{
    if (dismissed_)
        return;
    dismissed_ = true;
    if (auto* stack = qobject_cast<PageStack*>(parentWidget()); !stack || !stack->pop(this))
        deleteLater();
    Q_EMIT dismissed();
}

void DialogOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), barrierColour);
}

void DialogOverlay::resizeEvent(QResizeEvent*)
{
    QRect area(QPoint(), card_->size());
    area.moveCenter(rect().center());
    card_->move(area.topLeft());
}

void DialogOverlay::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    // A press this soon after opening is the second half of the double click that
    // opened the dialog, not a click outside it.
    if (opened_.isValid() && opened_.elapsed() < QApplication::doubleClickInterval())
        return;
    dismiss();
}

void DialogOverlay::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
}

void DialogOverlay::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace tolvane::gui
