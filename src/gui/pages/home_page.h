#pragma once

#include <QIcon>
#include <QWidget>

namespace tolvane {
class SettingController;
class VoCardButton;
class VoIconButton;
} // namespace tolvane

namespace tolvane::gui {

class AppNavigator;
class WaterRipple;

// The first screen: settings (and on phones the QR scanner) at the top, the logo with
// its ripple in the middle, and the two cards "发起共享" and "加入共享" at the bottom.
class HomePage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HomePage)

public:
    HomePage(AppNavigator* navigator, SettingController* settings, QWidget* parent = nullptr);

    VoIconButton* settingsButton() const { return settingsButton_; }
    // On phones, and on desktop systems that have a camera.
    VoIconButton* scanButton() const { return scanButton_; }
    // Desktop systems only: a QR code from a picture file.
    VoIconButton* imageScanButton() const { return imageScanButton_; }
    VoCardButton* createCard() const { return createCard_; }
    VoCardButton* joinCard() const { return joinCard_; }
    WaterRipple* ripple() const { return ripple_; }
    QWidget* logo() const { return logo_; }

    void openSettings();
    void openJoinDialog();
    // The picture chooser; the chosen picture's code is joined.
    void openImageScan();

    // The logo as the program's icon.
    static QIcon logoIcon();

Q_SIGNALS:
    // The QR icon: the camera scanner opens.
    void scanRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeRipple();

    AppNavigator* navigator_;
    SettingController* settings_;
    VoIconButton* settingsButton_ = nullptr;
    VoIconButton* scanButton_ = nullptr;
    VoIconButton* imageScanButton_ = nullptr;
    VoCardButton* createCard_ = nullptr;
    VoCardButton* joinCard_ = nullptr;
    WaterRipple* ripple_ = nullptr;
    QWidget* logo_ = nullptr;
};

} // namespace tolvane::gui
