/*
 * Holds a window's pages as a list of entries, each with its kind and the widget that held the
 * focus when another entry covered it. push and pop reparent, fade and delete pages, then
 * recompute which entries show from the topmost full page and move the focus into the new top
 * entry. A page deleted by its owner leaves through its destroyed signal. Every stack registers in
 * a process-wide list, so of() can fall back to the newest one still alive, and Tab and Backtab
 * are routed only through the top entry's focus chain.
 */
#include "page_stack.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>

namespace tolvane {
namespace {
// Live stacks in construction order; QPointer turns a dead stack's slot into null, so readers skip
// it instead of touching freed memory.
QList<QPointer<PageStack>>& stacks()
{
    static QList<QPointer<PageStack>> all;
    return all;
}

// A Tab stop must accept tab focus, be enabled, be visible relative to the page (so a page not yet
// shown on screen still counts), and not be transparent for mouse events, which pop sets on a
// leaving page.
bool takesTabFocus(const QWidget* widget, const QWidget* page)
{
    return (widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled() && widget->isVisibleTo(page) &&
           !widget->testAttribute(Qt::WA_TransparentForMouseEvents);
}
} // namespace

PageStack::PageStack(QWidget* parent)
    : QWidget(parent)
{
    stacks().append(this);
}

PageStack::~PageStack()
{
    // The pages go with the stack, after its own members: they must not call back.
    for (const Entry& entry : std::as_const(entries_)) {
        // Without this, a page destroyed during the stack's teardown would run the destroyed
        // lambda against a half-destroyed stack.
        if (entry.page)
            disconnect(entry.page, nullptr, this, nullptr);
    }
    entries_.clear();
    stacks().removeAll(this);
    stacks().removeAll(nullptr);
}

// Search order: the context's ancestors, then any stack in the context's window, then the newest
// live stack; nullptr only when no stack exists.
PageStack* PageStack::of(const QWidget* context)
{
    for (const QWidget* widget = context; widget; widget = widget->parentWidget()) {
        if (auto* stack = qobject_cast<PageStack*>(const_cast<QWidget*>(widget)))
            return stack;
    }
    if (context) {
        if (auto* stack = context->window()->findChild<PageStack*>())
            return stack;
    }
    for (qsizetype i = stacks().size() - 1; i >= 0; --i) {
        if (stacks().at(i))
            return stacks().at(i);
    }
    return nullptr;
}

void PageStack::push(QWidget* page, Kind kind)
{
    // Saves the focused widget of the entry being covered, so focusTop can hand the focus back
    // when this new page is popped.
    if (!entries_.isEmpty()) {
        Entry& below = entries_.last();
        QWidget* focused = QApplication::focusWidget();
        if (below.page && focused && below.page->isAncestorOf(focused))
            below.focus = focused;
    }
    // The page fills the whole stack; resizeEvent keeps every child at that size later.
    page->setParent(this);
    page->setGeometry(rect());
    entries_.append({page, kind, {}});
    // Gone without a pop (deleted by its owner): forget it, show what lies below.
    connect(page, &QObject::destroyed, this, [this, page] {
        // Drops the destroyed page and any other entries whose pointers have gone null; a count of
        // 0 means nothing was left to forget, so no signal is sent.
        const auto gone = [page](const Entry& entry) { return entry.page == page || entry.page.isNull(); };
        if (entries_.removeIf(gone) == 0)
            return;
        updateVisibility();
        focusTop();
        Q_EMIT removed(page);
    });
    page->show();
    page->raise();
    fade(page, true);
    // Focus first: hiding the focused page below would move the focus as a Tab would.
    focusTop();
    updateVisibility();
    Q_EMIT pushed(page);
}

bool PageStack::pop(QWidget* page)
{
    const int index = indexOf(page);
    if (index < 0)
        return false;
    const bool wasTop = index == entries_.size() - 1;
    // Removed first, so updateVisibility and focusTop already work on the new list.
    entries_.removeAt(index);
    // The page is deleted later by this stack; its destroyed signal must not run the push lambda
    // too.
    disconnect(page, &QObject::destroyed, this, nullptr);
    // A fading page lets clicks through to the page below and fails takesTabFocus, so it cannot
    // win the focus back.
    page->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (page->isAncestorOf(QApplication::focusWidget()))
        QApplication::focusWidget()->clearFocus();
    updateVisibility();
    // Only a visible top page fades; an entry taken from the middle, or one hidden under a full
    // page, is simply deleted on the next loop pass.
    if (wasTop && page->isVisible())
        fade(page, false);
    else
        page->deleteLater();
    // Removing a covered entry leaves the focus where it is; only a new top moves it.
    if (wasTop)
        focusTop();
    Q_EMIT removed(page);
    return true;
}

bool PageStack::back()
{
    // Back never empties the stack: with one entry or none it reports false.
    if (entries_.size() < 2)
        return false;
    return pop(entries_.last().page);
}

QWidget* PageStack::top() const
{
    return entries_.isEmpty() ? nullptr : entries_.last().page.data();
}

QList<QWidget*> PageStack::pages() const
{
    QList<QWidget*> result;
    for (const Entry& entry : entries_)
        result.append(entry.page);
    return result;
}

bool PageStack::contains(const QWidget* page) const
{
    return indexOf(page) >= 0;
}

PageStack::Kind PageStack::kindOf(const QWidget* page) const
{
    const int index = indexOf(page);
    // A page the stack does not hold reports Page.
    return index < 0 ? Kind::Page : entries_.at(index).kind;
}

int PageStack::indexOf(const QWidget* page) const
{
    for (int i = 0; i < entries_.size(); ++i) {
        if (entries_.at(i).page == page)
            return i;
    }
    return -1;
}

// Everything from the topmost full page upwards shows; what lies below it is hidden, so
// it neither paints nor takes the focus.
void PageStack::updateVisibility()
{
    // Example: kinds [Page, Page, Overlay, Overlay] give firstVisible 1, so entries 1 to 3 show
    // and entry 0 hides; with no Page at all, everything shows.
    int firstVisible = 0;
    for (int i = int(entries_.size()) - 1; i >= 0; --i) {
        if (entries_.at(i).kind == Kind::Page) {
            firstVisible = i;
            break;
        }
    }
    for (int i = 0; i < entries_.size(); ++i) {
        QWidget* page = entries_.at(i).page;
        if (page)
            page->setVisible(i >= firstVisible);
    }
}

void PageStack::focusTop()
{
    if (entries_.isEmpty() || !entries_.last().page)
        return;
    Entry& top = entries_.last();
    // The saved widget is used only while it is still inside the page and still a Tab stop;
    // otherwise the first Tab stop, and with none the page itself.
    if (top.focus && top.page->isAncestorOf(top.focus) && takesTabFocus(top.focus, top.page)) {
        top.focus->setFocus(Qt::OtherFocusReason);
        return;
    }
    const QList<QWidget*> chain = focusChain(top.page);
    if (!chain.isEmpty())
        chain.first()->setFocus(Qt::OtherFocusReason);
    else
        top.page->setFocus(Qt::OtherFocusReason);
}

QList<QWidget*> PageStack::focusChain(QWidget* page) const
{
    QList<QWidget*> chain;
    if (takesTabFocus(page, page))
        chain.append(page);
    // Qt's focus chain is circular, so the walk stops on returning to the page; the contains check
    // keeps the page from being listed twice.
    for (QWidget* widget = page->nextInFocusChain(); widget && widget != page; widget = widget->nextInFocusChain()) {
        if (page->isAncestorOf(widget) && takesTabFocus(widget, page) && !chain.contains(widget))
            chain.append(widget);
    }
    return chain;
}

bool PageStack::focusNextPrevChild(bool next)
{
    QWidget* page = top();
    if (!page)
        return QWidget::focusNextPrevChild(next);
    const QList<QWidget*> chain = focusChain(page);
    // An empty chain still returns true, so Tab cannot escape to pages below the top entry.
    if (chain.isEmpty())
        return true;
    QWidget* focused = QApplication::focusWidget();
    qsizetype index = chain.indexOf(focused);
    // Focus outside the chain: Tab lands on the first stop (index set to the last, then +1 wraps)
    // and Backtab on the last (index 0, then −1 wraps).
    if (index < 0)
        index = next ? chain.size() - 1 : 0;
    // Stepping back adds size−1 instead of subtracting 1, keeping the sum non-negative: with 3
    // stops, index 0 backwards gives (0+2)%3 = 2, index 2 forwards gives 0.
    const qsizetype target = (index + (next ? 1 : chain.size() - 1)) % chain.size();
    chain.at(target)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void PageStack::fade(QWidget* page, bool in)
{
    // A page that already has an effect, such as one still fading in, gets no second animation;
    // asked to fade out, it is deleted at once.
    if (page->graphicsEffect()) {
        if (!in)
            page->deleteLater();
        return;
    }
    auto* effect = new QGraphicsOpacityEffect(page);
    effect->setOpacity(in ? 0.0 : 1.0);
    page->setGraphicsEffect(effect);
    // Parented to the page, the animation dies with it; DeleteWhenStopped frees it after a
    // finished run.
    auto* animation = new QPropertyAnimation(effect, "opacity", page);
    animation->setDuration(fadeMs);
    animation->setStartValue(in ? 0.0 : 1.0);
    animation->setEndValue(in ? 1.0 : 0.0);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    // With the page as context, the lambda cannot run after the page has gone.
    connect(animation, &QPropertyAnimation::finished, page, [page, in] {
        if (in)
            page->setGraphicsEffect(nullptr); // paints directly again
        else
            page->deleteLater();
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void PageStack::resizeEvent(QResizeEvent*)
{
    // All child widgets that are not windows are stretched, including pages still fading out.
    for (QObject* child : children()) {
        if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isWindow())
            widget->setGeometry(rect());
    }
}

} // namespace tolvane
