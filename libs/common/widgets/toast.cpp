/*
 * Shows short messages above the application's content. Each host registers in a process-wide
 * list, and showToast puts a new toast into the newest live host, then two single-shot timers hide
 * and delete it. A toast takes the host's width less side gaps and the height of its wrapped text,
 * grabs and blurs the host content behind it once when created, and paints that image clipped to a
 * rounded box under a translucent fill and the text. The host re-lays its content and each direct
 * toast on resize.
 */
#include "toast.h"

#include "logging.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace tolvane {
namespace {
// Plain pixels: these do not pass through w().
constexpr int sideSpace = 24;
constexpr int topSpace = 48;
constexpr int padX = 16;
constexpr int padY = 12;
constexpr int radius = 16;
constexpr int blurRadius = 3;
constexpr int fontPixels = 16;

// Hosts in creation order; QPointer lets current() skip hosts that are gone.
QList<QPointer<VoToastNew>>& contexts()
{
    static QList<QPointer<VoToastNew>> hosts;
    return hosts;
}

QFont toastFont(QFont font)
{
    font.setPixelSize(fontPixels);
    font.setBold(true);
    return font;
}

// One horizontal and one vertical running-sum pass of a box of 2r+1 pixels.
void boxBlur(QImage& image, int r)
{
    // Each pass keeps a running sum over a window of 2r+1 pixels, adding the one entering and
    // subtracting the one leaving, so each pixel costs the same whatever r is; with r = 3 every
    // output is the channel sums divided by 7.
    const int width = image.width();
    const int height = image.height();
    QImage out(image.size(), image.format());
    auto pass = [&](const QImage& from, QImage& to, bool horizontal) {
        const int lines = horizontal ? height : width;
        const int length = horizontal ? width : height;
        for (int line = 0; line < lines; ++line) {
            // Reads past either end repeat the edge pixel.
            auto at = [&](const QImage& img, int i) -> QRgb {
                i = qBound(0, i, length - 1);
                return horizontal ? reinterpret_cast<const QRgb*>(img.constScanLine(line))[i]
                                  : reinterpret_cast<const QRgb*>(img.constScanLine(i))[line];
            };
            int sum[4] = {0, 0, 0, 0};
            // The first window covers −r to r around pixel 0.
            for (int i = -r; i <= r; ++i) {
                const QRgb c = at(from, i);
                sum[0] += qAlpha(c), sum[1] += qRed(c), sum[2] += qGreen(c), sum[3] += qBlue(c);
            }
            const int n = 2 * r + 1;
            for (int i = 0; i < length; ++i) {
                // Integer division truncates; qRgba takes red, green, blue, alpha, while sum[0]
                // holds alpha.
                const QRgb value = qRgba(sum[1] / n, sum[2] / n, sum[3] / n, sum[0] / n);
                if (horizontal)
                    reinterpret_cast<QRgb*>(to.scanLine(line))[i] = value;
                else
                    reinterpret_cast<QRgb*>(to.scanLine(i))[line] = value;
                // Slides the window from i to i+1: pixel i−r leaves, pixel i+r+1 enters.
                const QRgb leaving = at(from, i - r);
                const QRgb entering = at(from, i + r + 1);
                sum[0] += qAlpha(entering) - qAlpha(leaving);
                sum[1] += qRed(entering) - qRed(leaving);
                sum[2] += qGreen(entering) - qGreen(leaving);
                sum[3] += qBlue(entering) - qBlue(leaving);
            }
        }
    };
    // Horizontal into out, then vertical back into image, so image ends up holding the result.
    pass(image, out, true);
    pass(out, image, false);
}
} // namespace

QImage blurred(const QImage& source, int radiusPixels)
{
    // Premultiplied colours average without transparent pixels bleeding their colour in, and the
    // format guarantees the 32-bit QRgb pixels the scanline casts read.
    QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (radiusPixels <= 0 || image.isNull())
        return image;
    // Three box passes approximate a Gaussian.
    for (int i = 0; i < 3; ++i)
        boxBlur(image, radiusPixels);
    return image;
}

VoToastNew::VoToastNew(QWidget* child, QWidget* parent)
    : QWidget(parent)
    , child_(child)
{
    // The host owns the content; resizeEvent gives it the host's full rect.
    child_->setParent(this);
    contexts().append(this);
}

VoToastNew::~VoToastNew()
{
    contexts().removeAll(this);
    contexts().removeAll(nullptr);
}

VoToastNew* VoToastNew::current()
{
    for (qsizetype i = contexts().size() - 1; i >= 0; --i) {
        if (contexts().at(i))
            return contexts().at(i);
    }
    return nullptr;
}

QList<VoToast*> VoToastNew::toasts() const
{
    QList<VoToast*> shown;
    for (QObject* child : children()) {
        // A toast hidden on expiry drops out here even before its deferred deletion.
        if (auto* toast = qobject_cast<VoToast*>(child); toast && !toast->isHidden())
            shown.append(toast);
    }
    return shown;
}

void VoToastNew::resizeEvent(QResizeEvent*)
{
    child_->setGeometry(rect());
    // Only direct children are relaid.
    for (VoToast* toast : findChildren<VoToast*>(Qt::FindDirectChildrenOnly))
        toast->layoutIn(size());
}

VoToast::VoToast(const QString& message, VoToastNew* host)
    : QWidget(host)
    , message_(message)
{
    // Clicks fall through to the pages below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFont(toastFont(font()));
    setAccessibleName(message);
    layoutIn(host->size());
    grabBackdrop();
}

void VoToast::layoutIn(const QSize& hostSize)
{
    // Example: a 400-wide host gives a 352-wide box with 320 for text, placed at (24, 48), as tall
    // as the text plus 24; a host narrower than 48 gives width 0.
    const int width = qMax(0, hostSize.width() - 2 * sideSpace);
    const QFontMetrics metrics(font());
    // The 10000 height only leaves room for the wrapped text to be measured.
    const QRect text = metrics.boundingRect(QRect(0, 0, qMax(1, width - 2 * padX), 10000),
                                            Qt::AlignHCenter | Qt::TextWordWrap, message_);
    setGeometry(sideSpace, topSpace, width, text.height() + 2 * padY);
}

// The box blurs what lay behind it when it appeared: the pages do not move under a
// toast for long, and grabbing once keeps the toast cheap.
void VoToast::grabBackdrop()
{
    auto* host = qobject_cast<VoToastNew*>(parentWidget());
    if (!host || !host->content() || width() <= 0 || height() <= 0)
        return;
    // Grabs 9 pixels beyond the box so the blur near its edges samples real surroundings, clipped
    // to the host.
    const int margin = blurRadius * 3;
    const QRect area = geometry().adjusted(-margin, -margin, margin, margin).intersected(host->rect());
    const QPixmap behind = host->content()->grab(area);
    // The grab is in device pixels, so the radius scales with the ratio (ratio 2 gives 6);
    // restoring the ratio makes drawImage paint at logical size.
    QImage image = blurred(behind.toImage(), qRound(blurRadius * behind.devicePixelRatio()));
    image.setDevicePixelRatio(behind.devicePixelRatio());
    backdrop_ = image;
    // The area's corner relative to the toast: a toast at (24, 48) with area from (15, 39) draws
    // the image at (−9, −9).
    backdropAt_ = area.topLeft() - pos();
}

void VoToast::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), radius, radius);
    // The backdrop and fill show only inside the rounded box.
    painter.setClipPath(box);
    if (!backdrop_.isNull())
        painter.drawImage(backdropAt_, backdrop_);
    painter.fillPath(box, QColor(0xF5, 0xF5, 0xF5, 128));
    painter.setPen(Qt::black);
    painter.drawText(rect().adjusted(padX, padY, -padX, -padY), Qt::AlignCenter | Qt::TextWordWrap, message_);
}

bool showToast(const QString& message)
{
    VoToastNew* host = VoToastNew::current();
    if (!host) {
        qCWarning(lcGui).noquote() << "使用祖先节点兄弟" << message;
        return false;
    }
    auto* toast = new VoToast(message, host);
    toast->show();
    toast->raise();
    // One second, then 800 ms more, as two plain waits on the loop.
    auto* first = new QTimer(toast);
    first->setSingleShot(true);
    first->setTimerType(Qt::PreciseTimer);
    // With the toast as context, neither timer fires after the toast is deleted.
    QObject::connect(first, &QTimer::timeout, toast, [toast] {
        auto* second = new QTimer(toast);
        second->setSingleShot(true);
        second->setTimerType(Qt::PreciseTimer);
        QObject::connect(second, &QTimer::timeout, toast, [toast] {
            // Hidden first, so toasts() stops listing it before the deferred deletion.
            toast->hide();
            toast->deleteLater();
        });
        second->start(VoToast::displayMs - 1000);
    });
    first->start(1000);
    return true;
}

} // namespace tolvane
