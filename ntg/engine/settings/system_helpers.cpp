#include "ntg/engine/settings/system_helpers.h"

#include "ntg/engine/seams/seams.h"
#include "ntg/engine/settings/translator.h"
#include "platform/dataset/table.h"
#include "platform/sys/files.h"
#include "platform/sys/mail_clients.h"
#include "platform/sys/processes.h"
#include "platform/sys/spawn.h"
#include "platform/text/text.h"

#include <charconv>

namespace ntg {

bool IsExeRunning(std::string_view exeName)
{
    return sys::FindProcess(exeName) != 0;
}

std::string FindRunningMailClient()
{
    return IsExeRunning(kBlockingMailClientExe) ? std::string(kBlockingMailClientName) : std::string();
}

std::string MailClientRefusal(const Translator& translator, std::string_view clientName)
{
    std::string message = translator.Translate(
        "CloseEmailClientMessage", "Nettlegard. Please close <%client> email client before using this program");
    constexpr std::string_view placeholder = "<%client>";
    if (const auto at = message.find(placeholder); at != std::string::npos)
        message.replace(at, placeholder.size(), clientName);
    return message;
}

bool MailClientRunning(const Translator& translator, Prompter& prompter)
{
    const std::string name = FindRunningMailClient();
    if (name.empty())
        return false;
    prompter.Error(MailClientRefusal(translator, name),
                   translator.Translate("CloseEmailClientMessage.Caption", "Error receiving mail"));
    return true;
}

std::vector<std::string> GetMailClients()
{
    std::vector<std::string> entries;
    for (const auto& client : sys::InstalledMailClients())
        entries.push_back(client.name + " [" + client.command + "]");
    return entries;
}

std::optional<std::string> MailClientCommand(std::string_view entry)
{
    const auto open = entry.find('[');
    if (open == std::string_view::npos)
        return std::nullopt;
    const auto close = entry.find(']', open + 1);
    if (close == std::string_view::npos)
        return std::nullopt;
    return std::string(entry.substr(open + 1, close - open - 1));
}

MailClientStart StartMailClient(std::string_view entry, std::string* error)
{
    const auto command = MailClientCommand(entry);
    if (!command)
        return MailClientStart::NothingToStart;
    return sys::StartCommandLine(*command, error) ? MailClientStart::Started : MailClientStart::Failed;
}

std::string RowLine(const std::vector<std::string>& fieldTexts)
{
    std::string line;
    for (std::size_t i = 1; i < fieldTexts.size(); ++i) {
        if (i > 1)
            line += ", ";
        line += fieldTexts[i];
    }
    return line;
}

std::vector<std::string> RowLineParts(std::string_view line)
{
    std::vector<std::string> parts;
    for (;;) {
        const auto comma = line.find(',');
        parts.push_back(text::Trim(line.substr(0, comma)));
        if (comma == std::string_view::npos)
            return parts;
        line.remove_prefix(comma + 1);
    }
}

std::vector<std::string> RowLinesOf(std::string_view content)
{
    std::vector<std::string> lines;
    while (!content.empty()) {
        const auto eol = content.find_first_of("\r\n");
        const std::string_view line = content.substr(0, eol);
        if (!text::Trim(line).empty())
            lines.emplace_back(line);
        if (eol == std::string_view::npos)
            break;
        content.remove_prefix(eol + (content.substr(eol, 2) == "\r\n" ? 2 : 1));
    }
    return lines;
}

std::string ClipboardTextOf(const std::vector<std::string>& lines)
{
    std::string out;
    for (const auto& line : lines) {
        if (!out.empty())
            out += '\n';
        out += line;
    }
    return out;
}

bool ExportRowLines(const std::filesystem::path& path, const std::vector<std::string>& lines, std::string* error)
{
    std::string content;
    for (const auto& line : lines)
        content += line + "\n";
    return sys::AtomicWriteFile(path, content, std::nullopt, error);
}

std::optional<std::vector<std::string>> ReadRowLines(const std::filesystem::path& path, std::string* error)
{
    const auto content = text::ReadTextFile(path);
    if (!content) {
        if (error)
            *error = "cannot read " + path.string();
        return std::nullopt;
    }
    return RowLinesOf(*content);
}

std::size_t ImportRowLines(const std::vector<std::string>& lines,
                           const std::function<bool(const std::vector<std::string>& parts)>& appendRow)
{
    std::size_t taken = 0;
    for (const auto& line : lines) {
        if (!appendRow(RowLineParts(line)))
            break;
        ++taken;
    }
    return taken;
}

std::vector<std::string> TableRowLines(const dataset::Table& table, const std::vector<dataset::RowId>& selection)
{
    std::vector<std::string> lines;
    for (const dataset::RowId row : selection) {
        const auto record = table.Get(row);
        if (!record)
            continue;
        std::vector<std::string> texts;
        for (const auto& value : record->values())
            texts.push_back(value.AsText());
        lines.push_back(RowLine(texts));
    }
    return lines;
}

namespace {

// A part as the value of a field, or nullopt when the field cannot take it.
std::optional<dataset::Value> FieldValue(const dataset::FieldDef& field, const std::string& part)
{
    switch (field.type) {
    case dataset::FieldType::Integer:
    case dataset::FieldType::Word:
    case dataset::FieldType::AutoInc: {
        std::int64_t number = 0;
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), number);
        if (part.empty() || error != std::errc() || end != part.data() + part.size())
            return std::nullopt;
        return dataset::Value(number);
    }
    case dataset::FieldType::Boolean:
        if (text::SameText(part, "True") || part == "1")
            return dataset::Value(true);
        if (text::SameText(part, "False") || part == "0")
            return dataset::Value(false);
        return std::nullopt;
    default:
        return dataset::Value(part);
    }
}

} // namespace

TableImport ImportTableRows(dataset::Table& table, const std::vector<std::string>& lines)
{
    TableImport result;
    const auto& fields = table.fields();
    result.taken = ImportRowLines(lines, [&](const std::vector<std::string>& parts) {
        dataset::Record row = table.NewRecord();
        for (std::size_t i = 0; i < parts.size() && i + 1 < fields.size(); ++i) {
            const auto value = FieldValue(fields[i + 1], parts[i]);
            if (!value) {
                result.error = "\"" + parts[i] + "\" is no valid value for " + fields[i + 1].name;
                return false;
            }
            row.Set(fields[i + 1].name, *value);
        }
        const auto posted = table.Append(std::move(row));
        if (!posted)
            result.error = posted.message;
        return static_cast<bool>(posted);
    });
    return result;
}

} // namespace ntg
