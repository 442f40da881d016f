/*
 * Maps a notice code to a translated sentence that includes the core's detail text. shareFailed
 * and partSkipped need a subject; any other code, or either of those two without a subject, falls
 * back to the core's own text.
 */
#include "notice_text.h"

#include <QFileInfo>

namespace tolvane::gui {

QString NoticeText::of(const Notice& notice)
{
    const QString& code = notice.code;
    if (code == QStringLiteral("folders"))
        return tr("无法创建程序的文件夹：%1").arg(notice.text);
    if (code == QStringLiteral("fileSystemServer"))
        return tr("文件静态部署未能启动：%1").arg(notice.text);
    if (code == QStringLiteral("chatServer"))
        return tr("聊天服务器未能启动：%1").arg(notice.text);
    if (code == QStringLiteral("sharedFileServer"))
        return tr("文件分享服务未能启动：%1").arg(notice.text);
    if (code == QStringLiteral("discovery"))
        return tr("收不到局域网设备创建窗口的通知：%1").arg(notice.text);
    if (code == QStringLiteral("webClient"))
        return tr("浏览器客户端没有完整解压，浏览器可能无法加入窗口");
    // Only the file name of the subject is shown, not its directory.
    if (code == QStringLiteral("shareFailed") && !notice.subject.isEmpty())
        return tr("无法分享%1").arg(QFileInfo(notice.subject).fileName());
    if (code == QStringLiteral("partSkipped") && !notice.subject.isEmpty())
        return tr("已跳过%1：它会写到下载文件夹之外").arg(notice.subject);
    return notice.text;
}

} // namespace tolvane::gui
