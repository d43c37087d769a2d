/*
 * Uploads one local file to an FTP server in a single blocking libcurl transfer and turns the
 * outcome into a status text. The arguments are checked and the local file is opened before a curl
 * handle exists, so a bad argument never reaches the server. During the transfer three callbacks
 * share one Transfer: one feeds the file to curl, one keeps the server's last reply, and one
 * follows the commands to know the current step. When curl fails, its code is combined with that
 * shared state to choose the error number and build the text.
 */
#include "platform/inet/ftp_upload.h"

#include "platform/inet/curl_support.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <memory>

namespace inet {
namespace {

constexpr std::string_view kConnectStep = "InternetConnect";
constexpr std::string_view kFolderStep = "FtpSetCurrentDirectory";
constexpr std::string_view kPutStep = "FtpPutFile";

struct ErrorEntry {
    long code;
    std::string_view text;
};

// FtpErrorText searches this table; a code without an entry gets an empty message, so a new error
// number needs a line here too.
constexpr ErrorEntry kErrorTexts[] = {
    {kFtpLocalFileNotFound, "Die lokale Datei wurde nicht gefunden"},
    {kFtpLocalAccessDenied, "Zugriff auf die lokale Datei verweigert"},
    {kFtpLocalReadFault, "Die lokale Datei kann nicht gelesen werden"},
    {kFtpInvalidParameter, "Ungültige Angabe"},
    {kFtpTimeout, "Zeitüberschreitung"},
    {kFtpServerError, "Der Server hat einen Fehler gemeldet"},
    {kFtpInternalError, "Interner Fehler"},
    {kFtpNameNotResolved, "Name nicht aufgelöst"},
    {kFtpCannotConnect, "Verbindung kann nicht hergestellt werden"},
    {kFtpConnectionAborted, "Verbindung abgebrochen"},
};

// What the callbacks of one upload see and keep.
struct Transfer {
    Transfer() = default;
    // A copy would close the same descriptor a second time, and curl holds the address of this one
    // object.
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    ~Transfer() {
        if (fd >= 0) ::close(fd);
    }

    int fd = -1;                // the local file
    int readErrno = 0;        // set when reading the local file failed
    std::string lastReply;    // the server's last reply line, without its line end
    // Starts at the connect step, so a failure before the first command is reported as a failure
    // to connect.
    std::string_view step = kConnectStep;
};

// curl calls this for the next piece of the file; 0 tells it the file has ended. A read
// interrupted by a signal is repeated. Other failures are kept in readErrno, because curl only
// reports the abort and TransferError needs the cause.
std::size_t ReadLocal(char* buffer, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    for (;;) {
        const ssize_t n = ::read(transfer.fd, buffer, size * count);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) {
            transfer.readErrno = errno;
            return CURL_READFUNC_ABORT;
        }
    }
}

// curl hands every reply line of the control connection to the header callback.
std::size_t OnReply(char* data, std::size_t size, std::size_t count, void* user) {
    const std::size_t bytes = size * count;
    std::string_view line(data, bytes);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    // Blank lines leave the earlier reply in place. The text is copied because curl's buffer is
    // only valid during the call.
    if (!line.empty()) static_cast<Transfer*>(user)->lastReply = line;
    // Any other count would make curl fail the transfer.
    return bytes;
}

// Follows the commands sent, only to know which step a failure belongs to: the command text
// (PASS carries the password) is looked at for its verb and never kept.
int OnDebug(CURL*, curl_infotype type, char* data, std::size_t size, void* user) {
    if (type != CURLINFO_HEADER_OUT) return 0;
    const std::string_view command(data, size);
    // "CWD docs\r\n" gives "CWD". Without a separator find_first_of returns npos and the whole
    // text is the verb.
    const std::string_view verb = command.substr(0, command.find_first_of(" \r\n"));
    auto& transfer = *static_cast<Transfer*>(user);
    if (verb == "CWD") {
        transfer.step = kFolderStep;
    } else if (verb == "USER" || verb == "PASS" || verb == "ACCT" || verb == "PWD" || verb == "SYST") {
        // A login or a question about the current folder still belongs to connecting.
        transfer.step = kConnectStep;
    } else if (verb != "QUIT") {
        // What is left, such as TYPE, PASV, PORT or STOR, counts as storing the file. QUIT changes
        // nothing, so logging out does not hide the step reached before it.
        transfer.step = kPutStep;
    }
    return 0;
}

bool HasControlCharacter(std::string_view text) {
    for (const char c : text) {
        // The cast matters where char is signed: the UTF-8 byte 0xC3 would be negative there, so
        // below 0x20, and would pass for a control character.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    }
    return false;
}

// The server as the host part of the URL, or empty when it is no host name or address (it must
// not smuggle a port, a login or a path into the URL).
std::string UrlHost(std::string_view server) {
    if (server.find(':') != std::string_view::npos) {  // an IPv6 address, with or without brackets
        if (server.size() > 2 && server.front() == '[' && server.back() == ']')
            server = server.substr(1, server.size() - 2);
        // inet_pton needs a terminated string, hence the copy. "::1" and "[::1]" both give
        // "[::1]", while "host:21" is no IPv6 address and gives an empty result.
        const std::string address(server);
        in6_addr parsed{};
        return ::inet_pton(AF_INET6, address.c_str(), &parsed) == 1 ? "[" + address + "]" : std::string();
    }
    for (const char c : server) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass, so names with non-ASCII letters are left to curl; '/', '@' and
        // blanks are refused. An empty server skips the loop and comes back empty, which the
        // caller treats as a failure.
        if (!std::isalnum(byte) && c != '-' && c != '.' && c != '_' && byte < 0x80) return {};
    }
    return std::string(server);
}

// Percent-encodes text as one path segment: "a/b c" becomes "a%2Fb%20c". Callers pass non-empty
// text only, since for length 0 curl measures the string itself and needs a terminator.
std::string Escaped(CURL* curl, std::string_view text) {
    std::unique_ptr<char, decltype(&curl_free)> escaped(
        curl_easy_escape(curl, text.data(), static_cast<int>(text.size())), curl_free);
    return escaped ? std::string(escaped.get()) : std::string();
}

// Maps an errno value to an error number. EISDIR is also passed in directly for a path that opened
// but is no regular file.
long LocalFileError(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR: return kFtpLocalFileNotFound;
    case EACCES:
    case EPERM:
    case EISDIR: return kFtpLocalAccessDenied;
    default: return kFtpLocalReadFault;
    }
}

// True for "550 No such file", false for "226 Done" and for "55", which is too short to hold a
// reply code.
bool IsNegativeReply(std::string_view line) {
    return line.size() >= 3 && (line[0] == '4' || line[0] == '5') && std::isdigit(static_cast<unsigned char>(line[1])) &&
           std::isdigit(static_cast<unsigned char>(line[2]));
}

// The error number of a failed transfer.
long TransferError(CURLcode code, const Transfer& transfer) {
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return kFtpNameNotResolved;
    case CURLE_COULDNT_CONNECT: return kFtpCannotConnect;
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_FTP_ACCEPT_TIMEOUT: return kFtpTimeout;
    case CURLE_READ_ERROR:
    // An abort by ReadLocal has left its errno here; 0 means the local file was not the cause.
    case CURLE_ABORTED_BY_CALLBACK: return transfer.readErrno != 0 ? LocalFileError(transfer.readErrno)
                                                                   : kFtpInternalError;
    case CURLE_FTP_WEIRD_SERVER_REPLY:
    case CURLE_FTP_WEIRD_PASS_REPLY:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_WEIRD_227_FORMAT: return kFtpServerError;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_FTP_ACCEPT_FAILED: return kFtpConnectionAborted;
    // Refused commands reach this point under various curl codes, for example a login answered
    // with "530 ...". The last reply tells them apart from failures inside curl.
    default: return IsNegativeReply(transfer.lastReply) ? kFtpServerError : kFtpInternalError;
    }
}

// Returns -1 so that a failed check can set the text and leave in one statement.
int Fail(std::string& statusText, long code, std::string_view step, std::string_view lastReply = {}) {
    statusText = FtpErrorText(code, step, lastReply);
    return -1;
}

}  // namespace

// For example, 12002 with "FtpPutFile" gives "FtpPutFile error code: 12002 Message:
// Zeitüberschreitung".
std::string FtpErrorText(long errorCode, std::string_view stepName, std::string_view lastReply) {
    std::string_view message;
    for (const ErrorEntry& entry : kErrorTexts) {
        if (entry.code == errorCode) message = entry.text;
    }
    std::string text = std::string(stepName) + " error code: " + std::to_string(errorCode) + " Message: ";
    text += message;
    if (errorCode == kFtpServerError) {
        text += "\r\n";
        text += lastReply;
    }
    return text;
}

int FtpUploadOneFile(std::string_view server, std::string_view user, std::string_view password, bool activeMode,
                     bool binary, const std::filesystem::path& localFile, std::string_view remoteFolder,
                     std::string_view remoteName, std::string& statusText) {
    const std::string host = UrlHost(server);
    if (host.empty()) return Fail(statusText, kFtpNameNotResolved, kConnectStep);
    // A line break would end the command it is part of and start another.
    if (HasControlCharacter(user) || HasControlCharacter(password))
        return Fail(statusText, kFtpInvalidParameter, kConnectStep);
    if (HasControlCharacter(remoteFolder)) return Fail(statusText, kFtpInvalidParameter, kFolderStep);
    if (remoteName.empty() || HasControlCharacter(remoteName))
        return Fail(statusText, kFtpInvalidParameter, kPutStep);

    // Declared before the curl handle and so destroyed after it: cleaning up the handle may still
    // log out and call OnReply and OnDebug with this address.
    Transfer transfer;
    transfer.fd = ::open(localFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (transfer.fd < 0) return Fail(statusText, LocalFileError(errno), kPutStep);
    struct stat st{};
    // Asks the descriptor and not the path, so type and size belong to the file that is read even
    // if the path is replaced meanwhile.
    if (::fstat(transfer.fd, &st) != 0) return Fail(statusText, LocalFileError(errno), kPutStep);
    // A directory can be opened for reading, so a successful open does not rule it out.
    if (!S_ISREG(st.st_mode)) return Fail(statusText, LocalFileError(EISDIR), kPutStep);

    InitCurlOnce();
    const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), curl_easy_cleanup);
    CURL* curl = handle.get();
    if (curl == nullptr) return Fail(statusText, kFtpInternalError, "InternetOpen");

    std::string url = "ftp://" + host + "/";
    // Escaped as one segment, the folder keeps its own slashes out of the URL's structure: "a/b"
    // and "c.txt" end the URL in "/a%2Fb/c.txt".
    if (!remoteFolder.empty()) url += Escaped(curl, remoteFolder) + "/";
    url += Escaped(curl, remoteName);
    // The views need not end in a null character, which curl's string options require.
    const std::string userText(user);
    const std::string passwordText(password);
    const long idleSeconds = static_cast<long>(kFtpIdleTimeout.count());

    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // With no user curl logs in anonymously, and a password given without a user is ignored.
    if (!userText.empty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, userText.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, passwordText.c_str());
    }
    curl_easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(st.st_size));
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadLocal);
    curl_easy_setopt(curl, CURLOPT_READDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, binary ? 0L : 1L);
    if (activeMode) {
        // "-" makes curl offer the local address of the control connection. Switching off EPRT
        // here, and EPSV below, leaves the plain PORT and PASV commands.
        curl_easy_setopt(curl, CURLOPT_FTPPORT, "-");
        curl_easy_setopt(curl, CURLOPT_FTP_USE_EPRT, 0L);
    } else {
        curl_easy_setopt(curl, CURLOPT_FTP_USE_EPSV, 0L);
    }
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(std::chrono::milliseconds(kFtpConnectTimeout).count()));
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, idleSeconds);
    curl_easy_setopt(curl, CURLOPT_ACCEPTTIMEOUT_MS,
                     static_cast<long>(std::chrono::milliseconds(kFtpIdleTimeout).count()));
    // Less than 1 byte per second for 60 seconds ends the transfer with curl's time-out code,
    // which becomes kFtpTimeout.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, idleSeconds);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnReply);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    // The debug callback is the only way to see the commands go out; with it set, curl prints nothing.
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, OnDebug);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &transfer);
    // curl calls the debug callback only in verbose mode; without this the step would stay at its
    // initial value.
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);

    const CURLcode code = curl_easy_perform(curl);
    if (code != CURLE_OK) {
        const long error = TransferError(code, transfer);
        statusText = FtpErrorText(error, transfer.step, transfer.lastReply);
        // This number says little about the cause, so curl's own text is added for it alone.
        if (error == kFtpInternalError) statusText += std::string(" (") + curl_easy_strerror(code) + ")";
        return -1;
    }
    statusText = "OK";
    return 0;
}

}  // namespace inet
