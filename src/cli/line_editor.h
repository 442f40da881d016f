#pragma once

#include <QByteArray>
#include <QList>
#include <termios.h>

namespace tolvane::cli {

// Typed lines from a terminal read byte by byte (non-canonical mode), so that a line of
// any length arrives whole (the kernel's line discipline stops at 4,095 bytes) and lines
// printed meanwhile do not tear what is being typed. Editing: backspace, Ctrl+U,
// Ctrl+D on an empty line ends the input; cursor and function keys are ignored.
class LineEditor {
public:
    // Takes bytes read from the terminal; gives the lines completed by them and appends
    // to `echo` what the terminal must show.
    QList<QByteArray> feed(QByteArrayView bytes, QByteArray& echo);

    // What is typed so far.
    const QByteArray& typed() const { return typed_; }
    bool atEnd() const { return atEnd_; }

    // Printed before and after other output, so that the typed text moves below it.
    QByteArray hide() const;
    QByteArray show() const;

private:
    void erase(QByteArray& echo);

    QByteArray typed_;
    int escape_ = 0; // inside an escape sequence: 1 after ESC, 2 inside its parameters
    bool atEnd_ = false;
};

// Puts a terminal into the mode the editor needs and restores it when destroyed.
class RawTerminal {
public:
    explicit RawTerminal(int fd);
    ~RawTerminal();
    RawTerminal(const RawTerminal&) = delete;
    RawTerminal& operator=(const RawTerminal&) = delete;

    bool active() const { return active_; }

private:
    int fd_;
    termios saved_{};
    bool active_ = false;
};

} // namespace tolvane::cli
