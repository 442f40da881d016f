#pragma once

#include "message_base_info.h"

namespace tolvane {

namespace kinds {
inline constexpr char text[] = "text";
inline constexpr char qr[] = "qr";
inline constexpr char tip[] = "tip";
} // namespace kinds

// Text, QR and tip records share one shape and differ in kind only.
template <const char* Kind> class ContentMessage final : public MessageContentInfo {
public:
    ContentMessage()
        : MessageContentInfo(QString::fromLatin1(Kind), std::nullopt)
    {
    }
    explicit ContentMessage(QString text)
        : MessageContentInfo(QString::fromLatin1(Kind), std::move(text))
    {
    }

    static ContentMessage fromJson(const Json& object)
    {
        ContentMessage info;
        info.readContent(object);
        return info;
    }

    std::unique_ptr<MessageBaseInfo> clone() const override { return std::make_unique<ContentMessage>(*this); }
};

// A message text.
using MessageTextInfo = ContentMessage<kinds::text>;
// A chat address to show as a QR code.
using MessageQrInfo = ContentMessage<kinds::qr>;
// A notice shown centred in small grey type.
using MessageTipInfo = ContentMessage<kinds::tip>;

} // namespace tolvane
