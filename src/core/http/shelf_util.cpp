/*
 * Truncates a time to whole seconds: 12:00:01.250 becomes 12:00:01.000.
 */
#include "shelf_util.h"

namespace tolvane::http {

QDateTime toSecondResolution(const QDateTime& time)
{
    const int ms = time.time().msec();
    return ms == 0 ? time : time.addMSecs(-ms);
}

} // namespace tolvane::http
