// Filter registration data: what a module's registration step writes about a filter
// class (name, merit, pins and their media types) so that a graph builder can find it.
//
// Stored in platform/registry under HKEY_CLASSES_ROOT:
//   Filter\{clsid}                         @ = the filter's name
//   CLSID\{clsid}                          "Merit" = dword
//   CLSID\{clsid}\Pins\<pin name>          "Order", "Direction" (0 in, 1 out), "IsRendered",
//                                          "AllowedZero", "AllowedMany" = dword,
//                                          "ConnectsToFilter" = "{clsid}" (all zero: any),
//                                          "ConnectsToPin" = name
//   ...\Pins\<pin name>\Types\{major}\{minor}  "Order" = dword
// Pin names are key names, written as they are ("~Closed Caption Out" included); the
// "Order" values keep the order of pins and types.
#pragma once

#include "platform/dshow/types.h"

#include <string>
#include <vector>

namespace dshow {

struct MediaTypePair {
    Guid majorType;
    Guid minorType;
    friend bool operator==(const MediaTypePair&, const MediaTypePair&) = default;
};

struct PinSetup {
    std::string name;
    bool rendered = false;
    bool output = false;
    bool zero = false; // the filter may have none of this pin
    bool many = false; // the filter may have several of this pin
    Guid connectsToFilter{}; // GUID_NULL: any filter
    std::string connectsToPin;
    std::vector<MediaTypePair> mediaTypes;
    friend bool operator==(const PinSetup&, const PinSetup&) = default;
};

struct FilterSetup {
    std::string name;
    Guid clsid;
    std::uint32_t merit = MERIT_NORMAL;
    std::vector<PinSetup> pins;
    friend bool operator==(const FilterSetup&, const FilterSetup&) = default;
};

// Writes `setup`, replacing an earlier registration of its class. E_INVALIDARG for a
// pin name that cannot be a key name (empty, "\", control characters, blanks at
// either end) or that two pins share; SELFREG_E_CLASS (with a trace line) when the
// registry cannot be written.
HRESULT RegisterFilter(const FilterSetup& setup);
// Removes what RegisterFilter wrote (S_OK also when nothing was registered).
HRESULT UnregisterFilter(const Guid& clsid);
// RegisterFilter or UnregisterFilter, for a component module's registration step
// (com::FactoryTemplate::registerExtra).
HRESULT RegisterFilterSetup(const FilterSetup& setup, bool install);

// Every registered filter, by class id; pins and types in their registered order.
// Entries whose key is not a class id are skipped; missing values read as 0 or empty.
std::vector<FilterSetup> ListRegisteredFilters();

} // namespace dshow
