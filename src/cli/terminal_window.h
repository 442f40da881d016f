#pragma once

#include "app/notice.h"
#include "controller/chat_controller.h"
#include "line_editor.h"
#include "model/json.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QSocketNotifier>
#include <QTextStream>
#include <memory>

namespace tolvane {
class MessageListModel;
class Services;
} // namespace tolvane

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
    // Prints what the services tell from now on (a port already taken, ...).
    TerminalWindow(Services* services, TerminalOptions options, QObject* parent = nullptr);

    // The window this terminal shows; before start().
    void attach(ChatController* controller);
    void start();
    // Says which folder the file-system server exposes, and where.
    void announceStartup();
    // Handles one typed line; public so tests can drive it without a terminal.
    void handleLine(const QString& line);

    // One entry as a line of text, from the window's rows.
    static QString describe(const MessageListModel& model, int row);

private:
    void onEntryAdded(int index);
    void onEntryChanged(int index);
    void showNotice(const Notice& notice);
    void readInput();
    void send(const QStringList& paths);
    void get(const QStringList& arguments);
    void keep(const QStringList& words);
    bool download(int index, const QString& folder);
    void watch(int index);
    void printProgress(int index, bool final);
    QVariant value(int row, int role) const;
    void emitJson(const Json& object);
    void line(const QString& text);
    void error(const QString& text);

    Services* services_;
    ChatController* controller_ = nullptr;
    MessageListModel* model_ = nullptr;
    TerminalOptions options_;
    QTextStream out_;
    QSocketNotifier* input_ = nullptr;
    QByteArray inputBuffer_;
    QHash<int, QElapsedTimer> lastProgress_;
    QSet<int> watched_;
    QSet<int> announcedComplete_;
    QHash<int, int> lastShape_; // a directory's parts, negative once complete
    QHash<int, int> delivery_;  // own entries still waiting for the connection
    bool tty_ = false;
    std::unique_ptr<RawTerminal> raw_;
    LineEditor editor_;
    bool editing_ = false;
};

} // namespace tolvane::cli
