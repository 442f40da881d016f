// The texts of the chat's WebSocket, read at both ends: the relay reads "type" and the
// room of a join from every text it passes on; the window's controller turns a stream of
// texts into entries (files, folders and their parts, whose sizes a peer chooses).
// Each line of the input is one text.
#include "controller/chat_controller.h"
#include "controller/window_services.h"
#include "fuzz_support.h"
#include "model/message_dir_info.h"
#include "server/socket_page.h"

#include <cstdlib>
#include <memory>

using namespace tolvane;

namespace {

// A window that joined someone else's: nothing of it is ever started.
class QuietServices final : public WindowServices {
public:
    QStringList localAddress() override { return {QStringLiteral("192.168.1.20")}; }
    void disableShowDialog() override {}
    void enableShowDialog() override {}
    void startSendBoardcast(const QString&) override {}
    void stopSendBoradcast() override {}
    QString createChatServer() override { return QStringLiteral("not here"); }
    quint16 chatPort() const override { return 1; }
    QString serveFile(const QString&, const QString&) override { return QStringLiteral("not here"); }
    quint16 shelfPort() const override { return 1; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::ensureApplication();
    const QByteArray input = fuzz::bytes(data, size).toByteArray();
    ChatOptions options;
    options.chatServerAddress = QStringLiteral("http://192.168.1.10:7000");
    ChatController controller(options, std::make_shared<QuietServices>());
    for (const QByteArray& line : input.split('\n')) {
        const SocketPage::Reading reading = SocketPage::read(line);
        if (reading.object != reading.error.isEmpty())
            std::abort();
        controller.onText(QString::fromUtf8(line));
    }
    for (const MessageEntry& entry : controller.messageItems()) {
        if (const auto* dir = dynamic_cast<const MessageDirInfo*>(entry.message.get()))
            if (dir->fullSize.value_or(0) < 0)
                std::abort(); // a folder's total never goes negative, however its parts add up
    }
    return 0;
}
