// The phonebook: the network connections the system can bring up and take
// down by name, for programs that connect before they go online. On Linux
// these are NetworkManager's connections, reached through its nmcli program;
// without it there is no phonebook, as on a system without dial-up.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace sys {

class Phonebook {
public:
    enum class DialResult {
        Failed,
        AlreadyUp, // it was up before: the caller did not bring it up and should not take it down
        BroughtUp,
    };

    virtual ~Phonebook() = default;

    // The names of the entries in the system's order; nullopt when the
    // phonebook cannot be read.
    virtual std::optional<std::vector<std::string>> Entries() = 0;
    // Brings up the entry of that name (exactly, or else without regard to case).
    virtual DialResult Dial(std::string_view name, std::string* error = nullptr) = 0;
    virtual bool HangUp(std::string_view name, std::string* error = nullptr) = 0;
};

// NetworkManager through `program` (normally "nmcli" from PATH).
class NmcliPhonebook final : public Phonebook {
public:
    explicit NmcliPhonebook(std::string program = "nmcli");

    std::optional<std::vector<std::string>> Entries() override;
    DialResult Dial(std::string_view name, std::string* error = nullptr) override;
    bool HangUp(std::string_view name, std::string* error = nullptr) override;

    // One line of nmcli's terse output split at its unescaped colons.
    static std::vector<std::string> SplitTerseLine(std::string_view line);

private:
    std::optional<std::vector<std::string>> Names(bool activeOnly, std::string* error);
    std::optional<std::string> Resolve(std::string_view name, std::string* error);
    bool Run(std::vector<std::string> args, std::chrono::milliseconds timeout, std::string* output,
             std::string* error);

    std::string program_;
};

// A phonebook held in memory: the test double, and the stand-in wherever a
// phonebook must be handed in but none should be touched.
class MemoryPhonebook final : public Phonebook {
public:
    explicit MemoryPhonebook(std::vector<std::string> entries = {}) : entries(std::move(entries)) {}

    std::optional<std::vector<std::string>> Entries() override;
    DialResult Dial(std::string_view name, std::string* error = nullptr) override;
    bool HangUp(std::string_view name, std::string* error = nullptr) override;

    std::vector<std::string> entries;
    bool readable = true;           // false: Entries fails like a missing phonebook
    std::set<std::string> up;       // entries that are up
    std::set<std::string> failing;  // entries whose dial fails
    std::vector<std::string> calls; // "up <name>" / "down <name>" in call order
};

// The system's phonebook: NetworkManager when nmcli is installed, else nullptr.
std::unique_ptr<Phonebook> SystemPhonebook();

} // namespace sys
