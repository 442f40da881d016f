#include "vo_navigator.h"

#include "page_stack.h"

#include <QPromise>

namespace tolvane {

VoNavigator::VoNavigator(QWidget* context)
    : context_(context)
{
}

QFuture<void> VoNavigator::pushVoid(QWidget* page)
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    auto finish = [promise] {
        if (!promise->future().isFinished())
            promise->finish();
    };
    // Destroyed covers a page whose owner deletes it without a pop.
    QObject::connect(page, &QObject::destroyed, finish);
    if (PageStack* stack = PageStack::of(context_)) {
        QObject::connect(stack, &PageStack::removed, page, [page, finish](QWidget* removed) {
            if (removed == page)
                finish();
        });
        stack->push(page);
        return promise->future();
    }
    QWidget* host = context_ ? context_->window() : nullptr;
    page->setParent(host, Qt::Window);
    page->setAttribute(Qt::WA_DeleteOnClose);
    if (host) {
        page->setWindowModality(Qt::WindowModal);
        page->setGeometry(host->geometry());
    }
    page->show();
    return promise->future();
}

void VoNavigator::pop(QWidget* page)
{
    // The stack's entry may be a wrapper around the page (a theme, a frame).
    for (QWidget* entry = page; entry; entry = entry->parentWidget()) {
        if (auto* stack = qobject_cast<PageStack*>(entry->parentWidget()); stack && stack->pop(entry))
            return;
    }
    page->close();
}

} // namespace tolvane
