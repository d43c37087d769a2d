// ntg/ui: the anti-spam client's windows, over platform/ui and the engine.
//
// The account wizard's provider list "providers.txt" in the data folder: a
// header line, then one provider per line as six comma-separated items
// (name, receive server, receive port, receive protocol, SMTP server, SMTP
// port). Lines of any other shape are passed over. No window code.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ntg {

inline constexpr const char* kProvidersFileName = "providers.txt";
// The whole of a new "providers.txt" (the first line is never read as a provider).
inline constexpr const char* kProvidersHeader = "#Name_Provider,Receive_Server,Receive_Port,Receive_Protocol,"
                                                "SMTP_Server,SMTP_Port(Receive_Protocol={POP3,IMAP,HOTMAIL,Qex})";
// The entry that ends the provider list: set the servers up by hand.
inline constexpr const char* kCustomProvider = "Custom";

struct RProvider {
    std::string name;
    std::string receiveServer;
    std::string receivePort;     // as written; see ProviderPort
    std::string receiveProtocol; // in upper case
    std::string smtpServer;
    std::string smtpPort;

    bool operator==(const RProvider&) const = default;
};

// The items of one line of comma text: items are separated by commas; blanks
// and control characters around an item are skipped and also end an item that
// is not quoted; an item that begins with a double quote runs to the closing
// one, "" inside standing for one "; a comma at the very end adds an empty
// item; a NUL ends the line.
std::vector<std::string> SplitCommaText(std::string_view line);

// The provider of a line of exactly six items; nullopt for any other line.
std::optional<RProvider> ParseProviderLine(std::string_view line);

// A port item as a port number: a whole number in 1..65535 (blanks around it
// allowed); nullopt for anything else, which callers treat as an empty port.
std::optional<int> ProviderPort(std::string_view item);

struct ProviderList {
    // ProviderTable: the file's providers, in file order.
    std::vector<RProvider> providers;
    // The drop-down's items: the providers' names and then "Custom"; without
    // a readable file, the built-in names (for which there is no data). Item i
    // stands for providers[i] while i < providers.size().
    std::vector<std::string> names;
};

// Reads "providers.txt" of `folder` (its name matched without regard to case),
// first creating it with the header line when there is none. The file is read
// as UTF-8, or as Windows-1251 when it is not valid UTF-8; its first line is
// skipped. A file that cannot be read gives the built-in names only.
ProviderList LoadProviders(const std::filesystem::path& folder);

} // namespace ntg
