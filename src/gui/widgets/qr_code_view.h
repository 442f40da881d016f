#pragma once

#include <QWidget>
#include <vector>

namespace tolvane::gui {

// The modules of a QR code: width x width, true for dark. Empty when the text cannot be
// encoded (the empty text among others).
struct QrMatrix {
    int width = 0;
    std::vector<bool> dark;
    bool at(int x, int y) const { return dark[size_t(y) * size_t(width) + size_t(x)]; }
};
QrMatrix encodeQr(const QString& text);

// A QR code on white with a white margin, drawn module by module on whole device
// pixels, so it stays sharp at any device pixel ratio and reads from a phone.
class QrCodeView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QrCodeView)

public:
    explicit QrCodeView(int side, int margin, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return text_; }
    const QrMatrix& matrix() const { return matrix_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QrMatrix matrix_;
    int margin_;
};

} // namespace tolvane::gui
