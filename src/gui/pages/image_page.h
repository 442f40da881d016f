#pragma once

#include <QImage>
#include <QUrl>
#include <QWidget>

class QLabel;

namespace tolvane {
class VoIconButton;
}

namespace tolvane::gui {

class ImageLoader;

// The picture of a file item, on a page of its own ("/image?url="): at its own size in
// the middle of a near-white page, scaled down (keeping its shape) where the page is
// smaller, with a close cross at the top right. A picture that cannot be fetched or
// decoded leaves a sentence saying why.
class ImagePage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ImagePage)

public:
    explicit ImagePage(const QUrl& url, QWidget* parent = nullptr);

    QUrl url() const { return url_; }
    const QImage& image() const { return image_; }
    // Where the picture is drawn, in the page's coordinates; empty until it has loaded.
    QRect imageRect() const;
    // The status line: "加载中…" while loading, the error when it failed, else hidden.
    QLabel* status() const { return status_; }
    VoIconButton* closeButton() const { return close_; }
    bool failed() const { return failed_; }

Q_SIGNALS:
    void imageLoaded();
    void loadFailed(const QString& error);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void back();

    QUrl url_;
    ImageLoader* loader_;
    QImage image_;
    QLabel* status_;
    VoIconButton* close_;
    bool failed_ = false;
};

} // namespace tolvane::gui
