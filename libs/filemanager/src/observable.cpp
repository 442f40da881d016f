#include "observable.h"

namespace tolvane::filemanager {

void Observable::addListener(const Listener& listener)
{
    if (listener && !listeners_.contains(listener))
        listeners_ << listener;
}

void Observable::removeListener(const Listener& listener)
{
    listeners_.removeOne(listener);
}

void Observable::notifyListeners()
{
    // A listener may remove itself or others while being called.
    const QList<Listener> current = listeners_;
    for (const Listener& listener : current) {
        if (listeners_.contains(listener))
            (*listener)();
    }
}

} // namespace tolvane::filemanager
