#include "ntg/engine/complaints/vx_sender.h"

#include "platform/net/smtp_client.h"
#include "platform/text/text.h"

#include <algorithm>

namespace ntg {

void TvxDomainMX::Add(net::MxHost host) {
    // Stable: hosts of equal preference keep the order the DNS gave them.
    const auto at = std::upper_bound(Hosts.begin(), Hosts.end(), host.preference,
                                     [](int preference, const net::MxHost& h) { return preference < h.preference; });
    Hosts.insert(at, std::move(host));
}

TvxSender::TvxSender() : DNSList(net::SystemDnsServers()) {}

void TvxSender::Send(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) {
        text += line;
        text += "\r\n";
    }
    SendStream(text);
}

void TvxSender::ResolveMX(TvxDomainMX& mx) const {
    mx.Hosts.clear();
    if (DNSList.empty()) {
        throw SendError("No DNS server is known");
    }
    // A failed query counts as a domain without MX records.
    if (const auto hosts = net::QueryMx(mx.Domain, DNSList.front())) {
        for (const auto& host : *hosts) {
            mx.Add(host);
        }
    }
    if (mx.Hosts.empty()) {
        mx.Add({5, mx.Domain});
    }
}

void TvxSender::GroupRecipients() {
    for (const auto& recipient : ToList) {
        const std::size_t at = recipient.find('@');
        const std::string domain = text::Trim(at == std::string::npos ? recipient : recipient.substr(at + 1));
        auto item = std::find_if(queue_.begin(), queue_.end(), [&](const TvxQueueItem& i) {
            return text::SameText(i.DomainMX.Domain, domain);
        });
        if (item == queue_.end()) {
            TvxQueueItem fresh;
            fresh.DomainMX.Domain = domain;
            ResolveMX(fresh.DomainMX);
            queue_.push_back(std::move(fresh));
            item = std::prev(queue_.end());
        }
        item->Recipients.push_back(recipient);
    }
}

namespace {

// "550 5.1.1 unknown user", or the client's own words when no reply came.
std::string ReplyLine(const net::SmtpClient& client) {
    const net::SmtpReply& reply = client.LastReply();
    if (reply.code == 0) {
        return client.LastError();
    }
    return std::to_string(reply.code) + " " + reply.Text();
}

}  // namespace

void TvxSender::Refused(std::string reply) {
    lastRefusal_ = std::move(reply);
    throw SendAbort("Error");
}

void TvxSender::DeliverToHost(const std::string& host, std::string_view text,
                              const std::vector<std::string>& recipients) {
    // Envelope addresses come from message headers: one that could inject a command is refused
    // before any host is bothered.
    if (!net::SmtpClient::IsSafeAddress(From) ||
        !std::all_of(recipients.begin(), recipients.end(), net::SmtpClient::IsSafeAddress)) {
        Refused("refused an unsafe envelope address");
    }
    net::SmtpClient client;
    client.SetTimeouts(ConnectTimeout, ReplyTimeout);
    if (!client.Connect(host, SmtpPort)) {
        // A host that answers with another greeting refuses; one that cannot be reached ends it all.
        if (client.LastReply().code != 0) {
            Refused(ReplyLine(client));
        }
        throw SendError("Cannot connect to " + host + ": " + client.LastError());
    }
    const bool delivered = client.Hello(net::SmtpClient::LocalHostName()) && client.Command("RSET", {}) &&
                           client.Command("MAIL FROM:<" + From + ">", {250}) &&
                           std::all_of(recipients.begin(), recipients.end(), [&](const std::string& r) {
                               return client.Command("RCPT to:<" + r + ">", {250, 251});
                           }) &&
                           client.Data(text);
    const std::string reply = ReplyLine(client);
    client.Quit();
    if (!delivered) {
        Refused(reply);
    }
}

void TvxSender::GiveUp(const TvxQueueItem& item, const std::string& reply) {
    for (const auto& recipient : item.Recipients) {
        undelivered_.push_back({recipient, reply});
    }
}

void TvxSender::SendStream(std::string_view text) {
    queue_.clear();
    undelivered_.clear();
    if (ToList.empty()) {
        throw SendAbort("Emty list");
    }
    try {
        GroupRecipients();
    } catch (const SendError& error) {
        // Nothing went out: every recipient is undelivered.
        for (const auto& recipient : ToList) {
            undelivered_.push_back({recipient, error.what()});
        }
        throw;
    }
    for (auto item = queue_.begin(); item != queue_.end(); ++item) {
        bool accepted = false;
        lastRefusal_.clear();
        for (const auto& host : item->DomainMX.Hosts) {
            try {
                DeliverToHost(host.host, text, item->Recipients);
                accepted = true;
                break;
            } catch (const SendAbort&) {
                // refused: try the domain's next host
            } catch (const SendError& error) {
                // This domain and every later one stay undelivered.
                for (auto rest = item; rest != queue_.end(); ++rest) {
                    GiveUp(*rest, error.what());
                }
                throw;
            }
        }
        if (!accepted) {
            GiveUp(*item, lastRefusal_);
        }
    }
}

}  // namespace ntg
