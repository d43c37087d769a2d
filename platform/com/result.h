// Result codes of the component layer: negative values are failures.
#pragma once

#include <cstdint>
#include <string>

namespace com {

using HRESULT = std::int32_t;

constexpr bool Succeeded(HRESULT result)
{
    return result >= 0;
}

constexpr bool Failed(HRESULT result)
{
    return result < 0;
}

namespace detail {
constexpr HRESULT Code(std::uint32_t bits)
{
    return static_cast<HRESULT>(bits);
}
} // namespace detail

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = detail::Code(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = detail::Code(0x80004002);
inline constexpr HRESULT E_POINTER = detail::Code(0x80004003);
inline constexpr HRESULT E_FAIL = detail::Code(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = detail::Code(0x8000FFFF);
inline constexpr HRESULT E_OUTOFMEMORY = detail::Code(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = detail::Code(0x80070057);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = detail::Code(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = detail::Code(0x80040111);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = detail::Code(0x80040154);
inline constexpr HRESULT SELFREG_E_CLASS = detail::Code(0x80040201);
inline constexpr HRESULT CO_E_NOTINITIALIZED = detail::Code(0x800401F0);
// The system's "module not found", "bad executable format" and "procedure not
// found" errors: the registered module file is missing, is not a loadable
// module, or lacks an entry point.
inline constexpr HRESULT E_MODULE_NOT_FOUND = detail::Code(0x8007007E);
inline constexpr HRESULT E_MODULE_NOT_LOADABLE = detail::Code(0x800700C1);
inline constexpr HRESULT E_ENTRY_POINT_NOT_FOUND = detail::Code(0x8007007F);

// The name of a code above ("E_NOINTERFACE"), else its value ("0x80070005"),
// for traces and test output.
std::string ResultName(HRESULT result);

} // namespace com
