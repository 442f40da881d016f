#pragma once

#include "focus_visible.h"

#include <QAbstractButton>
#include <QVariantAnimation>

namespace tolvane::gui {

// An on/off switch in the theme's colours: a rounded track with a round thumb that
// slides across. Tab reaches it; Space and Enter toggle it.
class VoSwitch final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VoSwitch)

public:
    explicit VoSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void checkStateSet() override;
    void nextCheckState() override;

private:
    QVariantAnimation slide_;
    double position_ = 0; // 0 off, 1 on
    FocusVisible focusVisible_;
};

} // namespace tolvane::gui
