/*
 * Streams files and folders as a stored (uncompressed) zip whose exact length is fixed when the
 * ZipStream is built. The constructor works out every entry's offset and the central directory's
 * size from names and listed sizes alone. read() then runs a stage machine: for each entry a local
 * header, the file bytes and a data descriptor, followed by the central directory and the end
 * records. localHeader() stores each entry's DOS time and read() its CRC in written_, and
 * centralEntry() repeats both, so central entries must go out after all local data. addZipRoute
 * serves a fresh stream per request with download headers.
 */
#include "zip_stream.h"

#include "shelf_router.h"
#include "url_path.h"

#include <QFileInfo>
#include <stdexcept>
#include <zlib.h>

namespace tolvane::http {
namespace {

constexpr quint32 localSignature = 0x04034b50;
constexpr quint32 descriptorSignature = 0x08074b50;
constexpr quint32 centralSignature = 0x02014b50;
constexpr quint32 zip64EndSignature = 0x06064b50;
constexpr quint32 zip64LocatorSignature = 0x07064b50;
constexpr quint32 endSignature = 0x06054b50;
// In zip records a 32-bit field set to all ones says the real figure is in a ZIP64 extra field or
// record.
constexpr quint32 max32 = 0xffffffff;
constexpr quint16 flagDescriptor = 0x0008; // CRC and sizes follow the data
constexpr quint16 flagUtf8 = 0x0800;       // names are UTF-8
// Caps one file read per pass at 1 MiB, so a large maxSize never reads a whole file into memory at
// once.
constexpr qint64 readStep = 1 << 20;

// Zip fields are little-endian, low byte first: 0x0123 is appended as 0x23 then 0x01.
void put16(QByteArray& out, quint16 value)
{
    const char bytes[2] = {char(value & 0xff), char(value >> 8)};
    out.append(bytes, 2);
}

void put32(QByteArray& out, quint32 value)
{
    put16(out, quint16(value & 0xffff));
    put16(out, quint16(value >> 16));
}

void put64(QByteArray& out, quint64 value)
{
    put32(out, quint32(value & max32));
    put32(out, quint32(value >> 32));
}

// An entry is a folder only by its trailing "/"; folders get no data and no descriptor.
bool isFolder(const ZipEntry& entry)
{
    return entry.name.endsWith(u'/');
}

// MS-DOS time and date: what every zip reader shows; before 1980 it has no words for.
std::pair<quint16, quint16> dosTimeOf(const QString& path)
{
    // An empty path (a folder) takes the current time, since there is no file to ask.
    QDateTime time = path.isEmpty() ? QDateTime::currentDateTime() : QFileInfo(path).lastModified();
    if (!time.isValid() || time.date().year() < 1980)
        time = QDateTime(QDate(1980, 1, 1), QTime(0, 0));
    const QDate d = time.date();
    const QTime t = time.time();
    // Packs the time as hour in 5 bits, minute in 6 and halved seconds in 5, and the date as years
    // since 1980, month and day; 14:37:59 gives (14<<11)|(37<<5)|29 = 29885.
    return {quint16((t.hour() << 11) | (t.minute() << 5) | (t.second() / 2)),
            quint16(((d.year() - 1980) << 9) | (d.month() << 5) | d.day())};
}

} // namespace

ZipStream::ZipStream(QList<ZipEntry> entries, bool forceZip64)
    : entries_(std::move(entries))
    , written_(entries_.size())
    , force_(forceZip64)
{
    // Every size is known before the first byte, so every offset is too.
    qint64 offset = 0;
    for (qsizetype i = 0; i < entries_.size(); ++i) {
        const ZipEntry& entry = entries_.at(i);
        const qint64 nameBytes = entry.name.toUtf8().size();
        written_[i].offset = offset;
        // The local header is 30 fixed bytes plus the name's UTF-8 length (not its QString length)
        // plus, for ZIP64, a 20-byte extra: a 4-byte tag and length and two 8-byte sizes.
        offset += 30 + nameBytes + (zip64Entry(entry) ? 20 : 0);
        // A file adds its data and a descriptor of 16 bytes (signature, CRC, two 32-bit sizes), or
        // 24 with 64-bit sizes; "a.txt" of 10 bytes takes 35 + 10 + 16 = 61 bytes.
        if (!isFolder(entry))
            offset += entry.size + (zip64Entry(entry) ? 24 : 16);
    }
    centralOffset_ = offset;
    // A central entry's size depends only on its name and on which ZIP64 fields it needs, not on
    // CRC or time, so building it here while those are still zero gives the right size.
    for (qsizetype i = 0; i < entries_.size(); ++i)
        centralSize_ += centralEntry(i).size();
    // Adds the ZIP64 end record (56) and locator (20) when needed, then the 22-byte end record;
    // the single 10-byte "a.txt" gives 61 + 51 (46 fixed plus name) + 22 = 134.
    length_ = centralOffset_ + centralSize_ + (zip64End() ? 56 + 20 : 0) + 22;
}

bool ZipStream::zip64Entry(const ZipEntry& entry) const
{
    // Decided per entry from the listed size alone, so header, descriptor, central entry and the
    // constructor's counts all agree.
    return force_ || entry.size >= qint64(max32);
}

bool ZipStream::zip64End() const
{
    // 0xffff entries or more don't fit the end record's 16-bit count, and a directory starting or
    // as large as 4 GiB doesn't fit its 32-bit fields.
    return force_ || entries_.size() >= 0xffff || centralOffset_ >= qint64(max32) || centralSize_ >= qint64(max32);
}

QByteArray ZipStream::localHeader(qsizetype index)
{
    const ZipEntry& entry = entries_.at(index);
    Written& written = written_[index];
    // The time is read when the header goes out and kept, so the central entry repeats the same
    // value.
    std::tie(written.dosTime, written.dosDate) = dosTimeOf(entry.path);
    const QByteArray name = entry.name.toUtf8();
    const bool zip64 = zip64Entry(entry);
    QByteArray out;
    put32(out, localSignature);
    // Version needed: 4.5 when ZIP64 fields appear, 2.0 otherwise.
    put16(out, zip64 ? 45 : 20);
    // Only files set the descriptor flag, which says CRC and sizes come after the data; folders
    // have none.
    put16(out, isFolder(entry) ? flagUtf8 : quint16(flagUtf8 | flagDescriptor));
    put16(out, 0); // stored
    put16(out, written.dosTime);
    put16(out, written.dosDate);
    put32(out, 0); // CRC: in the descriptor
    // With ZIP64 both sizes are all ones, pointing readers to the extra field; otherwise zero,
    // since the descriptor carries them.
    put32(out, zip64 ? max32 : 0);
    put32(out, zip64 ? max32 : 0);
    put16(out, quint16(name.size()));
    put16(out, zip64 ? 20 : 0);
    out += name;
    if (zip64) {
        // Sizes follow in the descriptor; the reader learns here that they take 8 bytes.
        put16(out, 0x0001);
        put16(out, 16);
        put64(out, 0);
        put64(out, 0);
    }
    return out;
}

QByteArray ZipStream::descriptor(qsizetype index) const
{
    const ZipEntry& entry = entries_.at(index);
    QByteArray out;
    put32(out, descriptorSignature);
    put32(out, written_.at(index).crc);
    // Stored data has equal compressed and uncompressed sizes, hence the same value twice, 64-bit
    // exactly when the header announced ZIP64.
    if (zip64Entry(entry)) {
        put64(out, quint64(entry.size));
        put64(out, quint64(entry.size));
    } else {
        put32(out, quint32(entry.size));
        put32(out, quint32(entry.size));
    }
    return out;
}

QByteArray ZipStream::centralEntry(qsizetype index) const
{
    const ZipEntry& entry = entries_.at(index);
    const Written& written = written_.at(index);
    const QByteArray name = entry.name.toUtf8();
    const bool folder = isFolder(entry);
    const bool zip64Sizes = zip64Entry(entry);
    // The offset needs ZIP64 on its own when the local header starts at or past 4 GiB, even for a
    // small file.
    const bool zip64Offset = force_ || written.offset >= qint64(max32);
    const quint16 extraBytes =
        (zip64Sizes || zip64Offset) ? quint16(4 + (zip64Sizes ? 16 : 0) + (zip64Offset ? 8 : 0)) : 0;
    QByteArray out;
    put32(out, centralSignature);
    // The upper byte 3 marks the entry as made on Unix, so readers take the high 16 bits of the
    // external attributes as a Unix mode.
    put16(out, (3 << 8) | (zip64Sizes || zip64Offset ? 45 : 20)); // made on Unix: the mode below counts
    put16(out, zip64Sizes || zip64Offset ? 45 : 20);
    put16(out, folder ? flagUtf8 : quint16(flagUtf8 | flagDescriptor));
    put16(out, 0);
    put16(out, written.dosTime);
    put16(out, written.dosDate);
    put32(out, written.crc);
    const quint32 size32 = folder ? 0 : quint32(entry.size);
    put32(out, zip64Sizes ? max32 : size32);
    put32(out, zip64Sizes ? max32 : size32);
    put16(out, quint16(name.size()));
    put16(out, extraBytes);
    put16(out, 0); // comment
    put16(out, 0); // disk
    put16(out, 0); // internal attributes
    // Folders get mode 040755 (directory, rwxr-xr-x) plus the MS-DOS directory bit 0x10; files get
    // 0100644 (regular, rw-r--r--).
    put32(out, folder ? ((040755u << 16) | 0x10) : (0100644u << 16));
    put32(out, zip64Offset ? max32 : quint32(written.offset));
    out += name;
    if (extraBytes) {
        put16(out, 0x0001);
        put16(out, quint16(extraBytes - 4));
        // The ZIP64 extra keeps a fixed order, sizes before offset, and holds only the fields set
        // to all ones above.
        if (zip64Sizes) {
            put64(out, folder ? 0 : quint64(entry.size));
            put64(out, folder ? 0 : quint64(entry.size));
        }
        if (zip64Offset)
            put64(out, quint64(written.offset));
    }
    return out;
}

QByteArray ZipStream::end() const
{
    QByteArray out;
    const bool zip64 = zip64End();
    if (zip64) {
        // The ZIP64 end record starts right after the central directory; the locator points to it
        // there.
        const qint64 recordOffset = centralOffset_ + centralSize_;
        put32(out, zip64EndSignature);
        put64(out, 44); // the record's size after this field
        put16(out, (3 << 8) | 45);
        put16(out, 45);
        put32(out, 0);
        put32(out, 0);
        put64(out, quint64(entries_.size()));
        put64(out, quint64(entries_.size()));
        put64(out, quint64(centralSize_));
        put64(out, quint64(centralOffset_));
        put32(out, zip64LocatorSignature);
        put32(out, 0);
        put64(out, quint64(recordOffset));
        // The total number of disks: one.
        put32(out, 1);
    }
    // With ZIP64 the classic record's count, size and offset are all ones, so readers use the
    // ZIP64 record.
    const quint16 count = zip64 ? 0xffff : quint16(entries_.size());
    put32(out, endSignature);
    put16(out, 0);
    put16(out, 0);
    put16(out, count);
    put16(out, count);
    put32(out, zip64 ? max32 : quint32(centralSize_));
    put32(out, zip64 ? max32 : quint32(centralOffset_));
    put16(out, 0);
    return out;
}

QByteArray ZipStream::read(qint64 maxSize)
{
    QByteArray out;
    // Each pass appends one whole piece (header, data chunk, descriptor, central entry or end), so
    // a header near the limit can push the result past maxSize; once Done, calls return empty
    // arrays.
    while (out.size() < maxSize && stage_ != Stage::Done) {
        switch (stage_) {
        case Stage::Header: {
            // After the last local entry the index restarts to walk the entries again for the
            // central directory.
            if (index_ == entries_.size()) {
                stage_ = Stage::Central;
                index_ = 0;
                break;
            }
            out += localHeader(index_);
            const ZipEntry& entry = entries_.at(index_);
            if (isFolder(entry)) {
                ++index_;
                break;
            }
            file_.setFileName(entry.path);
            // An unopenable file throws out of read(), ending the stream partway.
            if (!file_.open(QIODevice::ReadOnly))
                throw std::runtime_error("zip: cannot open " + entry.path.toStdString());
            // crc32 with a null buffer returns zlib's initial CRC value.
            written_[index_].crc = quint32(crc32(0, nullptr, 0));
            dataLeft_ = entry.size;
            stage_ = Stage::Data;
            break;
        }
        case Stage::Data: {
            // Only entry.size bytes are read, so a file that grew since listing is cut to its
            // listed size and the promised length holds.
            if (dataLeft_ == 0) {
                file_.close();
                out += descriptor(index_);
                ++index_;
                stage_ = Stage::Header;
                break;
            }
            // The bytes left, at most 1 MiB, and the room left in this call, but never under one
            // byte so each pass makes progress; with 3 MiB left, maxSize 65536 and 100 bytes
            // already out it reads 65436.
            const qint64 want = qMin(qMin(dataLeft_, readStep), qMax<qint64>(maxSize - out.size(), 1));
            const qsizetype start = out.size();
            out.resize(start + want);
            const qint64 got = file_.read(out.data() + start, want);
            // Zero bytes read means the file is shorter than listed; the promised length can no
            // longer be met, so the stream stops.
            if (got <= 0)
                throw std::runtime_error("zip: " + entries_.at(index_).path.toStdString() + " is shorter than listed");
            out.resize(start + got);
            Written& written = written_[index_];
            // The CRC is fed only the bytes actually read, in order, chunk by chunk.
            written.crc =
                quint32(crc32(written.crc, reinterpret_cast<const Bytef*>(out.constData() + start), uInt(got)));
            dataLeft_ -= got;
            break;
        }
        case Stage::Central:
            if (index_ == entries_.size()) {
                stage_ = Stage::End;
                break;
            }
            out += centralEntry(index_++);
            break;
        case Stage::End:
            out += end();
            stage_ = Stage::Done;
            break;
        case Stage::Done:
            break;
        }
    }
    position_ += out.size();
    return out;
}

void addZipRoute(ShelfRouter& router, const QByteArray& route, const QString& archiveName, QList<ZipEntry> entries)
{
    router.get(route, [archiveName, entries = std::move(entries)](const HttpRequest&) {
        // Each request builds its own stream from a copy of the list, so concurrent downloads keep
        // separate positions and open files.
        auto stream = std::make_shared<ZipStream>(entries);
        HttpResponse response(200);
        response.setHeader("content-type", "application/zip");
        response.setHeader("content-length", QByteArray::number(stream->length()));
        // The plain form for old clients (wget), the UTF-8 form for everyone else.
        QByteArray ascii;
        for (const QChar c : archiveName)
            ascii += (c.unicode() >= 0x20 && c.unicode() < 0x7f && c != u'"' && c != u'\\') ? char(c.unicode()) : '_';
        response.setHeader("content-disposition", "attachment; filename=\"" + ascii + "\"; filename*=UTF-8''" +
                                                      UrlPath::encodeSegment(archiveName));
        response.setHeader("cache-control", "no-store");
        response.body = std::shared_ptr<BodySource>(std::move(stream));
        return response;
    });
}

} // namespace tolvane::http
