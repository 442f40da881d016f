#pragma once

#include <QCoreApplication>
#include <QFuture>
#include <QString>

class QWidget;

namespace tolvane::gui {

class AppNavigator;

// Joining a sharing window from its QR code: read by the camera, or from a picture file.
// A code's text is checked like a typed address before anything is joined; a code that
// is no window address is told in the join dialog's words.
class ScanUtil final {
    Q_DECLARE_TR_FUNCTIONS(ScanUtil)

public:
    // Asks for the camera, opens the scanner and joins the first code it reads. Nothing
    // happens when the person leaves the scanner. Completes when all that is done.
    static QFuture<void> parseScan(AppNavigator* navigator);

    // Reads the picture file off the event loop and joins the first code in it; a picture
    // without a code, or a file that is no picture, is told in a toast. Completes with
    // whether a window was joined.
    static QFuture<bool> scanImageFile(AppNavigator* navigator, const QString& path);

    // Joins the window whose address text holds; false (with a toast) when it is no
    // window address.
    static bool joinScanned(AppNavigator* navigator, const QString& text);
};

} // namespace tolvane::gui
