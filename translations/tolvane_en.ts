<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>DesktopPrompts</name>
    <message>
        <source>选择文件</source>
        <translation>Choose files</translation>
    </message>
    <message>
        <source>选择</source>
        <translation>Choose</translation>
    </message>
    <message>
        <source>Choose</source>
        <translation>Choose</translation>
    </message>
    <message>
        <source>选择文件夹</source>
        <translation>Choose a folder</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>images (*)</source>
        <translation>Images (*)</translation>
    </message>
    <message>
        <source>另存为</source>
        <translation>Save as</translation>
    </message>
</context>
<context>
    <name>FileEntity</name>
    <message>
        <source>%1项</source>
        <translation>%1 items</translation>
    </message>
</context>
<context>
    <name>NoticeText</name>
    <message>
        <source>无法创建程序的文件夹：%1</source>
        <translation>Cannot create the program&apos;s folders: %1</translation>
    </message>
    <message>
        <source>文件静态部署未能启动：%1</source>
        <translation>File browsing could not start: %1</translation>
    </message>
    <message>
        <source>聊天服务器未能启动：%1</source>
        <translation>The chat server could not start: %1</translation>
    </message>
    <message>
        <source>文件分享服务未能启动：%1</source>
        <translation>File sharing could not start: %1</translation>
    </message>
    <message>
        <source>收不到局域网设备创建窗口的通知：%1</source>
        <translation>Windows opened by devices on the network cannot be noticed: %1</translation>
    </message>
    <message>
        <source>浏览器客户端没有完整解压，浏览器可能无法加入窗口</source>
        <translation>The browser client was not fully unpacked; browsers may be unable to join windows</translation>
    </message>
    <message>
        <source>无法分享%1</source>
        <translation>Cannot share %1</translation>
    </message>
    <message>
        <source>已跳过%1：它会写到下载文件夹之外</source>
        <translation>Skipped %1: it would be written outside the download folder</translation>
    </message>
    <message>
        <source>已重新连接</source>
        <translation>Connected again</translation>
    </message>
    <message>
        <source>窗口已被创建者关闭，正在重新连接…</source>
        <translation>The window was closed by its host, reconnecting…</translation>
    </message>
    <message>
        <source>连接已断开，正在重新连接…</source>
        <translation>Connection lost, reconnecting…</translation>
    </message>
    <message>
        <source>无法加入窗口：%1</source>
        <translation>Cannot join the window: %1</translation>
    </message>
    <message>
        <source>文字太长，无法发送（最多%1 MiB）</source>
        <translation>The text is too long to send (at most %1 MiB)</translation>
    </message>
    <message>
        <source>第%1条不是收到的文件或文件夹</source>
        <translation>Entry %1 is not a received file or folder</translation>
    </message>
    <message>
        <source>以上是历史消息</source>
        <translation>Earlier messages are above</translation>
    </message>
</context>
<context>
    <name>QrDecoder</name>
    <message>
        <source>找不到这个文件</source>
        <translation>File not found</translation>
    </message>
    <message>
        <source>图片太大，无法识别</source>
        <translation>The picture is too large to read</translation>
    </message>
    <message>
        <source>无法读取这张图片</source>
        <translation>Cannot read this picture</translation>
    </message>
</context>
<context>
    <name>ScanUtil</name>
    <message>
        <source>图片里没有找到二维码</source>
        <translation>No QR code found in the picture</translation>
    </message>
</context>
<context>
    <name>SendChannel</name>
    <message>
        <source>没有打开的共享窗口，文件未发送</source>
        <translation>No sharing window is open; the files were not sent</translation>
    </message>
</context>
<context>
    <name>ShellWords</name>
    <message>
        <source>参数中的命令不会被执行</source>
        <translation>commands inside arguments are not run</translation>
    </message>
    <message>
        <source>名字中要用到 | &amp; ; &lt; &gt; ( ) { } 这些字符时请加引号</source>
        <translation>quote characters such as | &amp; ; &lt; &gt; ( ) { } to use them in a name</translation>
    </message>
    <message>
        <source>引号没有配对</source>
        <translation>unbalanced quotes</translation>
    </message>
    <message>
        <source>无法读取参数</source>
        <translation>the arguments cannot be read</translation>
    </message>
</context>
<context>
    <name>Tolvane</name>
    <message>
        <source>托凡已在运行，已把它的窗口带到前面。</source>
        <translation>Tolvane is already running; its window was brought to the front.</translation>
    </message>
</context>
<context>
    <name>tolvane::ChatController</name>
    <message>
        <source>加入失败!</source>
        <translation>Could not join!</translation>
    </message>
    <message>
        <source>已加入%1</source>
        <translation>Joined %1</translation>
    </message>
    <message>
        <source>当前窗口可通过以下url加入，也可以使用浏览器直接打开以下url，只有同局域网下的设备能打开喔~</source>
        <translation>Others join this window at the URL below, or open it in a browser; only devices on the same local network can reach it.</translation>
    </message>
    <message>
        <source>未发现局域网IP</source>
        <translation>No local network address found</translation>
    </message>
</context>
<context>
    <name>tolvane::DirTransfer</name>
    <message>
        <source>发生异常：%1</source>
        <translation>Something went wrong: %1</translation>
    </message>
    <message>
        <source>不接受的文件夹名“%1”</source>
        <translation>the folder name &quot;%1&quot; is not accepted</translation>
    </message>
</context>
<context>
    <name>tolvane::Transfer</name>
    <message>
        <source>已经在下载中了哦</source>
        <translation>Already downloading</translation>
    </message>
</context>
<context>
    <name>tolvane::cli::TerminalWindow</name>
    <message>
        <source>文件静态部署已关闭</source>
        <translation>The file-system server is off.</translation>
    </message>
    <message>
        <source>局域网内的任何人都可以通过以下地址浏览和下载%1下的所有文件：</source>
        <translation>Anyone on this network can browse and download everything below %1 at:</translation>
    </message>
    <message>
        <source>  （还没有局域网地址：只有本机能打开）</source>
        <translation>  (no network address yet: only this device can reach it)</translation>
    </message>
    <message>
        <source>（加上 --no-fs-server 启动可以让它保持关闭）</source>
        <translation>(start with --no-fs-server to keep it closed)</translation>
    </message>
    <message>
        <source>附近的设备创建了窗口%1：tolvane join %2</source>
        <translation>A window %1 was opened nearby: tolvane join %2</translation>
    </message>
    <message>
        <source>输入文字后按回车发送。/send 路径...，/get N [文件夹]，/get all [文件夹]，/quit</source>
        <translation>Type a text and press Enter to send it. /send PATH..., /get N [DIR], /get all [DIR], /quit</translation>
    </message>
    <message>
        <source>用法：/send 路径...</source>
        <translation>usage: /send PATH...</translation>
    </message>
    <message>
        <source>未知命令%1（输入 /help 查看帮助）</source>
        <translation>unknown command %1 (try /help)</translation>
    </message>
    <message>
        <source>没有这个文件或文件夹：%1</source>
        <translation>no such file or folder: %1</translation>
    </message>
    <message>
        <source>用法：/get N [文件夹] 或 /get all [文件夹]</source>
        <translation>usage: /get N [DIR] or /get all [DIR]</translation>
    </message>
    <message>
        <source>没有这个文件夹：%1</source>
        <translation>no such folder: %1</translation>
    </message>
    <message>
        <source>没有第%1条</source>
        <translation>no entry %1</translation>
    </message>
    <message>
        <source>第%1条不是收到的文件或文件夹</source>
        <translation>Entry %1 is not a received file or folder</translation>
    </message>
    <message>
        <source>[%1] 下载失败：%2</source>
        <translation>[%1] download failed: %2</translation>
    </message>
    <message>
        <source>[%1] 已保存到%2（已校验）</source>
        <translation>[%1] saved to %2 (verified)</translation>
    </message>
    <message>
        <source>[%1] 已保存到%2</source>
        <translation>[%1] saved to %2</translation>
    </message>
    <message>
        <source>%1 秒后重试</source>
        <translation>retrying in %1 s</translation>
    </message>
    <message>
        <source>输入 /get %1 重试</source>
        <translation>/get %1 to retry</translation>
    </message>
    <message>
        <source>[%1] 在%2处中断（第%3次）：%4；%5</source>
        <translation>[%1] interrupted at %2 (attempt %3): %4; %5</translation>
    </message>
    <message>
        <source>（第%1次）</source>
        <translation> (attempt %1)</translation>
    </message>
    <message>
        <source>我：</source>
        <translation>me: </translation>
    </message>
    <message>
        <source>文件“%1” %2  （输入 /get N [文件夹] 下载）</source>
        <translation>file &quot;%1&quot; %2  (/get N [DIR] to download)</translation>
    </message>
    <message>
        <source>文件“%1” %2</source>
        <translation>file &quot;%1&quot; %2</translation>
    </message>
    <message>
        <source>文件夹“%1” %2，共%3部分，已完整</source>
        <translation>folder &quot;%1&quot; %2 in %3 parts, complete</translation>
    </message>
    <message>
        <source>文件夹“%1” %2，共%3部分</source>
        <translation>folder &quot;%1&quot; %2 in %3 parts</translation>
    </message>
    <message>
        <source>  （等待连接）</source>
        <translation>  (waiting for the connection)</translation>
    </message>
    <message>
        <source>[%1] 已发送</source>
        <translation>[%1] sent</translation>
    </message>
    <message>
        <source>[%1] 未送达</source>
        <translation>[%1] not delivered</translation>
    </message>
    <message>
        <source>/send 路径...         分享文件和文件夹（带空格的路径请加引号）
/get N [文件夹]       把第N条下载到文件夹（默认为当前文件夹）
/get all [文件夹]     下载收到的所有文件和文件夹
/keep N [路径]        窗口关闭时保留上传的第N条，或在路径处另存一份
/quit                 关闭窗口
//文字                发送以斜杠开头的文字</source>
        <translation>/send PATH...   share files and folders (quote paths with blanks)
/get N [DIR]    download entry N into DIR (default: this folder)
/get all [DIR]  download every received file and folder
/keep N [PATH]  keep upload N when the window closes, or save a copy at PATH
/quit           close the window
//text          send a text that starts with a slash</translation>
    </message>
    <message>
        <source>  （由 %1 从浏览器发来，已保留在 %2）</source>
        <translation>  (sent by %1 from a browser, kept in %2)</translation>
    </message>
    <message>
        <source>  （由 %1 从浏览器发来，窗口关闭时删除；/keep N 保留）</source>
        <translation>  (sent by %1 from a browser, deleted when the window closes; /keep N keeps it)</translation>
    </message>
    <message>
        <source>第 %1 条不是从浏览器发来的文件</source>
        <translation>Entry %1 is not a file sent from a browser</translation>
    </message>
    <message>
        <source>已另存为 %1</source>
        <translation>Saved as %1</translation>
    </message>
    <message>
        <source>已保留：窗口关闭后仍在 %1</source>
        <translation>Kept: it stays in %1 after the window closes</translation>
    </message>
    <message>
        <source>用法：/keep N [路径]</source>
        <translation>usage: /keep N [PATH]</translation>
    </message>
</context>
<context>
    <name>tolvane::filemanager::DirectorySelectPage</name>
    <message>
        <source>选择文件夹</source>
        <translation>Choose a folder</translation>
    </message>
</context>
<context>
    <name>tolvane::filemanager::FileSelectPage</name>
    <message>
        <source>选择文件</source>
        <translation>Choose files</translation>
    </message>
</context>
<context>
    <name>tolvane::filemanager::SelectPage</name>
    <message>
        <source>返回</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>tolvane::gui::ConfirmDialog</name>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>tolvane::gui::HomePage</name>
    <message>
        <source>扫码加入</source>
        <translation>Scan to join</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>发起共享</source>
        <translation>Start sharing</translation>
    </message>
    <message>
        <source>加入共享</source>
        <translation>Join sharing</translation>
    </message>
    <message>
        <source>从图片文件识别二维码</source>
        <translation>Scan a QR code from an image file</translation>
    </message>
    <message>
        <source>选择含有二维码的图片</source>
        <translation>Choose a picture with a QR code</translation>
    </message>
    <message>
        <source>图片 (*.png *.jpg *.jpeg *.gif *.bmp *.webp)</source>
        <translation>Images (*.png *.jpg *.jpeg *.gif *.bmp *.webp)</translation>
    </message>
    <message>
        <source>所有文件 (*)</source>
        <translation>All files (*)</translation>
    </message>
</context>
<context>
    <name>tolvane::gui::ImageLoader</name>
    <message>
        <source>无法打开这个地址：%1</source>
        <translation>Cannot open this address: %1</translation>
    </message>
    <message>
        <source>图片太大，无法显示</source>
        <translation>The picture is too large to show</translation>
    </message>
    <message>
        <source>图片加载失败：%1</source>
        <translation>The picture could not be loaded: %1</translation>
    </message>
    <message>
        <source>图片加载失败：服务器回答 %1</source>
        <translation>The picture could not be loaded: the server answered %1</translation>
    </message>
    <message>
        <source>无法显示这张图片：%1</source>
        <translation>Cannot show this picture: %1</translation>
    </message>
</context>
<context>
    <name>tolvane::gui::ImagePage</name>
    <message>
        <source>加载中…</source>
        <translation>Loading…</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>tolvane::gui::JoinChat</name>
    <message>
        <source>请输入文件共享窗口地址</source>
        <translation>Address of the sharing window</translation>
    </message>
    <message>
        <source>请输入共享窗口的URL</source>
        <translation>The sharing window&apos;s URL</translation>
    </message>
    <message>
        <source>这个地址在创建窗口的时候会提示</source>
        <translation>A window shows its address when it opens</translation>
    </message>
    <message>
        <source>加入</source>
        <translation>Join</translation>
    </message>
    <message>
        <source>URL不能为空</source>
        <translation>The URL cannot be empty</translation>
    </message>
    <message>
        <source>只支持以http://开头的地址</source>
        <translation>Only addresses starting with http:// are supported</translation>
    </message>
    <message>
        <source>地址格式不正确</source>
        <translation>The address is not valid</translation>
    </message>
</context>
<context>
    <name>tolvane::gui::JoinChatByUdp</name>
    <message>
        <source>发现设备创建了窗口，是否加入</source>
        <translation>A device opened a window. Join it?</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>加入</source>
        <translation>Join</translation>
    </message>
</context>
<context>
    <name>tolvane::gui::LinkRow</name>
    <message>
        <source>点击复制链接</source>
        <translation>Click to copy the link</translation>
    </message>
</context>
<context>
    <name>tolvane::gui::MessageItemDelegate</name>
    <message>
        <source>打开</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>在文件夹中显示</source>
        <translation>Show in folder</translation>
    </message>
    <message>
        <source>下载失败</source>
        <translation>Download failed</translation>
    </message>
    <message>
        <source>加载中…</source>
        <translation>Loading…</translation>
    </message>
    <message>
        <source>另存为</source>
        <translation>Save as</translation>
    </message>
    <message>
        <source>由 %1 从浏览器发来
已保留</source>
        <translation>Sent from a browser at %1
Kept</translation>
    </message>
    <message>
        <source>由 %1 从浏览器发来</source>
        <translation>Sent from a browser at %1</translation>
    </message>
</context>
<context>
    <name>tolvane::gui::QrScan</name>
    <message>
        <source>扫描二维码</source>
        <translation>Scan QR code</translation>
    </message>
    <message>
        <source>返回</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>没有找到摄像头。
可以回到首页，从图片文件识别二维码。</source>
        <translation>No camera found.
Go back to the home page to scan a QR code from an image file.</translation>
    </message>
    <message>
        <source>摄像头无法打开：%1</source>
        <translation>The camera cannot be opened: %1</translation>
    </message>
</context>
<context>
    <name>tolvane::gui::SendButton</name>
    <message>
        <source>发送</source>
        <translation>Send</translation>
    </message>
</context>
<context>
    <name>tolvane::gui::SerieExample</name>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>播放</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>播放进度</source>
        <translation>Playback position</translation>
    </message>
    <message>
        <source>无法打开这个地址：%1</source>
        <translation>Cannot open this address: %1</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
</context>
<context>
    <name>tolvane::gui::SettingPage</name>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>开启文件静态部署</source>
        <translation>Serve files for browsing</translation>
    </message>
    <message>
        <source>静态网页部署端口</source>
        <translation>File browsing port</translation>
    </message>
    <message>
        <source>默认为%1</source>
        <translation>Default: %1</translation>
    </message>
    <message>
        <source>聊天服务器端口</source>
        <translation>Chat server port</translation>
    </message>
    <message>
        <source>IP过滤开关</source>
        <translation>IP filter</translation>
    </message>
    <message>
        <source>默认将以10.开头的IP识别为移动数据的IP并进行过滤</source>
        <translation>Addresses starting with 10. are taken for mobile data and left out</translation>
    </message>
    <message>
        <source>开启后可通过本机IP地址+%1浏览文件</source>
        <translation>Browse this device&apos;s files at its IP address, port %1</translation>
    </message>
    <message>
        <source>未能启动，端口%1无法使用</source>
        <translation>Could not start: port %1 is not available</translation>
    </message>
    <message>
        <source>局域网的设备使用浏览器打开以下链接即可浏览本机文件，点击可复制链接和更新二维码</source>
        <translation>Devices on the local network browse this device&apos;s files by opening a link below in a browser; click a link to copy it and show its QR code</translation>
    </message>
    <message>
        <source>文件静态部署已关闭，以下链接暂时打不开</source>
        <translation>File browsing is off; the links below do not open for now</translation>
    </message>
    <message>
        <source>已复制到剪切板</source>
        <translation>Copied to the clipboard</translation>
    </message>
</context>
<context>
    <name>tolvane::gui::ShareChat</name>
    <message>
        <source>文件共享</source>
        <translation>File sharing</translation>
    </message>
    <message>
        <source>图片</source>
        <translation>Picture</translation>
    </message>
    <message>
        <source>文件</source>
        <translation>File</translation>
    </message>
    <message>
        <source>文件夹</source>
        <translation>Folder</translation>
    </message>
    <message>
        <source>输入消息</source>
        <translation>Type a message</translation>
    </message>
    <message>
        <source>还有下载正在进行，关闭窗口会停止下载。仍要关闭吗？</source>
        <translation>Downloads are still running; closing the window stops them. Close anyway?</translation>
    </message>
    <message>
        <source>内容已复制</source>
        <translation>Copied</translation>
    </message>
    <message>
        <source>链接已复制</source>
        <translation>Link copied</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>复制文件名</source>
        <translation>Copy file name</translation>
    </message>
    <message>
        <source>复制链接</source>
        <translation>Copy link</translation>
    </message>
    <message>
        <source>复制文件夹名</source>
        <translation>Copy folder name</translation>
    </message>
    <message>
        <source>打开</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>在文件夹中显示</source>
        <translation>Show in folder</translation>
    </message>
    <message>
        <source>另存为…</source>
        <translation>Save as…</translation>
    </message>
    <message>
        <source>窗口关闭后保留</source>
        <translation>Keep after the window closes</translation>
    </message>
    <message>
        <source>%1 已存在，没有覆盖</source>
        <translation>%1 already exists; it was not replaced</translation>
    </message>
    <message>
        <source>已另存为 %1</source>
        <translation>Saved as %1</translation>
    </message>
    <message>
        <source>另存失败：%1</source>
        <translation>Could not save a copy: %1</translation>
    </message>
    <message>
        <source>已保留，窗口关闭后不会删除</source>
        <translation>Kept: it stays when the window closes</translation>
    </message>
</context>
<context>
    <name>tolvane::gui::TitleBar</name>
    <message>
        <source>返回</source>
        <translation>Back</translation>
    </message>
</context>
<context>
    <name>tolvane::gui::Tolvane</name>
    <message>
        <source>托凡</source>
        <translation>Tolvane</translation>
    </message>
</context>
</TS>
