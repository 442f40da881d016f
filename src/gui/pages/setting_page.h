#pragma once

#include "focus_visible.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace tolvane {
class SettingController;
}

namespace tolvane::gui {

class QrCodeView;
class TitleBar;
class VoSwitch;

// One row of the settings: a bold title over a faded subtitle, and an optional switch
// at the right end.
class SettingItem final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingItem)

public:
    SettingItem(const QString& title, const QString& subtitle, VoSwitch* control = nullptr, QWidget* parent = nullptr);

    void setSubtitle(const QString& text, bool isError = false);
    QLabel* subtitle() const { return subtitle_; }
    VoSwitch* control() const { return control_; }

private:
    QLabel* subtitle_;
    VoSwitch* control_;
};

// One link under which a browser reaches this device's files: a small mark and the
// link. A click (or Enter) copies it.
class LinkRow final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LinkRow)

public:
    LinkRow(const QString& link, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    FocusVisible focusVisible_;
};

// The settings: the ports, the two switches, and the links for browsing this device's
// files with the QR code of the chosen one.
class SettingPage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingPage)

public:
    explicit SettingPage(SettingController* controller, QWidget* parent = nullptr);

    VoSwitch* serverSwitch() const { return serverItem_->control(); }
    VoSwitch* filterSwitch() const { return filterItem_->control(); }
    SettingItem* serverItem() const { return serverItem_; }
    QrCodeView* qrCode() const { return qr_; }
    QList<LinkRow*> links() const { return links_; }
    TitleBar* titleBar() const { return titleBar_; }

    // Reads the local addresses and shows the first link in the QR code.
    void getAddress();
    // Copies the link, shows it in the QR code and says so.
    void copyLink(const QString& link);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();
    void showLinks(const QStringList& links);

    SettingController* controller_;
    TitleBar* titleBar_;
    SettingItem* serverItem_;
    SettingItem* filterItem_;
    QrCodeView* qr_;
    QLabel* note_;
    QVBoxLayout* linkLayout_;
    QList<LinkRow*> links_;
    QStringList addresses_;
};

} // namespace tolvane::gui
