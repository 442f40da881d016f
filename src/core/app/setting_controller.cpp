/*
 * Backs the settings page with a thin layer over one Services instance. The getters read the
 * file-system server's state and the address filter straight from it, and the two change methods
 * act on it. changed is emitted after each switch and whenever the services report a state change,
 * so views read again rather than cache.
 */
#include "setting_controller.h"

#include "app/services.h"
#include "logging.h"

namespace tolvane {

SettingController::SettingController(Services* services, QObject* parent)
    : QObject(parent)
    , services_(services)
{
    connect(services_, &Services::stateChanged, this, &SettingController::changed);
    qCDebug(lcStartup) << "SettingController ready";
}

bool SettingController::filterEnabled() const
{
    return services_->mobileAddressFilter();
}

bool SettingController::serverEnable() const
{
    return services_->fileSystemServer().running;
}

QString SettingController::serverError() const
{
    return services_->fileSystemServer().error;
}

void SettingController::serverEnableChange(bool value)
{
    // A start that fails reports through the services' notice and leaves the switch off.
    if (value)
        services_->startFileSystemServer();
    else
        services_->stopFileSystemServer();
    Q_EMIT changed();
}

void SettingController::filterEnabledChange(bool value)
{
    if (value == services_->mobileAddressFilter())
        return;
    services_->setMobileAddressFilter(value);
    Q_EMIT changed();
}

QStringList SettingController::fileSystemLinks() const
{
    const ServiceState& state = services_->fileSystemServer();
    const quint16 port = state.port ? state.port : services_->options().fsPort;
    QStringList links;
    for (const QString& address : services_->localAddresses())
        links.append(QStringLiteral("http://%1:%2").arg(address).arg(port));
    return links;
}

} // namespace tolvane
