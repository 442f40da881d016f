#pragma once

#include <QFuture>
#include <QPointer>
#include <QWidget>

namespace tolvane {

// Opens pages over the screen that asks for them and tells when they are gone.
class VoNavigator final {
public:
    explicit VoNavigator(QWidget* context);

    // Shows page as a full-screen page over the context's window and takes ownership;
    // completes once the page has been closed.
    QFuture<void> pushVoid(QWidget* page);
    // Closes a page opened by pushVoid.
    static void pop(QWidget* page);

private:
    QPointer<QWidget> context_;
};

} // namespace tolvane
