// Storing one local file on an FTP server, over libcurl: log in, change into one folder, store the
// file under a name (replacing a file of that name), log out. Blocking; one connection per call.
//
// Failures are described as the suite's programs have always shown them: the step that failed
// ("InternetConnect", "FtpSetCurrentDirectory", "FtpPutFile"), an error number and its text. The
// password travels only in the PASS command: it is never put into a URL, a log or an error text,
// and no command sent is kept (only the server's replies, for the error text).
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace inet {

// A connection not made within this time fails the upload, as does a server that sends no reply
// and moves no data for the idle time (also while it should connect back in active mode).
inline constexpr std::chrono::seconds kFtpConnectTimeout{30};
inline constexpr std::chrono::seconds kFtpIdleTimeout{60};

// The error numbers of FtpErrorText.
enum FtpErrorCode : long {
    kFtpLocalFileNotFound = 2,
    kFtpLocalAccessDenied = 5,
    kFtpLocalReadFault = 30,
    kFtpInvalidParameter = 87,  // a control character in a name, or an empty remote name
    kFtpTimeout = 12002,
    kFtpServerError = 12003,  // the server refused a command (or answered nonsense)
    kFtpInternalError = 12004,
    kFtpNameNotResolved = 12007,
    kFtpCannotConnect = 12029,
    kFtpConnectionAborted = 12030,
};

// Stores `localFile` on `server` (a host name or address; port 21) as `remoteName` in
// `remoteFolder`, logged in as `user` with `password`. An empty folder stays in the login folder
// (no CWD); a folder is entered with one "CWD <folder>". `activeMode` false transfers passively
// (PASV), true actively (PORT); `binary` sends TYPE I, else TYPE A. Proxies come from the
// environment as for every curl program (ftp_proxy, all_proxy, no_proxy).
// Returns 0 with `statusText` "OK", or -1 with `statusText` = FtpErrorText of the failure.
int FtpUploadOneFile(std::string_view server, std::string_view user, std::string_view password, bool activeMode,
                     bool binary, const std::filesystem::path& localFile, std::string_view remoteFolder,
                     std::string_view remoteName, std::string& statusText);

// stepName + " error code: " + errorCode + " Message: " + the error's text; for kFtpServerError
// followed by CR LF and `lastReply`, the server's last reply line.
std::string FtpErrorText(long errorCode, std::string_view stepName, std::string_view lastReply = {});

}  // namespace inet
