#pragma once

#include <QStringList>

namespace tolvane::cli {

// Opens a sharing window in the terminal: creating one, or joining `address`.
int runWindow(bool create, const QStringList& arguments);

} // namespace tolvane::cli
