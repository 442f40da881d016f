#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

namespace tolvane::fuzz {

// One QCoreApplication for the whole run, made on the first call: timers, the thread pool
// and QFile's engines want one. Logging stays quiet, so that the fuzzer's own output is
// readable at several thousand inputs a second.
void ensureApplication();

// The input as bytes, without a copy.
inline QByteArrayView bytes(const std::uint8_t* data, std::size_t size)
{
    return QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size));
}

// A folder of its own under the system's temporary folder, made once per process.
QString scratchFolder();

} // namespace tolvane::fuzz
