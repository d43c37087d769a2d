/*
 * Lists network connections and brings them up or down by running nmcli, with an in-memory
 * counterpart that records the calls made to it. A caller's name is first matched to the stored
 * spelling, and nmcli is given that spelling. Listing and changing both go through Run, which
 * turns a failed start or a non-zero exit into false. SystemPhonebook returns null when nmcli is
 * not found, so its result has to be tested.
 */
#include "platform/sys/phonebook.h"

#include "platform/sys/spawn.h"
#include "platform/text/text.h"


namespace sys {

namespace {

constexpr std::chrono::seconds kListTimeout(15);
constexpr std::chrono::seconds kUpTimeout(120); // nmcli itself waits up to 90 s for a connection
constexpr std::chrono::seconds kDownTimeout(30);

void SetError(std::string* error, std::string text)
{
    if (error)
        *error = std::move(text);
}

// The entry of `names` meant by `name`: the exact spelling first, else the
// first equal without regard to case.
std::optional<std::string> Match(const std::vector<std::string>& names, std::string_view name)
{
    // Two passes are needed: with entries "home" and "Home", asking for "Home" must not stop at
    // "home". Asking for "HOME" gives "home", the first in the list.
    for (const auto& entry : names)
        if (entry == name)
            return entry;
    for (const auto& entry : names)
        if (text::SameText(entry, name))
            return entry;
    return std::nullopt;
}

} // namespace

NmcliPhonebook::NmcliPhonebook(std::string program) : program_(std::move(program)) {}

std::vector<std::string> NmcliPhonebook::SplitTerseLine(std::string_view line)
{
    // Starting with one empty field means even an empty line has a fields[0], which Names reads
    // without checking.
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < line.size(); ++i) {
        // A backslash makes the next character literal, so "a\:b:wifi" splits into "a:b" and
        // "wifi".
        if (line[i] == '\\' && i + 1 < line.size())
            fields.back() += line[++i];
        else if (line[i] == ':')
            fields.emplace_back();
        else
            fields.back() += line[i];
    }
    return fields;
}

bool NmcliPhonebook::Run(std::vector<std::string> args, std::chrono::milliseconds timeout, std::string* output,
                         std::string* error)
{
    args.insert(args.begin(), program_);
    const auto result = RunProgram(args, timeout, error);
    if (!result)
        return false;
    // The program ran but refused; its error output becomes the message and output is left
    // untouched.
    if (result->exitCode != 0) {
        SetError(error, program_ + " failed: " + text::Trim(result->errors));
        return false;
    }
    if (output)
        *output = result->output;
    return true;
}

std::optional<std::vector<std::string>> NmcliPhonebook::Names(bool activeOnly, std::string* error)
{
    // The order NAME,TYPE is what makes fields[0] the name and fields[1] the type below.
    std::vector<std::string> args = {"--terse", "--fields", "NAME,TYPE", "connection", "show"};
    if (activeOnly)
        args.push_back("--active");
    std::string output;
    // nullopt means that the list could not be had; an empty vector means that there are no
    // connections.
    if (!Run(args, kListTimeout, &output, error))
        return std::nullopt;
    std::vector<std::string> names;
    std::string_view rest = output;
    while (!rest.empty()) {
        const auto eol = rest.find('\n');
        const auto fields = SplitTerseLine(rest.substr(0, eol));
        rest = eol == std::string_view::npos ? std::string_view() : rest.substr(eol + 1);
        // The loopback device's connection is always up and is no way out.
        if (!fields[0].empty() && !(fields.size() > 1 && fields[1] == "loopback"))
            names.push_back(fields[0]);
    }
    return names;
}

std::optional<std::vector<std::string>> NmcliPhonebook::Entries()
{
    return Names(false, nullptr);
}

std::optional<std::string> NmcliPhonebook::Resolve(std::string_view name, std::string* error)
{
    const auto names = Names(false, error);
    if (!names)
        return std::nullopt;
    auto match = Match(*names, name);
    // Set only for a name without a match; when listing fails, error has already been handed to
    // Names.
    if (!match)
        SetError(error, "the phonebook has no entry \"" + std::string(name) + "\"");
    return match;
}

Phonebook::DialResult NmcliPhonebook::Dial(std::string_view name, std::string* error)
{
    const auto entry = Resolve(name, error);
    if (!entry)
        return DialResult::Failed;
    // Asked beforehand so that a connection already up is reported as AlreadyUp and "up" is not
    // run on it again.
    const auto active = Names(true, error);
    if (!active)
        return DialResult::Failed;
    for (const auto& up : *active)
        if (up == *entry)
            return DialResult::AlreadyUp;
    // "id" makes nmcli take the next argument as a connection name, even if it looks like a UUID
    // or a path.
    return Run({"connection", "up", "id", *entry}, kUpTimeout, nullptr, error) ? DialResult::BroughtUp
                                                                                : DialResult::Failed;
}

bool NmcliPhonebook::HangUp(std::string_view name, std::string* error)
{
    const auto entry = Resolve(name, error);
    // An unresolved name stops here, so no "down" command is run for it.
    return entry && Run({"connection", "down", "id", *entry}, kDownTimeout, nullptr, error);
}

std::optional<std::vector<std::string>> MemoryPhonebook::Entries()
{
    // Dial and HangUp do not look at this flag; they match against entries either way.
    if (!readable)
        return std::nullopt;
    return entries;
}

Phonebook::DialResult MemoryPhonebook::Dial(std::string_view name, std::string* error)
{
    // Recorded before any check and in the caller's spelling, so failed attempts show up in calls
    // too.
    calls.push_back("up " + std::string(name));
    const auto entry = Match(entries, name);
    if (!entry || failing.contains(*entry)) {
        SetError(error, "cannot bring up \"" + std::string(name) + "\"");
        return DialResult::Failed;
    }
    // insert reports whether the name was new: the first Dial gives BroughtUp, a second one
    // AlreadyUp.
    return up.insert(*entry).second ? DialResult::BroughtUp : DialResult::AlreadyUp;
}

bool MemoryPhonebook::HangUp(std::string_view name, std::string* error)
{
    calls.push_back("down " + std::string(name));
    const auto entry = Match(entries, name);
    // erase returns 0 for an entry that is not up, so a second HangUp in a row fails with the same
    // message as an unknown name.
    if (!entry || up.erase(*entry) == 0) {
        SetError(error, "\"" + std::string(name) + "\" is not up");
        return false;
    }
    return true;
}

std::unique_ptr<Phonebook> SystemPhonebook()
{
    if (!FindProgram("nmcli"))
        return nullptr;
    return std::make_unique<NmcliPhonebook>();
}

} // namespace sys
