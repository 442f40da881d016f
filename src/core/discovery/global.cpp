#include "global.h"

#include "logging.h"
#include "net/ip_string.h"
#include "platform_util.h"

#include <QCoreApplication>
#include <QTimer>

namespace tolvane {

Global::Global(quint16 port, LocalAddressSource localAddress, QObject* parent)
    : QObject(parent)
    , multicast_(port)
    , localAddress_(localAddress ? std::move(localAddress) : LocalAddressSource(&PlatformUtil::localAddress))
{
}

void Global::initGlobal()
{
    qCInfo(lcDiscovery).noquote() << "initGlobal";
    if (isInit_)
        return;
    isInit_ = true;
    multicast_.addListener(
        [this](const QString& message, const QString& address) { receiveUdpMessage(message, address); });
}

void Global::startSendBoardcast(const QString& message)
{
    multicast_.startSendBoardcast(message);
}

void Global::stopSendBoradcast()
{
    multicast_.stopSendBoardcast();
}

void Global::enableShowDialog()
{
    isShowDialog_ = true;
}

void Global::disableShowDialog()
{
    isShowDialog_ = false;
}

QString Global::chatServerAddress(const QString& address)
{
    return QStringLiteral("http://") + address + u':' + QString::number(Config::chatPort);
}

bool Global::isDottedQuad(const QString& address)
{
    const QStringList parts = address.split(u'.');
    if (parts.size() != 4)
        return false;
    for (const QString& part : parts) {
        if (part.isEmpty() || part.size() > 3 || (part.size() > 1 && part.front() == u'0'))
            return false;
        for (const QChar c : part) {
            if (c < u'0' || c > u'9')
                return false;
        }
        if (part.toInt() > 255)
            return false;
    }
    return true;
}

void Global::setSeenWindowIdsBound(qsizetype count, qsizetype characters)
{
    seenWindowIdsMax_ = count;
    seenWindowIdCharactersMax_ = characters;
}

void Global::rememberWindowId(const QString& windowId, const QString& key)
{
    seenWindowIds_.append(windowId);
    seenKeys_.append(key);
    seenWindowIdCharacters_ += key.size();
    while (!seenWindowIds_.isEmpty() &&
           (seenWindowIds_.size() > seenWindowIdsMax_ || seenWindowIdCharacters_ > seenWindowIdCharactersMax_)) {
        seenWindowIds_.removeFirst();
        seenWindowIdCharacters_ -= seenKeys_.takeFirst().size();
    }
}

// Only the addresses inside the text count; the sender's own address is not used.
void Global::receiveUdpMessage(const QString& message, const QString&)
{
    const QString windowId = message.split(u' ').first();
    QString rest = message;
    if (!windowId.isEmpty())
        rest.remove(windowId);
    rest = rest.trimmed();

    // A window is known by its id and the addresses it announced: ids are short enough
    // to guess, and a device announcing another's id must not hide that window.
    const QString key = windowId + u' ' + rest;
    // While a window of our own is open, announcements pass unrecorded, so that a window
    // still announcing after we leave ours prompts then.
    if (!isShowDialog_ || seenKeys_.contains(key)) {
        Q_EMIT announcementHandled(windowId);
        return;
    }
    // Recorded before any address is looked at, so repetitions that arrive while this
    // one is still being handled are already ignored.
    rememberWindowId(windowId, key);
    // A device has a handful of addresses; a datagram full of them costs no more.
    const QStringList tokens = rest.split(u' ').mid(0, maxAddressesPerAnnouncement);
    Q_EMIT windowAnnounced(windowId, rest.isEmpty() ? QStringList() : tokens);
    handleAddress(windowId, tokens, 0);
}

// One announced address per turn of the event loop, each against a fresh enumeration.
void Global::handleAddress(const QString& windowId, const QStringList& tokens, qsizetype index)
{
    if (index >= tokens.size()) {
        Q_EMIT announcementHandled(windowId);
        return;
    }
    const QString token = tokens.at(index);
    qCVerbose(lcDiscovery) << "消息带有的address -> " + token;
    QTimer::singleShot(0, this, [this, windowId, tokens, index, token] {
        // Anything but an address in dotted form is never offered, so it needs no lookup.
        const QStringList locals = isDottedQuad(token) ? localAddress_() : QStringList();
        for (const QString& local : locals) {
            if (IpString::isSameSegment(token, local)) {
                qCDebug(lcDiscovery).noquote() << "其中消息的 -> " + token + " 与本地的" + local + " 在同一个局域网";
                Q_EMIT joinPromptRequested(token, windowId);
            }
        }
        handleAddress(windowId, tokens, index + 1);
    });
}

} // namespace tolvane
