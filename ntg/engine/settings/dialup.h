// Dialling the configured connection before a network job and hanging it up
// after it. Jobs nest (the DelBox processing sends notices and bounces, each a
// job of its own), so the dialer counts: only the outermost job dials, and the
// connection is hung up when the outermost job ends, never in the middle.
#pragma once

#include <string>

namespace sys {
class Phonebook;
}

namespace ntg {

class ConnectionList;
struct EngineSettings;

class Dialer {
public:
    // `settings` and `connections` are read at every call, so changes in the
    // settings window count at once. `phonebook` may be null (no dial-up).
    Dialer(const EngineSettings& settings, const ConnectionList& connections, sys::Phonebook* phonebook);
    ~Dialer();
    Dialer(const Dialer&) = delete;
    Dialer& operator=(const Dialer&) = delete;

    // At the start of a job. With dialling switched off: true. Otherwise the
    // entry named in the settings is looked up in the connection list and
    // brought up; false when it is missing or cannot be brought up (the job goes
    // on all the same). A nested job answers what the outermost one got.
    bool DialUp();
    // At the end of a job. When the outermost job ends and "hang up after a
    // job" is on, takes down the connection that DialUp brought up. One that was
    // up before is left alone.
    void HangUp();

    // The entry DialUp brought up and nobody has taken down; empty while none.
    const std::string& DialConnection() const { return dialConnection_; }
    // Why the last dial or hang-up failed.
    const std::string& LastError() const { return lastError_; }
    int OpenJobs() const { return depth_; }

private:
    const EngineSettings& settings_;
    const ConnectionList& connections_;
    sys::Phonebook* const phonebook_;
    int depth_ = 0;
    bool outerResult_ = true;
    std::string dialConnection_;
    std::string lastError_;
};

// DialUp for the lifetime of a job, HangUp when it ends, whichever way it ends.
class DialScope {
public:
    explicit DialScope(Dialer& dialer) : dialer_(dialer), dialled_(dialer.DialUp()) {}
    ~DialScope() { dialer_.HangUp(); }
    DialScope(const DialScope&) = delete;
    DialScope& operator=(const DialScope&) = delete;

    bool Dialled() const { return dialled_; }

private:
    Dialer& dialer_;
    const bool dialled_;
};

} // namespace ntg
