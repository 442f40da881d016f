#pragma once

#include <QString>
#include <QStringList>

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

} // namespace tolvane::test
