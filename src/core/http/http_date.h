#pragma once

#include <QByteArray>
#include <QDateTime>
#include <optional>

namespace tolvane::http {

// Dates as HTTP writes them.
class HttpDate final {
public:
    // IMF-fixdate in GMT: "Sun, 06 Nov 1994 08:49:37 GMT".
    static QByteArray format(const QDateTime& time);
    // The current time in that form, formatted once per second.
    static QByteArray now();
    // Any of the three forms HTTP allows: IMF-fixdate, the obsolete RFC 850 form
    // ("Sunday, 06-Nov-94 08:49:37 GMT") and asctime ("Sun Nov  6 08:49:37 1994").
    static std::optional<QDateTime> parse(QByteArrayView text);
};

} // namespace tolvane::http
