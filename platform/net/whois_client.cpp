/*
 * Sends one query line over a fresh TcpClient and takes everything up to the server's close as the
 * answer; a failure at any step leaves its reason in the result.
 */
#include "platform/net/whois_client.h"

#include "platform/net/tcp_client.h"

namespace net {

WhoisAnswer WhoisQuery(std::string_view server, std::string_view query, const WhoisOptions& options) {
    WhoisAnswer answer;
    // The length 3 keeps the NUL in the searched set.
    if (query.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
        answer.error = "refused a whois query holding a line break";
        return answer;
    }
    TcpClient socket;
    socket.SetTimeout(options.timeout);
    socket.SetReplyLimit(options.max_bytes);
    if (!socket.Connect(server, options.port) || !socket.SendLine(query)) {
        answer.error = ErrorText(socket.LastError());
        return answer;
    }
    socket.BeginReply();
    answer.ok = socket.ReadUntilClose(answer.text);
    if (!answer.ok) {
        answer.error = ErrorText(socket.LastError());
    }
    return answer;
}

}  // namespace net
