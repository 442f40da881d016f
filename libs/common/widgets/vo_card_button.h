#pragma once

#include "focus_visible.h"

#include <QAbstractButton>
#include <QColor>
#include <QElapsedTimer>
#include <QVariantAnimation>
#include <functional>

namespace tolvane {

// A large rounded card that sinks slightly while pressed (98 % of its size, its faint
// shadow gone) and gives the press feedback on the way down and up. Sliding off before
// letting go cancels the tap; a double click counts once. Without onTap it does not
// react at all. Tab reaches it; Enter and Space press it.
class VoCardButton final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VoCardButton)

public:
    struct Look {
        QColor background;
        double radius = 24;
        double margin = 8;
        QColor shadow = Qt::black;
    };
    static constexpr int pressMs = 100;

    // The child (the card's content) is laid out inside the card and lets clicks through.
    VoCardButton(QWidget* child, std::function<void()> onTap, Look look, QWidget* parent = nullptr);

    // 0 at rest, 1 pressed.
    double pressValue() const { return t_; }
    QWidget* child() const { return child_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void animateTo(double end);
    QRectF cardRect() const;

    QWidget* child_;
    std::function<void()> onTap_;
    Look look_;
    QVariantAnimation animation_;
    double t_ = 0;
    QElapsedTimer lastTap_;
    FocusVisible focusVisible_;
};

} // namespace tolvane
