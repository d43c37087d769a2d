// HTTPMail client: the WebDAV dialect of the Hotmail service, spoken by hand
// over one TCP connection per request. It logs in with HTTP digest
// authentication (following one redirection), lists the folders and the
// messages of a folder, fetches a message and moves one to the deleted items.
//
// The requests are the service's contract and are written byte for byte;
// XML answers are read with the document tree of platform/xml, whose element
// look-ups compare qualified names exactly ("D:href", "hm:special", "m:from"
// as the service writes them).
//
// No operation throws: bad or cut answers make it return false. Elements
// missing from an answer read as empty, sizes that are not numbers as 0.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/tcp_client.h"

namespace net {

// Where the service lives (the mailbox session that uses the client names it).
struct HttpMailSettings {
    // Log-in requests go here first; the service redirects to the account's server.
    std::string url;
    // The namespace bound to the prefix "h" in the log-in request.
    std::string login_namespace = "http://schemas.microsoft.com/hotmail/";
};

struct THotMailMsg {
    std::string Id;         // D:id
    std::int64_t Size = 0;  // D:getcontentlength; 0 when missing or not a number
    std::string Href;       // D:href: URL of the message
    std::string Subject;    // m:subject
    std::string From;       // m:from
    // m:date as written (the service writes UTC); empty when missing or unreadable.
    std::optional<std::chrono::sys_seconds> Date;
};

struct TFolser {
    std::string Special;  // hm:special, such as "inbox" or "deleteditems"
    std::string Href;     // URL of the folder
    std::vector<THotMailMsg> Messages;
};

struct TFolders {
    std::vector<TFolser> Items;
    // The first folder of that special name, compared without regard to ASCII case.
    TFolser* Find(std::string_view special);
    const TFolser* Find(std::string_view special) const;
};

// An m:date value, "yyyy-mm-ddThh:nn:ss" with an optional fraction of a
// second and an optional "Z"; empty when either half is missing or unreadable.
std::optional<std::chrono::sys_seconds> ParseHttpMailDate(std::string_view text);

class THotmail {
public:
    // Bodies beyond this size make a request fail rather than fill memory.
    static constexpr std::size_t kMaxBodyBytes = std::size_t{16} << 20;
    // Log-in requests beyond the first that may follow redirections and challenges.
    static constexpr int kMaxLoginRetries = 10;

    explicit THotmail(const HttpMailSettings& settings);
    virtual ~THotmail() = default;
    THotmail(const THotmail&) = delete;
    THotmail& operator=(const THotmail&) = delete;

    // Settings, set before Login.
    int Timeout = 300000;  // ms without progress on a connect or read
    std::string Url;       // log-in URL; replaced by each redirection
    std::string Port = "80";  // port of every connection, unless a URL names its own
    std::string UserAgent = "Outlook-Express/6.0 (MSIE 6.0; Windows NT 5.1; .NET CLR 1.0.3705; TmstmpExt)";
    std::string Username;  // the login up to its "@", see SetUsername
    std::string Password;  // clear text; never sent, logged or shown

    // State of the last response and challenge, for the curious and for tests.
    std::vector<std::string> Headers;  // status line and header lines of the last response
    int StatusCode = 0;                // of the last response; -1 when unreadable
    std::string Body;                  // body of the last response
    std::string Realm, Qop, Nonce, Opaque;
    std::string NonceCount = "00000001";
    std::string CNonce;                // 32 random lower-case hex digits, new at every challenge
    std::string Algorithm = "MD5";
    std::vector<std::string> Cookies;  // from the log-in answer
    std::string CurrentFolder;         // special name of the folder listed last
    TFolders Folders;

    // Username := the login up to its first "@", trimmed.
    void SetUsername(std::string_view login);

    // Logs in, lists the folders and the in-box. False when the service does
    // not accept the log-in within the retries, a connection fails, an answer
    // is cut or unreadable, or the user name holds a double quote or a line
    // break. An account whose answers name no in-box logs in with none.
    bool Login();
    // Closes the connection; nothing is sent.
    void Logout();

    // Lists the folder unless it is the current one already.
    bool SelectFolder(std::string_view special);
    // Lists the messages of a folder anew; false for an unknown folder or a
    // failed request (the folder's list is then empty).
    bool ListMessages(std::string_view special);
    // Index from 0 in the current folder's list. The lines of the message,
    // untouched on failure.
    bool GetMessage(int index, std::vector<std::string>& lines);
    // Moves the message to the folder "deleteditems"; it stays in the local
    // list, so indexes keep their meaning. False when the service refused.
    bool MoveToDeleted(int index);

    // Opens a new connection to the host of Url; every request goes there.
    virtual bool Connect();
    // The value of the Authorization line that answers the last challenge.
    // Clears Opaque.
    virtual std::string AuthorizationHeader();
    // Lists the folders named in the log-in answer (still in Body).
    virtual bool ListFolders();

    // The value of the first header line of that name (any case), trimmed.
    std::string HeaderValue(std::string_view name) const;

private:
    enum class Outcome {
        Complete,  // a whole answer came
        Cut,       // the request went out, the answer failed or is cut, too long or malformed
        Unsent,    // a line held a line break, or no connection
    };
    // One request on a connection of its own: connects, sends the lines and
    // the body, reads the answer and closes the connection.
    Outcome Exchange(const std::vector<std::string>& lines, std::string_view body = {});
    bool ReadResponse();
    bool ReadChunkedBody();
    void ParseChallenge(std::string_view challenge);
    std::string CookieLine() const;
    const TFolser* FolderOfCurrent() const;

    HttpMailSettings settings_;
    net::TcpClient socket_;
};

}  // namespace net
