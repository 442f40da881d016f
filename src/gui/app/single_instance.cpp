#include "single_instance.h"

#include "logging.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace tolvane::gui {
namespace {
constexpr int waitMs = 1000;
const QByteArray activate = "activate\n";
} // namespace

QString SingleInstance::defaultKey()
{
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("USERNAME");
    return QStringLiteral("tolvane-desktop-") + (user.isEmpty() ? QStringLiteral("default") : user);
}

SingleInstance::SingleInstance(QString key, QObject* parent)
    : QObject(parent)
    , key_(std::move(key))
{
}

SingleInstance::~SingleInstance() = default;

// Runs before the window exists, so its short waits hold up nothing on screen.
bool SingleInstance::claim()
{
    QLocalSocket probe;
    probe.connectToServer(key_);
    if (probe.waitForConnected(waitMs)) {
        probe.write(activate);
        probe.waitForBytesWritten(waitMs);
        // Wait for the first one to take the message before leaving.
        probe.waitForReadyRead(waitMs);
        probe.disconnectFromServer();
        return false;
    }
    // Nobody answers: a socket file left by a program that ended without cleaning up.
    QLocalServer::removeServer(key_);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(key_)) {
        // Another start may have won the race; still show a window rather than none.
        qCWarning(lcGui).noquote() << "cannot listen for later starts:" << server_->errorString();
        return true;
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* client = server_->nextPendingConnection()) {
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            connect(client, &QLocalSocket::readyRead, this, [this, client] {
                if (!client->canReadLine())
                    return;
                if (client->readLine() == activate) {
                    client->write("ok\n");
                    qCInfo(lcGui) << "another start asked for the window";
                    Q_EMIT activationRequested();
                }
            });
        }
    });
    return true;
}

} // namespace tolvane::gui
