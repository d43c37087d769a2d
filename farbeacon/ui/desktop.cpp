/*
 * Implements the publisher's interfaces on top of Qt and the ui layer. Texts from the core pass
 * through DisplayText before a message box shows them, and targets to open become URLs for the
 * desktop. WindowHost keeps its lock file object for as long as it lives, which is what marks this
 * instance as running.
 */
#include "farbeacon/ui/desktop.h"

#include "farbeacon/util.h"
#include "platform/ui/action.h"
#include "platform/ui/messages.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QMouseEvent>
#include <QStandardPaths>
#include <QUrl>

namespace farbeacon {

namespace {

QString Caption()
{
    return QString::fromUtf8(kProgramName.data(), static_cast<qsizetype>(kProgramName.size()));
}

} // namespace

QString DisplayText(const std::string& text)
{
    QString shown = QString::fromStdString(text);
    // Pairs go first; otherwise each CR LF would end up as two line feeds.
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

void WindowPrompter::Warning(const std::string& text)
{
    ui::Messages().Show(ui::MessageKind::Warning, Caption(), DisplayText(text));
}

void WindowPrompter::Error(const std::string& text)
{
    ui::Messages().Show(ui::MessageKind::Error, Caption(), DisplayText(text));
}

void WindowPrompter::Information(const std::string& text)
{
    ui::Messages().Show(ui::MessageKind::Information, Caption(), DisplayText(text));
}

bool WindowPrompter::YesNo(const std::string& text, bool noIsDefault)
{
    // Any answer other than Yes counts as no.
    return ui::Messages().AskWithDefault(ui::MessageKind::Confirmation, Caption(), DisplayText(text),
                                         ui::Button::Yes | ui::Button::No,
                                         noIsDefault ? ui::Button::No : ui::Button::None) == ui::Button::Yes;
}

void DesktopShell::ShellOpen(const std::string& target, ShowMode)
{
    const QString text = QString::fromStdString(target);
    // An absolute path becomes a file URL, so a # or % in a file name stays part of the name; the
    // rest is parsed as an address.
    QDesktopServices::openUrl(text.startsWith('/') ? QUrl::fromLocalFile(text) : QUrl(text, QUrl::TolerantMode));
}

void WindowHost::PumpEvents()
{
    ui::PumpEvents();
}

void WindowHost::Beep()
{
    QApplication::beep();
}

bool WindowHost::AnotherInstanceRuns()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    // Held in a member because the QLockFile destructor releases the lock; a local object would
    // free it on return.
    instanceLock_ = std::make_unique<QLockFile>(folder + "/" + Caption() + ".lock");
    instanceLock_->setStaleLockTime(0); // only a lock whose program has gone counts as stale
    // Does not wait. Only a lock held by someone else counts as another instance; if the file
    // cannot be created, for example for lack of permission, the answer is false.
    return !instanceLock_->tryLock(0) && instanceLock_->error() == QLockFile::LockFailedError;
}

void WindowHost::Quit()
{
    QCoreApplication::quit();
}

bool ArmedCheckBox::Checked() const
{
    return box_->isChecked();
}

void ArmedCheckBox::SetChecked(bool checked)
{
    // A changed state emits toggled just as a user's click does, so the connected handler runs for
    // this call too.
    box_->setChecked(checked);
}

ClickablePicture::ClickablePicture(const QString& name, const QPixmap& picture, const QString& toolTip,
                                   QWidget* parent)
    : QLabel(parent)
{
    setObjectName(name);
    setPixmap(picture);
    setToolTip(toolTip);
    setCursor(Qt::PointingHandCursor);
}

void ClickablePicture::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing outside the picture emits nothing, so a press can be taken back by dragging away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit Clicked();
    QLabel::mouseReleaseEvent(event);
}

} // namespace farbeacon
