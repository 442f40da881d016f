/*
 * Maps a core notice to the sentence a person reads, choosing a translated text by the notice's
 * code and filling in its text, subject or entry where the sentence needs them.
 */
#include "notice_text.h"

#include "server/chat_limits.h"

#include <QFileInfo>

namespace tolvane {

QString NoticeText::of(const Notice& notice)
{
    const QString& code = notice.code;
    if (code == u"folders")
        return tr("无法创建程序的文件夹：%1").arg(notice.text);
    if (code == u"fileSystemServer")
        return tr("文件静态部署未能启动：%1").arg(notice.text);
    if (code == u"chatServer")
        return tr("聊天服务器未能启动：%1").arg(notice.text);
    if (code == u"sharedFileServer")
        return tr("文件分享服务未能启动：%1").arg(notice.text);
    if (code == u"discovery")
        return tr("收不到局域网设备创建窗口的通知：%1").arg(notice.text);
    if (code == u"webClient")
        return tr("浏览器客户端没有完整解压，浏览器可能无法加入窗口");
    // Only the file name of the subject is shown; with no subject the notice falls through to its
    // raw text.
    if (code == u"shareFailed" && !notice.subject.isEmpty())
        return tr("无法分享%1").arg(QFileInfo(notice.subject).fileName());
    if (code == u"partSkipped" && !notice.subject.isEmpty())
        return tr("已跳过%1：它会写到下载文件夹之外").arg(notice.subject);
    if (code == u"reconnected")
        return tr("已重新连接");
    if (code == u"connectionLost") {
        // The choice rests on the English prefix that the core puts into the notice's text.
        return notice.text.startsWith(u"the window was closed") ? tr("窗口已被创建者关闭，正在重新连接…")
                                                                : tr("连接已断开，正在重新连接…");
    }
    if (code == u"joinFailed")
        return tr("无法加入窗口：%1").arg(notice.text);
    if (code == u"textTooLong")
        return tr("文字太长，无法发送（最多%1 MiB）").arg(ChatLimits().maxTextBytes >> 20);
    // Only a real entry number gets this sentence; -1 falls through to the raw text.
    if (code == u"noDownload" && notice.entry >= 0)
        return tr("第%1条不是收到的文件或文件夹").arg(notice.entry);
    // Unknown codes, and known ones whose conditions fail, are shown with the core's own
    // untranslated text.
    return notice.text;
}

QString NoticeText::ofTip(const QString& received)
{
    // The relay's own words; compared exactly, so a peer's other tips pass untouched.
    if (received == u"以上是历史消息")
        return tr("以上是历史消息");
    return received;
}

} // namespace tolvane
