#pragma once

#include <QImage>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QWidget>

namespace tolvane {

class VoToast;

// The toast host: the application's root view is its one child, and toasts float above
// it, above every page and dialog. Hosts register themselves; toasts go to the most
// recent one that still exists.
class VoToastNew final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VoToastNew)

public:
    explicit VoToastNew(QWidget* child, QWidget* parent = nullptr);
    ~VoToastNew() override;

    QWidget* content() const { return child_; }
    // The toasts on screen, oldest first (the last one is on top).
    QList<VoToast*> toasts() const;
    static VoToastNew* current();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* child_;
};

// One toast: the message in bold black on a blurred, half-transparent light box at the
// top of the host, as wide as the host. It lets clicks through to what lies below.
class VoToast final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VoToast)

public:
    static constexpr int displayMs = 1800;

    VoToast(const QString& message, VoToastNew* host);
    QString message() const { return message_; }
    // Places the toast for the host's current width.
    void layoutIn(const QSize& hostSize);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void grabBackdrop();

    QString message_;
    QImage backdrop_; // what lay behind the box when it appeared, blurred
    QPoint backdropAt_;
};

// Shows message for 1.8 seconds on top of every page. Toasts do not queue: each one
// stands on its own, the newest on top. Without a host nothing can show: that is logged
// ("使用祖先节点兄弟") and the result is false; it never throws into an event handler.
bool showToast(const QString& message);

// A Gaussian-like blur (three box passes) of radius `radius` pixels; exposed for tests.
QImage blurred(const QImage& image, int radius);

} // namespace tolvane
