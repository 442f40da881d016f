#pragma once

#include <QFuture>
#include <QPointer>
#include <QWidget>

namespace tolvane {

// Opens pages on the page stack of the window that asks for them, and tells when they
// are gone.
class VoNavigator final {
public:
    explicit VoNavigator(QWidget* context);

    // Pushes page onto the context's page stack (which takes ownership); completes once
    // the page has left the stack, whichever way it was closed. Without any page stack
    // the page opens as a window of its own.
    QFuture<void> pushVoid(QWidget* page);
    // Closes a page opened by pushVoid (or the stack entry that holds it).
    static void pop(QWidget* page);

private:
    QPointer<QWidget> context_;
};

} // namespace tolvane
