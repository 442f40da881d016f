/*
 * Works out the folder layout for data, files, usr, bin, home and tmp, and keeps it in a
 * key-to-path map that the getters read. On Android, initEnvirWithPackageName builds it under
 * /data/data/<package>. Elsewhere the data folder goes beside the executable, or into the user's
 * data location when the program is installed into a prefix or that folder cannot be made. Getters
 * throw std::logic_error until a layout exists, and resetForTesting clears everything so another
 * initialisation takes effect.
 */
#include "runtime_envir.h"

#include "logging.h"
#include "platform.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <stdexcept>

namespace tolvane {
namespace {
const QString dataKey = QStringLiteral("DATA");
const QString filesKey = QStringLiteral("FILES");
const QString usrKey = QStringLiteral("USR");
const QString binKey = QStringLiteral("BIN");
const QString homeKey = QStringLiteral("HOME");
const QString tmpKey = QStringLiteral("TMP");
const QString pathKey = QStringLiteral("PATH");

QMap<QString, QString> environmentMap;
// Set only by initEnvirWithPackageName; once set, both init functions return at once until
// resetForTesting.
bool isInit = false;
std::optional<QString> storedPackageName;

QString lookup(const QString& key)
{
    const auto it = environmentMap.constFind(key);
    if (it == environmentMap.cend())
        throw std::logic_error("runtime environment used before initialisation");
    return *it;
}

bool ensureFolder(const QString& path)
{
    QDir dir(path);
    // mkdir makes one level only, so the executable's folder must exist; false sends the caller to
    // the fallback.
    return dir.exists() || QDir().mkdir(path);
}

// A program installed into a prefix (PREFIX/bin/tolvane beside its desktop entry in
// PREFIX/share/applications) must not write into the system's bin folder, not even
// when root runs it.
bool isInstalled(const QString& exeDir, const QString& packageName)
{
    const QDir dir(exeDir);
    return dir.dirName() == u"bin" && !packageName.isEmpty() &&
           QFileInfo::exists(
               dir.filePath(QStringLiteral("../share/applications/") + packageName + QStringLiteral(".desktop")));
}

QString userDataFolder()
{
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/tolvane");
    // mkpath creates missing parents too; failing here throws, since no further fallback exists.
    if (!QDir().mkpath(folder))
        throw std::runtime_error("cannot create the data folder " + folder.toStdString());
    return QDir::toNativeSeparators(folder);
}
} // namespace

void RuntimeEnvir::initEnvirWithPackageName(const QString& packageName)
{
    if (isInit)
        return;
    storedPackageName = packageName;
    if (currentPlatform() == Platform::Android) {
        const QString data = QStringLiteral("/data/data/") + packageName;
        const QString files = data + QStringLiteral("/files");
        const QString usr = files + QStringLiteral("/usr");
        const QString bin = usr + QStringLiteral("/bin");
        // PATH appears only in the Android layout, with bin ahead of the inherited PATH.
        environmentMap = {{dataKey, data},
                          {filesKey, files},
                          {usrKey, usr},
                          {binKey, bin},
                          {homeKey, files + QStringLiteral("/home")},
                          {tmpKey, usr + QStringLiteral("/tmp")},
                          {pathKey, bin + u':' + qEnvironmentVariable("PATH")}};
    } else {
        initEnvirForDesktop();
    }
    isInit = true;
}

void RuntimeEnvir::initEnvirForDesktop()
{
    if (isInit)
        return;
    const QChar sep = currentPlatform() == Platform::Windows ? u'\\' : u'/';
    QString data = dataFolderBeside(executablePath(), sep);
    // dataFolderBeside always ends in the separator plus "data", five characters:
    // /opt/app/bin/tolvane gives /opt/app/bin/data and so exeDir /opt/app/bin.
    const QString exeDir = data.left(data.size() - 5);
    // When initEnvirForDesktop is called directly, no package name is stored, so isInstalled is
    // false.
    if (isInstalled(exeDir, storedPackageName.value_or(QString()))) {
        data = userDataFolder();
    } else if (!ensureFolder(data)) {
        // A read-only location must not stop the program: fall back to the user's own
        // data folder.
        const QString beside = data;
        data = userDataFolder();
        qCWarning(lcStartup).noquote() << "cannot create" << beside << "- using" << data;
    }
    environmentMap = desktopLayout(data, sep);
}

QString RuntimeEnvir::dataFolderBeside(const QString& executable, QChar separator)
{
    // Qt hands paths over with "/" on every platform; Windows users may give "\\".
    QString exe = executable;
    // On Windows, C:/x/tolvane.exe becomes C:\x\tolvane.exe, so the last backslash is found and
    // the result is C:\x\data.
    if (separator == u'\\')
        exe.replace(u'/', u'\\');
    const qsizetype cut = exe.lastIndexOf(separator);
    // A path without a separator gives the separator plus "data": "tolvane" becomes "/data".
    return (cut < 0 ? QString() : exe.left(cut)) + separator + QStringLiteral("data");
}

QMap<QString, QString> RuntimeEnvir::desktopLayout(const QString& dataDir, QChar sep)
{
    const QString usr = dataDir + sep + QStringLiteral("usr");
    // On desktop, DATA and FILES name the same folder; on Android, files is a subfolder of data.
    return {{dataKey, dataDir},
            {filesKey, dataDir},
            {usrKey, usr},
            {binKey, usr + sep + QStringLiteral("bin")},
            {homeKey, dataDir + sep + QStringLiteral("home")},
            {tmpKey, usr + sep + QStringLiteral("tmp")}};
}

QString RuntimeEnvir::filesPath()
{
    return lookup(filesKey);
}

QString RuntimeEnvir::binPath()
{
    return lookup(binKey);
}

std::optional<QString> RuntimeEnvir::packageName()
{
    return storedPackageName;
}

QMap<QString, QString> RuntimeEnvir::environment()
{
    // Returns an empty map before initialisation instead of throwing like the getters.
    return environmentMap;
}

void RuntimeEnvir::resetForTesting()
{
    // Also drops the package name, so the next initialisation starts with none stored.
    environmentMap.clear();
    isInit = false;
    storedPackageName.reset();
}

} // namespace tolvane
