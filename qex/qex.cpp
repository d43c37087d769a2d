/*
 * Makes sessions that read form attributes through one shared atomic pointer, looked up at each
 * call, which is how a later CreateQex also reaches the sessions made before it.
 */
#include "qex/qex.h"

#include <atomic>
#include <cstdlib>
#include <memory>

#include "ntg/engine/mailbox/qex_session.h"

namespace {

// The host's routine, replaced by every CreateQex while sessions may be reading it.
std::atomic<QexAttributeValue> hostAttributeValue{nullptr};

std::string AttributeValue(std::string_view tag, std::string_view name) {
    // Loaded once, so that the null test and the call see the same pointer even if another thread
    // stores a new one in between.
    const QexAttributeValue routine = hostAttributeValue.load(std::memory_order_acquire);
    return routine ? routine(std::string(tag), std::string(name)) : ntg::GetAttributeValue(tag, name);
}

}  // namespace

extern "C" ntg::MailboxSession* CreateQex(QexAttributeValue attributeValue) {
    auto session = std::make_unique<ntg::TQexSend>(AttributeValue);
    if (const char* url = std::getenv("QEX_SERVICE_URL"); url != nullptr && *url != '\0') {
        ntg::SetQexServiceUrl(url);
    }
    hostAttributeValue.store(attributeValue, std::memory_order_release);
    return session.release();
}
