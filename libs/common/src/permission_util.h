#pragma once

#include <QFuture>
#include <functional>
#include <memory>

namespace tolvane {

enum class Permission { storage, camera };
enum class PermissionStatus { granted, denied, permanentlyDenied, restricted, limited };

// How the platform answers about one permission. Phones install their own; desktop
// systems grant everything, since they never ask.
class PermissionBackend {
public:
    virtual ~PermissionBackend() = default;
    virtual PermissionStatus status(Permission permission) = 0;
    // Asks the person (or, when permanently denied, the platform answers at once).
    virtual void request(Permission permission, std::function<void()> done) = 0;
};

class PermissionUtil final {
public:
    // Whether storage (camera) access is granted once asked for: a denied permission is
    // requested, a permanently denied one too (the platform answers at once), others not.
    static QFuture<bool> requestStorage();
    static QFuture<bool> requestCamera();

    static void setBackend(std::shared_ptr<PermissionBackend> backend);

private:
    static QFuture<bool> request(Permission permission);
};

} // namespace tolvane
