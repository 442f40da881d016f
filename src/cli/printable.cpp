/*
 * Escapes character by character: control and format characters become \xNN, padded to at least
 * two hex digits, unless keepLines spares line breaks and tabs.
 */
#include "printable.h"

namespace tolvane::cli {

QString printable(const QString& text, bool keepLines)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        const bool control = c.category() == QChar::Other_Control || c.category() == QChar::Other_Format;
        if (control && !(keepLines && (c == u'\n' || c == u'\t')))
            result += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QChar(u'0'));
        else
            result += c;
    }
    return result;
}

} // namespace tolvane::cli
