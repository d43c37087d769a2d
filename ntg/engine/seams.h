// The engine's ways back to the window layer. The engine calls these small
// interfaces; the window layer implements them and tests fake them, so no
// engine code needs a window library.
#pragma once

#include <chrono>
#include <string>

namespace ntg {

// Message boxes: task-modal, without an owner window unless the window layer
// chooses one. Texts arrive translated.
class Prompter {
public:
    virtual ~Prompter() = default;
    virtual void Warning(const std::string& text, const std::string& caption) = 0;
    virtual void Error(const std::string& text, const std::string& caption) = 0;
    virtual void Information(const std::string& text, const std::string& caption) = 0;
    // True for "Yes".
    virtual bool YesNo(const std::string& text, const std::string& caption) = 0;
};

// What the windows show of the engine's state.
class StatusViews {
public:
    virtual ~StatusViews() = default;
    // The main window's caption.
    virtual void SetWindowCaption(const std::string& caption) = 0;
};

// The time of day, replaceable in tests.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::chrono::system_clock::time_point Now() const = 0;
};

} // namespace ntg
