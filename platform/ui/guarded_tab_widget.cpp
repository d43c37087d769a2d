/*
 * Puts a question before each tab switch made by mouse, wheel or key. The custom tab bar turns a
 * press, wheel turn or arrow key into SwitchByUser, and the tab widget does the same for its Ctrl
 * shortcuts. SwitchByUser asks CanChange, then sets byUser_ around setCurrentIndex, and the
 * currentChanged handler reads that flag to tell a user's switch from one made by code.
 */
#include "platform/ui/guarded_tab_widget.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTabBar>
#include <QWheelEvent>

namespace ui {

namespace {

// The tab bar hands every switch the user asks for to its tab widget, which
// asks CanChange first.
class GuardedTabBar : public QTabBar {
public:
    explicit GuardedTabBar(GuardedTabWidget* tabs) : QTabBar(tabs), tabs_(tabs) {}

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton) {
            const int index = tabAt(event->position().toPoint());
            // Accepting the press here keeps QTabBar from switching by itself. Presses on the
            // current tab, a disabled tab or empty space have nothing to ask and take the normal
            // way.
            if (index >= 0 && index != currentIndex() && isTabEnabled(index)) {
                tabs_->SwitchByUser(index);
                event->accept();
                return;
            }
        }
        QTabBar::mousePressEvent(event);
    }

    void wheelEvent(QWheelEvent* event) override
    {
        const QPoint delta = event->angleDelta();
        // The axis with the larger turn counts, the vertical one on a tie. A delta of y 120 and x
        // 0 steps to the previous tab.
        const int amount = qAbs(delta.y()) >= qAbs(delta.x()) ? delta.y() : delta.x();
        if (amount != 0)
            Step(amount > 0 ? -1 : 1);
        event->accept();
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() != Qt::Key_Left && event->key() != Qt::Key_Right) {
            QTabBar::keyPressEvent(event);
            return;
        }
        const bool back = event->key() == (isRightToLeft() ? Qt::Key_Right : Qt::Key_Left);
        Step(back ? -1 : 1);
        event->accept();
    }

private:
    void Step(int step)
    {
        // Skips disabled tabs and stops at the ends. From tab 1 of four with tab 2 disabled, a
        // step of +1 asks for tab 3; if that is refused, no further tab is tried.
        for (int index = currentIndex() + step; index >= 0 && index < count(); index += step) {
            if (isTabEnabled(index)) {
                tabs_->SwitchByUser(index);
                return;
            }
        }
    }

    GuardedTabWidget* tabs_;
};

} // namespace

GuardedTabWidget::GuardedTabWidget(QWidget* parent) : QTabWidget(parent)
{
    setTabBar(new GuardedTabBar(this));
    connect(this, &QTabWidget::currentChanged, this, [this](int index) {
        // The flag is cleared before the handlers run, so a setCurrentIndex call inside
        // UserChanged counts as a switch by code.
        const bool byUser = byUser_;
        byUser_ = false;
        if (byUser && UserChanged)
            UserChanged(index);
        if (PageShown)
            PageShown(index);
    });
}

int GuardedTabWidget::AddTab(QWidget* page, const QString& text, const QVariant& data)
{
    const int index = addTab(page, text);
    tabBar()->setTabData(index, data);
    return index;
}

QVariant GuardedTabWidget::TabData(int index) const
{
    return tabBar()->tabData(index);
}

int GuardedTabWidget::IndexOfData(const QVariant& data) const
{
    for (int index = 0; index < count(); ++index)
        if (TabData(index) == data)
            return index;
    return -1;
}

bool GuardedTabWidget::SwitchByUser(int index)
{
    if (index < 0 || index >= count() || index == currentIndex())
        return false;
    if (CanChange && !CanChange(index))
        return false;
    byUser_ = true;
    setCurrentIndex(index);
    byUser_ = false;
    // A handler may already have moved on to another tab during setCurrentIndex, and the result is
    // then false.
    return currentIndex() == index;
}

int GuardedTabWidget::NextEnabledAround(int step) const
{
    const int n = count();
    for (int i = 1; i < n; ++i) {
        // Adding n before the second remainder keeps the index from going negative: with four
        // tabs, from tab 0 with step -1, -1 becomes 3. Since i stops at n - 1, the current tab is
        // never returned.
        const int index = ((currentIndex() + step * i) % n + n) % n;
        if (isTabEnabled(index))
            return index;
    }
    return -1;
}

void GuardedTabWidget::keyPressEvent(QKeyEvent* event)
{
    // Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+PageDown and Ctrl+PageUp go round the tabs.
    const bool control = event->modifiers() & Qt::ControlModifier;
    const int key = event->key();
    if (control && count() > 1 &&
        (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_PageUp || key == Qt::Key_PageDown)) {
        const bool back = key == Qt::Key_Backtab || key == Qt::Key_PageUp ||
                          (key == Qt::Key_Tab && (event->modifiers() & Qt::ShiftModifier));
        // When no other tab is enabled the index is -1, which SwitchByUser turns down before
        // asking CanChange.
        SwitchByUser(NextEnabledAround(back ? -1 : 1));
        event->accept();
        return;
    }
    QTabWidget::keyPressEvent(event);
}

} // namespace ui
