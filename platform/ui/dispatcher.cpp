/*
 * Turns each posted task into a queued call on `context_`'s thread.
 */
#include "platform/ui/dispatcher.h"

#include <QMetaObject>

namespace ui {

void WindowDispatcher::Post(std::function<void()> task)
{
    QMetaObject::invokeMethod(&context_, std::move(task), Qt::QueuedConnection);
}

} // namespace ui
