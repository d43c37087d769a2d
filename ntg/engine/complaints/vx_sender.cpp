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

void TvxSender::DeliverToHost(const std::string& host, std::string_view text,
                              const std::vector<std::string>& recipients) {
    // Envelope addresses come from message headers: one that could inject a command is refused
    // before any host is bothered.
    if (!net::SmtpClient::IsSafeAddress(From) ||
        !std::all_of(recipients.begin(), recipients.end(), net::SmtpClient::IsSafeAddress)) {
        throw SendAbort("Error");
    }
    net::SmtpClient client;
    client.SetTimeouts(ConnectTimeout, ReplyTimeout);
    if (!client.Connect(host, SmtpPort)) {
        // A host that answers with another greeting refuses; one that cannot be reached ends it all.
        if (client.LastReply().code != 0) {
            throw SendAbort("Error");
        }
        throw SendError("Cannot connect to " + host + ": " + client.LastError());
    }
    const bool delivered = client.Hello(net::SmtpClient::LocalHostName()) && client.Command("RSET", {}) &&
                           client.Command("MAIL FROM:<" + From + ">", {250}) &&
                           std::all_of(recipients.begin(), recipients.end(), [&](const std::string& r) {
                               return client.Command("RCPT to:<" + r + ">", {250, 251});
                           }) &&
                           client.Data(text);
    client.Quit();
    if (!delivered) {
        throw SendAbort("Error");
    }
}

void TvxSender::SendStream(std::string_view text) {
    if (ToList.empty()) {
        throw SendAbort("Emty list");
    }
    GroupRecipients();
    for (const auto& item : queue_) {
        for (const auto& host : item.DomainMX.Hosts) {
            try {
                DeliverToHost(host.host, text, item.Recipients);
                break;
            } catch (const SendAbort&) {
                // refused: try the domain's next host
            }
        }
    }
}

}  // namespace ntg
