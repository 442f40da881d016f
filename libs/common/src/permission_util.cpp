/*
 * Answers permission questions through one replaceable backend, which grants everything until
 * setBackend installs another. request reads the status, asks the backend only when it is denied
 * or permanently denied, and resolves its future with whether the status reads granted after that.
 */
#include "permission_util.h"

#include <QPromise>

namespace tolvane {
namespace {

class GrantedBackend final : public PermissionBackend {
public:
    PermissionStatus status(Permission) override { return PermissionStatus::granted; }
    void request(Permission, std::function<void()> done) override { done(); }
};

std::shared_ptr<PermissionBackend>& backend()
{
    static std::shared_ptr<PermissionBackend> current = std::make_shared<GrantedBackend>();
    return current;
}

} // namespace

void PermissionUtil::setBackend(std::shared_ptr<PermissionBackend> replacement)
{
    // A null replacement restores the granting backend, so backend() never hands out null.
    backend() = replacement ? std::move(replacement) : std::make_shared<GrantedBackend>();
}

QFuture<bool> PermissionUtil::requestStorage()
{
    return request(Permission::storage);
}

QFuture<bool> PermissionUtil::requestCamera()
{
    return request(Permission::camera);
}

QFuture<bool> PermissionUtil::request(Permission permission)
{
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    std::shared_ptr<PermissionBackend> platform = backend();
    // The lambda holds its own shared pointer to the backend, so a later setBackend cannot free it
    // before done runs.
    auto answer = [promise, platform, permission] {
        promise->addResult(platform->status(permission) == PermissionStatus::granted);
        promise->finish();
    };
    const PermissionStatus status = platform->status(permission);
    // Restricted and limited are never requested; they resolve to false at once, since only
    // granted counts.
    if (status == PermissionStatus::denied || status == PermissionStatus::permanentlyDenied)
        platform->request(permission, answer);
    else
        answer();
    return promise->future();
}

} // namespace tolvane
