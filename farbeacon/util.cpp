#include "farbeacon/util.h"

#include "platform/sys/paths.h"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace farbeacon {

namespace fs = std::filesystem;

std::string SystemClock::TimeOfDay() const
{
    locale_t locale = ::newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr))
        locale = ::newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(nullptr));
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[128] = "";
    ::strftime_l(text, sizeof text, ::nl_langinfo_l(T_FMT, locale), &local, locale);
    ::freelocale(locale);
    return text;
}

fs::path DataFolder(int argc, const char* const* argv)
{
    return sys::DataFolder(kProgramName, kHomeVariable, argc, argv);
}

std::string FormatTemplate(std::string_view pattern, std::initializer_list<std::string_view> arguments)
{
    const auto argument = [&](std::size_t number) {
        return number <= arguments.size() ? *(arguments.begin() + (number - 1)) : std::string_view();
    };
    std::string filled;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
        if (pattern[i] == '%' && next == '1' && i + 2 < pattern.size() && pattern[i + 2] == '0') {
            filled += argument(10);
            i += 2;
        } else if (pattern[i] == '%' && next >= '1' && next <= '9') {
            filled += argument(static_cast<std::size_t>(next - '0'));
            ++i;
        } else {
            filled += pattern[i];
        }
    }

    std::string result;
    for (std::size_t i = 0; i < filled.size(); ++i) {
        if (filled[i] != '\\') {
            result += filled[i];
            continue;
        }
        if (++i == filled.size())
            break;
        switch (filled[i]) {
        case 'T':
        case 't': result += '\t'; break;
        case 'N':
        case 'n': result += '\r'; break;
        case 'L':
        case 'l': result += '\n'; break;
        case 'H':
        case 'h': result += '"'; break;
        default: result += filled[i];
        }
    }
    return result;
}

std::string PickText(int index, std::initializer_list<std::string_view> texts)
{
    if (index < 0 || index > 9 || static_cast<std::size_t>(index) >= texts.size())
        return {};
    return std::string(*(texts.begin() + index));
}

std::string IIfText(std::string_view whenTrue, std::string_view whenFalse, bool flag)
{
    return std::string(flag ? whenTrue : whenFalse);
}

std::string CutAtNul(std::string_view text)
{
    return std::string(text.substr(0, text.find('\0')));
}

std::string HexPadded(std::uint32_t number, int width)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string digits;
    do {
        digits.insert(digits.begin(), kDigits[number & 15]);
        number >>= 4;
    } while (number != 0);
    if (static_cast<int>(digits.size()) < width)
        digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
    return digits;
}

std::string VersionText(std::uint32_t flags, const ProgramVersion& version)
{
    std::string base = std::to_string(version.major) + "." + std::to_string(version.minor);
    if (flags & 256) {
        if (version.revision > 99) {
            int hundreds = version.revision / 100;
            const int rest = version.revision % 100;
            if (rest > 50 || (rest == 50 && hundreds % 2 == 1))
                ++hundreds;
            base += static_cast<char>(hundreds + 96);
        }
    } else {
        base += "." + std::to_string(version.revision);
    }
    switch (flags & 0xFF) {
    case 0: return " (V" + base + ")";
    case 1: return base;
    default: return {};
    }
}

std::string AddBackslash(std::string_view folder)
{
    std::string result(folder);
    if (result.empty() || result.back() != '/')
        result += '/';
    return result;
}

std::string AppFolder()
{
    return AddBackslash(sys::ExecutableFolder().string());
}

std::string ExePath()
{
    return sys::ExecutablePath().string();
}

bool FileExists(std::string_view path)
{
    if (path.empty())
        return false;
    struct stat st{};
    return ::stat(std::string(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string ReadWholeFile(std::string_view path, int& errorNumber)
{
    errorNumber = 0;
    const int fd = ::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        errorNumber = errno;
        return {};
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            bytes.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            errorNumber = errno;
            break;
        }
    }
    ::close(fd);
    return bytes;
}

std::string GetTempFolder()
{
    std::error_code ec;
    const fs::path folder = fs::temp_directory_path(ec);
    return AddBackslash(ec ? "/tmp" : folder.string());
}

TempFile::TempFile(TempFile&& other) noexcept : path_(std::move(other.path_)), fd_(other.fd_)
{
    other.path_.clear();
    other.fd_ = -1;
}

TempFile::~TempFile()
{
    if (fd_ >= 0)
        ::close(fd_);
    if (!path_.empty())
        ::unlink(path_.c_str());
}

int TempFile::WriteWholeFile(std::string_view bytes)
{
    if (fd_ < 0)
        return EBADF;
    int error = 0;
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    if (::close(fd_) != 0 && error == 0)
        error = errno;
    fd_ = -1;
    return error;
}

std::optional<TempFile> MakeTempFile(std::string_view folder, std::string_view prefix, int& errorNumber)
{
    constexpr std::string_view kSuffix = ".tmp";
    std::string pattern = folder.empty() ? GetTempFolder() : AddBackslash(folder);
    pattern += prefix.empty() ? std::string_view("ZR") : prefix;
    pattern += "XXXXXX";
    pattern += kSuffix;
    // Created exclusively (O_EXCL) with mode 0600.
    const int fd = ::mkostemps(pattern.data(), static_cast<int>(kSuffix.size()), O_CLOEXEC);
    if (fd < 0) {
        errorNumber = errno;
        return std::nullopt;
    }
    errorNumber = 0;
    return TempFile(std::move(pattern), fd);
}

std::uint32_t PackSystemRelease(std::string_view release)
{
    std::uint32_t parts[3] = {0, 0, 0};
    std::size_t at = 0;
    for (std::uint32_t& part : parts) {
        std::size_t digits = 0;
        while (at < release.size() && release[at] >= '0' && release[at] <= '9') {
            part = part * 10 + static_cast<std::uint32_t>(release[at++] - '0');
            ++digits;
        }
        if (digits == 0 || at >= release.size() || release[at] != '.')
            break;
        ++at;
    }
    return ((parts[0] & 0xFF) << 24) | ((parts[1] & 0xFF) << 16) | (parts[2] & 0xFFFF);
}

std::uint32_t GetWindowsVersion()
{
    utsname name{};
    return ::uname(&name) == 0 ? PackSystemRelease(name.release) : 0;
}

std::string WindowsVersionText()
{
    const std::uint32_t version = GetWindowsVersion();
    return std::to_string(version >> 24) + "." + std::to_string((version >> 16) & 0xFF) + "." +
           std::to_string(version & 0xFFFF);
}

void ShowHelpFile(std::string_view path, Shell& shell, Prompter& prompter, std::string_view program)
{
    std::string target(path);
    std::error_code ec;
    if (FileExists(target)) {
        target = fs::absolute(target, ec).lexically_normal().string();
    } else {
        std::optional<fs::path> found = sys::FindResource(program, "hilfe.htm");
        if (!found)
            found = sys::FindResource(program, "index.htm");
        if (!found) {
            prompter.Information(std::string(kHelpNotFound));
            return;
        }
        target = fs::absolute(*found, ec).lexically_normal().string();
    }
    shell.ShellOpen(target, ShowMode::Normal);
}

void OpenMakerWebPage(Shell& shell)
{
    shell.ShellOpen(std::string(kMakerWebAddress), ShowMode::Maximized);
}

} // namespace farbeacon
