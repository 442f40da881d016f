#pragma once

#include "app/notice.h"

#include <QCoreApplication>

namespace tolvane {

// What a person reads for a notice of the core, in the language of the installed
// catalogue: the translated sentence for the notices the front ends know, with the
// core's detail where it helps. Both the desktop program and the terminal show these.
class NoticeText final {
    Q_DECLARE_TR_FUNCTIONS(NoticeText)

public:
    static QString of(const Notice& notice);
    // A tip received from the window (the history's closing line), translated when it
    // is one this program knows word for word; anything else is shown as it came.
    static QString ofTip(const QString& received);
};

} // namespace tolvane
