#pragma once

#include <QFutureWatcher>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <optional>

class QCamera;
class QLabel;
class QMediaCaptureSession;
class QVideoFrame;
class QVideoSink;

namespace tolvane {
class VoIconButton;
}

namespace tolvane::gui {

// The QR scanner: the back camera's picture over the whole page, darkened around a
// square cut-out with corner marks, read frame by frame. The first code found closes
// the page with its text as the result; codes read after it are only logged. Frames
// arrive through sink(), from the camera when there is one (and from tests, which have
// none); without a camera the page says so instead of staying black.
class QrScan final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QrScan)

public:
    enum class Camera { Open, None };

    explicit QrScan(Camera camera = Camera::Open, QWidget* parent = nullptr);
    ~QrScan() override;

    // Where frames come in.
    QVideoSink* sink() const { return sink_; }
    // The first code read, once there is one.
    const std::optional<QString>& result() const { return result_; }
    // Shown while there is no picture: no camera, or the camera failed.
    QLabel* message() const { return message_; }
    VoIconButton* backButton() const { return back_; }
    // The cut-out, in the page's coordinates.
    QRect cutOut() const;
    // Frames read, so far (a frame that comes while one is being read is skipped).
    int framesRead() const { return framesRead_; }

    // Reads one frame (or picture) as the camera would deliver it.
    void scanFrame(const QVideoFrame& frame);
    void scanImage(const QImage& image);

Q_SIGNALS:
    // The first code's text, once; the page is closing.
    void scanned(const QString& text);
    // Every code read, the first one included.
    void codeRead(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void startCamera();
    void showMessage(const QString& text);
    void showPicture(const QImage& picture);
    void read(QImage grey);
    void codeFound(const QString& text);
    void back();

    QVideoSink* sink_;
    QCamera* camera_ = nullptr;
    QMediaCaptureSession* session_ = nullptr;
    QImage picture_; // the latest frame, for the preview
    QFutureWatcher<QString> reading_;
    bool busy_ = false;
    int framesRead_ = 0;
    std::optional<QString> result_;
    QLabel* message_;
    VoIconButton* back_;
};

} // namespace tolvane::gui
