#pragma once

#include <QFuture>
#include <QString>
#include <stdexcept>

namespace tolvane {

// Why a script could not be run: the shell did not start, died, or printed output
// that is not UTF-8.
class ShellError : public std::runtime_error {
public:
    explicit ShellError(const QString& message)
        : std::runtime_error(message.toStdString())
    {
    }
};

// Runs shell scripts one at a time and hands back what they print.
class CommandRunner {
public:
    virtual ~CommandRunner() = default;

    // Completes with everything the script printed on standard output, trimmed at both
    // ends; standard error is never part of it. Fails with ShellError when the shell
    // cannot run the script.
    virtual QFuture<QString> exec(const QString& script) = 0;
};

} // namespace tolvane
