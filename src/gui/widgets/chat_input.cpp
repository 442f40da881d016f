/*
 * Sizes a plain-text edit to its wrapped text and turns Enter into the submitted signal. fit runs
 * on every content change, on each resize (where rewrapping changes the line count) and once at
 * construction. It stores the line count that visibleLines returns.
 */
#include "chat_input.h"

#include <QKeyEvent>
#include <QTextBlock>
#include <cmath>

namespace tolvane::gui {

ChatInput::ChatInput(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(document(), &QTextDocument::contentsChanged, this, &ChatInput::fit);
    fit();
}

void ChatInput::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Shift+Enter must be handled first: Shift is not among the modifiers excluded below, so
    // Shift+Enter would otherwise send.
    if (enter && (event->modifiers() & Qt::ShiftModifier)) {
        insertPlainText(QStringLiteral("\n"));
        return;
    }
    if (enter && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        Q_EMIT submitted();
        return;
    }
    // Ctrl, Alt or Meta with Enter, and every other key, go to the base editor.
    QPlainTextEdit::keyPressEvent(event);
}

void ChatInput::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    fit();
}

void ChatInput::fit()
{
    // The plain-text layout measures its document in visual lines, wrapped ones included.
    const int lines = std::clamp(int(std::ceil(document()->size().height())), 1, maxLines);
    // For example, 3 lines at 20px spacing with a 4px document margin and a 1px frame give 60 + 8
    // + 2 = 70px, plus any contents and viewport margins.
    const int height = lines * fontMetrics().lineSpacing() + int(2 * document()->documentMargin()) + 2 * frameWidth() +
                       contentsMargins().top() + contentsMargins().bottom() + viewportMargins().top() +
                       viewportMargins().bottom();
    lines_ = lines;
    // The bar only once the text outgrows the input.
    const bool overflowing = document()->size().height() > maxLines;
    setVerticalScrollBarPolicy(overflowing ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // The height is set only when it differs, so the resize this causes refits once without
    // changing it again.
    if (height != this->height())
        setFixedHeight(height);
}

} // namespace tolvane::gui
