#pragma once

#include "config/config.h"
#include "multicast.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

namespace tolvane {

// What an announcement heard on the network means to this device: when another device
// on one of our /24 networks opens a sharing window, ask the user whether to join it.
// Also forwards this device's own announcements to its Multicast, and holds the switch
// that keeps prompts away while this device shows a window of its own.
//
// The prompt itself is a view: Global only emits joinPromptRequested; the screens show
// a dialog, the terminal a line.
class Global final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Global)

public:
    using LocalAddressSource = std::function<QStringList()>;

    // The process's Services own one; `localAddress` gives the device's addresses
    // afresh on every call (PlatformUtil::localAddress by default).
    explicit Global(quint16 port = Config::discoveryPort, LocalAddressSource localAddress = {},
                    QObject* parent = nullptr);

    // Starts listening for announcements; later calls register nothing.
    void initGlobal();
    void startSendBoardcast(const QString& message);
    void stopSendBoradcast();
    void enableShowDialog();
    void disableShowDialog();

    bool isInit() const { return isInit_; }
    bool isShowDialog() const { return isShowDialog_; }
    // Window ids already handled, in arrival order, the newest within the bounds below.
    const QStringList& seenWindowIds() const { return seenWindowIds_; }
    // Any device can announce any number of ids, so only the newest are remembered: at
    // most `count` ids of `characters` in all. A forgotten window that still announces
    // prompts again.
    void setSeenWindowIdsBound(qsizetype count, qsizetype characters);
    static constexpr qsizetype maxSeenWindowIds = 1024;
    static constexpr qsizetype maxSeenWindowIdCharacters = 64 * 1024;
    // Addresses looked at in one announcement.
    static constexpr qsizetype maxAddressesPerAnnouncement = 16;
    Multicast& multicast() { return multicast_; }
    // One announcement as the listener decoded it ("windowId address address..."),
    // from the device at `address`.
    void receiveUdpMessage(const QString& message, const QString& address);

    // The chat server address a prompt for `address` joins.
    static QString chatServerAddress(const QString& address);
    // Four decimal numbers 0 to 255 without leading zeros, joined by dots: the only
    // announced addresses a prompt offers (a name such as 192.168.1.evil.com shares the
    // first three parts of an address but leads elsewhere).
    static bool isDottedQuad(const QString& address);

Q_SIGNALS:
    // A window not heard before, with the addresses it announced.
    void windowAnnounced(const QString& windowId, const QStringList& addresses);
    // Ask the user whether to join the window at `address` (an announced address on
    // one of this device's networks). One request per (announced address, local address
    // on its segment) pair, so two local addresses on one network give two.
    void joinPromptRequested(const QString& address, const QString& windowId);
    // Every heard datagram ends here once its handling is complete, whether it was
    // ignored, new or prompted.
    void announcementHandled(const QString& windowId);

private:
    void handleAddress(const QString& windowId, const QStringList& tokens, qsizetype index);
    void rememberWindowId(const QString& windowId, const QString& key);

    Multicast multicast_;
    bool isInit_ = false;
    bool isShowDialog_ = true;
    QStringList seenWindowIds_;
    QStringList seenKeys_; // id and announced addresses, in step with seenWindowIds_
    qsizetype seenWindowIdCharacters_ = 0;
    qsizetype seenWindowIdsMax_ = maxSeenWindowIds;
    qsizetype seenWindowIdCharactersMax_ = maxSeenWindowIdCharacters;
    const LocalAddressSource localAddress_;
};

} // namespace tolvane
