#include "ntg/engine/mailbox/qex_session.h"

#include <algorithm>
#include <charconv>
#include <mutex>

#include "platform/mime/mime.h"
#include "platform/text/text.h"

namespace ntg {
namespace {

// The service's pages, as its own HTML writes them.
constexpr std::string_view kBadLogin = "Incorrect name and/or password, please re-enter";
constexpr std::string_view kWelcome = "<b>Welcome (.*)! You have ([0-9]+) new message([s]{0,1}).</b>";
constexpr std::string_view kRetryBefore = "Click <a href=\"";
constexpr std::string_view kRetryAfter = "/login/([0-9A-Z]{32})\">here</a> to try again.<br>";
constexpr std::string_view kMessageLink = "<a href=\"/mail\\.dci\\?(.*)&box=inbox&(.*)\"\\>";
constexpr std::string_view kForm = "<form (.*)>(.*)</form>";
constexpr std::string_view kInput = "<input (.*)>";
constexpr std::string_view kHeaderBlock = "<pre>--------------------Headers --------------------(.*)</pre>";
constexpr std::string_view kHeaderRow =
    "<tr>\n<td valign=top><tt><nobr>([^<]*)</nobr></tt></td>\n<td width=5>&nbsp;</td>\n"
    "<td valign=top><tt>([^<]*)</tt></td>\n</tr>\n";
constexpr std::string_view kKeepAsNew =
    "<a href=\"(.*)\"><img src=\"(.*)\" border=\"0\" alt=\"Keep Message as New\">";

constexpr const char* kUserAgent = "Mozilla/4.0 (BRAXELZilla/2.0; Compatible)";

std::mutex serviceUrlMutex;
std::string serviceUrl{kQexDefaultServiceUrl};

// Lines as a string list takes them from a text: split at CR LF, CR or LF; a last line break
// opens no empty line.
std::vector<std::string> Lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    return lines;
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
    std::string result;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(from, start)) != std::string_view::npos; start = at + from.size()) {
        result.append(text.substr(start, at - start)).append(to);
    }
    result.append(text.substr(start));
    return result;
}

// The character references the service writes into text and attributes, in one pass, so that
// "&amp;lt;" stays the text "&lt;".
std::string DecodeEntities(std::string_view text) {
    static constexpr std::pair<std::string_view, char> kEntities[] = {
        {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&amp;", '&'}};
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto entity = std::ranges::find_if(kEntities, [&](const auto& e) { return text.substr(i).starts_with(e.first); });
        if (entity != std::end(kEntities)) {
            result += entity->second;
            i += entity->first.size();
        } else {
            result += text[i++];
        }
    }
    return result;
}

// A form value as the attribute reader gives it ("+" already stands for a blank), encoded for
// the query without touching that "+".
std::string EncodeFormValue(std::string_view value) { return ReplaceAll(inet::FormEncode(value), "%2B", "+"); }

// The page as UTF-8 text: the charset its Content-Type names, else UTF-8 when it is valid, else
// Windows-1251, the service's own code page. Like the service's own readers, it ends at a NUL.
std::string PageText(const inet::HttpResponse& response) {
    const std::string_view body = std::string_view(response.body).substr(0, response.body.find('\0'));
    const std::string charset = mime::HeaderParameter(response.contentType, "charset");
    if (!charset.empty()) {
        if (auto converted = mime::ToUtf8(body, charset)) {
            return *converted;
        }
    }
    return text::IsValidUtf8(body) ? std::string(body) : text::FromCp1251(body);
}

bool StartsWithScheme(std::string_view link) {
    const std::string lower = text::LowerCase(link.substr(0, 8));
    return lower.starts_with("http://") || lower.starts_with("https://");
}

}  // namespace

void SetQexServiceUrl(std::string_view url) {
    while (url.ends_with('/')) {
        url.remove_suffix(1);
    }
    std::lock_guard lock(serviceUrlMutex);
    serviceUrl = url.empty() ? kQexDefaultServiceUrl : url;
}

std::string QexServiceUrl() {
    std::lock_guard lock(serviceUrlMutex);
    return serviceUrl;
}

std::string GetAttributeValue(std::string_view tag, std::string_view name) {
    const std::string key = std::string(name) + "=";
    const std::size_t at = tag.find(key);
    if (at == std::string_view::npos) {
        return {};
    }
    std::string_view rest = tag.substr(at + key.size());
    std::string value;
    if (rest.starts_with('"')) {
        rest.remove_prefix(1);
        value = rest.substr(0, rest.find('"'));
    } else {
        value = rest.substr(0, rest.find(' '));
    }
    std::ranges::replace(value, ' ', '+');
    return value;
}

TQexSend::TQexSend(AttributeReader attributeValue) : attributeValue_(attributeValue) {
    http_.Options().userAgent = kUserAgent;
    http_.Options().maxBodyBytes = kMaxPageBytes;
}

std::optional<std::string> TQexSend::Fetch(const std::string& url, const std::string* formBody) {
    http_.Options().timeout = std::chrono::milliseconds(Timeout);
    const inet::HttpResponse response = formBody ? http_.PostForm(url, *formBody) : http_.Get(url);
    if (!response.completed) {
        fetchError_ = response.error;
        return std::nullopt;
    }
    pageUrl_ = response.url;
    return PageText(response);
}

std::optional<regex::Match> TQexSend::Find(std::string_view pattern, std::string_view page) const {
    return regex::Regex(pattern, modifiers_).Find(page);
}

std::string TQexSend::Attribute(std::string_view tag, std::string_view name) const {
    return attributeValue_(tag, name);
}

std::string TQexSend::Resolve(std::string_view link, std::string_view pageUrl) const {
    if (StartsWithScheme(link)) {
        return std::string(link);
    }
    if (link.starts_with('/')) {
        return baseUrl_ + std::string(link);
    }
    const std::string page = pageUrl.empty() ? baseUrl_ + "/" : std::string(pageUrl);
    const std::string_view path = std::string_view(page).substr(0, page.find_first_of("?#"));
    if (link.empty()) {
        return std::string(path);
    }
    const std::size_t hostStart = path.find("://") == std::string_view::npos ? 0 : path.find("://") + 3;
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string_view::npos || slash < hostStart ? std::string(path) + "/"
                                                                                    : std::string(path.substr(0, slash + 1));
    return folder + std::string(link);
}

TQexSend::Form TQexSend::ParseForm(std::string_view page, std::string_view pageUrl) {
    Form form;
    form.action = baseUrl_ + "/mail.dci";
    modifiers_ = modifiers_.With("is-m-g");
    const auto match = Find(kForm, page);
    if (!match) {
        return form;
    }
    const std::string tag((*match)[1]);
    form.action = Resolve(DecodeEntities(Attribute(tag, "action")), pageUrl);
    form.post = text::SameText(Attribute(tag, "method"), "post");
    for (const regex::Match& input : regex::Regex(kInput, modifiers_).FindAll((*match)[2])) {
        const std::string inputTag(input[1]);
        const std::string name = DecodeEntities(Attribute(inputTag, "name"));
        if (name.empty()) {
            continue;
        }
        std::string value;
        if (name == "username") {
            value = inet::FormEncode(Username);
        } else if (name == "password") {
            value = inet::FormEncode(Password);
        } else {
            value = EncodeFormValue(DecodeEntities(Attribute(inputTag, "value")));
        }
        if (!form.fields.empty()) {
            form.fields += '&';
        }
        form.fields += EncodeFormValue(name) + "=" + value;
    }
    return form;
}

bool TQexSend::Fail(std::string reason) {
    ResultCode = 0;
    ResultString = std::move(reason);
    return false;
}

bool TQexSend::Login() {
    messages_.clear();
    http_.ClearCookies();
    StatCount = 0;
    StatSize = 0;
    modifiers_ = modifiers_.With("i");
    baseUrl_ = QexServiceUrl();
    pageUrl_.clear();

    std::optional<std::string> page = Fetch(baseUrl_);
    std::optional<regex::Match> welcome;
    for (int pages = 1;; ++pages) {
        if (!page) {
            return Fail("-ERR The web-mail service could not be reached: " + fetchError_);
        }
        if (Find(kBadLogin, *page)) {
            return Fail("-ERR The web-mail service refused the user name or password");
        }
        if ((welcome = Find(kWelcome, *page))) {
            break;
        }
        if (pages >= kMaxLoginPages) {
            return Fail("-ERR The web-mail log-in did not end within " + std::to_string(kMaxLoginPages) + " pages");
        }
        const Form form = ParseForm(*page, pageUrl_);
        if (!form.fields.empty()) {
            page = form.post ? Fetch(form.action, &form.fields)
                             : Fetch(form.action + (form.action.find('?') == std::string::npos ? "?" : "&") + form.fields);
            continue;
        }
        const std::string retryLink = std::string(kRetryBefore) + regex::Quote(baseUrl_) + std::string(kRetryAfter);
        const auto retry = Find(retryLink, *page);
        if (!retry) {
            return Fail("-ERR The web-mail log-in page was not understood");
        }
        page = Fetch(baseUrl_ + "/login/" + std::string((*retry)[1]));
    }

    const std::string_view count = (*welcome)[2];
    int newMessages = 0;
    if (std::from_chars(count.data(), count.data() + count.size(), newMessages).ec != std::errc()) {
        return Fail("-ERR The web-mail welcome page counts too many messages");
    }
    StatCount = newMessages;

    modifiers_ = modifiers_.With("-i-m-s-x-g");
    for (const regex::Match& link : regex::Regex(kMessageLink, modifiers_).FindAll(*page)) {
        TQexMessage message;
        message.Url = baseUrl_ + "/mail.dci?" + std::string(link[1]) + "&box=inbox&" + std::string(link[2]);
        messages_.push_back(std::move(message));
    }
    if (messages_.size() != static_cast<std::size_t>(StatCount)) {
        return Fail("-ERR The web-mail welcome page counts " + std::to_string(StatCount) + " new messages but links " +
                    std::to_string(messages_.size()));
    }
    ResultCode = 1;
    ResultString = "+OK";
    return true;
}

void TQexSend::Logout() {
    if (!baseUrl_.empty()) {
        const bool marked = std::ranges::any_of(messages_, &TQexMessage::DeleteMark);
        // Without the inbox's form there is nothing valid to post.
        const auto inbox = marked ? Fetch(baseUrl_ + "/mail.dci?box=inbox&tabs=yes") : std::nullopt;
        if (inbox) {
            const std::string fields = ReplaceAll(ParseForm(*inbox, pageUrl_).fields, "&", " ");
            std::string body = "count=" + Attribute(fields, "count") + "&box=" + Attribute(fields, "box") +
                               "&list=" + Attribute(fields, "list") + "&number=" + Attribute(fields, "number");
            for (std::size_t i = 0; i < messages_.size(); ++i) {
                if (messages_[i].DeleteMark) {
                    body += "&msg=" + std::to_string(i + 1);
                }
            }
            body += "&Delete+Selected+Messages.x=10&Delete+Selected+Messages.y=10";
            Fetch(baseUrl_ + "/mail.dci", &body);
        }
        Fetch(baseUrl_ + "/mail.dci?logout&langid=1");
    }
    messages_.clear();
    http_.ClearCookies();
    StatSize = 0;
    StatCount = 0;
}

bool TQexSend::Reset() {
    for (TQexMessage& message : messages_) {
        message.DeleteMark = false;
    }
    ResultCode = 1;
    return true;
}

bool TQexSend::NoOp() {
    ResultCode = 1;
    return true;
}

bool TQexSend::Uidl(int) {
    ResultCode = 1;
    return true;
}

bool TQexSend::Stat() {
    StatCount = static_cast<int>(messages_.size());
    StatSize = StatCount;
    ResultString = "+OK " + std::to_string(StatCount) + " " + std::to_string(StatCount) + "\r\n";
    FullResult = Lines(ResultString);
    ResultCode = 1;
    return true;
}

bool TQexSend::List(int number) {
    if (number != 0) {
        throw SessionAssertion(kListAssertion);
    }
    FullResult.clear();
    for (std::size_t i = 1; i <= messages_.size(); ++i) {
        FullResult.push_back(std::to_string(i) + " 1");
    }
    FullResult.emplace_back(".");
    ResultString = ".";
    ResultCode = 1;
    return true;
}

bool TQexSend::Retr(int number) {
    if (number < 1 || static_cast<std::size_t>(number) > messages_.size()) {
        ResultCode = 0;
        return false;
    }
    TQexMessage& message = messages_[static_cast<std::size_t>(number) - 1];
    if (!message.Retrieved) {
        // A page that did not arrive is no empty header: the message stays unread for a later try.
        const auto page = Fetch(message.Url);
        if (!page) {
            return Fail("-ERR The web-mail message could not be fetched: " + fetchError_);
        }
        modifiers_ = modifiers_.With("isg-m-x");
        std::string header;
        if (const auto block = Find(kHeaderBlock, *page)) {
            header = text::Trim(DecodeEntities(ReplaceAll((*block)[1], "\n<br>", "\r\n")));
        } else {
            modifiers_ = modifiers_.With("i-s-g-m-x");
            for (const regex::Match& row : regex::Regex(kHeaderRow, modifiers_).FindAll(*page)) {
                if (!header.empty()) {
                    header += "\r\n";
                }
                header += DecodeEntities(row[1]) + " " + DecodeEntities(row[2]);
            }
        }
        message.Header = std::move(header);
        message.Retrieved = true;
        const std::string messageUrl = pageUrl_;
        modifiers_ = modifiers_.With("i-s-g-m-x");
        if (const auto keep = Find(kKeepAsNew, *page)) {
            Fetch(Resolve(DecodeEntities((*keep)[1]), messageUrl));  // the service then keeps the message as new
        }
    }
    // What a bounce of this message will quote: the lines the session has of it.
    ResultString = message.Header;
    FullResult = Lines(message.Header);
    ResultCode = 1;
    return true;
}

bool TQexSend::Dele(int number) {
    if (number < 1 || static_cast<std::size_t>(number) > messages_.size()) {
        ResultCode = 0;
        return false;
    }
    messages_[static_cast<std::size_t>(number) - 1].DeleteMark = true;
    ResultCode = 1;
    return true;
}

bool TQexSend::Top(int number, int bodyLines) {
    if (bodyLines != 0) {
        throw SessionAssertion(kTopAssertion);
    }
    const bool read = TQexSend::Retr(number);
    if (read) {
        ResultString = messages_[static_cast<std::size_t>(number) - 1].Header + "\r\n.";
    }
    FullResult = Lines(ResultString);
    if (read) {
        ResultString = ".";
    }
    return read;
}

}  // namespace ntg
