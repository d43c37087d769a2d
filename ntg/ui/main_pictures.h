// ntg/ui: the anti-spam client's windows, over platform/ui and the engine.
//
// The pictures of the main window, the tray, the status window and the splash
// window, drawn here: a nettle leaf is the product's mark throughout.
#pragma once

#include "platform/ui/action.h"

#include <QIcon>
#include <QList>
#include <QPixmap>

namespace ntg {

// WorkModeImageList: the five 32 x 32 mode icons (in-box, DelBox, filters, friends, black list).
QIcon ModeIcon(int mode);
// ImageListR: six 16 x 16 frames cycled while a check runs (an envelope filling with mail).
QList<QIcon> ReceiveFrames();
// ImageListP: seven 16 x 16 frames cycled while the DelBox is processed (a sweeping broom).
QList<QIcon> ProcessFrames();
// ImageListTray: the 32 x 32 idle tray icon.
QIcon IdleTrayIcon();
// DM.ActionImageList: receive, process, settings, the two product pages, process and run.
const ui::ImageList& ActionImages();
// The status window's task pictures: index 0 done, 2 failed or cancelled.
QPixmap TaskPicture(int index);
// The splash window's maker logo and product logo.
QPixmap MakerLogo();
QPixmap ProductLogo();

} // namespace ntg
