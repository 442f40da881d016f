#include "logging.h"

#include <QDateTime>
#include <cstdio>

Q_LOGGING_CATEGORY(lcStartup, "tolvane.startup")
Q_LOGGING_CATEGORY(lcNet, "tolvane.net")
Q_LOGGING_CATEGORY(lcHttp, "tolvane.http")
Q_LOGGING_CATEGORY(lcChat, "tolvane.chat")
Q_LOGGING_CATEGORY(lcTransfer, "tolvane.transfer")
Q_LOGGING_CATEGORY(lcDiscovery, "tolvane.discovery")
Q_LOGGING_CATEGORY(lcShell, "tolvane.shell")
Q_LOGGING_CATEGORY(lcFileManager, "tolvane.filemanager")
Q_LOGGING_CATEGORY(lcGui, "tolvane.gui")

namespace tolvane::logging {
namespace {
Level currentLevel = Level::Info;

const char* typeName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "debug";
    case QtInfoMsg:
        return "info";
    case QtWarningMsg:
        return "warning";
    case QtCriticalMsg:
    case QtFatalMsg:
        return "error";
    }
    return "info";
}

void writeToStderr(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const QByteArray line = QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz")).toUtf8() + ' ' +
                            typeName(type) + ' ' + (context.category ? context.category : "default") + ": " +
                            message.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
}
} // namespace

std::optional<Level> parseLevel(const QString& text)
{
    const QString t = text.trimmed().toLower();
    if (t == u"verbose")
        return Level::Verbose;
    if (t == u"debug")
        return Level::Debug;
    if (t == u"info")
        return Level::Info;
    if (t == u"warning" || t == u"warn")
        return Level::Warning;
    if (t == u"error")
        return Level::Error;
    return std::nullopt;
}

QString levelName(Level level)
{
    switch (level) {
    case Level::Verbose:
        return QStringLiteral("verbose");
    case Level::Debug:
        return QStringLiteral("debug");
    case Level::Info:
        return QStringLiteral("info");
    case Level::Warning:
        return QStringLiteral("warning");
    case Level::Error:
        return QStringLiteral("error");
    }
    return {};
}

void install(Level level)
{
    currentLevel = level;
    qInstallMessageHandler(writeToStderr);
    QString rules;
    if (level > Level::Debug)
        rules += QStringLiteral("tolvane.*.debug=false\n");
    if (level > Level::Info)
        rules += QStringLiteral("tolvane.*.info=false\n");
    if (level > Level::Warning)
        rules += QStringLiteral("tolvane.*.warning=false\n");
    // QT_LOGGING_RULES from the environment still applies on top of these.
    QLoggingCategory::setFilterRules(rules);
}

Level level()
{
    return currentLevel;
}

bool verboseEnabled()
{
    return currentLevel == Level::Verbose;
}

} // namespace tolvane::logging
