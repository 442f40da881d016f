#pragma once

#include <QByteArray>
#include <QString>

namespace tolvane {

// The browser client: packed from web/ at build time, embedded in the program, and
// written into the files folder at every start, where the chat server serves it.
class WebBundle final {
public:
    static inline const QString resourcePath = QStringLiteral(":/assets/web.zip");

    struct Result {
        int written = 0; // files written
        int refused = 0; // entries whose name would land outside the folder
        QString error;   // the archive could not be read, or an entry could not be written
        bool ok() const { return error.isEmpty() && refused == 0; }
    };

    // Writes the entries of the zip archive below `folder`, in archive order: folder
    // entries are created with their parents, file entries replace what was there,
    // nothing is deleted. An entry that is absolute, climbs with "..", or would be
    // written through a symbolic link leading outside is refused; the rest goes on.
    static Result unpackArchive(const QByteArray& archive, const QString& folder);

    // True when the entry name stays inside the folder by its text alone.
    static bool isSafeEntryName(const QString& name);
};

// Unpacks the embedded bundle into RuntimeEnvir::filesPath(). Failures are logged and
// leave the client missing or partial; the result says whether all went well.
bool unpack();

} // namespace tolvane
