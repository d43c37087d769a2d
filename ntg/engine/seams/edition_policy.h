// What sets the client's two editions apart in the engine. The program hands
// one value to its data modules and jobs at start; the code asks it instead
// of being compiled twice, so one test binary can run both editions. (The
// session kinds follow SetMailboxEdition, the filter vocabulary VocabularySet.)
#pragma once

namespace ntg {

enum class Edition {
    Edition24, // the full client (ntg)
    Edition11, // the older, smaller client (ntg11)
};

struct EditionPolicy {
    Edition edition = Edition::Edition24;

    static constexpr EditionPolicy Of(Edition edition) { return EditionPolicy{edition}; }

    constexpr bool Full() const { return edition == Edition::Edition24; }

    // "accounts.dat" has the SMTP log-in fields (SMTPUsername, SMTPPassword,
    // SMTPAuth) and they are used; edition 1.1 never logs in to SMTP servers.
    constexpr bool SmtpAuthentication() const { return Full(); }
    // The record files must have exactly the edition's columns; edition 1.1
    // needs only the fields it reads, found by name, and keeps the others.
    constexpr bool ExactRecordLayout() const { return Full(); }
    // The header field "Attachment filename", attachment rules and their check.
    constexpr bool AttachmentChecks() const { return Full(); }
    // "misc.ini" holds more than the timer section (dial-up, the built-in
    // sender, the attachment check...); edition 1.1 keeps their defaults, off.
    constexpr bool FullMiscIni() const { return Full(); }
    // The range of the timer's minutes (edition 1.1's settings window steps by 5 from 15).
    constexpr int TimerMinutesLowest() const { return Full() ? 0 : 15; }
    constexpr int TimerMinutesHighest() const { return Full() ? 59 : 55; }
};

} // namespace ntg
