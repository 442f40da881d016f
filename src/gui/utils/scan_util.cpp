/*
 * Links QR reading to joining a chat. parseScan pushes the camera scanner page, and both parseScan
 * and scanImageFile end in joinScanned, which validates the text and navigates to the join route.
 * Continuations run with the navigator as context and check a QPointer to it, so nothing is done
 * once the navigator is gone.
 */
#include "scan_util.h"

#include "app/app_navigator.h"
#include "app/theme_widget.h"
#include "logging.h"
#include "net/chat_address.h"
#include "page_stack.h"
#include "pages/dialog/join_chat.h"
#include "pages/qrscan_page.h"
#include "permission_util.h"
#include "toast.h"
#include "utils/qr_decoder.h"
#include "vo_navigator.h"

#include <QPointer>
#include <QtConcurrent>
#include <memory>
#include <optional>

namespace tolvane::gui {

QFuture<void> ScanUtil::parseScan(AppNavigator* navigator)
{
    QPointer<AppNavigator> guard(navigator);
    // The answer does not stop the scan: without access the scanner says so itself.
    return PermissionUtil::requestCamera()
        .then(navigator,
              [guard](bool) {
                  if (!guard)
                      return QFuture<void>();
                  auto* page = new QrScan;
                  // Shared by the scanned handler and the continuation that runs after the page's
                  // future completes. Each scanned signal overwrites it, so the last text read
                  // wins. It stays empty if the page is left without a scan.
                  auto result = std::make_shared<std::optional<QString>>();
                  QObject::connect(page, &QrScan::scanned, [result](const QString& text) { *result = text; });
                  // The join runs in pushVoid's continuation, so it happens only after the pushed
                  // page's future completes. The unwrap below makes the returned future wait for
                  // this too.
                  return VoNavigator(guard->stack()).pushVoid(new ThemeWidget(page)).then(guard, [guard, result] {
                      if (!*result || !guard)
                          return;
                      qCInfo(lcGui).nospace() << "cameraScanResult -> " << **result;
                      joinScanned(guard, **result);
                  });
              })
        .unwrap();
}

QFuture<bool> ScanUtil::scanImageFile(AppNavigator* navigator, const QString& path)
{
    QPointer<AppNavigator> guard(navigator);
    // path is captured by value because decoding runs on the thread pool; the continuation then
    // runs on the navigator's thread.
    return QtConcurrent::run([path] { return QrDecoder::decodeFile(path); })
        .then(navigator, [guard](const QrDecoder::FileResult& read) {
            if (!guard)
                return false;
            if (!read.error.isEmpty()) {
                showToast(read.error);
                return false;
            }
            if (read.codes.isEmpty()) {
                showToast(tr("图片里没有找到二维码"));
                return false;
            }
            qCInfo(lcGui).nospace() << "imageScanResult -> " << read.codes.first();
            // Only the first code is joined; any others are ignored.
            return joinScanned(guard, read.codes.first());
        });
}

bool ScanUtil::joinScanned(AppNavigator* navigator, const QString& text)
{
    const ChatAddress address = cleanChatAddress(text);
    if (address.error != ChatAddress::Error::None) {
        showToast(JoinChat::errorText(address.error));
        return false;
    }
    return navigator->toNamed(TolvanePages::joinChatRoute(address.address));
}

} // namespace tolvane::gui
