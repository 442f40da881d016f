#pragma once

#include <QObject>
#include <QStringList>

namespace tolvane {

class Services;

// The state behind the settings page: the two switches, each acting on the running
// services, and the links under which a browser reaches this device's files. Lives as
// long as the home page; nothing is kept across starts.
class SettingController final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingController)

public:
    explicit SettingController(Services* services, QObject* parent = nullptr);

    // "IP过滤开关": whether addresses beginning "10." are left out of what this device offers.
    bool filterEnabled() const;
    // "开启文件静态部署": whether the file-system server really runs (a taken port shows off).
    bool serverEnable() const;
    // Why the file-system server is not running, when it failed.
    QString serverError() const;

    void serverEnableChange(bool value);
    void filterEnabledChange(bool value);

    // "http://A:port" for every local address, in interface order.
    QStringList fileSystemLinks() const;

Q_SIGNALS:
    // Either switch or the server's state changed; views read the state again.
    void changed();

private:
    Services* services_;
};

} // namespace tolvane
