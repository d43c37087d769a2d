/*
 * Finds mail programs by walking the application folders for .desktop files and reading the main
 * group of each. File content is cut into lines, and each value is trimmed and unescaped before
 * the entry is judged and its command stripped of field codes. Folder order matters during the
 * walk, because the first file with a given id shuts out later ones. The finished list is ordered
 * by name instead.
 */
#include "platform/sys/mail_clients.h"

#include "platform/sys/files.h"
#include "platform/sys/spawn.h"
#include "platform/text/text.h"

#include <algorithm>
#include <cstdlib>
#include <set>

namespace sys {

namespace fs = std::filesystem;

namespace {

// Cuts the first line off rest: "a\r\nb" returns "a" and leaves "b". Without a newline it takes
// everything and empties rest, which is what ends the caller's loop.
std::string_view NextLine(std::string_view& rest)
{
    const auto eol = rest.find('\n');
    std::string_view line = rest.substr(0, eol);
    rest = eol == std::string_view::npos ? std::string_view() : rest.substr(eol + 1);
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    return line;
}

// The escapes of a desktop entry's string values: \s \n \t \r \\.
std::string Unescape(std::string_view value)
{
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash at the very end has nothing to escape and is copied as it is.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        switch (const char c = value[++i]) {
        case 's': out += ' '; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case '\\': out += '\\'; break;
        // An unknown escape keeps its backslash, so "\;" stays two characters.
        default: out += '\\'; out += c; break;
        }
    }
    return out;
}

// Compares whole trimmed elements, with case: "Network;Email;" holds "Email", while "EmailTools"
// does not match it.
bool ListHas(std::string_view list, std::string_view wanted)
{
    while (!list.empty()) {
        const auto cut = list.find(';');
        if (text::Trim(list.substr(0, cut)) == wanted)
            return true;
        list = cut == std::string_view::npos ? std::string_view() : list.substr(cut + 1);
    }
    return false;
}

// The command without the field codes that a launcher would fill with files or
// URLs: the program is started on its own.
std::string WithoutFieldCodes(std::string_view exec)
{
    std::string out;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        // A code is dropped together with its letter and "%%" becomes "%". For example "prog %u
        // --new" becomes "prog  --new", and the loop below reduces the two blanks to one. A lone
        // "%" at the end is kept.
        if (exec[i] != '%' || i + 1 == exec.size()) {
            out += exec[i];
        } else if (exec[++i] == '%') {
            out += '%';
        }
    }
    // Blanks left where codes stood.
    std::string tidy;
    for (const char c : text::Trim(out)) {
        if (c == ' ' && !tidy.empty() && tidy.back() == ' ')
            continue;
        tidy += c;
    }
    return tidy;
}

} // namespace

std::vector<fs::path> ApplicationFolders()
{
    std::vector<fs::path> folders;
    // A relative XDG_DATA_HOME is passed over in favour of HOME; with neither usable, the list
    // holds no per-user folder.
    if (const char* dataHome = std::getenv("XDG_DATA_HOME"); dataHome && fs::path(dataHome).is_absolute())
        folders.push_back(fs::path(dataHome) / "applications");
    else if (const char* home = std::getenv("HOME"); home && *home)
        folders.push_back(fs::path(home) / ".local" / "share" / "applications");
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::string_view list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
    while (!list.empty()) {
        const auto cut = list.find(':');
        const fs::path dir(std::string(list.substr(0, cut)));
        // Also drops the empty items that "::" in the variable produces.
        if (dir.is_absolute())
            folders.push_back(dir / "applications");
        list = cut == std::string_view::npos ? std::string_view() : list.substr(cut + 1);
    }
    return folders;
}

bool ParseMailClientEntry(std::string_view entryText, MailClient& client)
{
    std::string type, name, exec, categories, mimeTypes, tryExec;
    bool hidden = false;
    bool inEntry = false;
    std::string_view rest = entryText;
    while (!rest.empty()) {
        const std::string line = text::Trim(NextLine(rest));
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[') {
            // Stopping at the next group keeps the Name and Exec of a "[Desktop Action ...]" group
            // from replacing those of the entry itself.
            if (inEntry)
                break; // only the main group counts
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        const auto eq = line.find('=');
        if (!inEntry || eq == std::string::npos)
            continue;
        // Keys are compared whole, so a translated "Name[de]" is ignored and the plain Name is
        // used.
        const std::string key = text::Trim(std::string_view(line).substr(0, eq));
        // Only the first "=" separates key from value, so an Exec value containing "--opt=1" stays
        // intact.
        const std::string value = Unescape(text::Trim(std::string_view(line).substr(eq + 1)));
        if (key == "Type") type = value;
        else if (key == "Name") name = value;
        else if (key == "Exec") exec = value;
        else if (key == "Categories") categories = value;
        else if (key == "MimeType") mimeTypes = value;
        else if (key == "TryExec") tryExec = value;
        else if (key == "Hidden") hidden = value == "true";
    }
    if (type != "Application" || hidden || name.empty())
        return false;
    if (!ListHas(categories, "Email") && !ListHas(mimeTypes, "x-scheme-handler/mailto"))
        return false;
    if (!tryExec.empty() && !FindProgram(tryExec))
        return false;
    // client is written only once the entry has passed the checks above. An Exec of nothing but
    // field codes, such as "%u", leaves an empty command and still returns false.
    client.name = name;
    client.command = WithoutFieldCodes(exec);
    return !client.command.empty();
}

std::vector<MailClient> InstalledMailClients(const std::vector<fs::path>& folders)
{
    std::vector<MailClient> clients;
    std::set<std::string> seenIds;
    for (const auto& folder : folders) {
        std::error_code ec;
        const auto options = fs::directory_options::skip_permission_denied;
        // A missing or unreadable folder sets ec, which ends this inner loop only; the next folder
        // is then tried.
        for (fs::recursive_directory_iterator it(folder, options, ec), end; !ec && it != end; it.increment(ec)) {
            const fs::path& path = it->path();
            if (path.extension() != ".desktop" || !it->is_regular_file(ec))
                continue;
            // The desktop-file id: the path below the folder, "/" turned into "-".
            std::string id = path.lexically_relative(folder).string();
            // Turns "kde/mail.desktop" into "kde-mail.desktop", so a file in a subfolder and one
            // with the dashed name count as the same entry.
            std::replace(id.begin(), id.end(), '/', '-');
            // The id is recorded before the file is read, so an earlier entry with Hidden=true
            // still removes the same id from later folders.
            if (!seenIds.insert(id).second)
                continue;
            const auto content = ReadFileBytes(path);
            MailClient client;
            if (content && ParseMailClientEntry(*content, client))
                clients.push_back(std::move(client));
        }
    }
    // Being stable, the sort leaves entries with equal names in the order the folders gave them.
    std::stable_sort(clients.begin(), clients.end(), [](const MailClient& a, const MailClient& b) {
        return text::CompareText(a.name, b.name) < 0;
    });
    return clients;
}

} // namespace sys
