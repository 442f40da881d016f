#include "dir_walk.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <vector>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace tolvane {
namespace {
namespace fs = std::filesystem;

QString fromPath(const fs::path& path)
{
#ifdef Q_OS_WIN
    return QString::fromStdWString(path.native());
#else
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
#endif
}

fs::path toPath(const QString& path)
{
#ifdef Q_OS_WIN
    return fs::path(path.toStdWString());
#else
    return fs::path(QFile::encodeName(path).toStdString());
#endif
}

QString reason(const std::error_code& error)
{
    return QString::fromLocal8Bit(error.message());
}

// A folder being listed: the text its entries' paths start with, and where it really is,
// so that a link leading back into the chain of open folders is not entered again.
struct OpenFolder {
    fs::directory_iterator entries;
    QString prefix; // its path and a slash
    fs::path canonical;
};

// What an entry is once links are followed, and a file's size.
struct Target {
    fs::file_type type = fs::file_type::none;
    qint64 size = 0;
};

// One look at the file system per entry: a folder of 100,000 entries costs 100,000 calls.
Target lookAt(const fs::directory_entry& entry, std::error_code& error)
{
#ifdef Q_OS_WIN
    Target target{entry.status(error).type()};
    if (!error && target.type == fs::file_type::regular)
        target.size = qint64(entry.file_size(error));
    return target;
#else
    struct stat info;
    if (::stat(entry.path().c_str(), &info) != 0) {
        error.assign(errno, std::generic_category());
        return {errno == ENOENT ? fs::file_type::not_found : fs::file_type::none};
    }
    error.clear();
    if (S_ISDIR(info.st_mode))
        return {fs::file_type::directory};
    if (S_ISREG(info.st_mode))
        return {fs::file_type::regular, qint64(info.st_size)};
    return {fs::file_type::unknown};
#endif
}

QString withoutSlash(const QString& prefix)
{
    return prefix.size() > 1 ? prefix.chopped(1) : prefix;
}
} // namespace

DirWalkResult walkDir(const QString& root, const std::atomic_bool& cancelled)
{
    DirWalkResult result;
    auto fail = [&result](const QString& path, const QString& why) {
        result.entries.clear();
        result.failedPath = path;
        result.error = why;
        return result;
    };

    QString rootPath = QDir::fromNativeSeparators(root);
    while (rootPath.size() > 1 && rootPath.endsWith(u'/'))
        rootPath.chop(1);

    std::error_code error;
    const fs::path rootCanonical = fs::canonical(toPath(rootPath), error);
    if (error)
        return fail(rootPath, reason(error));
    if (!fs::is_directory(rootCanonical, error))
        return fail(rootPath, error ? reason(error) : QStringLiteral("not a folder"));

    std::vector<OpenFolder> open;
    auto enter = [&](const QString& path, fs::path canonical) {
        fs::directory_iterator entries(toPath(path), error);
        if (error)
            return false;
        open.push_back({std::move(entries), path.endsWith(u'/') ? path : path + u'/', std::move(canonical)});
        return true;
    };
    if (!enter(rootPath, rootCanonical))
        return fail(rootPath, reason(error));

    while (!open.empty()) {
        if (cancelled.load(std::memory_order_relaxed)) {
            result.entries.clear();
            result.cancelled = true;
            return result;
        }
        OpenFolder& folder = open.back();
        if (folder.entries == fs::directory_iterator()) {
            open.pop_back();
            continue;
        }
        const fs::directory_entry entry = *folder.entries;
        const fs::path name = entry.path().filename();
        const QString path = folder.prefix + fromPath(name);
        const fs::path parentCanonical = folder.canonical;
        // Step on before anything is entered: entering may move the open folders.
        folder.entries.increment(error);
        if (error)
            return fail(withoutSlash(folder.prefix), reason(error));

        const bool link = entry.is_symlink(error);
        if (error)
            return fail(path, reason(error));
        const Target target = lookAt(entry, error);
        if (error || target.type == fs::file_type::not_found) {
            // A link to nothing, or to a place this user cannot reach, is announced as it is;
            // an entry removed since the folder was read is no longer part of it.
            if (link)
                result.entries.append({path, DirWalkEntry::Kind::Other, 0});
            else if (target.type != fs::file_type::not_found)
                return fail(path, reason(error));
            continue;
        }
        if (target.type == fs::file_type::directory) {
            result.entries.append({path, DirWalkEntry::Kind::Folder, 0});
            fs::path canonical = link ? fs::canonical(entry.path(), error) : parentCanonical / name;
            if (error)
                return fail(path, reason(error));
            const bool loop = std::any_of(open.begin(), open.end(),
                                          [&canonical](const OpenFolder& o) { return o.canonical == canonical; });
            if (!loop && !enter(path, std::move(canonical)))
                return fail(path, reason(error));
        } else if (target.type == fs::file_type::regular) {
            result.entries.append({path, DirWalkEntry::Kind::File, target.size});
        } else {
            result.entries.append({path, DirWalkEntry::Kind::Other, 0});
        }
    }
    return result;
}

} // namespace tolvane
