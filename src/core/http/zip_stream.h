#pragma once

#include "http_response.h"

#include <QDateTime>
#include <QFile>
#include <QList>
#include <QString>

namespace tolvane::http {

class ShelfRouter;

// One entry of a folder's zip.
struct ZipEntry {
    QString name; // inside the archive, "/"-separated; a folder's ends with "/"
    QString path; // on disk; empty for a folder
    qint64 size = 0;
};

// A zip of files streamed as it is read: entries stored as they are (photos and videos do
// not shrink, and storing keeps the length known before the first byte, so clients show
// progress), each CRC-32 computed while its bytes go out and written in a data descriptor
// after them. That costs no second pass over the folder and no temporary file; the
// archive starts at once. ZIP64 records are written where a size, an offset or the entry
// count needs them (or everywhere, when forced, for tests). A file that turns out shorter
// than listed cuts the stream (the length was promised); one that grew is sent as listed.
class ZipStream final : public BodySource {
public:
    explicit ZipStream(QList<ZipEntry> entries, bool forceZip64 = false);

    // The archive's exact length.
    qint64 length() const { return length_; }
    QByteArray read(qint64 maxSize) override;

private:
    struct Written {
        quint32 crc = 0;
        qint64 offset = 0;
        quint16 dosTime = 0;
        quint16 dosDate = 0;
    };

    bool zip64Entry(const ZipEntry& entry) const;
    QByteArray localHeader(qsizetype index);
    QByteArray descriptor(qsizetype index) const;
    QByteArray centralEntry(qsizetype index) const;
    QByteArray end() const;
    bool zip64End() const;

    QList<ZipEntry> entries_;
    QList<Written> written_;
    bool force_;
    qint64 length_ = 0;
    qint64 centralOffset_ = 0;
    qint64 centralSize_ = 0;

    enum class Stage { Header, Data, Central, End, Done };
    Stage stage_ = Stage::Header;
    qsizetype index_ = 0;
    qint64 position_ = 0; // bytes produced so far
    qint64 dataLeft_ = 0;
    QFile file_;
};

// Adds a GET (and HEAD) route answering the zip of `entries` as an attachment named
// `archiveName`.
void addZipRoute(ShelfRouter& router, const QByteArray& route, const QString& archiveName, QList<ZipEntry> entries);

} // namespace tolvane::http
