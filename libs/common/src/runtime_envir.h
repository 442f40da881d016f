#pragma once

#include <QMap>
#include <QString>
#include <optional>

namespace tolvane {

// The program's own folders: data, files (where the browser client is unpacked and
// served from) and a Unix-like tree for tools run in the program's shell.
class RuntimeEnvir final {
public:
    // Fills the folder map once; later calls do nothing. On desktop systems the data
    // folder beside the executable is created; an installed program (PREFIX/bin with
    // PREFIX/share/applications/PACKAGENAME.desktop), or one whose folder cannot take
    // it, uses the per-user data folder instead.
    static void initEnvirWithPackageName(const QString& packageName);

    // Throw std::logic_error before initialisation.
    static QString filesPath();
    static QString binPath();

    static std::optional<QString> packageName();
    static QMap<QString, QString> environment();

    // The desktop layout for a data folder D and separator S; pure, for testing.
    static QMap<QString, QString> desktopLayout(const QString& dataDir, QChar separator);
    // The "data" folder beside the executable, in the platform's separators, whichever
    // separators the executable's path came with (C:/App/prog.exe gives C:\App\data).
    static QString dataFolderBeside(const QString& executable, QChar separator);

    // Forgets the initialisation; tests only.
    static void resetForTesting();

private:
    static void initEnvirForDesktop();
};

} // namespace tolvane
