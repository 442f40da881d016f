#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace tolvane::test {

// The built program, as CTest hands it to the tests.
QString tolvaneBinary();

// Runs a program to its end (bounded by timeoutMs) and gives its exit code, standard
// output and standard error.
struct ProcessResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};
ProcessResult runProcess(const QString& program, const QStringList& arguments, int timeoutMs = 30000);

// Writes a file, making its folders; false when that fails.
bool writeFile(const QString& path, const QByteArray& content);
// A file's bytes, or "<missing>" when it cannot be read.
QByteArray readFile(const QString& path);

// Runs the event loop until the condition holds or the time is up; true if it held.
// GoogleTest cannot see Qt Test's QTRY_* failures, so GoogleTest tests use this.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);

} // namespace tolvane::test
