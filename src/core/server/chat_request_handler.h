#pragma once

#include "http/request_handler.h"

#include <QString>
#include <functional>

namespace tolvane {

// Requests on the chat port: WebSocket handshakes on "/chat" (with or without the final
// slash) are handed over; everything else is served from the static folder, where the
// browser client lives. Paths never leave that folder and symbolic links are not followed.
class ChatRequestHandler final : public http::IRequestHandler {
public:
    using ConnectionTaker = std::function<void(QTcpSocket*)>;

    ChatRequestHandler(QString staticFolder, ConnectionTaker takeChatConnection);

    http::HttpResponse handleRequest(const http::HttpRequest& request) override;
    bool wantsConnection(const http::HttpRequest& request) const override;
    void takeConnection(const http::HttpRequest& request, QTcpSocket* socket) override;

    static bool isChatPath(const http::HttpRequest& request);
    static http::HttpResponse notFound();

private:
    http::HttpResponse serveStatic(const http::HttpRequest& request) const;

    QString staticFolder_;
    ConnectionTaker takeChatConnection_;
};

} // namespace tolvane
