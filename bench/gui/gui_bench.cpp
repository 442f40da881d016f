// The desktop program offscreen under load, in a network namespace of its own (a window
// announces itself). Prints:
//  - the longest event-loop stall (how late a 10 ms timer fires) while a window downloads
//    a 1 GiB file from the program's own shared-file server and texts arrive at 100 per
//    second;
//  - the time and memory to open a window whose history holds 100,000 texts, and the
//    longest stall while it opens and while it is scrolled from top to bottom.
#include "app/app_navigator.h"
#include "app/app_pages.h"
#include "app/services.h"
#include "app/tolvane.h"
#include "controller/chat_controller.h"
#include "controller/message_list_model.h"
#include "netns_support.h"
#include "page_stack.h"
#include "pages/share_chat.h"
#include "transfer/transfer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <QWebSocket>
#include <algorithm>
#include <vector>

using namespace tolvane;
using namespace tolvane::gui;

namespace {

QTextStream out(stdout);

// How late a 10 ms timer fires, over a stretch of the run.
class StallMeter {
public:
    // Each tick records how many milliseconds past 10 the time since the previous tick was: ticks
    // 25 ms apart record 15. The first tick after start() has nothing to measure from, so it only
    // sets last_.
    StallMeter()
    {
        // A precise timer keeps Qt from shifting the timeout itself, so any lateness comes from
        // the event loop.
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            if (last_ > 0)
                lateness_.push_back(double(now - last_) / 1e6 - 10.0);
            last_ = now;
        });
    }
    // Clears the earlier samples and restarts the clock, so the second phase of the run is
    // measured apart from the first.
    void start()
    {
        lateness_.clear();
        last_ = 0;
        clock_.start();
        timer_.start();
    }
    void stop() { timer_.stop(); }
    double worst() const { return lateness_.empty() ? 0 : *std::max_element(lateness_.begin(), lateness_.end()); }
    // Nearest rank by truncation: with 101 samples, p = 0.99 picks index 99, the second largest.
    double percentile(double p) const
    {
        if (lateness_.empty())
            return 0;
        std::vector<double> sorted = lateness_;
        std::sort(sorted.begin(), sorted.end());
        return sorted[size_t(p * double(sorted.size() - 1))];
    }
    size_t ticks() const { return lateness_.size(); }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    std::vector<double> lateness_;
};

// VmRSS is given in kB after its 6-character label; the first word of the rest, divided by 1024,
// gives MiB. Without that line the result is 0.
double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

bool waitFor(const std::function<bool()>& condition, int ms)
{
    return QTest::qWaitFor(condition, ms);
}

// The chat widget is looked up under whichever page is on top, so it must be called just after the
// navigation that pushed that page.
ShareChat* topChat(Tolvane& window)
{
    return window.stack()->top()->findChild<ShareChat*>();
}

QString textRecord(int i)
{
    return QStringLiteral(R"({"msgType":"text","content":"message %1: 今天的会议改到下午三点，记得带上资料"})").arg(i);
}

} // namespace

int main(int argc, char** argv)
{
    // Outside a private network namespace the program runs itself again inside one and returns
    // that run's result.
    if (!test::inPrivateNetworkNamespace())
        return test::reexecInOwnNamespace(argv);
    QApplication app(argc, argv);
    if (!test::setUpLoopback())
        return 1;
    QTemporaryDir work;
    ServicesOptions options;
    // Every server gets port 0, and the ports in use are read back from the services afterwards.
    options.fileSystemRoot = work.path();
    options.fsPort = 0;
    options.sharePort = 0;
    options.chatPort = 0;
    options.discoveryPort = 0;
    Services services(options);
    Tolvane window(&services);
    window.show();
    window.start();
    services.start();
    window.navigator()->toNamed(TolvanePages::createChatRoute());
    ShareChat* chat = topChat(window);
    ChatController* controller = chat->controller();
    if (!waitFor([controller] { return controller->connected(); }, 10000)) {
        out << "the window did not open\n";
        return 1;
    }
    const quint16 chatPort = services.chatServerState().port;
    QWebSocket peer;
    // A second client on the same chat plays the sender of every text the window receives.
    peer.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/chat").arg(chatPort)));
    if (!waitFor([&peer] { return peer.state() == QAbstractSocket::ConnectedState; }, 5000))
        return 1;

    // 1. A 1 GiB download while texts arrive at 100 per second.
    const qint64 size = qint64(1) << 30;
    const QString source = work.filePath(QStringLiteral("big.bin"));
    {
        QFile file(source);
        file.open(QIODevice::WriteOnly);
        // Grows the empty file to 1 GiB in one call; nothing is written into it here.
        file.resize(size);
    }
    services.serveFile(source, ChatController::urlPathOf(source));
    const int before = controller->model()->rowCount();
    peer.sendTextMessage(QStringLiteral(R"({"msgType":"file","fileName":"big.bin","filePath":"%1","fileSize":"1.0GB",)"
                                        R"("url":"http://127.0.0.1:%2"})")
                             .arg(source)
                             .arg(services.sharedFileServer().port));
    // The file record shows up as a new row, and the last row is then taken as that file's entry.
    if (!waitFor([&] { return controller->model()->rowCount() > before; }, 5000))
        return 1;
    const int row = controller->model()->rowCount() - 1;
    QTemporaryDir downloads;
    QTimer texts;
    int sent = 0;
    // A text every 10 ms. sent numbers them, and the history fill later continues from that
    // number.
    QObject::connect(&texts, &QTimer::timeout, [&] { peer.sendTextMessage(textRecord(sent++)); });
    StallMeter meter;
    QElapsedTimer clock;
    meter.start();
    texts.start(10);
    clock.start();
    // The download starts only after the meter and the clock, so both cover all of it.
    controller->download(row, downloads.path());
    const bool done =
        waitFor([&] { return controller->messageItems().at(row).transfer->state() == Transfer::State::Done; }, 120'000);
    const double seconds = clock.elapsed() / 1000.0;
    texts.stop();
    meter.stop();
    out << "1 GiB download with 100 texts/s arriving:" << (done ? "" : " (not finished in 120 s)") << '\n';
    out << QStringLiteral("  download %1 s (%2 MiB/s), %3 texts arrived\n")
               .arg(seconds, 0, 'f', 1)
               .arg(done ? 1024.0 / seconds : 0, 0, 'f', 0)
               .arg(sent);
    out << QStringLiteral("  10 ms timer lateness: worst %1 ms, p99 %2 ms, median %3 ms over %4 ticks\n")
               .arg(meter.worst(), 0, 'f', 1)
               .arg(meter.percentile(0.99), 0, 'f', 1)
               .arg(meter.percentile(0.5), 0, 'f', 1)
               .arg(meter.ticks());
    out.flush();
    // Removes the downloaded copy before the second phase.
    QFile::remove(downloads.filePath(QStringLiteral("big.bin")));

    // 2. A window whose history holds 100,000 texts (the server keeps as many).
    const int history = 100'000;
    // Brings the history up to 100,000 texts in all. Events are processed every 2000 sends so the
    // socket can write out what is queued.
    for (int i = sent; i < history; ++i) {
        peer.sendTextMessage(textRecord(i));
        if (i % 2000 == 0)
            QCoreApplication::processEvents();
    }
    peer.flush();
    // The history counts as full only once the first window's own list holds every text.
    if (!waitFor([&] { return controller->model()->rowCount() >= history; }, 120'000)) {
        out << "the history did not fill\n";
        return 1;
    }
    const double rssBefore = residentMiB();
    meter.start();
    clock.restart();
    // A second chat page joins the same chat by its address, so its history arrives from the
    // server.
    window.navigator()->toNamed(TolvanePages::joinChatRoute(QStringLiteral("http://127.0.0.1:%1").arg(chatPort)));
    ShareChat* joined = topChat(window);
    ChatController* reader = joined->controller();
    // One short wait lets the new page be shown, and the time at that point is reported as the
    // time until the page was shown.
    QTest::qWait(1);
    const double shown = clock.elapsed();
    if (!waitFor([&] { return reader->model()->rowCount() >= history; }, 120'000)) {
        out << "the history did not arrive\n";
        return 1;
    }
    const double filled = clock.elapsed();
    // Laid out once the last row has its place.
    QListView* list = joined->list();
    // Layout counts as done once the last row has a valid rectangle and the scroll bar has a
    // range.
    if (!waitFor(
            [&] {
                const QModelIndex last = reader->model()->index(reader->model()->rowCount() - 1);
                return list->visualRect(last).isValid() && list->verticalScrollBar()->maximum() > 0;
            },
            120'000))
        return 1;
    const double laidOut = clock.elapsed();
    meter.stop();
    const double openWorst = meter.worst();
    const double rssAfter = residentMiB();

    // Scrolled from top to bottom a page at a time, each page painted.
    list->verticalScrollBar()->setValue(0);
    // Lets the scroll back to the top take effect before any page is timed.
    QCoreApplication::processEvents();
    QElapsedTimer frame;
    double worstFrame = 0;
    int pages = 0;
    QScrollBar* bar = list->verticalScrollBar();
    clock.restart();
    // Each step moves one page and repaints at once, so each frame's time covers that page's
    // painting. The 200,000 cap ends the loop should the value stop growing.
    while (bar->value() < bar->maximum() && pages < 200'000) {
        frame.start();
        bar->setValue(bar->value() + bar->pageStep());
        list->viewport()->repaint();
        worstFrame = std::max(worstFrame, frame.nsecsElapsed() / 1e6);
        ++pages;
    }
    const double scrollSeconds = clock.elapsed() / 1000.0;
    out << QStringLiteral("window with %1 history texts:\n").arg(reader->model()->rowCount());
    out << QStringLiteral("  page shown after %1 ms, history in the list after %2 ms, laid out after %3 ms\n")
               .arg(shown, 0, 'f', 0)
               .arg(filled, 0, 'f', 0)
               .arg(laidOut, 0, 'f', 0);
    out << QStringLiteral("  longest stall while opening: %1 ms\n").arg(openWorst, 0, 'f', 1);
    out << QStringLiteral("  resident memory: +%1 MiB (%2 MiB in all)\n")
               .arg(rssAfter - rssBefore, 0, 'f', 1)
               .arg(rssAfter, 0, 'f', 1);
    out << QStringLiteral("  scrolled through %1 pages in %2 s, slowest page %3 ms\n")
               .arg(pages)
               .arg(scrollSeconds, 0, 'f', 1)
               .arg(worstFrame, 0, 'f', 1);
    out.flush();
    peer.close();
    return 0;
}
