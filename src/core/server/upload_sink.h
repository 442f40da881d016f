#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>

namespace tolvane {

// What a browser may send into a window. Anyone on the network can reach the chat port,
// so every bound holds whatever the sender announces or fails to send.
struct UploadLimits {
    // One upload; browsers send photos and videos, rarely more than a few GiB.
    qint64 maxBytes = qint64(4) << 30;
    // An upload must also leave this much of the disk free.
    qint64 diskMarginBytes = qint64(512) << 20;
    // Uploads running at once from one address.
    int maxPerPeer = 4;
    // A body that sends nothing for this long is dropped, and its file with it.
    int stallTimeoutMs = 30'000;
};

// One finished upload, already under its final name.
struct UploadedFile {
    QString path; // absolute, inside the sink's folder
    QString name; // the name the file got (may differ from the one asked for)
    qint64 size = 0;
    QString peerAddress; // who sent it
};

// Where uploads into a window go and who learns of them. The chat server takes uploads
// only while a sink is set: the host's open window, or a relay started with a folder.
struct UploadSink {
    QString folder; // exists; uploads are written here and nowhere else
    UploadLimits limits;
    // Called on the event loop once a file is complete and named.
    std::function<void(const UploadedFile&)> uploaded;
};

} // namespace tolvane
