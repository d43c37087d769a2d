// Direct delivery of one message to the mail exchangers of its recipients' domains, without the
// user's own SMTP server: recipients are grouped by domain, each domain's MX hosts are asked in
// order of preference until one accepts.
//
// Failures reach the caller as exceptions:
// - SendAbort("Emty list") when there is no recipient;
// - SendError when a host cannot be reached at all: that ends the whole send;
// - no DNS server known: SendError as well.
// A host that refuses (or breaks the dialogue) raises SendAbort("Error") inside, which moves on to
// the domain's next host; a domain whose hosts all refuse raises nothing, but its recipients are
// listed by Undelivered(), as are the recipients a SendError left without delivery.
#pragma once

#include "platform/net/dns.h"

#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ntg {

// The quiet abort of a send ("Emty list", "Error").
class SendAbort : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A failure that ends the whole send (unreachable host, no DNS server).
class SendError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The MX hosts of one domain, kept sorted by ascending preference.
struct TvxDomainMX {
    std::string Domain;
    std::vector<net::MxHost> Hosts;

    void Add(net::MxHost host);
};

struct TvxQueueItem {
    TvxDomainMX DomainMX;
    std::vector<std::string> Recipients;
};

// A recipient that no host of its domain accepted, and why: the last refusing host's reply line
// ("550 5.1.1 <a@b>: unknown user"), or the failure that ended the send.
struct TvxUndelivered {
    std::string Recipient;
    std::string Reply;
};

class TvxSender {
public:
    // Fills DNSList with the system's name servers (left empty when none can be read).
    TvxSender();

    std::string From;                  // envelope sender
    std::vector<std::string> ToList;   // one recipient address per entry
    std::vector<std::string> DNSList;  // name servers; the first one is asked

    // The message is `lines`, each followed by CR LF.
    void Send(const std::vector<std::string>& lines);
    // Delivers `text` to every address of ToList.
    void SendStream(std::string_view text);

    // The groups of the last send, in the order their domains first appeared.
    const std::vector<TvxQueueItem>& Queue() const { return queue_; }
    // The recipients of the last send that were not delivered, in the order of ToList's domains.
    const std::vector<TvxUndelivered>& Undelivered() const { return undelivered_; }

    // Where and how hosts are reached; the defaults are SMTP's (port 25, RFC 5321 time-outs).
    std::string SmtpPort = "25";
    std::chrono::milliseconds ConnectTimeout{30000};
    std::chrono::milliseconds ReplyTimeout{300000};

private:
    void GroupRecipients();
    void ResolveMX(TvxDomainMX& mx) const;
    void DeliverToHost(const std::string& host, std::string_view text, const std::vector<std::string>& recipients);
    [[noreturn]] void Refused(std::string reply);
    void GiveUp(const TvxQueueItem& item, const std::string& reply);

    std::vector<TvxQueueItem> queue_;
    std::vector<TvxUndelivered> undelivered_;
    std::string lastRefusal_;  // the reply of the host that refused last
};

}  // namespace ntg
