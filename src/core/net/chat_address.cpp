#include "chat_address.h"

#include <QUrl>

namespace tolvane {
namespace {

ChatAddress invalid()
{
    return {{}, ChatAddress::Error::Invalid};
}

bool validPort(QStringView text)
{
    bool ok = false;
    const uint port = text.toUInt(&ok);
    // toUInt accepts a leading '+', which is refused here, as are 0 and values above 65535.
    return ok && !text.startsWith(u'+') && port > 0 && port <= 65535;
}

} // namespace

ChatAddress cleanChatAddress(const QString& typed, quint16 chatPort)
{
    QString rest = typed.trimmed();
    if (rest.isEmpty())
        return {{}, ChatAddress::Error::Empty};
    const qsizetype schemeEnd = rest.indexOf(QStringLiteral("://"));
    if (schemeEnd >= 0) {
        if (rest.left(schemeEnd).compare(QStringLiteral("http"), Qt::CaseInsensitive) != 0)
            return {{}, ChatAddress::Error::Scheme};
        rest = rest.mid(schemeEnd + 3);
    }
    while (rest.endsWith(u'/'))
        rest.chop(1);
    if (rest.endsWith(QStringLiteral("/chat"))) {
        rest.chop(5);
        while (rest.endsWith(u'/'))
            rest.chop(1);
    }
    // Any '/' left means a longer path, such as "host/chat/chat".
    if (rest.isEmpty() || rest.contains(u'/') || rest.contains(u'?') || rest.contains(u'#') || rest.contains(u'@'))
        return invalid();
    for (const QChar c : rest) {
        if (c.isSpace())
            return invalid();
    }

    // host, host:port, [v6] or [v6]:port
    QString host = rest;
    QString port;
    if (rest.startsWith(u'[')) {
        const qsizetype close = rest.indexOf(u']');
        if (close < 0)
            return invalid();
        host = rest.left(close + 1);
        const QString after = rest.mid(close + 1);
        if (!after.isEmpty()) {
            if (!after.startsWith(u':'))
                return invalid();
            port = after.mid(1);
        }
    } else if (rest.count(u':') == 1) {
        const qsizetype colon = rest.indexOf(u':');
        host = rest.left(colon);
        port = rest.mid(colon + 1);
    } else if (rest.contains(u':')) {
        return invalid(); // an IPv6 address needs its brackets before a port can follow
    }
    if (host.isEmpty() || host == QStringLiteral("[]"))
        return invalid();
    if (port.isNull())
        port = QString::number(chatPort);
    else if (!validPort(port))
        return invalid();

    const QString address = QStringLiteral("http://") + host + u':' + port;
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return invalid();
    return {address, ChatAddress::Error::None};
}

} // namespace tolvane
