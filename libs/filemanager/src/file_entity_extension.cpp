/*
 * Derives an entry's name, its sort order and its display texts from its path and its raw listing
 * line. The display texts take fields 0 to 4 of the whitespace-split line as the mode, the item
 * count, the size, and the date and time.
 */
#include "file_entity_extension.h"

#include "file_size_utils.h"
#include "platform.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <stdexcept>

namespace tolvane::filemanager {
namespace {
bool isSeparator(QChar c)
{
    return c == u'/' || (c == u'\\' && currentPlatform() == Platform::Windows);
}
} // namespace

QString EntityExt::name(const FileEntity& entity)
{
    const QString& path = entity.path;
    qsizetype end = path.size();
    while (end > 0 && isSeparator(path.at(end - 1)))
        --end;
    // A path made only of separators, such as "/", is named by its first character; an empty path
    // has an empty name.
    if (end == 0)
        return path.isEmpty() ? QString() : path.left(1);
    qsizetype start = end;
    while (start > 0 && !isSeparator(path.at(start - 1)))
        --start;
    // Example: "/a/b//" gives end 4, start 3 and the name "b".
    return path.mid(start, end - start);
}

int EntityExt::compareTo(const FileEntity& a, const FileEntity& b)
{
    if (!a.isDirectory() && b.isDirectory())
        return 1;
    if (a.isDirectory() && !b.isDirectory())
        return -1;
    const int order = a.path.toLower().compare(b.path.toLower(), Qt::CaseSensitive);
    // Folds QString::compare's result of any size into -1, 0 or 1.
    return (order > 0) - (order < 0);
}

bool EntityExt::fillDisplayTexts(FileEntity& entity)
{
    if (name(entity) == u"..")
        return false;
    static const QRegularExpression blanks(QStringLiteral("\\s{1,}"));
    // Runs of whitespace split as one, so padded columns give no empty fields; a line that starts
    // with a blank would still give an empty first field.
    const QStringList parts = entity.info.split(blanks);
    // An empty info splits into one empty field, so entries without a listing line stop here.
    if (parts.size() < 5)
        return false;
    // Date and time are joined by two spaces.
    entity.modified = parts.at(3) + QStringLiteral("  ") + parts.at(4);
    if (entity.isDirectory()) {
        entity.itemsNumber = QCoreApplication::translate("FileEntity", "%1项").arg(parts.at(1));
    } else {
        try {
            // An empty optional from getFileSizeFromStr clears the size; a throw of
            // std::invalid_argument leaves it unchanged.
            entity.size = FileSizeUtils::getFileSizeFromStr(parts.at(2)).value_or(QString());
        } catch (const std::invalid_argument&) {
            // A device's "major," column or similar: the size stays as it was.
        }
    }
    // Set after the size step, so an entry whose size could not be read still gets its mode.
    entity.mode = parts.at(0);
    return true;
}

} // namespace tolvane::filemanager
