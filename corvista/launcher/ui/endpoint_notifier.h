// A message endpoint served on the window thread: what arrives is handed to
// the handler from the event loop, as a window receives the messages sent to
// it. For packages whose windows receive another process's messages (a first
// instance's command line).
#pragma once

#include "platform/sys/endpoint.h"

#include <QObject>
#include <QSocketNotifier>

namespace vq {

class EndpointNotifier : public QObject {
public:
    // `server` must outlive the notifier.
    EndpointNotifier(sys::EndpointServer& server, sys::EndpointHandler handler, QObject* parent = nullptr);

private:
    sys::EndpointServer& server_;
    sys::EndpointHandler handler_;
    QSocketNotifier notifier_;
};

} // namespace vq
