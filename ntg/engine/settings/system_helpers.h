// The engine's helpers around the operating system: the refusal to work while
// the blocking mail client runs, the installed mail programs and starting the
// chosen one, and moving list rows (friends, black list) to and from text.
// The online test is sys::OnlineWatcher, which the engine owns.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dataset {
class Table;
enum class RowId : std::uint64_t;
}

namespace ntg {

class Prompter;
class Translator;

// The mail client that must not run beside the checks: its executable and name.
inline constexpr std::string_view kBlockingMailClientExe = "OUTLOOK.EXE";
inline constexpr std::string_view kBlockingMailClientName = "Microsoft Outlook";

// Whether a process whose executable has that file name runs (without regard to case).
bool IsExeRunning(std::string_view exeName);
// kBlockingMailClientName while it runs, else empty.
std::string FindRunningMailClient();
// True, after showing the translated refusal as an error box, while the
// blocking mail client runs; callers then stop their job.
bool MailClientRunning(const Translator& translator, Prompter& prompter);
// The refusal text for `clientName`: "CloseEmailClientMessage" with its first
// "<%client>" replaced.
std::string MailClientRefusal(const Translator& translator, std::string_view clientName);

// The installed mail programs, each as "<name> [<command>]".
std::vector<std::string> GetMailClients();

// The command of an entry of GetMailClients: the text between its first "[" and
// the next "]"; nullopt without one.
std::optional<std::string> MailClientCommand(std::string_view entry);
enum class MailClientStart { NothingToStart, Started, Failed };
// Starts the entry's command (environment variables expanded, no shell) and
// does not wait for it.
MailClientStart StartMailClient(std::string_view entry, std::string* error = nullptr);

// List rows as text: one line per row, the display texts of its fields after
// the first (the id) joined with ", ".
std::string RowLine(const std::vector<std::string>& fieldTexts);
// A line's parts: split at its commas, each trimmed.
std::vector<std::string> RowLineParts(std::string_view line);
// The lines of a text (LF, CR LF or CR); blank lines are no rows and are dropped.
std::vector<std::string> RowLinesOf(std::string_view text);
// The lines for the clipboard, joined with line feeds.
std::string ClipboardTextOf(const std::vector<std::string>& lines);

// Writes the lines to `path` (created or replaced), one per line.
bool ExportRowLines(const std::filesystem::path& path, const std::vector<std::string>& lines,
                    std::string* error = nullptr);
// The row lines of a text file (UTF-8, or Windows-1251 when not UTF-8).
std::optional<std::vector<std::string>> ReadRowLines(const std::filesystem::path& path, std::string* error = nullptr);

// Appends one row per line: `appendRow` gets the line's parts (for the fields
// after the id, in order) and answers whether the row was taken. The first
// refusal ends the import; rows taken before it stay. Returns the rows taken.
std::size_t ImportRowLines(const std::vector<std::string>& lines,
                           const std::function<bool(const std::vector<std::string>& parts)>& appendRow);

// The same over a table (the friends and black-list pages): the lines of the
// selected rows in the order of the selection, and the import that appends and
// posts one row per line, text into the fields after the first as far as the
// table has fields. The import stops at the first row the table refuses and
// says why in `error`; rows posted before it stay.
std::vector<std::string> TableRowLines(const dataset::Table& table, const std::vector<dataset::RowId>& selection);
struct TableImport {
    std::size_t taken = 0;
    std::string error;
};
TableImport ImportTableRows(dataset::Table& table, const std::vector<std::string>& lines);

} // namespace ntg
