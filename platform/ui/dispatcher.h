// platform/ui: window layer over Qt 6 Widgets. Uses Qt and platform/inet's interface only, no
// program code.
//
// The window thread as the owner of asynchronous requests (inet::AsyncHttpRequest): a task
// posted from a worker thread runs in the window's event loop, queued behind the events that
// were waiting, and so also inside a loop that pumps events (ui::PumpEvents).
#pragma once

#include "platform/inet/async_request.h"

#include <QObject>

#include <functional>

namespace ui {

class WindowDispatcher : public inet::Dispatcher {
public:
    // Tasks run on the thread that makes the dispatcher. Tasks still queued when it goes are
    // dropped.
    WindowDispatcher() = default;

    void Post(std::function<void()> task) override;

private:
    QObject context_;
};

} // namespace ui
