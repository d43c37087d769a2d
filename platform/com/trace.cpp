/*
 * Passes trace lines to one replaceable sink, or to standard error while none is set, under a
 * shared mutex.
 */
#include "platform/com/trace.h"

#include <cstdio>
#include <mutex>

namespace com {

namespace {

std::mutex sinkMutex;
std::function<void(std::string_view)> currentSink;

} // namespace

void SetTraceSink(std::function<void(std::string_view line)> sink)
{
    const std::lock_guard lock(sinkMutex);
    currentSink = std::move(sink);
}

void Trace(std::string_view line)
{
    // Stays held while the sink runs, so a sink must not call Trace or SetTraceSink: std::mutex is
    // not recursive.
    const std::lock_guard lock(sinkMutex);
    if (currentSink)
        currentSink(line);
    else
        std::fprintf(stderr, "com: %.*s\n", static_cast<int>(line.size()), line.data());
}

} // namespace com
