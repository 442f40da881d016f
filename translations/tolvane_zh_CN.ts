<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="zh_CN">
<context>
    <name>DesktopPrompts</name>
    <message>
        <source>选择文件</source>
        <translation>选择文件</translation>
    </message>
    <message>
        <source>选择</source>
        <translation>选择</translation>
    </message>
    <message>
        <source>Choose</source>
        <translation>Choose</translation>
    </message>
    <message>
        <source>选择文件夹</source>
        <translation>选择文件夹</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>images (*)</source>
        <translation>images (*)</translation>
    </message>
    <message>
        <source>另存为</source>
        <translation>另存为</translation>
    </message>
</context>
<context>
    <name>FileEntity</name>
    <message>
        <source>%1项</source>
        <translation>%1项</translation>
    </message>
</context>
<context>
    <name>NoticeText</name>
    <message>
        <source>无法创建程序的文件夹：%1</source>
        <translation>无法创建程序的文件夹：%1</translation>
    </message>
    <message>
        <source>文件静态部署未能启动：%1</source>
        <translation>文件静态部署未能启动：%1</translation>
    </message>
    <message>
        <source>聊天服务器未能启动：%1</source>
        <translation>聊天服务器未能启动：%1</translation>
    </message>
    <message>
        <source>文件分享服务未能启动：%1</source>
        <translation>文件分享服务未能启动：%1</translation>
    </message>
    <message>
        <source>收不到局域网设备创建窗口的通知：%1</source>
        <translation>收不到局域网设备创建窗口的通知：%1</translation>
    </message>
    <message>
        <source>浏览器客户端没有完整解压，浏览器可能无法加入窗口</source>
        <translation>浏览器客户端没有完整解压，浏览器可能无法加入窗口</translation>
    </message>
    <message>
        <source>无法分享%1</source>
        <translation>无法分享%1</translation>
    </message>
    <message>
        <source>已跳过%1：它会写到下载文件夹之外</source>
        <translation>已跳过%1：它会写到下载文件夹之外</translation>
    </message>
    <message>
        <source>已重新连接</source>
        <translation>已重新连接</translation>
    </message>
    <message>
        <source>窗口已被创建者关闭，正在重新连接…</source>
        <translation>窗口已被创建者关闭，正在重新连接…</translation>
    </message>
    <message>
        <source>连接已断开，正在重新连接…</source>
        <translation>连接已断开，正在重新连接…</translation>
    </message>
    <message>
        <source>无法加入窗口：%1</source>
        <translation>无法加入窗口：%1</translation>
    </message>
    <message>
        <source>文字太长，无法发送（最多%1 MiB）</source>
        <translation>文字太长，无法发送（最多%1 MiB）</translation>
    </message>
    <message>
        <source>第%1条不是收到的文件或文件夹</source>
        <translation>第%1条不是收到的文件或文件夹</translation>
    </message>
    <message>
        <source>以上是历史消息</source>
        <translation>以上是历史消息</translation>
    </message>
</context>
<context>
    <name>QrDecoder</name>
    <message>
        <source>找不到这个文件</source>
        <translation>找不到这个文件</translation>
    </message>
    <message>
        <source>图片太大，无法识别</source>
        <translation>图片太大，无法识别</translation>
    </message>
    <message>
        <source>无法读取这张图片</source>
        <translation>无法读取这张图片</translation>
    </message>
</context>
<context>
    <name>ScanUtil</name>
    <message>
        <source>图片里没有找到二维码</source>
        <translation>图片里没有找到二维码</translation>
    </message>
</context>
<context>
    <name>SendChannel</name>
    <message>
        <source>没有打开的共享窗口，文件未发送</source>
        <translation>没有打开的共享窗口，文件未发送</translation>
    </message>
</context>
<context>
    <name>ShellWords</name>
    <message>
        <source>参数中的命令不会被执行</source>
        <translation>参数中的命令不会被执行</translation>
    </message>
    <message>
        <source>名字中要用到 | &amp; ; &lt; &gt; ( ) { } 这些字符时请加引号</source>
        <translation>名字中要用到 | &amp; ; &lt; &gt; ( ) { } 这些字符时请加引号</translation>
    </message>
    <message>
        <source>引号没有配对</source>
        <translation>引号没有配对</translation>
    </message>
    <message>
        <source>无法读取参数</source>
        <translation>无法读取参数</translation>
    </message>
</context>
<context>
    <name>Tolvane</name>
    <message>
        <source>托凡已在运行，已把它的窗口带到前面。</source>
        <translation>托凡已在运行，已把它的窗口带到前面。</translation>
    </message>
</context>
<context>
    <name>tolvane::ChatController</name>
    <message>
        <source>加入失败!</source>
        <translation>加入失败!</translation>
    </message>
    <message>
        <source>已加入%1</source>
        <translation>已加入%1</translation>
    </message>
    <message>
        <source>当前窗口可通过以下url加入，也可以使用浏览器直接打开以下url，只有同局域网下的设备能打开喔~</source>
        <translation>当前窗口可通过以下url加入，也可以使用浏览器直接打开以下url，只有同局域网下的设备能打开喔~</translation>
    </message>
    <message>
        <source>未发现局域网IP</source>
        <translation>未发现局域网IP</translation>
    </message>
</context>
<context>
    <name>tolvane::DirTransfer</name>
    <message>
        <source>发生异常：%1</source>
        <translation>发生异常：%1</translation>
    </message>
    <message>
        <source>不接受的文件夹名“%1”</source>
        <translation>不接受的文件夹名“%1”</translation>
    </message>
</context>
<context>
    <name>tolvane::Transfer</name>
    <message>
        <source>已经在下载中了哦</source>
        <translation>已经在下载中了哦</translation>
    </message>
</context>
<context>
    <name>tolvane::cli::TerminalWindow</name>
    <message>
        <source>文件静态部署已关闭</source>
        <translation>文件静态部署已关闭</translation>
    </message>
    <message>
        <source>局域网内的任何人都可以通过以下地址浏览和下载%1下的所有文件：</source>
        <translation>局域网内的任何人都可以通过以下地址浏览和下载%1下的所有文件：</translation>
    </message>
    <message>
        <source>  （还没有局域网地址：只有本机能打开）</source>
        <translation>  （还没有局域网地址：只有本机能打开）</translation>
    </message>
    <message>
        <source>（加上 --no-fs-server 启动可以让它保持关闭）</source>
        <translation>（加上 --no-fs-server 启动可以让它保持关闭）</translation>
    </message>
    <message>
        <source>附近的设备创建了窗口%1：tolvane join %2</source>
        <translation>附近的设备创建了窗口%1：tolvane join %2</translation>
    </message>
    <message>
        <source>输入文字后按回车发送。/send 路径...，/get N [文件夹]，/get all [文件夹]，/quit</source>
        <translation>输入文字后按回车发送。/send 路径...，/get N [文件夹]，/get all [文件夹]，/quit</translation>
    </message>
    <message>
        <source>用法：/send 路径...</source>
        <translation>用法：/send 路径...</translation>
    </message>
    <message>
        <source>未知命令%1（输入 /help 查看帮助）</source>
        <translation>未知命令%1（输入 /help 查看帮助）</translation>
    </message>
    <message>
        <source>没有这个文件或文件夹：%1</source>
        <translation>没有这个文件或文件夹：%1</translation>
    </message>
    <message>
        <source>用法：/get N [文件夹] 或 /get all [文件夹]</source>
        <translation>用法：/get N [文件夹] 或 /get all [文件夹]</translation>
    </message>
    <message>
        <source>没有这个文件夹：%1</source>
        <translation>没有这个文件夹：%1</translation>
    </message>
    <message>
        <source>没有第%1条</source>
        <translation>没有第%1条</translation>
    </message>
    <message>
        <source>第%1条不是收到的文件或文件夹</source>
        <translation>第%1条不是收到的文件或文件夹</translation>
    </message>
    <message>
        <source>[%1] 下载失败：%2</source>
        <translation>[%1] 下载失败：%2</translation>
    </message>
    <message>
        <source>[%1] 已保存到%2（已校验）</source>
        <translation>[%1] 已保存到%2（已校验）</translation>
    </message>
    <message>
        <source>[%1] 已保存到%2</source>
        <translation>[%1] 已保存到%2</translation>
    </message>
    <message>
        <source>%1 秒后重试</source>
        <translation>%1 秒后重试</translation>
    </message>
    <message>
        <source>输入 /get %1 重试</source>
        <translation>输入 /get %1 重试</translation>
    </message>
    <message>
        <source>[%1] 在%2处中断（第%3次）：%4；%5</source>
        <translation>[%1] 在%2处中断（第%3次）：%4；%5</translation>
    </message>
    <message>
        <source>（第%1次）</source>
        <translation>（第%1次）</translation>
    </message>
    <message>
        <source>我：</source>
        <translation>我：</translation>
    </message>
    <message>
        <source>文件“%1” %2  （输入 /get N [文件夹] 下载）</source>
        <translation>文件“%1” %2  （输入 /get N [文件夹] 下载）</translation>
    </message>
    <message>
        <source>文件“%1” %2</source>
        <translation>文件“%1” %2</translation>
    </message>
    <message>
        <source>文件夹“%1” %2，共%3部分，已完整</source>
        <translation>文件夹“%1” %2，共%3部分，已完整</translation>
    </message>
    <message>
        <source>文件夹“%1” %2，共%3部分</source>
        <translation>文件夹“%1” %2，共%3部分</translation>
    </message>
    <message>
        <source>  （等待连接）</source>
        <translation>  （等待连接）</translation>
    </message>
    <message>
        <source>[%1] 已发送</source>
        <translation>[%1] 已发送</translation>
    </message>
    <message>
        <source>[%1] 未送达</source>
        <translation>[%1] 未送达</translation>
    </message>
    <message>
        <source>/send 路径...         分享文件和文件夹（带空格的路径请加引号）
/get N [文件夹]       把第N条下载到文件夹（默认为当前文件夹）
/get all [文件夹]     下载收到的所有文件和文件夹
/keep N [路径]        窗口关闭时保留上传的第N条，或在路径处另存一份
/quit                 关闭窗口
//文字                发送以斜杠开头的文字</source>
        <translation>/send 路径...         分享文件和文件夹（带空格的路径请加引号）
/get N [文件夹]       把第N条下载到文件夹（默认为当前文件夹）
/get all [文件夹]     下载收到的所有文件和文件夹
/keep N [路径]        窗口关闭时保留上传的第N条，或在路径处另存一份
/quit                 关闭窗口
//文字                发送以斜杠开头的文字</translation>
    </message>
    <message>
        <source>  （由 %1 从浏览器发来，已保留在 %2）</source>
        <translation>  （由 %1 从浏览器发来，已保留在 %2）</translation>
    </message>
    <message>
        <source>  （由 %1 从浏览器发来，窗口关闭时删除；/keep N 保留）</source>
        <translation>  （由 %1 从浏览器发来，窗口关闭时删除；/keep N 保留）</translation>
    </message>
    <message>
        <source>第 %1 条不是从浏览器发来的文件</source>
        <translation>第 %1 条不是从浏览器发来的文件</translation>
    </message>
    <message>
        <source>已另存为 %1</source>
        <translation>已另存为 %1</translation>
    </message>
    <message>
        <source>已保留：窗口关闭后仍在 %1</source>
        <translation>已保留：窗口关闭后仍在 %1</translation>
    </message>
    <message>
        <source>用法：/keep N [路径]</source>
        <translation>用法：/keep N [路径]</translation>
    </message>
</context>
<context>
    <name>tolvane::filemanager::DirectorySelectPage</name>
    <message>
        <source>选择文件夹</source>
        <translation>选择文件夹</translation>
    </message>
</context>
<context>
    <name>tolvane::filemanager::FileSelectPage</name>
    <message>
        <source>选择文件</source>
        <translation>选择文件</translation>
    </message>
</context>
<context>
    <name>tolvane::filemanager::SelectPage</name>
    <message>
        <source>返回</source>
        <translation>返回</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>确定</translation>
    </message>
</context>
<context>
    <name>tolvane::gui::ConfirmDialog</name>
    <message>
        <source>取消</source>
        <translation>取消</translation>
    </message>
</context>
<context>
    <name>tolvane::gui::HomePage</name>
    <message>
        <source>扫码加入</source>
        <translation>扫码加入</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>设置</translation>
    </message>
    <message>
        <source>发起共享</source>
        <translation>发起共享</translation>
    </message>
    <message>
        <source>加入共享</source>
        <translation>加入共享</translation>
    </message>
    <message>
        <source>从图片文件识别二维码</source>
        <translation>从图片文件识别二维码</translation>
    </message>
    <message>
        <source>选择含有二维码的图片</source>
        <translation>选择含有二维码的图片</translation>
    </message>
    <message>
        <source>图片 (*.png *.jpg *.jpeg *.gif *.bmp *.webp)</source>
        <translation>图片 (*.png *.jpg *.jpeg *.gif *.bmp *.webp)</translation>
    </message>
    <message>
        <source>所有文件 (*)</source>
        <translation>所有文件 (*)</translation>
    </message>
</context>
<context>
    <name>tolvane::gui::ImageLoader</name>
    <message>
        <source>无法打开这个地址：%1</source>
        <translation>无法打开这个地址：%1</translation>
    </message>
    <message>
        <source>图片太大，无法显示</source>
        <translation>图片太大，无法显示</translation>
    </message>
    <message>
        <source>图片加载失败：%1</source>
        <translation>图片加载失败：%1</translation>
    </message>
    <message>
        <source>图片加载失败：服务器回答 %1</source>
        <translation>图片加载失败：服务器回答 %1</translation>
    </message>
    <message>
        <source>无法显示这张图片：%1</source>
        <translation>无法显示这张图片：%1</translation>
    </message>
</context>
<context>
    <name>tolvane::gui::ImagePage</name>
    <message>
        <source>加载中…</source>
        <translation>加载中…</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>关闭</translation>
    </message>
</context>
<context>
    <name>tolvane::gui::JoinChat</name>
    <message>
        <source>请输入文件共享窗口地址</source>
        <translation>请输入文件共享窗口地址</translation>
    </message>
    <message>
        <source>请输入共享窗口的URL</source>
        <translation>请输入共享窗口的URL</translation>
    </message>
    <message>
        <source>这个地址在创建窗口的时候会提示</source>
        <translation>这个地址在创建窗口的时候会提示</translation>
    </message>
    <message>
        <source>加入</source>
        <translation>加入</translation>
    </message>
    <message>
        <source>URL不能为空</source>
        <translation>URL不能为空</translation>
    </message>
    <message>
        <source>只支持以http://开头的地址</source>
        <translation>只支持以http://开头的地址</translation>
    </message>
    <message>
        <source>地址格式不正确</source>
        <translation>地址格式不正确</translation>
    </message>
</context>
<context>
    <name>tolvane::gui::JoinChatByUdp</name>
    <message>
        <source>发现设备创建了窗口，是否加入</source>
        <translation>发现设备创建了窗口，是否加入</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>加入</source>
        <translation>加入</translation>
    </message>
</context>
<context>
    <name>tolvane::gui::LinkRow</name>
    <message>
        <source>点击复制链接</source>
        <translation>点击复制链接</translation>
    </message>
</context>
<context>
    <name>tolvane::gui::MessageItemDelegate</name>
    <message>
        <source>打开</source>
        <translation>打开</translation>
    </message>
    <message>
        <source>在文件夹中显示</source>
        <translation>在文件夹中显示</translation>
    </message>
    <message>
        <source>下载失败</source>
        <translation>下载失败</translation>
    </message>
    <message>
        <source>加载中…</source>
        <translation>加载中…</translation>
    </message>
    <message>
        <source>另存为</source>
        <translation>另存为</translation>
    </message>
    <message>
        <source>由 %1 从浏览器发来
已保留</source>
        <translation>由 %1 从浏览器发来
已保留</translation>
    </message>
    <message>
        <source>由 %1 从浏览器发来</source>
        <translation>由 %1 从浏览器发来</translation>
    </message>
</context>
<context>
    <name>tolvane::gui::QrScan</name>
    <message>
        <source>扫描二维码</source>
        <translation>扫描二维码</translation>
    </message>
    <message>
        <source>返回</source>
        <translation>返回</translation>
    </message>
    <message>
        <source>没有找到摄像头。
可以回到首页，从图片文件识别二维码。</source>
        <translation>没有找到摄像头。
可以回到首页，从图片文件识别二维码。</translation>
    </message>
    <message>
        <source>摄像头无法打开：%1</source>
        <translation>摄像头无法打开：%1</translation>
    </message>
</context>
<context>
    <name>tolvane::gui::SendButton</name>
    <message>
        <source>发送</source>
        <translation>发送</translation>
    </message>
</context>
<context>
    <name>tolvane::gui::SerieExample</name>
    <message>
        <source>关闭</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>播放</source>
        <translation>播放</translation>
    </message>
    <message>
        <source>播放进度</source>
        <translation>播放进度</translation>
    </message>
    <message>
        <source>无法打开这个地址：%1</source>
        <translation>无法打开这个地址：%1</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>暂停</translation>
    </message>
</context>
<context>
    <name>tolvane::gui::SettingPage</name>
    <message>
        <source>设置</source>
        <translation>设置</translation>
    </message>
    <message>
        <source>开启文件静态部署</source>
        <translation>开启文件静态部署</translation>
    </message>
    <message>
        <source>静态网页部署端口</source>
        <translation>静态网页部署端口</translation>
    </message>
    <message>
        <source>默认为%1</source>
        <translation>默认为%1</translation>
    </message>
    <message>
        <source>聊天服务器端口</source>
        <translation>聊天服务器端口</translation>
    </message>
    <message>
        <source>IP过滤开关</source>
        <translation>IP过滤开关</translation>
    </message>
    <message>
        <source>默认将以10.开头的IP识别为移动数据的IP并进行过滤</source>
        <translation>默认将以10.开头的IP识别为移动数据的IP并进行过滤</translation>
    </message>
    <message>
        <source>开启后可通过本机IP地址+%1浏览文件</source>
        <translation>开启后可通过本机IP地址+%1浏览文件</translation>
    </message>
    <message>
        <source>未能启动，端口%1无法使用</source>
        <translation>未能启动，端口%1无法使用</translation>
    </message>
    <message>
        <source>局域网的设备使用浏览器打开以下链接即可浏览本机文件，点击可复制链接和更新二维码</source>
        <translation>局域网的设备使用浏览器打开以下链接即可浏览本机文件，点击可复制链接和更新二维码</translation>
    </message>
    <message>
        <source>文件静态部署已关闭，以下链接暂时打不开</source>
        <translation>文件静态部署已关闭，以下链接暂时打不开</translation>
    </message>
    <message>
        <source>已复制到剪切板</source>
        <translation>已复制到剪切板</translation>
    </message>
</context>
<context>
    <name>tolvane::gui::ShareChat</name>
    <message>
        <source>文件共享</source>
        <translation>文件共享</translation>
    </message>
    <message>
        <source>图片</source>
        <translation>图片</translation>
    </message>
    <message>
        <source>文件</source>
        <translation>文件</translation>
    </message>
    <message>
        <source>文件夹</source>
        <translation>文件夹</translation>
    </message>
    <message>
        <source>输入消息</source>
        <translation>输入消息</translation>
    </message>
    <message>
        <source>还有下载正在进行，关闭窗口会停止下载。仍要关闭吗？</source>
        <translation>还有下载正在进行，关闭窗口会停止下载。仍要关闭吗？</translation>
    </message>
    <message>
        <source>内容已复制</source>
        <translation>内容已复制</translation>
    </message>
    <message>
        <source>链接已复制</source>
        <translation>链接已复制</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>复制</translation>
    </message>
    <message>
        <source>复制文件名</source>
        <translation>复制文件名</translation>
    </message>
    <message>
        <source>复制链接</source>
        <translation>复制链接</translation>
    </message>
    <message>
        <source>复制文件夹名</source>
        <translation>复制文件夹名</translation>
    </message>
    <message>
        <source>打开</source>
        <translation>打开</translation>
    </message>
    <message>
        <source>在文件夹中显示</source>
        <translation>在文件夹中显示</translation>
    </message>
    <message>
        <source>另存为…</source>
        <translation>另存为…</translation>
    </message>
    <message>
        <source>窗口关闭后保留</source>
        <translation>窗口关闭后保留</translation>
    </message>
    <message>
        <source>%1 已存在，没有覆盖</source>
        <translation>%1 已存在，没有覆盖</translation>
    </message>
    <message>
        <source>已另存为 %1</source>
        <translation>已另存为 %1</translation>
    </message>
    <message>
        <source>另存失败：%1</source>
        <translation>另存失败：%1</translation>
    </message>
    <message>
        <source>已保留，窗口关闭后不会删除</source>
        <translation>已保留，窗口关闭后不会删除</translation>
    </message>
</context>
<context>
    <name>tolvane::gui::TitleBar</name>
    <message>
        <source>返回</source>
        <translation>返回</translation>
    </message>
</context>
<context>
    <name>tolvane::gui::Tolvane</name>
    <message>
        <source>托凡</source>
        <translation>托凡</translation>
    </message>
</context>
</TS>
