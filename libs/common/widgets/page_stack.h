#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

namespace tolvane {

// The pages of one window, on top of each other: a push shows the new page with a fade,
// a pop fades the page out over the one below. An overlay (a dialog on its barrier)
// leaves what lies below it visible. The keyboard's Tab order stays within the top
// entry, so nothing hidden or covered takes the focus.
class PageStack final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PageStack)

public:
    enum class Kind { Page, Overlay };
    static constexpr int fadeMs = 200;

    explicit PageStack(QWidget* parent = nullptr);
    ~PageStack() override;

    // The stack a widget lives in (or its window holds); else the most recent one.
    static PageStack* of(const QWidget* context);

    // Takes ownership and shows `page` on top.
    void push(QWidget* page, Kind kind = Kind::Page);
    // Takes `page` off the stack, wherever it stands, and deletes it once faded out.
    // False when the stack does not hold it.
    bool pop(QWidget* page);
    // The back action: pops the top entry unless it is the only one.
    bool back();

    QWidget* top() const;
    QList<QWidget*> pages() const;
    bool contains(const QWidget* page) const;
    Kind kindOf(const QWidget* page) const;

Q_SIGNALS:
    void pushed(QWidget* page);
    // `page` has left the stack; it is deleted a moment later.
    void removed(QWidget* page);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    struct Entry {
        QPointer<QWidget> page;
        Kind kind;
        QPointer<QWidget> focus; // where the focus was when another entry covered it
    };

    void updateVisibility();
    void focusTop();
    void fade(QWidget* page, bool in);
    QList<QWidget*> focusChain(QWidget* page) const;
    int indexOf(const QWidget* page) const;

    QList<Entry> entries_;
};

} // namespace tolvane
