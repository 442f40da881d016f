#pragma once

#include "http_limits.h"
#include "http_request.h"

#include <optional>

namespace tolvane::http {

// Reads one request head from the bytes received so far, without consuming them.
class HttpHeadParser final {
public:
    enum class Status { NeedMore, Complete, Malformed, TooLarge };

    struct Result {
        Status status = Status::NeedMore;
        qsizetype headLength = 0; // bytes of the head, its blank line included
        HttpRequest request;      // method, target, version, headers and keep-alive
        std::optional<quint64> contentLength;
        bool chunked = false;
    };

    static Result parse(QByteArrayView data, const HttpLimits& limits);
};

} // namespace tolvane::http
