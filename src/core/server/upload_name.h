#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace tolvane {

// The file name of an upload from the encoded last segment of its path, or none when it
// could leave the folder or hide in it: empty, "." or "..", a separator, a control
// character, a leading dot, not UTF-8, or longer than a file system takes.
std::optional<QString> uploadFileName(const QByteArray& encodedName);

// `name` itself, or "name (1).ext", "name (2).ext", ...: the n-th candidate for a free name.
QString uploadNameCandidate(const QString& name, int n);

} // namespace tolvane
