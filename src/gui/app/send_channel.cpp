/*
 * Turns a location handed in by the phone into a local path and passes it to the topmost sharing
 * window, which it finds through the navigator. One channel at a time lives in a function-local
 * static; install() replaces it and deletes the previous one.
 */
#include "send_channel.h"

#include "app/app_navigator.h"
#include "controller/chat_controller.h"
#include "logging.h"
#include "toast.h"

#include <QUrl>

namespace tolvane::gui {
namespace {
std::unique_ptr<SendChannel>& current()
{
    static std::unique_ptr<SendChannel> channel;
    return channel;
}
} // namespace

SendChannel::SendChannel(AppNavigator* navigator)
    : navigator_(navigator)
{
}

QString SendChannel::realPath(const QString& argument)
{
    QString path = argument;
    // remove() and replace() act on every occurrence, not only a leading one.
    path.remove(QStringLiteral("file://"));
    // That launcher's provider roots data_app at /data/app.
    path.replace(QStringLiteral("content://com.miui.home.fileprovider/data_app"), QStringLiteral("/data/app"));
    // The companion app's provider: an absolute path follows its prefix.
    path.remove(QStringLiteral("content://com.quenlo.vesk.fileprovider/root"));
    qCDebug(lcGui).noquote() << "send_file response realPath => " + path;
    // Percent-decoding runs last, on the UTF-8 bytes, after the prefixes are gone: "%20" becomes a
    // space.
    return QUrl::fromPercentEncoding(path.toUtf8());
}

SendChannel::Result SendChannel::handle(const QString& method, const QString& argument)
{
    if (method != sendFileMethod)
        return Result::ignored;
    const QString path = realPath(argument);
    // navigator_ is a QPointer, so after the navigator is deleted a delivery reports that no
    // window is open.
    ChatController* window = navigator_ ? navigator_->chatController() : nullptr;
    if (!window) {
        showToast(tr("没有打开的共享窗口，文件未发送"));
        return Result::noWindow;
    }
    window->sendFileFromPath(path);
    return Result::sent;
}

void SendChannel::install(AppNavigator* navigator)
{
    current() = std::make_unique<SendChannel>(navigator);
}

SendChannel* SendChannel::installed()
{
    return current().get();
}

} // namespace tolvane::gui
