#pragma once

#include <QElapsedTimer>
#include <QFrame>
#include <QWidget>

namespace tolvane::gui {

// A dialog inside the window: a centred rounded card on a dimmed barrier that covers
// the pages below. A click on the barrier or Escape dismisses it; while it shows, Tab
// stays within the card. It lives on the window's page stack as an overlay entry.
class DialogOverlay : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DialogOverlay)

public:
    static inline const QColor barrierColour = QColor(0, 0, 0, 0x8A);

    ~DialogOverlay() override;

    QFrame* card() const { return card_; }
    // Shows the dialog over the pages of the context's window.
    void open(QWidget* context);
    // Takes the dialog away, without anything else happening.
    void dismiss();
    bool isDismissed() const { return dismissed_; }

Q_SIGNALS:
    void dismissed();

protected:
    // The card's logical size and corner radius.
    DialogOverlay(QSize cardSize, double radius, QWidget* parent = nullptr);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QFrame* card_;
    bool dismissed_ = false;
    QElapsedTimer opened_;
};

} // namespace tolvane::gui
