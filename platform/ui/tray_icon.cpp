/*
 * Shows one notification-area icon that is either an idle picture or a cycling list of frames.
 * SetIcon stores the idle picture but puts it on show only while no animation runs; SetAnimation
 * returns to it when it gets nothing to play. The timer callback set in the constructor steps
 * through the frames.
 */
#include "platform/ui/tray_icon.h"

#include <QApplication>
#include <QWidget>

namespace ui {

TrayIcon::TrayIcon(QObject* parent) : QObject(parent), icon_(this), animation_(this)
{
    connect(&icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            emit Clicked();
        else if (reason == QSystemTrayIcon::Context)
            emit ContextClicked();
        else if (reason == QSystemTrayIcon::DoubleClick)
            emit DoubleClicked();
    });
    animation_.OnTimer = [this] {
        // With 3 frames, index 2 goes to (2 + 1) % 3 = 0. The list has an entry here, since
        // SetAnimation enables the timer only when it has frames.
        frame_ = (frame_ + 1) % frames_.size();
        icon_.setIcon(frames_.at(frame_));
    };
}

bool TrayIcon::Available()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::SetIcon(const QIcon& icon)
{
    idle_ = icon;
    if (!Animating()) {
        icon_.setIcon(icon);
        ShowOnScreen();
    }
}

void TrayIcon::SetAnimation(const QList<QIcon>& icons, int intervalMs)
{
    frames_ = intervalMs > 0 ? icons : QList<QIcon>();
    frame_ = 0;
    animation_.SetEnabled(false);
    if (frames_.isEmpty()) {
        icon_.setIcon(idle_);
        return;
    }
    icon_.setIcon(frames_.first());
    animation_.SetInterval(intervalMs);
    animation_.SetEnabled(true);
}

void TrayIcon::SetToolTip(const QString& text)
{
    // Lengths count UTF-16 units, so a surrogate pair at units 255 and 256 would be split; the tip
    // then ends at 254.
    QString tip = text.left(kMaxToolTip);
    if (tip.size() == kMaxToolTip && tip.back().isHighSurrogate())
        tip.chop(1); // never half a character
    icon_.setToolTip(tip);
    ShowOnScreen();
}

void TrayIcon::SetVisible(bool visible)
{
    icon_.setVisible(visible);
    if (visible)
        ShowOnScreen();
}

void TrayIcon::ShowOnScreen()
{
    // Qt's XEMBED icon is a top-level widget of its own that always carries the icon's tool tip;
    // a D-Bus notification area has none, and needs none.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == QLatin1String("QSystemTrayIconSys") && window->toolTip() == icon_.toolTip()) {
            window->setWindowTitle(icon_.toolTip());
            window->repaint();
        }
    }
}

} // namespace ui
