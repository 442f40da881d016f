#pragma once

#include <QList>
#include <functional>
#include <memory>

namespace tolvane::filemanager {

// Listeners without arguments, called in the order they were added. A listener is
// known by its handle, so the one who added it can remove exactly that one.
class Observable {
public:
    using Listener = std::shared_ptr<std::function<void()>>;

    void addListener(const Listener& listener);
    void removeListener(const Listener& listener);
    void notifyListeners();

protected:
    ~Observable() = default;

private:
    QList<Listener> listeners_;
};

} // namespace tolvane::filemanager
