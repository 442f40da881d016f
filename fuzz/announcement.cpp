// Announcement datagrams as discovery hears them: decoded as strict UTF-8 like the
// listener does, then handled to the end (every address looked at on its own turn of
// the event loop). What is remembered stays within its bounds however many arrive.
#include "discovery/global.h"
#include "fuzz_support.h"

#include <QCoreApplication>
#include <QStringDecoder>
#include <cstdlib>

using namespace tolvane;

// Each line of the input is one datagram.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::ensureApplication();
    // One Global for the run, as a process has: what it remembers carries over.
    static Global global(0, [] { return QStringList{QStringLiteral("192.168.1.20"), QStringLiteral("10.0.0.5")}; });
    int pending = 0;
    static QObject context;
    QObject::connect(&global, &Global::announcementHandled, &context, [&pending] { --pending; });
    for (const QByteArray& datagram : fuzz::bytes(data, size).toByteArray().split('\n')) {
        QStringDecoder decoder(QStringDecoder::Utf8,
                               QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        const QString text = decoder(datagram);
        if (decoder.hasError())
            continue;
        ++pending;
        global.receiveUdpMessage(text, QStringLiteral("192.168.1.30"));
    }
    for (int turns = 0; pending > 0 && turns < 1000; ++turns)
        QCoreApplication::processEvents();
    QObject::disconnect(&global, nullptr, &context, nullptr);
    if (pending != 0)
        std::abort(); // an announcement that never finished being handled
    if (global.seenWindowIds().size() > Global::maxSeenWindowIds)
        std::abort();
    return 0;
}
