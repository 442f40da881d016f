#pragma once

#include "focus_visible.h"

#include <QAbstractButton>
#include <functional>

namespace tolvane {

// A round 48 x 48 touch area (scaled) holding an icon with 12 of space around it. It
// takes the focus from the keyboard (Tab), answers Enter and Space, and says what it
// does in a tooltip and to screen readers.
class VoIconButton final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VoIconButton)

public:
    VoIconButton(const QIcon& icon, const QString& toolTip, std::function<void()> onTap, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    FocusVisible focusVisible_;
};

} // namespace tolvane
