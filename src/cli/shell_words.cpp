/*
 * Wraps POSIX wordexp with command substitution disabled, turning its error codes into translated
 * messages and its word vector into a QStringList.
 */
#include "shell_words.h"

#include <QCoreApplication>
#include <wordexp.h>

namespace tolvane::cli {

std::optional<QStringList> shellWords(const QString& text, QString* error)
{
    wordexp_t words{};
    const QByteArray bytes = text.toLocal8Bit();
    // WRDE_NOCMD makes wordexp fail with WRDE_CMDSUB instead of running "$(...)" or backquotes.
    const int result = ::wordexp(bytes.constData(), &words, WRDE_NOCMD);
    if (result != 0) {
        if (error) {
            switch (result) {
            case WRDE_CMDSUB:
                *error = QCoreApplication::translate("ShellWords", "参数中的命令不会被执行");
                break;
            case WRDE_BADCHAR:
                *error = QCoreApplication::translate("ShellWords", "名字中要用到 | & ; < > ( ) { } 这些字符时请加引号");
                break;
            case WRDE_SYNTAX:
                *error = QCoreApplication::translate("ShellWords", "引号没有配对");
                break;
            default:
                *error = QCoreApplication::translate("ShellWords", "无法读取参数");
            }
        }
        // Only after WRDE_NOSPACE may wordexp leave a partial allocation behind, so only that
        // failure frees the vector.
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
