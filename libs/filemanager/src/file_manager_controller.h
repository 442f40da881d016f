#pragma once

#include "file_entity.h"
#include "observable.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <memory>
#include <optional>

namespace tolvane::filemanager {

class Directory;

// The browsed directory and its sorted entries; listeners hear of every new listing.
class FileManagerController final : public QObject, public Observable {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FileManagerController)

public:
    explicit FileManagerController(QString dirPath, QObject* parent = nullptr);

    const QString& dirPath() const { return dirPath_; }
    const FileList& fileNodes() const { return fileNodes_; }

    // Lists path (which becomes the directory) or the current directory again. A listing
    // that arrives after another directory was asked for is dropped; a failed one
    // changes nothing and fails the returned future. Listings still running when the
    // controller goes end with it (their shells are stopped).
    QFuture<void> updateFileNodes(std::optional<QString> path = std::nullopt);

private:
    QString dirPath_;
    FileList fileNodes_;
    // The listings running now; each owns the shell that lists.
    QList<std::shared_ptr<Directory>> listing_;
};

} // namespace tolvane::filemanager
