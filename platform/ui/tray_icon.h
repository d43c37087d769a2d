// platform/ui: window layer over Qt 6 Widgets. Uses Qt only, and no program code.
//
// An icon in the desktop's notification area: an idle picture or a cycling
// animation, a tool tip, a pop-up menu for the right button, and the clicks.
//
// In an X11 notification area (XEMBED) the icon is a small window of the
// program's own: it carries the tool tip as its window name, as GTK's tray
// icons do, so that the tray and tools can read the state; and a new picture
// or tip is painted at once, so it shows even while the window thread then
// stays busy for a while (a blocking transfer).
#pragma once

#include "platform/ui/timer.h"

#include <QIcon>
#include <QList>
#include <QObject>
#include <QSystemTrayIcon>

class QMenu;

namespace ui {

class TrayIcon : public QObject {
    Q_OBJECT
public:
    // Longest tool tip the notification areas take.
    static constexpr int kMaxToolTip = 255;

    explicit TrayIcon(QObject* parent = nullptr);

    // Whether the desktop has a notification area now.
    static bool Available();

    // The picture shown while no animation runs.
    void SetIcon(const QIcon& icon);
    // Cycles through `icons`, one every `intervalMs`; an empty list or an
    // interval of 0 stops the animation and shows the idle picture again.
    void SetAnimation(const QList<QIcon>& icons, int intervalMs);
    bool Animating() const { return frames_.size() > 0 && animation_.Running(); }
    // The milliseconds between two pictures of the running animation; 0 while none runs.
    int AnimationInterval() const { return Animating() ? animation_.Interval() : 0; }
    // The pictures of the running animation (empty while none runs).
    const QList<QIcon>& AnimationFrames() const { return frames_; }
    // The picture on show now.
    QIcon CurrentIcon() const { return icon_.icon(); }

    // Cut to kMaxToolTip characters.
    void SetToolTip(const QString& text);
    QString ToolTip() const { return icon_.toolTip(); }

    // Shown on a right click; the menu must outlive the icon.
    void SetMenu(QMenu* menu) { icon_.setContextMenu(menu); }

    void SetVisible(bool visible);
    bool Visible() const { return icon_.isVisible(); }
    // Where the icon sits on the screen; empty while unknown.
    QRect Geometry() const { return icon_.geometry(); }

signals:
    // A left click.
    void Clicked();
    // A right click (also when a menu shows).
    void ContextClicked();
    void DoubleClicked();

private:
    // Names and paints the icon's X11 window now (see above).
    void ShowOnScreen();

    QSystemTrayIcon icon_;
    QIcon idle_;
    QList<QIcon> frames_;
    int frame_ = 0;
    Timer animation_;
};

} // namespace ui
