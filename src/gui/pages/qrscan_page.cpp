/*
 * Shows a full-page camera preview and decodes QR codes from it, one frame at a time. Frames reach
 * `scanFrame` through `sink_`, either from the capture session `startCamera` sets up or from
 * outside callers. Each frame is painted as the preview, and is handed to a worker thread when no
 * decode is running. The watcher `reading_` brings each result back to this thread. `codeFound`
 * reports every code but keeps only the first as `result_`, then pops the page. When there is no
 * picture, `message_` replaces the preview, and `paintEvent` then skips the overlay and corner
 * marks.
 */
#include "qrscan_page.h"

#include "logging.h"
#include "screen_adapter.h"
#include "themes/default_theme_data.h"
#include "utils/qr_decoder.h"
#include "vo_icon_button.h"
#include "vo_navigator.h"
#include "widgets/svg_icon.h"

#include <QCamera>
#include <QCameraDevice>
#include <QKeyEvent>
#include <QLabel>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPainter>
#include <QPainterPath>
#include <QVideoFrame>
#include <QVideoSink>
#include <QtConcurrent>

namespace tolvane::gui {
namespace {

// These sizes are in unscaled units and pass through `w` or `wi` before they are used as pixels.
constexpr double cutOutSide = 300;
constexpr double markRadius = 10;
constexpr double markLength = 30;
constexpr double markWidth = 10;
// Black at alpha 0xB0 darkens the picture outside the cut-out but leaves it visible.
const QColor overlay(0, 0, 0, 0xB0);

} // namespace

QrScan::QrScan(Camera camera, QWidget* parent)
    : QWidget(parent)
    , sink_(new QVideoSink(this))
{
    // `paintEvent` first fills the whole rect with black, so Qt need not clear the background
    // before painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Strong focus lets the page receive the keys that `keyPressEvent` uses to close it.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(tr("扫描二维码"));

    // `message_` starts hidden. `showMessage` shows it and `showPicture` hides it again, so
    // whichever came last decides what is shown.
    message_ = new QLabel(this);
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    message_->setFont(ThemeData::font(15));
    QPalette colours = message_->palette();
    colours.setColor(QPalette::WindowText, Qt::white);
    message_->setPalette(colours);
    message_->hide();

    back_ = new VoIconButton(
        svgIcon(QStringLiteral(":/assets/icon/arrow_back.svg"), Qt::white), tr("返回"), [this] { back(); }, this);

    // Every frame pushed into `sink_`, by the capture session or by a holder of `sink()`, goes
    // through `scanFrame`.
    connect(sink_, &QVideoSink::videoFrameChanged, this, &QrScan::scanFrame);
    // Runs on this thread when a worker read ends. It clears `busy_` so the next frame gets read
    // and counts the read. Only a non-empty result reaches `codeFound`; an empty one is dropped.
    connect(&reading_, &QFutureWatcher<QString>::finished, this, [this] {
        busy_ = false;
        ++framesRead_;
        const QString text = reading_.result();
        if (!text.isEmpty())
            codeFound(text);
    });

    // With `Camera::None` no device is opened, and pictures come only through `sink()` or
    // `scanImage`.
    if (camera == Camera::Open)
        startCamera();
}

QrScan::~QrScan()
{
    // Stopping the camera first ends the flow of new frames into `sink_`.
    if (camera_)
        camera_->stop();
    // A frame still being read finishes on its worker; its result goes nowhere.
    reading_.disconnect(this);
    // Blocks until a running decode ends, so the worker is finished before `reading_` is destroyed
    // with the page.
    reading_.waitForFinished();
}

void QrScan::startCamera()
{
    const QList<QCameraDevice> cameras = QMediaDevices::videoInputs();
    // With no video input at all, the page shows this text instead of an empty black preview.
    if (cameras.isEmpty()) {
        showMessage(tr("没有找到摄像头。\n可以回到首页，从图片文件识别二维码。"));
        return;
    }
    // The back camera where the device tells, else the system's default one.
    QCameraDevice chosen = QMediaDevices::defaultVideoInput();
    for (const QCameraDevice& device : cameras) {
        if (device.position() == QCameraDevice::BackFace) {
            chosen = device;
            break;
        }
    }
    // The camera and session are children of the page and go with it. The session routes frames
    // into the `sink_` made in the constructor.
    camera_ = new QCamera(chosen, this);
    session_ = new QMediaCaptureSession(this);
    session_->setCamera(camera_);
    session_->setVideoSink(sink_);
    // Any error other than `NoError` clears the preview and shows the error text. A frame that
    // still arrives hides the message again through `showPicture`.
    connect(camera_, &QCamera::errorOccurred, this, [this](QCamera::Error error, const QString& text) {
        if (error != QCamera::NoError)
            showMessage(tr("摄像头无法打开：%1").arg(text));
    });
    camera_->start();
}

void QrScan::showMessage(const QString& text)
{
    // With `picture_` cleared, `paintEvent` draws only the black fill. Because `message_` is
    // visible, it also skips the overlay and marks.
    picture_ = {};
    message_->setText(text);
    message_->show();
    update();
}

void QrScan::scanFrame(const QVideoFrame& frame)
{
    if (!frame.isValid())
        return;
    // The frame is converted to an image only while the page is visible, but decoding still goes
    // on while it is hidden.
    if (isVisible())
        showPicture(frame.toImage());
    // While a decode is running, the new frame is shown but not read.
    if (!busy_)
        read(QrDecoder::luminance(frame));
}

void QrScan::scanImage(const QImage& image)
{
    if (isVisible())
        showPicture(image);
    if (!busy_)
        read(QrDecoder::luminance(image));
}

void QrScan::showPicture(const QImage& picture)
{
    picture_ = picture;
    message_->hide();
    update();
}

// One frame at a time on a worker; frames that come meanwhile are only shown.
void QrScan::read(QImage grey)
{
    // A null grey image never sets `busy_`, so the following frame is tried instead.
    if (grey.isNull())
        return;
    busy_ = true;
    // The grey image is moved into the task, so the worker holds its own handle while this thread
    // keeps taking frames.
    reading_.setFuture(QtConcurrent::run([grey = std::move(grey)] { return QrDecoder::decodeOne(grey); }));
}

void QrScan::codeFound(const QString& text)
{
    // Every code is logged; only the first one is the result.
    qCCritical(lcGui) << "scanned" << text;
    Q_EMIT codeRead(text);
    if (result_)
        return;
    result_ = text;
    Q_EMIT scanned(text);
    // `scanned` is emitted before the pop, so its receivers run while the page is still on the
    // stack.
    back();
}

QRect QrScan::cutOut() const
{
    // For example, with `wi` leaving numbers unchanged, a 320×640 page gives side = min(300, 296,
    // 616) = 296, placed at (12, 172).
    const int side = std::min({wi(cutOutSide), width() - wi(24), height() - wi(24)});
    return QRect((width() - side) / 2, (height() - side) / 2, side, side);
}

void QrScan::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), Qt::black);
    if (!picture_.isNull()) {
        // The picture covers the page, cut to its shape, as a camera view does.
        const QSize shown = picture_.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        // For example, a 640×480 frame on a 400×800 page scales to about 1067×800 and starts near
        // x = -333, so its sides are cut off evenly.
        const QRect target(QPoint((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, picture_);
    }
    if (message_->isVisible())
        return;

    const QRectF hole = cutOut();
    QPainterPath dark;
    dark.addRect(rect());
    // The path's default odd-even fill leaves the hole, which lies inside the full rect, unfilled.
    dark.addRect(hole);
    painter.fillPath(dark, overlay);

    // The corner marks: an L of markLength along each edge, drawn markWidth thick just
    // outside the cut-out, rounded at the corner.
    const ThemeData& theme = ThemeData::of(this);
    const double width = w(markWidth);
    const double length = w(markLength);
    const double radius = w(markRadius);
    QPen pen(theme.primary, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Growing the hole by half the pen width puts the whole stroke just outside the cut-out.
    const QRectF edge = hole.adjusted(-width / 2, -width / 2, width / 2, width / 2);
    // Corners run 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left. `sx` and `sy` point from
    // each corner back along its two edges.
    for (int corner = 0; corner < 4; ++corner) {
        const bool right = corner == 1 || corner == 2;
        const bool bottom = corner >= 2;
        const double x = right ? edge.right() : edge.left();
        const double y = bottom ? edge.bottom() : edge.top();
        const double sx = right ? -1 : 1;
        const double sy = bottom ? -1 : 1;
        QPainterPath mark;
        // Each mark starts `length` down (or up) the side, runs straight to `radius` from the
        // corner, curves through the corner, and ends `length` along the top or bottom edge.
        mark.moveTo(x, y + sy * length);
        mark.lineTo(x, y + sy * radius);
        mark.quadTo(x, y, x + sx * radius, y);
        mark.lineTo(x + sx * length, y);
        painter.drawPath(mark);
    }
}

void QrScan::resizeEvent(QResizeEvent*)
{
    const int margin = wi(24);
    message_->setGeometry(rect().adjusted(margin, margin, -margin, -margin));
    const QSize button = back_->sizeHint();
    back_->setGeometry(wi(4), wi(4), button.width(), button.height());
    // Raising keeps the back button above `message_`, whose geometry covers almost the whole page.
    back_->raise();
}

void QrScan::keyPressEvent(QKeyEvent* event)
{
    // Escape, the Back key and Alt+Left all close the page, as the back button does.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back ||
        (event->key() == Qt::Key_Left && event->modifiers() == Qt::AltModifier)) {
        back();
        return;
    }
    QWidget::keyPressEvent(event);
}

void QrScan::back()
{
    VoNavigator::pop(this);
}

} // namespace tolvane::gui
