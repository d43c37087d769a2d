/*
 * Turns a result code into readable text by searching a table of this layer's codes, then handing
 * codes it lacks to the component layer.
 */
#include "platform/dshow/types.h"

namespace dshow {

std::string ResultName(HRESULT result)
{
    struct Named {
        HRESULT code;
        const char* name;
    };
    // A code added to types.h needs a row here too, or it goes to the fallback below. The codes
    // all differ, so row order doesn't affect the answer.
    static constexpr Named kNames[] = {
        {E_ABORT, "E_ABORT"},
        {E_NOT_FOUND, "E_NOT_FOUND"},
        {E_SET_NOT_FOUND, "E_SET_NOT_FOUND"},
        {VFW_S_NO_MORE_ITEMS, "VFW_S_NO_MORE_ITEMS"},
        {VFW_S_DUPLICATE_NAME, "VFW_S_DUPLICATE_NAME"},
        {VFW_S_NO_STOP_TIME, "VFW_S_NO_STOP_TIME"},
        {VFW_E_INVALIDMEDIATYPE, "VFW_E_INVALIDMEDIATYPE"},
        {VFW_E_ALREADY_CONNECTED, "VFW_E_ALREADY_CONNECTED"},
        {VFW_E_INVALID_DIRECTION, "VFW_E_INVALID_DIRECTION"},
        {VFW_E_NOT_CONNECTED, "VFW_E_NOT_CONNECTED"},
        {VFW_E_NO_ALLOCATOR, "VFW_E_NO_ALLOCATOR"},
        {VFW_E_RUNTIME_ERROR, "VFW_E_RUNTIME_ERROR"},
        {VFW_E_BUFFER_OVERFLOW, "VFW_E_BUFFER_OVERFLOW"},
        {VFW_E_BADALIGN, "VFW_E_BADALIGN"},
        {VFW_E_ALREADY_COMMITTED, "VFW_E_ALREADY_COMMITTED"},
        {VFW_E_NOT_COMMITTED, "VFW_E_NOT_COMMITTED"},
        {VFW_E_SIZENOTSET, "VFW_E_SIZENOTSET"},
        {VFW_E_NO_CLOCK, "VFW_E_NO_CLOCK"},
        {VFW_E_NOT_FOUND, "VFW_E_NOT_FOUND"},
        {VFW_E_NOT_STOPPED, "VFW_E_NOT_STOPPED"},
        {VFW_E_WRONG_STATE, "VFW_E_WRONG_STATE"},
        {VFW_E_TYPE_NOT_ACCEPTED, "VFW_E_TYPE_NOT_ACCEPTED"},
        {VFW_E_TIMEOUT, "VFW_E_TIMEOUT"},
        {VFW_E_SAMPLE_TIME_NOT_SET, "VFW_E_SAMPLE_TIME_NOT_SET"},
        {VFW_E_NOT_IN_GRAPH, "VFW_E_NOT_IN_GRAPH"},
        {VFW_E_CANNOT_RENDER, "VFW_E_CANNOT_RENDER"},
        {VFW_E_NO_TRANSPORT, "VFW_E_NO_TRANSPORT"},
    };
    for (const Named& named : kNames) {
        // The whole value must match: 0x80040216 gives "VFW_E_NOT_FOUND", while 0x80070490 gives
        // "E_NOT_FOUND".
        if (named.code == result)
            return named.name;
    }
    // The com:: qualifier matters: a plain ResultName would find this function first and could
    // call itself without end.
    return com::ResultName(result);
}

} // namespace dshow
