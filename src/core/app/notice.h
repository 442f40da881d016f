#pragma once

#include <QMetaType>
#include <QString>

namespace tolvane {

// Something a person must be told: a toast in the desktop program, a line in the
// terminal. The core never asks which front end shows it.
struct Notice {
    enum class Severity { Info, Warning, Error };

    Severity severity = Severity::Info;
    QString text;
    // What it is about, for scripts and tests: "alreadyDownloading", "shareFailed",
    // "partSkipped", "chatServer", ... Empty for plain information.
    QString code;
    // The path or address the notice is about, when there is one.
    QString subject;
    // The window entry it concerns, or -1.
    int entry = -1;
};

const char* severityName(Notice::Severity severity);

} // namespace tolvane

Q_DECLARE_METATYPE(tolvane::Notice)
