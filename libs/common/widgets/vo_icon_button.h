#pragma once

#include <QAbstractButton>
#include <functional>

namespace tolvane {

// A round 48 x 48 touch area (scaled) holding an icon with 12 of space around it.
class VoIconButton final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VoIconButton)

public:
    VoIconButton(const QIcon& icon, std::function<void()> onTap, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tolvane
