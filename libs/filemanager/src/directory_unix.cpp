#include "directory_unix.h"

#include "file_manager_config.h"
#include "file_unix.h"
#include "logging.h"

#include <QHash>
#include <QPromise>
#include <QRegularExpression>

namespace tolvane::filemanager {
namespace {

const QString linkArrow = QStringLiteral(" -> ");

QString collapseSlashes(QString path)
{
    while (path.contains(QStringLiteral("//")))
        path.replace(QStringLiteral("//"), QStringLiteral("/"));
    return path;
}

// "--" keeps a path that starts with "-" from being read as options.
QString commandLine(const QStringList& lister, const QString& options, const QStringList& arguments)
{
    QStringList words;
    for (const QString& word : lister)
        words << DirectoryUnix::shellQuote(word);
    words << options << QStringLiteral("--");
    for (const QString& argument : arguments)
        words << DirectoryUnix::shellQuote(argument);
    return words.join(u' ') + u'\n';
}

// Where the name starts: just after the time of day ("12:34 "), -1 without one.
qsizetype nameColumn(const QString& line)
{
    static const QRegularExpression timeOfDay(QStringLiteral(":[0-9][0-9] "));
    const QRegularExpressionMatch match = timeOfDay.match(line);
    return match.hasMatch() ? match.capturedStart() + 4 : -1;
}

bool isLinkLine(const QString& line)
{
    return line.startsWith(u'l');
}

QString linkTargetOf(const QString& line)
{
    return line.mid(line.lastIndexOf(linkArrow) + linkArrow.size());
}

QString absoluteTarget(const QString& dir, const QString& target)
{
    return collapseSlashes(target.startsWith(u'/') ? target : dir + u'/' + target);
}

// The link-target listing prints each target that exists with its own type first and
// the target spelled as it was passed; dangling targets print nothing.
QHash<QString, QChar> targetKinds(const QString& output)
{
    QHash<QString, QChar> kinds;
    for (const QString& line : output.split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype column = nameColumn(line);
        if (column < 0 || column >= line.size())
            continue;
        kinds.insert(collapseSlashes(line.mid(column)), line.at(0));
    }
    return kinds;
}

FileList buildEntries(const QString& dir, const QStringList& lines, const QHash<QString, QChar>& kinds)
{
    const bool log = FileManagerConfig::enableLog();
    // ls pads its columns, so the name starts at the same place on every line; the first
    // line (the directory itself) tells where.
    const auto first = std::find_if(lines.cbegin(), lines.cend(), [](const QString& l) { return !l.isEmpty(); });
    const qsizetype column = first == lines.cend() ? -1 : nameColumn(*first);
    if (log)
        qCDebug(lcFileManager) << "name column:" << column;

    struct Line {
        QString text;
        QString name;
        bool link;
    };
    QList<Line> entries;
    bool hasParentLine = false;
    for (QString line : lines) {
        if (column < 0 || line.size() <= column)
            continue;
        const QString name = line.mid(column);
        // Judged by the whole name, so that a file called "x ." or "x .." stays listed.
        if (name == u".")
            continue;
        hasParentLine = hasParentLine || name == u"..";
        const bool link = isLinkLine(line);
        if (link) {
            const QString target = absoluteTarget(dir, linkTargetOf(line));
            const auto kind = kinds.constFind(target);
            if (log)
                qCDebug(lcFileManager).noquote()
                    << "link target" << target << "->" << (kind == kinds.cend() ? QStringLiteral("?") : QString(*kind));
            if (kind != kinds.cend())
                line[0] = *kind;
        }
        entries << Line{line, name, link};
    }
    if (log)
        qCDebug(lcFileManager) << "parent line present:" << hasParentLine;

    FileList result;
    if (!hasParentLine)
        result << Directory::getPlatformDirectory(QStringLiteral(".."));
    for (const Line& entry : std::as_const(entries)) {
        QString name = entry.name;
        QString target;
        if (entry.link && name.contains(linkArrow)) {
            const qsizetype arrow = name.lastIndexOf(linkArrow);
            target = name.mid(arrow + linkArrow.size());
            name.truncate(arrow);
        }
        const QString path = dir == u"/" ? QString(dir + name) : QString(dir + u'/' + name);
        FileEntityPtr entity;
        if (entry.text.startsWith(u'-') || entry.text.startsWith(u'l'))
            entity = std::make_shared<FileUnix>(path, entry.text);
        else
            entity = Directory::getPlatformDirectory(path, entry.text);
        entity->linkTarget = target;
        result << entity;
    }
    return result;
}

} // namespace

DirectoryUnix::DirectoryUnix(QString path, QString info, std::shared_ptr<CommandRunner> runner)
    : Directory(std::move(path), std::move(info), std::move(runner))
{
}

QString DirectoryUnix::shellQuote(const QString& text)
{
    QString quoted = text;
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

QFuture<FileList> DirectoryUnix::list()
{
    path = collapseSlashes(path);
    // A trailing slash would double up in the entries' paths.
    if (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    const QString dir = path;
    const std::shared_ptr<CommandRunner> shell = runner;
    const QStringList lister = FileManagerConfig::listerCommand();
    auto promise = std::make_shared<QPromise<FileList>>();
    promise->start();
    const auto fail = [promise] {
        promise->setException(std::current_exception());
        promise->finish();
    };
    const auto complete = [promise](const FileList& entries) {
        promise->addResult(entries);
        promise->finish();
    };

    // The trailing slash makes a link to a directory list the directory it points to.
    const QString argument = dir.endsWith(u'/') ? dir : dir + u'/';
    // The continuation lives in the shell's own pending call: holding the shell strongly
    // there would keep both alive for good when the listing is abandoned.
    const std::weak_ptr<CommandRunner> weakShell = shell;
    shell->exec(commandLine(lister, QStringLiteral("-aog"), {argument}))
        .then(QtFuture::Launch::Sync,
              [dir, lister, fail, complete, weakShell](const QString& output) {
                  if (FileManagerConfig::enableLog()) {
                      for (const QString& line : output.split(u'\n'))
                          qCDebug(lcFileManager).noquote() << line;
                  }
                  QStringList lines = output.split(u'\n');
                  lines.removeFirst(); // the total-blocks line
                  QStringList targets;
                  for (const QString& line : std::as_const(lines)) {
                      if (isLinkLine(line))
                          targets << absoluteTarget(dir, linkTargetOf(line));
                  }
                  if (targets.isEmpty()) {
                      complete(buildEntries(dir, lines, {}));
                      return;
                  }
                  const std::shared_ptr<CommandRunner> shell = weakShell.lock();
                  if (!shell)
                      throw ShellError(QStringLiteral("shell discarded"));
                  shell->exec(commandLine(lister, QStringLiteral("-ALdog"), targets))
                      .then(QtFuture::Launch::Sync,
                            [dir, lines, complete](const QString& linkOutput) {
                                if (FileManagerConfig::enableLog())
                                    qCDebug(lcFileManager).noquote() << "link targets:" << linkOutput;
                                complete(buildEntries(dir, lines, targetKinds(linkOutput)));
                            })
                      .onFailed(fail);
              })
        .onFailed(fail);
    return promise->future();
}

} // namespace tolvane::filemanager
