// The publisher's utility routines: text templates, version texts, paths, whole-file reading,
// private temporary files, help and the maker's web page.
#pragma once

#include "farbeacon/maker.h"
#include "farbeacon/seams.h"

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace farbeacon {

inline constexpr std::string_view kProgramName = "Farbeacon";
// Overrides the data folder, as "--home DIR" does.
inline constexpr std::string_view kHomeVariable = "FARBEACON_HOME";

struct ProgramVersion {
    int major = 0;
    int minor = 0;
    int revision = 0;
};
inline constexpr ProgramVersion kProgramVersion{1, 0, 50};

// The per-user data folder: "--home DIR", FARBEACON_HOME, $XDG_DATA_HOME/Farbeacon or
// ~/.local/share/Farbeacon.
std::filesystem::path DataFolder(int argc, const char* const* argv);

// Fills "%1".."%9" and "%10" with the arguments (a missing one is empty) in one pass over the
// template, so text inside an argument is never taken for a placeholder; "%10" is read whole,
// never as "%1" and "0". Then decodes the escapes of the whole result, arguments included: a
// backslash gives the next character its meaning, T tab, N carriage return, L line feed,
// H double quote (either case), any other character itself; a last lone backslash is dropped.
std::string FormatTemplate(std::string_view pattern, std::initializer_list<std::string_view> arguments = {});

// The text with that index (0..9); any other index gives the empty text.
std::string PickText(int index, std::initializer_list<std::string_view> texts);

std::string IIfText(std::string_view whenTrue, std::string_view whenFalse, bool flag);

// The text before the first NUL character.
std::string CutAtNul(std::string_view text);

// Upper-case hex digits padded with "0" on the left to `width`; never cut.
std::string HexPadded(std::uint32_t number, int width);

// With flag 256: major.minor, and for revisions above 99 the letter of revision / 100 + 96
// (rounded, halves to even); without it major.minor.revision. The low 8 bits choose the form:
// 0 " (V<text>)", 1 the text alone, anything else the empty text.
std::string VersionText(std::uint32_t flags, const ProgramVersion& version = kProgramVersion);

// `folder` ending in "/" (an empty text gives "/").
std::string AddBackslash(std::string_view folder);
// The folder of the program file, with its trailing "/".
std::string AppFolder();
// The full path of the program file.
std::string ExePath();

// True when `path` names a regular file (following links); false for an empty path, a folder,
// and anything that cannot be looked at.
bool FileExists(std::string_view path);

// The whole file as bytes. `errorNumber` is 0 after a complete read, else the system's error
// number (ENOENT for a missing file, EISDIR for a folder...); what was read before a failure is
// returned but must not be used as the file.
std::string ReadWholeFile(std::string_view path, int& errorNumber);

// The system's temporary folder ($TMPDIR, else /tmp) with its trailing "/".
std::string GetTempFolder();

// A new file that nobody else can have made or can open: created exclusively under a unique
// name, mode 0600, and written through its own descriptor, so no link planted in a shared
// folder can redirect it. Removed when the object goes.
class TempFile {
public:
    TempFile(std::string path, int descriptor) : path_(std::move(path)), fd_(descriptor) {}
    TempFile(TempFile&& other) noexcept;
    TempFile& operator=(TempFile&&) = delete;
    ~TempFile();

    const std::string& Path() const { return path_; }
    // Writes `bytes` as the file's whole content and closes it. 0, or the error number of the
    // first write that failed or of the close (a full disk shows there on some file systems).
    int WriteWholeFile(std::string_view bytes);

private:
    std::string path_;
    int fd_ = -1;
};

// Makes "<folder><prefix>XXXXXX.tmp" (an empty folder: GetTempFolder(); an empty prefix: "ZR").
// nullopt with `errorNumber` set when it cannot be made.
std::optional<TempFile> MakeTempFile(std::string_view folder, std::string_view prefix, int& errorNumber);

// The running kernel's version as one number: major * 2^24 + (minor & 0xFF) * 2^16 +
// (patch & 0xFFFF), from `uname -r`.
std::uint32_t GetWindowsVersion();
// The same from a release text such as "6.1.0-18-amd64"; missing parts count as 0.
std::uint32_t PackSystemRelease(std::string_view release);
// "major.minor.patch" of GetWindowsVersion().
std::string WindowsVersionText();

inline constexpr std::string_view kHelpNotFound = "Die Online-Hilfe konnte leider nicht gefunden werden ...";

// Opens `path` in the browser; when it is empty or names no file, "hilfe.htm", else
// "index.htm", from the data folder or the installed share folder of `program`. With none of
// them, the information box kHelpNotFound.
void ShowHelpFile(std::string_view path, Shell& shell, Prompter& prompter, std::string_view program = kProgramName);

// The maker's web page in a maximised browser window.
void OpenMakerWebPage(Shell& shell);

} // namespace farbeacon
