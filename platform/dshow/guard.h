// Keeping exceptions inside: interface methods answer result codes, so a method whose
// body may throw (allocation, a derived class's step) runs it through Guarded.
#pragma once

#include "platform/com/result.h"
#include "platform/com/trace.h"

#include <exception>
#include <new>
#include <string>

namespace dshow {

// body() as the result; std::bad_alloc becomes E_OUTOFMEMORY, any other exception
// E_UNEXPECTED with a trace line naming `what`.
template <class Body>
com::HRESULT Guarded(const char* what, Body&& body) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return com::E_OUTOFMEMORY;
    } catch (const std::exception& e) {
        try {
            com::Trace(std::string(what) + ": " + e.what());
        } catch (...) {
        }
    } catch (...) {
        try {
            com::Trace(std::string(what) + ": unknown exception");
        } catch (...) {
        }
    }
    return com::E_UNEXPECTED;
}

} // namespace dshow
