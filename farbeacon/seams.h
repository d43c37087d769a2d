// The publisher's ways back to its window. The core calls these small interfaces; the window
// layer implements them and tests fake them, so no core code needs a window library.
#pragma once

#include <string>

namespace farbeacon {

// Message boxes of the program (captioned with its name by the window layer). Texts are German
// and arrive final.
class Prompter {
public:
    virtual ~Prompter() = default;
    virtual void Warning(const std::string& text) = 0;
    virtual void Error(const std::string& text) = 0;
    virtual void Information(const std::string& text) = 0;
    // Yes and No with a question icon; true for Yes.
    virtual bool YesNo(const std::string& text, bool noIsDefault) = 0;
};

// The main window's status bar, one simple text.
class StatusView {
public:
    virtual ~StatusView() = default;
    virtual void SetStatusText(const std::string& text) = 0;
};

// The tray icon and its tip: the updating picture while `updating`, otherwise the active or
// inactive one as the publisher's check box stands.
class TrayView {
public:
    virtual ~TrayView() = default;
    virtual void SetTrayState(bool updating) = 0;
};

// The time of day as the user's locale writes it, replaceable in tests.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::string TimeOfDay() const = 0;
};

// The current local time in the time format of the environment's LC_TIME locale (the C
// locale's "%H:%M:%S" when that locale is not installed).
class SystemClock : public Clock {
public:
    std::string TimeOfDay() const override;
};

enum class ShowMode { Normal, Maximized };

// Opening documents and addresses with the desktop's default program.
class Shell {
public:
    virtual ~Shell() = default;
    // `target` is an absolute file path or a URL ("https:", "mailto:"); failures are not reported.
    virtual void ShellOpen(const std::string& target, ShowMode mode) = 0;
};

// A check box whose changes the program acts on only once it is armed: while the program sets
// the box itself at start, the box is unarmed and its click handler does nothing.
class CheckBox {
public:
    virtual ~CheckBox() = default;
    virtual bool Checked() const = 0;
    // May run the box's click handler, as a click would.
    virtual void SetChecked(bool checked) = 0;
    virtual bool Armed() const = 0;
    virtual void Arm() = 0;
};

} // namespace farbeacon
