#include "corvista/launcher/ui/endpoint_notifier.h"

namespace vq {

EndpointNotifier::EndpointNotifier(sys::EndpointServer& server, sys::EndpointHandler handler, QObject* parent)
    : QObject(parent),
      server_(server),
      handler_(std::move(handler)),
      notifier_(server.Descriptor(), QSocketNotifier::Read)
{
    connect(&notifier_, &QSocketNotifier::activated, this, [this] {
        // A handler that opens a box runs a nested loop: the notifier stays
        // quiet meanwhile, and what arrives then is served afterwards.
        notifier_.setEnabled(false);
        server_.Dispatch(handler_);
        notifier_.setEnabled(true);
    });
}

} // namespace vq
