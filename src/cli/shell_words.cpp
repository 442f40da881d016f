#include "shell_words.h"

#include <wordexp.h>

namespace tolvane::cli {

std::optional<QStringList> shellWords(const QString& text, QString* error)
{
    wordexp_t words{};
    const QByteArray bytes = text.toLocal8Bit();
    const int result = ::wordexp(bytes.constData(), &words, WRDE_NOCMD);
    if (result != 0) {
        if (error) {
            switch (result) {
            case WRDE_CMDSUB:
                *error = QStringLiteral("commands inside arguments are not run");
                break;
            case WRDE_BADCHAR:
                *error = QStringLiteral("quote characters such as | & ; < > ( ) { } to use them in a name");
                break;
            case WRDE_SYNTAX:
                *error = QStringLiteral("unbalanced quotes");
                break;
            default:
                *error = QStringLiteral("the arguments cannot be read");
            }
        }
        if (result == WRDE_NOSPACE)
            ::wordfree(&words);
        return std::nullopt;
    }
    QStringList list;
    for (size_t i = 0; i < words.we_wordc; ++i)
        list.append(QString::fromLocal8Bit(words.we_wordv[i]));
    ::wordfree(&words);
    return list;
}

} // namespace tolvane::cli
