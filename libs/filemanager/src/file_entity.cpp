/*
 * Builds entries and finds a path's parent by scanning for separators from the end; a backslash
 * counts as a separator only on Windows.
 */
#include "file_entity.h"

#include "platform.h"

namespace tolvane::filemanager {
namespace {
bool isSeparator(QChar c)
{
    return c == u'/' || (c == u'\\' && currentPlatform() == Platform::Windows);
}
} // namespace

FileEntity::FileEntity(QString path, QString info, std::shared_ptr<CommandRunner> runner)
    : runner(std::move(runner))
    , path(std::move(path))
    , info(std::move(info))
{
}

QString FileEntity::parentPath() const
{
    qsizetype end = path.size();
    // Trailing separators are skipped, but never the first character, so "/" keeps its slash.
    while (end > 1 && isSeparator(path.at(end - 1)))
        --end;
    // Example: "/a/b/" gives end 4, then cut 2 at the slash before b, and the result "/a"; "/a"
    // gives cut 0 and the result "/".
    qsizetype cut = end - 1;
    while (cut >= 0 && !isSeparator(path.at(cut)))
        --cut;
    if (cut < 0)
        return QStringLiteral(".");
    // A run of separators before the last component collapses, so "a//b" gives cut 1 and the
    // result "a".
    while (cut > 0 && isSeparator(path.at(cut - 1)))
        --cut;
    return cut == 0 ? path.left(1) : path.left(cut);
}

QString FileEntity::toString() const
{
    return (isDirectory() ? QStringLiteral("type:dir") : QStringLiteral("type:file")) + QStringLiteral(" path:") + path;
}

} // namespace tolvane::filemanager
