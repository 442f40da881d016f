#include "upload_name.h"

#include <QStringDecoder>

namespace tolvane {

std::optional<QString> uploadFileName(const QByteArray& encodedName)
{
    const QByteArray raw = QByteArray::fromPercentEncoding(encodedName);
    // 255 bytes is what ext4, APFS and NTFS (in UTF-16 units, fewer) take for one name.
    if (raw.isEmpty() || raw.size() > 255)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString name = decoder(raw);
    if (decoder.hasError())
        return std::nullopt;
    if (name.startsWith(u'.'))
        return std::nullopt; // ".", "..", and hidden names
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7f && u <= 0x9f) || u == u'/' || u == u'\\')
            return std::nullopt;
#ifdef Q_OS_WIN
        if (u == u':' || u == u'*' || u == u'?' || u == u'"' || u == u'<' || u == u'>' || u == u'|')
            return std::nullopt;
#endif
    }
    if (name.trimmed().isEmpty())
        return std::nullopt;
    return name;
}

QString uploadNameCandidate(const QString& name, int n)
{
    if (n == 0)
        return name;
    // "photo.jpg" becomes "photo (1).jpg"; a name without a dot gets the number at its end.
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    return QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(extension);
}

} // namespace tolvane
