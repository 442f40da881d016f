#pragma once

#include "controller/chat_controller.h"
#include "startup/startup_services.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QSocketNotifier>
#include <QTextStream>

namespace tolvane::cli {

struct TerminalOptions {
    bool json = false;
    // Download every received file and every complete directory into this folder.
    QString getAllFolder;
    // Shared as soon as the window is open.
    QStringList sendPaths;
};

// A sharing window in the terminal: prints every entry with its number, reads typed
// lines as texts or commands (/send, /get, /quit), and shows download progress. With
// json, every entry and progress step is one JSON line, for scripts.
class TerminalWindow final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TerminalWindow)

public:
    TerminalWindow(ChatController* controller, TerminalOptions options, QObject* parent = nullptr);

    void start();
    // Says which folder the file-system server exposes, and where.
    void announceStartup(const StartupReport& report);
    // Handles one typed line; public so tests can drive it without a terminal.
    void handleLine(const QString& line);

    static QString describe(const MessageEntry& entry);

private:
    void onEntryAdded(int index);
    void onEntryReplaced(int index);
    void readInput();
    void send(const QStringList& paths);
    void get(const QStringList& arguments);
    bool download(int index, const QString& folder);
    void watch(int index);
    void printProgress(int index, bool final);
    void emitJson(const Json& object);
    void line(const QString& text);
    void error(const QString& text);

    ChatController* controller_;
    TerminalOptions options_;
    QTextStream out_;
    QSocketNotifier* input_ = nullptr;
    QByteArray inputBuffer_;
    QHash<int, QElapsedTimer> lastProgress_;
    QSet<int> watched_;
    QSet<int> announcedComplete_;
    bool tty_ = false;
};

} // namespace tolvane::cli
