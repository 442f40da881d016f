#pragma once

#include "app/notice.h"

#include <QCoreApplication>

namespace tolvane::gui {

// What a person reads for a notice of the core: the translated sentence for the
// notices the desktop program knows, with the core's detail where it helps.
class NoticeText final {
    Q_DECLARE_TR_FUNCTIONS(NoticeText)

public:
    static QString of(const Notice& notice);
};

} // namespace tolvane::gui
