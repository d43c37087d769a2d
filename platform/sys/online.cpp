/*
 * Picks the computer's own address from its network interfaces, judges whether it means online,
 * and keeps a bounded history of such addresses. The watcher ties these together: each poll
 * fetches an address, offers a changed one to the history and stores it as current. One mutex
 * guards that state between the polling thread and callers of the getters. The history is loaded
 * before the first poll and saved after the thread has ended.
 */
#include "platform/sys/online.h"

#include "platform/sys/files.h"
#include "platform/text/text.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace sys {

namespace {

// Link-local addresses such as fe80::1 are refused, while private ones such as fd00::1 pass.
bool IsGlobalIpv6(const in6_addr& a)
{
    return !IN6_IS_ADDR_LOOPBACK(&a) && !IN6_IS_ADDR_UNSPECIFIED(&a) && !IN6_IS_ADDR_LINKLOCAL(&a) &&
           !IN6_IS_ADDR_MULTICAST(&a);
}

} // namespace

std::string CurrentLocalAddress()
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return {};
    std::string ipv4;
    std::string ipv6;
    // Ends at the first accepted IPv4 address. An IPv6 address is only remembered, since an IPv4
    // one may still follow.
    for (const ifaddrs* entry = list; entry && ipv4.empty(); entry = entry->ifa_next) {
        // ifa_addr is null for an interface without an address, so it is tested before sa_family
        // is read.
        if (!entry->ifa_addr || !(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        char buffer[INET6_ADDRSTRLEN] = {};
        if (entry->ifa_addr->sa_family == AF_INET) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
            // The second test keeps out a 127.x address assigned to an interface that is not
            // flagged as loopback.
            if (::inet_ntop(AF_INET, &in->sin_addr, buffer, sizeof buffer) && IsOnlineAddress(buffer))
                ipv4 = buffer;
        } else if (entry->ifa_addr->sa_family == AF_INET6 && ipv6.empty()) {
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr);
            if (IsGlobalIpv6(in6->sin6_addr) && ::inet_ntop(AF_INET6, &in6->sin6_addr, buffer, sizeof buffer))
                ipv6 = buffer;
        }
    }
    ::freeifaddrs(list);
    return ipv4.empty() ? ipv6 : ipv4;
}

std::vector<std::string> LocalIPv4Addresses()
{
    std::vector<std::string> addresses;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return addresses;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || !(entry->ifa_flags & IFF_UP) || entry->ifa_addr->sa_family != AF_INET)
            continue;
        char buffer[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if (::inet_ntop(AF_INET, &in->sin_addr, buffer, sizeof buffer))
            addresses.emplace_back(buffer);
    }
    ::freeifaddrs(list);
    return addresses;
}

bool IsOnlineAddress(std::string_view address)
{
    if (address.empty())
        return false;
    in_addr v4{};
    in6_addr v6{};
    // inet_pton needs a terminated string, which a view does not promise.
    const std::string text(address);
    if (::inet_pton(AF_INET, text.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) != 127;
    if (::inet_pton(AF_INET6, text.c_str(), &v6) == 1)
        return !IN6_IS_ADDR_LOOPBACK(&v6);
    return true; // not an address we know, but not loopback either
}

void AddressHistory::Add(std::string_view address)
{
    // Only the newest entry is compared, so the sequence A, B, A is stored as three entries.
    if (!IsOnlineAddress(address) || (!entries_.empty() && entries_.back() == address))
        return;
    entries_.emplace_back(address);
    if (entries_.size() > kMaxEntries)
        entries_.erase(entries_.begin(), entries_.end() - kMaxEntries);
}

void AddressHistory::Load(const std::filesystem::path& file)
{
    entries_.clear();
    const auto content = text::ReadTextFile(file);
    if (!content)
        return;
    std::string_view rest = *content;
    while (!rest.empty()) {
        // "\r\n" is cut twice; the empty piece between the two characters is turned away by Add.
        // Going through Add also trims a longer file to its last kMaxEntries addresses.
        const auto eol = rest.find_first_of("\r\n");
        Add(text::Trim(rest.substr(0, eol)));
        rest = eol == std::string_view::npos ? std::string_view() : rest.substr(eol + 1);
    }
}

bool AddressHistory::Save(const std::filesystem::path& file, std::string* error) const
{
    std::string content;
    for (const auto& entry : entries_)
        content += entry + "\n";
    return AtomicWriteFile(file, content, std::nullopt, error);
}

OnlineWatcher::OnlineWatcher(std::filesystem::path historyFile, AddressSource source,
                             std::chrono::milliseconds interval)
    : historyFile_(std::move(historyFile)), source_(std::move(source)), interval_(interval)
{
    // Load clears the history, so it has to come before Poll. The thread starts last, when the
    // members it uses are ready.
    history_.Load(historyFile_);
    Poll();
    thread_ = std::thread([this] { Run(); });
}

OnlineWatcher::~OnlineWatcher()
{
    {
        // Setting the flag under the mutex keeps the thread from missing the wake-up between
        // testing the flag and going to sleep.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
    history_.Save(historyFile_);
}

bool OnlineWatcher::IsOnline() const
{
    std::lock_guard lock(mutex_);
    return IsOnlineAddress(address_);
}

std::string OnlineWatcher::CurrentAddress() const
{
    std::lock_guard lock(mutex_);
    return address_;
}

std::vector<std::string> OnlineWatcher::History() const
{
    std::lock_guard lock(mutex_);
    return history_.Entries();
}

void OnlineWatcher::Poll()
{
    // Called without the lock, so a slow source does not hold up the getters.
    std::string address = source_();
    std::lock_guard lock(mutex_);
    // address_ starts empty, so the first address found is offered to the history; Add drops it if
    // the loaded history already ends with it.
    if (address != address_)
        history_.Add(address);
    address_ = std::move(address);
}

void OnlineWatcher::Run()
{
    std::unique_lock lock(mutex_);
    // wait_for returns false when the interval runs out, which means poll again, and true once
    // stopping_ is set.
    while (!wake_.wait_for(lock, interval_, [this] { return stopping_; })) {
        // Poll locks the same non-recursive mutex, so holding it here would deadlock.
        lock.unlock();
        Poll();
        lock.lock();
    }
}

} // namespace sys
