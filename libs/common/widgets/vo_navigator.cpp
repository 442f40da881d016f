#include "vo_navigator.h"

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
    QWidget* host = context_ ? context_->window() : nullptr;
    page->setParent(host, Qt::Window);
    page->setAttribute(Qt::WA_DeleteOnClose);
    if (host) {
        page->setWindowModality(Qt::WindowModal);
        page->setGeometry(host->geometry());
    }
    // The page is gone once it is destroyed, whichever way it was closed.
    QObject::connect(page, &QObject::destroyed, [promise] { promise->finish(); });
    page->show();
    return promise->future();
}

void VoNavigator::pop(QWidget* page)
{
    page->close();
}

} // namespace tolvane
