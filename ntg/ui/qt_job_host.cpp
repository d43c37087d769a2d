/*
 * Forwards the engine's job-host calls to platform/ui, so that Qt's events keep running while a
 * job yields or waits.
 */
#include "ntg/ui/qt_job_host.h"

#include "platform/ui/action.h"
#include "platform/ui/busy_cursor.h"

namespace ntg {

void QtJobHost::ProcessMessages()
{
    ui::PumpEvents();
}

void QtJobHost::Sleep(std::chrono::milliseconds duration)
{
    ui::PumpEventsFor(duration);
}

void QtJobHost::SetBusy(bool busy)
{
    ui::BusyCursor::Set(busy);
}

} // namespace ntg
