// The publisher's seams over the window layer: message boxes, the shell, the window thread and
// the check box of the autostart entry.
#pragma once

#include "farbeacon/publisher.h"
#include "farbeacon/seams.h"

#include <QLabel>
#include <QLockFile>
#include <QString>

#include <memory>
#include <string>

class QCheckBox;

namespace farbeacon {

// A text as a window shows it: the core keeps single carriage returns as line breaks, a window
// takes line feeds (CR LF and a lone CR both become LF).
QString DisplayText(const std::string& text);

// Message boxes captioned "Farbeacon" through ui::Messages().
class WindowPrompter : public Prompter {
public:
    void Warning(const std::string& text) override;
    void Error(const std::string& text) override;
    void Information(const std::string& text) override;
    bool YesNo(const std::string& text, bool noIsDefault) override;
};

// Documents and addresses opened by the desktop (QDesktopServices, that is xdg-open or the
// desktop portal). The show mode has no counterpart: the browser decides.
class DesktopShell : public Shell {
public:
    void ShellOpen(const std::string& target, ShowMode mode) override;
};

// The window thread: its events, the bell, the program's one instance per user session (a lock
// file in $XDG_RUNTIME_DIR that holds the owner's process id, so the lock of a program that died
// counts as free), and the end of the event loop.
class WindowHost : public PublisherHost {
public:
    void PumpEvents() override;
    void Beep() override;
    bool AnotherInstanceRuns() override;
    void Quit() override;

private:
    std::unique_ptr<QLockFile> instanceLock_;
};

// A check box whose click handler acts only once armed (the autostart box).
class ArmedCheckBox : public CheckBox {
public:
    explicit ArmedCheckBox(QCheckBox* box) : box_(box) {}
    bool Checked() const override;
    void SetChecked(bool checked) override;
    bool Armed() const override { return armed_; }
    void Arm() override { armed_ = true; }

private:
    QCheckBox* box_;
    bool armed_ = false;
};

// A picture that answers a click (the maker's banner and logo).
class ClickablePicture : public QLabel {
    Q_OBJECT
public:
    ClickablePicture(const QString& name, const QPixmap& picture, const QString& toolTip, QWidget* parent = nullptr);

signals:
    void Clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

} // namespace farbeacon
