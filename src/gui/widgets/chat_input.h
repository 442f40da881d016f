#pragma once

#include <QPlainTextEdit>

namespace tolvane::gui {

// The text input of a sharing window: one line high when empty, growing with its text
// to at most `maxLines` lines, then scrolling. Enter sends; Shift+Enter breaks the line.
class ChatInput final : public QPlainTextEdit {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChatInput)

public:
    static constexpr int maxLines = 8;

    explicit ChatInput(QWidget* parent = nullptr);

    // The lines shown without scrolling, 1 to maxLines.
    int visibleLines() const { return lines_; }

Q_SIGNALS:
    void submitted();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();

    int lines_ = 1;
};

} // namespace tolvane::gui
