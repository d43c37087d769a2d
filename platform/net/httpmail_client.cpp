#include "platform/net/httpmail_client.h"

#include <array>
#include <charconv>
#include <initializer_list>
#include <sstream>
#include <stdexcept>

#include "platform/crypto/crypto.h"
#include "platform/xml/xml_tree.h"

namespace net {

namespace {

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = AsciiUpper(c);
    return out;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) { return Upper(a) == Upper(b); }

// Decimal digits only: no sign, no blanks, no overflow.
template <typename Int>
std::optional<Int> ParseDigits(std::string_view text, int base = 10) {
    Int value{};
    if (text.empty() || text.front() == '-' || text.front() == '+') return std::nullopt;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Parts of a URL as this client takes them: the host runs from "://" to the
// next "/"; the path is everything from that "/" on, query included.
std::size_t HostStart(std::string_view url) {
    std::size_t scheme = url.find("://");
    return scheme == std::string_view::npos ? 0 : scheme + 3;
}

std::string UrlHost(std::string_view url) {
    std::size_t start = HostStart(url);
    std::size_t slash = url.find('/', start);
    return Trim(url.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
}

std::string UrlPath(std::string_view url) {
    std::size_t slash = url.find('/', HostStart(url));
    return slash == std::string_view::npos ? "/" : std::string(url.substr(slash));
}

// The URI that digest authentication signs: the path without its query.
std::string DigestUri(std::string_view url) {
    std::string path = UrlPath(url);
    return Trim(std::string_view(path).substr(0, path.find('?')));
}

// A Location may be absolute or, as HTTP/1.1 allows, a path on the same host.
std::string ResolveLocation(std::string_view base, std::string_view location) {
    std::string target = Trim(location);
    if (!target.empty() && target.front() == '/') {
        std::string_view scheme = base.substr(0, base.find("://"));
        return std::string(scheme) + "://" + UrlHost(base) + target;
    }
    return target;
}

struct Endpoint {
    std::string host;
    std::string port;
};

// A host part that names its own port ("host:8080", "[::1]:8080") keeps it.
Endpoint SplitHostPort(const std::string& host, const std::string& default_port) {
    if (!host.empty() && host.front() == '[') {
        std::size_t close = host.find(']');
        if (close == std::string::npos) return {host, default_port};
        std::string rest = host.substr(close + 1);
        return {host.substr(1, close - 1), rest.size() > 1 && rest.front() == ':' ? rest.substr(1) : default_port};
    }
    std::size_t colon = host.find(':');
    if (colon == std::string::npos || host.find(':', colon + 1) != std::string::npos || colon + 1 == host.size()) {
        return {host, default_port};
    }
    return {host.substr(0, colon), host.substr(colon + 1)};
}

int ParseStatusCode(std::string_view status_line) {
    std::size_t first = status_line.find(' ');
    if (first == std::string_view::npos) return -1;
    std::size_t second = status_line.find(' ', first + 1);
    std::string_view code =
        status_line.substr(first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1);
    if (code.size() > 9) return -1;
    return ParseDigits<int>(code).value_or(-1);
}

// Splits at commas that are not inside double quotes.
std::vector<std::string_view> SplitParameters(std::string_view text) {
    std::vector<std::string_view> parts;
    bool quoted = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"') quoted = !quoted;
        if (text[i] == ',' && !quoted) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    parts.push_back(text.substr(start));
    return parts;
}

// The lines of a text, broken at CR LF, LF or CR; a final break ends the last line.
std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t end = text.find_first_of("\r\n", i);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(i));
            break;
        }
        lines.emplace_back(text.substr(i, end - i));
        if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
        i = end + 1;
    }
    return lines;
}

bool Succeeded(int status) { return status >= 200 && status <= 299; }

// ---- XML answers ----

bool LoadXml(const std::string& text, xml::TXmlDDocument& doc) {
    std::istringstream in(text);
    try {
        doc.LoadFromStream(in);
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

// Walks down by qualified names, each step the first child of that name.
const xml::TXmlDNode* Descend(const xml::TXmlDNode* node, std::initializer_list<std::string_view> path) {
    for (std::string_view name : path) {
        if (!node) break;
        node = node->ChildByName(name);
    }
    return node;
}

std::string TextAt(const xml::TXmlDNode* node, std::initializer_list<std::string_view> path) {
    const xml::TXmlDNode* target = Descend(node, path);
    return target ? target->GetText() : std::string();
}

// The D:response elements of a multistatus answer; anything else between
// them (blank text, comments, other elements) is no entry.
std::vector<const xml::TXmlDNode*> Responses(const xml::TXmlDDocument& doc) {
    std::vector<const xml::TXmlDNode*> responses;
    if (const xml::TXmlDNode* root = doc.DocumentElement()) {
        for (const xml::XmlNodeRef& child : root->ChildNodes()) {
            if (child->NodeType() == xml::XmlNodeType::Element && child->NodeName() == "D:response") {
                responses.push_back(child.get());
            }
        }
    }
    return responses;
}

// ---- request bodies ----

std::string PropfindBody(std::string_view root_tag, std::initializer_list<std::string_view> properties) {
    std::string body = "<?xml version=\"1.0\"?>\r\n";
    body += root_tag;
    body += "\r\n\t<D:prop>\r\n";
    for (std::string_view property : properties) {
        body += "\t\t";
        body += property;
        body += "\r\n";
    }
    body += "\t</D:prop>\r\n</D:propfind>\r\n";
    return body;
}

std::string LoginBody(const std::string& login_namespace) {
    return PropfindBody(
        "<D:propfind xmlns:D=\"DAV:\" xmlns:h=\"" + login_namespace + "\" xmlns:hm=\"urn:schemas:httpmail:\">",
        {"<h:adbar/>", "<hm:contacts/>", "<hm:inbox/>", "<hm:outbox/>", "<hm:sendmsg/>", "<hm:sentitems/>",
         "<hm:deleteditems/>", "<hm:drafts/>", "<hm:msgfolderroot/>", "<h:maxpoll/>", "<h:sig/>"});
}

std::string FolderListBody() {
    return PropfindBody("<D:propfind xmlns:D=\"DAV:\" xmlns:hm=\"urn:schemas:httpmail:\">",
                        {"<D:isfolder/>", "<D:displayname/>", "<hm:special/>", "<D:hassubs/>", "<D:nosubs/>",
                         "<hm:unreadcount/>", "<D:visiblecount/>", "<hm:special/>"});
}

std::string MessageListBody() {
    return PropfindBody(
        "<D:propfind xmlns:D=\"DAV:\" xmlns:hm=\"urn:schemas:httpmail:\" xmlns:m=\"urn:schemas:mailheader:\">",
        {"<D:id/>", "<m:to/>", "<m:from/>", "<m:subject/>", "<m:date/>", "<D:getcontentlength/>"});
}

}  // namespace

// ---- folders and dates ----

TFolser* TFolders::Find(std::string_view special) {
    for (TFolser& folder : Items) {
        if (EqualsIgnoringCase(folder.Special, special)) return &folder;
    }
    return nullptr;
}

const TFolser* TFolders::Find(std::string_view special) const { return const_cast<TFolders*>(this)->Find(special); }

std::optional<std::chrono::sys_seconds> ParseHttpMailDate(std::string_view text) {
    std::size_t t = text.find('T');
    if (t == std::string_view::npos) return std::nullopt;
    std::string date = Trim(text.substr(0, t));
    std::string time = Trim(text.substr(t + 1));
    if (!time.empty() && time.back() == 'Z') time.pop_back();
    if (std::size_t dot = time.find('.'); dot != std::string::npos) {
        std::string_view fraction = std::string_view(time).substr(dot + 1);
        if (fraction.empty() || fraction.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
        time.resize(dot);
    }
    if (date.empty() || time.empty()) return std::nullopt;

    auto three = [](std::string_view text, char separator) -> std::optional<std::array<int, 3>> {
        std::array<int, 3> values{};
        for (int i = 0; i < 3; ++i) {
            std::size_t end = i < 2 ? text.find(separator) : text.size();
            if (end == std::string_view::npos) return std::nullopt;
            std::optional<int> value = ParseDigits<int>(text.substr(0, end));
            if (!value) return std::nullopt;
            values[i] = *value;
            text.remove_prefix(i < 2 ? end + 1 : end);
        }
        return values;
    };
    auto ymd = three(date, '-');
    auto hms = three(time, ':');
    if (!ymd || !hms) return std::nullopt;
    std::chrono::year_month_day day{std::chrono::year((*ymd)[0]), std::chrono::month(static_cast<unsigned>((*ymd)[1])),
                                    std::chrono::day(static_cast<unsigned>((*ymd)[2]))};
    if ((*ymd)[0] < 1 || (*ymd)[0] > 9999 || !day.ok() || (*hms)[0] > 23 || (*hms)[1] > 59 || (*hms)[2] > 59) {
        return std::nullopt;
    }
    return std::chrono::sys_days(day) + std::chrono::hours((*hms)[0]) + std::chrono::minutes((*hms)[1]) +
           std::chrono::seconds((*hms)[2]);
}

// ---- THotmail ----

THotmail::THotmail(const HttpMailSettings& settings) : Url(settings.url), settings_(settings) {}

void THotmail::SetUsername(std::string_view login) { Username = Trim(login.substr(0, login.find('@'))); }

void THotmail::Logout() { socket_.Close(); }

bool THotmail::Connect() {
    Endpoint endpoint = SplitHostPort(UrlHost(Url), Port);
    socket_.SetTimeout(std::chrono::milliseconds(Timeout));
    socket_.SetReplyLimit(kMaxBodyBytes + net::TcpClient::kMaxLineBytes);
    if (endpoint.host.empty()) {
        socket_.Close();
        return false;
    }
    return socket_.Connect(endpoint.host, endpoint.port);
}

THotmail::Outcome THotmail::Exchange(const std::vector<std::string>& lines, std::string_view body) {
    std::string request;
    for (const std::string& line : lines) {
        // Texts from the server or the user must not add lines of their own.
        if (line.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
            socket_.Close();
            return Outcome::Unsent;
        }
        request += line;
        request += "\r\n";
    }
    request += "\r\n";
    request += body;
    if (!Connect()) return Outcome::Unsent;
    bool sent = socket_.Send(request);
    bool read = ReadResponse();
    return sent && read ? Outcome::Complete : Outcome::Cut;
}

bool THotmail::ReadResponse() {
    Headers.clear();
    Body.clear();
    socket_.BeginReply();
    std::string line;
    bool ok = socket_.ReadLine(line);
    StatusCode = ParseStatusCode(line);
    Headers.push_back(line);

    std::optional<std::size_t> length;
    bool chunked = false;
    while (ok) {
        if (!socket_.ReadLine(line)) {
            ok = false;
            break;
        }
        Headers.push_back(line);
        if (line.empty()) break;
        std::string upper = Upper(line);
        std::string value = Trim(std::string_view(line).substr(line.find(':') + 1));
        if (upper.find("CONTENT-LENGTH:") != std::string::npos) {
            length = ParseDigits<std::size_t>(value);
            if (!length) ok = false;
        } else if (upper.rfind("TRANSFER-ENCODING:", 0) == 0 && Upper(value).find("CHUNKED") != std::string::npos) {
            chunked = true;
        }
    }
    if (ok && chunked) {
        ok = ReadChunkedBody();
    } else if (ok && length) {
        if (*length > kMaxBodyBytes) {
            ok = false;
        } else {
            ok = socket_.ReadBytes(*length, Body);
        }
    }
    socket_.Close();
    return ok;
}

bool THotmail::ReadChunkedBody() {
    std::string line;
    for (;;) {
        if (!socket_.ReadLine(line)) return false;
        std::string size_text = Trim(std::string_view(line).substr(0, line.find(';')));
        std::optional<std::size_t> size = ParseDigits<std::size_t>(size_text, 16);
        if (!size) return false;
        if (*size == 0) break;
        if (*size > kMaxBodyBytes - Body.size()) return false;
        std::string chunk;
        bool complete = socket_.ReadBytes(*size, chunk);
        Body += chunk;
        if (!complete || !socket_.ReadLine(line) || !line.empty()) return false;
    }
    do {  // trailer lines up to the empty one
        if (!socket_.ReadLine(line)) return false;
    } while (!line.empty());
    return true;
}

std::string THotmail::HeaderValue(std::string_view name) const {
    std::string prefix = Upper(name) + ":";
    for (const std::string& line : Headers) {
        if (Upper(line).rfind(prefix, 0) == 0) return Trim(std::string_view(line).substr(prefix.size()));
    }
    return {};
}

std::string THotmail::CookieLine() const {
    std::string line;
    for (const std::string& cookie : Cookies) {
        if (!line.empty()) line += "; ";
        line += cookie;
    }
    return line;
}

void THotmail::ParseChallenge(std::string_view challenge) {
    Opaque.clear();
    std::size_t blank = challenge.find(' ');
    std::string_view parameters = blank == std::string_view::npos ? std::string_view() : challenge.substr(blank + 1);
    for (std::string_view part : SplitParameters(parameters)) {
        std::size_t equals = part.find('=');
        if (equals == std::string_view::npos) continue;
        std::string name = Upper(Trim(part.substr(0, equals)));
        std::string value = Trim(part.substr(equals + 1));
        std::erase(value, '"');
        if (name == "REALM") {
            Realm = value;
        } else if (name == "NONCE") {
            Nonce = value;
        } else if (name == "QOP") {
            // Of the offered options the first is used ("auth" as servers list it).
            Qop = Trim(std::string_view(value).substr(0, value.find(',')));
        } else if (name == "OPAQUE") {
            Opaque = value;
        }
    }
    CNonce = crypto::RandomHex(16);
}

std::string THotmail::AuthorizationHeader() {
    const std::string uri = DigestUri(Url);
    const std::string ha1 = crypto::Md5Hex(Username + ":" + Realm + ":" + Password);
    const std::string ha2 = crypto::Md5Hex("PROPFIND:" + uri);
    const std::string response =
        crypto::Md5Hex(ha1 + ":" + Nonce + ":" + NonceCount + ":" + CNonce + ":" + Qop + ":" + ha2);
    std::string value = "Digest username=\"" + Username + "\", realm=\"" + Realm + "\", qop=\"" + Qop +
                        "\", algorithm=\"" + Algorithm + "\", uri=\"" + uri + "\", nonce=\"" + Nonce +
                        "\", nc=" + NonceCount + ", cnonce=\"" + CNonce + "\", ";
    if (!Opaque.empty()) value += "opaque=\"" + Opaque + "\", ";
    value += "response=\"" + response + "\"";
    Opaque.clear();
    return value;
}

bool THotmail::Login() {
    // The name goes into a quoted field of the Authorization line.
    if (Username.find_first_of(std::string_view("\"\r\n\0", 4)) != std::string::npos) return false;
    const std::string body = LoginBody(settings_.login_namespace);
    bool challenged = false;
    for (int count = 0;;) {
        std::vector<std::string> lines = {
            "PROPFIND " + UrlPath(Url) + " HTTP/1.1",
            "Depth: 0",
            "Content-Type: text/xml",
            "Brief: t",
            "User-Agent: " + UserAgent,
            "Host: " + UrlHost(Url),
            "Content-Length: " + std::to_string(body.size()),
            "Connection: Keep-Alive",
            "Cache-Control: no-cache",
        };
        if (challenged) lines.push_back("Authorization: " + AuthorizationHeader());
        const Outcome outcome = Exchange(lines, body);
        if (outcome == Outcome::Unsent) return false;
        challenged = StatusCode == 401;
        if (StatusCode == 302) {
            Url = ResolveLocation(Url, HeaderValue("Location"));
        } else if (challenged) {
            ParseChallenge(HeaderValue("WWW-Authenticate"));
        }
        if (++count > kMaxLoginRetries) return false;
        if (StatusCode == 207) {
            if (outcome != Outcome::Complete) return false;
            break;
        }
    }

    Cookies.clear();
    for (const std::string& line : Headers) {
        if (line.find("Set-Cookie:") != std::string::npos) {
            Cookies.push_back(Trim(std::string_view(line).substr(line.find(':') + 1)));
        }
    }
    if (!ListFolders()) return false;
    if (!Folders.Find("inbox")) return true;
    return SelectFolder("inbox");
}

bool THotmail::ListFolders() {
    std::string root;
    {
        xml::TXmlDDocument login_answer;
        if (!LoadXml(Body, login_answer)) return false;
        root = TextAt(login_answer.DocumentElement(), {"D:response", "D:propstat", "D:prop", "hm:msgfolderroot"});
    }
    if (root.empty()) return true;  // the answer names no folders
    const std::string body = FolderListBody();
    std::vector<std::string> lines = {
        "PROPFIND " + root + " HTTP/1.1",
        "Depth: 1,noroot",
        "Content-Type: text/xml",
        "Brief: t",
        "X-Timestamp: folders=,ACTIVE=",
        "Accept-CharSet: windows-1251",
        "User-Agent: " + UserAgent,
        "Host: " + UrlHost(Url),
        "Content-Length: " + std::to_string(body.size()),
        "Connection: Keep-Alive",
        "Cache-Control: no-cache",
        "Cookie: " + CookieLine(),
    };
    if (Exchange(lines, body) != Outcome::Complete || StatusCode != 207) return false;
    xml::TXmlDDocument doc;
    if (!LoadXml(Body, doc)) return false;
    for (const xml::TXmlDNode* response : Responses(doc)) {
        TFolser folder;
        folder.Href = TextAt(response, {"D:href"});
        folder.Special = TextAt(response, {"D:propstat", "D:prop", "hm:special"});
        Folders.Items.push_back(std::move(folder));
    }
    return true;
}

bool THotmail::SelectFolder(std::string_view special) {
    if (special == CurrentFolder) return true;
    CurrentFolder = special;
    if (ListMessages(special)) return true;
    CurrentFolder.clear();  // so that selecting it again tries again
    return false;
}

bool THotmail::ListMessages(std::string_view special) {
    TFolser* folder = Folders.Find(special);
    if (!folder) return false;
    folder->Messages.clear();
    if (folder->Href.empty()) return false;
    const std::string body = MessageListBody();
    std::vector<std::string> lines = {
        "PROPFIND " + UrlPath(folder->Href) + " HTTP/1.1",
        "Depth: 1,noroot",
        "Content-Type: text/xml",
        "Brief: t",
        "User-Agent: " + UserAgent,
        "Host: " + UrlHost(folder->Href),
        "Content-Length: " + std::to_string(body.size()),
        "Connection: Keep-Alive",
        "Cache-Control: no-cache",
        "Cookie: " + CookieLine(),
    };
    if (Exchange(lines, body) != Outcome::Complete || StatusCode != 207) return false;
    xml::TXmlDDocument doc;
    if (!LoadXml(Body, doc)) return false;
    for (const xml::TXmlDNode* response : Responses(doc)) {
        THotMailMsg message;
        message.Href = TextAt(response, {"D:href"});
        const xml::TXmlDNode* prop = Descend(response, {"D:propstat", "D:prop"});
        message.Id = TextAt(prop, {"D:id"});
        message.From = TextAt(prop, {"m:from"});
        message.Subject = TextAt(prop, {"m:subject"});
        if (const xml::TXmlDNode* date = Descend(prop, {"m:date"})) message.Date = ParseHttpMailDate(date->GetText());
        message.Size = ParseDigits<std::int64_t>(Trim(TextAt(prop, {"D:getcontentlength"}))).value_or(0);
        folder->Messages.push_back(std::move(message));
    }
    return true;
}

const TFolser* THotmail::FolderOfCurrent() const { return Folders.Find(CurrentFolder); }

bool THotmail::GetMessage(int index, std::vector<std::string>& lines) {
    const TFolser* folder = FolderOfCurrent();
    if (!folder || index < 0 || static_cast<std::size_t>(index) >= folder->Messages.size()) return false;
    const THotMailMsg& message = folder->Messages[static_cast<std::size_t>(index)];
    std::vector<std::string> request = {
        "GET " + message.Href + " HTTP/1.1",
        "Accept:  message/rfc822, */*",
        "Translate: f",
        "User-Agent: " + UserAgent,
        "Host: " + UrlHost(folder->Href),
        "Connection: Keep-Alive",
        "Cache-Control: no-cache",
        "Cookie: " + CookieLine(),
    };
    // A cut or refused answer is not the message.
    if (Exchange(request) != Outcome::Complete || !Succeeded(StatusCode)) return false;
    lines = SplitLines(Body);
    return true;
}

bool THotmail::MoveToDeleted(int index) {
    const TFolser* folder = FolderOfCurrent();
    const TFolser* deleted = Folders.Find("deleteditems");
    if (!folder || !deleted || index < 0 || static_cast<std::size_t>(index) >= folder->Messages.size()) return false;
    const THotMailMsg& message = folder->Messages[static_cast<std::size_t>(index)];
    std::vector<std::string> request = {
        "MOVE " + message.Href + " HTTP/1.1",
        "Destination: " + deleted->Href + message.Id,
        "Allow-Rename: t",
        "User-Agent: " + UserAgent,
        "Host: " + UrlHost(folder->Href),
        "Connection: Keep-Alive",
        "Cache-Control: no-cache",
        "Cookie: " + CookieLine(),
    };
    return Exchange(request) == Outcome::Complete && Succeeded(StatusCode);
}

}  // namespace net
