#include "vo_icon_button.h"

#include "screen_adapter.h"

#include <QPainter>

namespace tolvane {

VoIconButton::VoIconButton(const QIcon& icon, std::function<void()> onTap, QWidget* parent)
    : QAbstractButton(parent)
{
    setIcon(icon);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(sizeHint());
    if (onTap)
        connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
}

QSize VoIconButton::sizeHint() const
{
    const int side = qRound(w(48));
    return {side, side};
}

void VoIconButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 30));
        painter.drawEllipse(rect());
    }
    const int pad = qRound(w(12));
    icon().paint(&painter, rect().adjusted(pad, pad, -pad, -pad));
}

} // namespace tolvane
