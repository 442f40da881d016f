/*
 * Only passes path and info on to File, so a FileUnix never has a runner.
 */
#include "file_unix.h"

namespace tolvane::filemanager {

FileUnix::FileUnix(QString path, QString info)
    : File(std::move(path), std::move(info))
{
}

} // namespace tolvane::filemanager
