/*
 * Implements the line editor and the raw terminal mode. feed runs each byte through a small
 * escape-sequence state machine, keeps printable bytes in typed_ and appends echo bytes. erase
 * removes one whole UTF-8 character and the screen columns it took. RawTerminal saves the
 * settings, turns off canonical mode, echo and CR-to-NL translation, and restores the settings
 * only if it changed them.
 */
#include "line_editor.h"

#include <QString>
#include <cwchar>
#include <unistd.h>

namespace tolvane::cli {
namespace {
constexpr char backspace = 0x08;
constexpr char del = 0x7f;
constexpr char ctrlD = 0x04;
constexpr char ctrlU = 0x15;
constexpr char escape = 0x1b;

bool isContinuation(char byte)
{
    // UTF-8 continuation bytes have the bit form 10xxxxxx.
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Columns the last character of `text` takes: CJK characters take two.
int lastWidth(const QByteArray& text, qsizetype start)
{
    const QString character = QString::fromUtf8(text.mid(start));
    if (character.isEmpty())
        return 1;
    const char32_t code = character.toUcs4().value(0);
    // wcwidth gives -1 for unprintable and 0 for combining characters. Both count as one column,
    // so erasing always moves back at least one step.
    const int width = ::wcwidth(static_cast<wchar_t>(code));
    return width < 1 ? 1 : width;
}
} // namespace

QList<QByteArray> LineEditor::feed(QByteArrayView bytes, QByteArray& echo)
{
    QList<QByteArray> lines;
    for (const char byte : bytes) {
        if (escape_ == 1) {
            // ESC [ and ESC O open a sequence with parameters; any other byte after ESC ends the
            // sequence and is dropped.
            escape_ = (byte == '[' || byte == 'O') ? 2 : 0;
            continue;
        }
        if (escape_ == 2) {
            // Parameters and intermediates run until a final byte.
            if (byte >= 0x40 && byte <= 0x7e)
                escape_ = 0;
            continue;
        }
        switch (byte) {
        case '\r':
        case '\n':
            // The line leaves the input: the window shows what it became.
            lines.append(std::exchange(typed_, {}));
            echo += "\r\x1b[K";
            break;
        case backspace:
        case del:
            erase(echo);
            break;
        case ctrlU:
            typed_.clear();
            echo += "\r\x1b[K";
            break;
        case ctrlD:
            if (typed_.isEmpty())
                atEnd_ = true;
            break;
        case escape:
            escape_ = 1;
            break;
        default:
            if (static_cast<unsigned char>(byte) < 0x20 && byte != '\t')
                break;
            typed_ += byte;
            echo += byte;
        }
    }
    return lines;
}

void LineEditor::erase(QByteArray& echo)
{
    if (typed_.isEmpty())
        return;
    qsizetype start = typed_.size() - 1;
    // Example: if typed_ ends in the two bytes of é, the loop walks back one byte to the lead
    // byte, so both bytes are truncated together and one column is erased.
    while (start > 0 && isContinuation(typed_.at(start)))
        --start;
    const int width = lastWidth(typed_, start);
    typed_.truncate(start);
    const QByteArray back(width, '\b');
    echo += back + QByteArray(width, ' ') + back;
}

QByteArray LineEditor::hide() const
{
    return typed_.isEmpty() ? QByteArray() : QByteArray("\r\x1b[K");
}

QByteArray LineEditor::show() const
{
    return typed_;
}

RawTerminal::RawTerminal(int fd)
    : fd_(fd)
{
    if (::isatty(fd_) == 0 || ::tcgetattr(fd_, &saved_) != 0)
        return;
    termios raw = saved_;
    // Signals (Ctrl+C) stay; the kernel's line editing and echo go, the editor does both.
    raw.c_lflag &= ~tcflag_t(ICANON | ECHO);
    // Without ICRNL, Enter arrives as \r, which feed also treats as a line end.
    raw.c_iflag &= ~tcflag_t(ICRNL);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    active_ = ::tcsetattr(fd_, TCSANOW, &raw) == 0;
}

RawTerminal::~RawTerminal()
{
    if (active_)
        ::tcsetattr(fd_, TCSANOW, &saved_);
}

} // namespace tolvane::cli
