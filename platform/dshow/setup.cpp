/*
 * Writes, removes and lists filter registrations kept in two places under HKEY_CLASSES_ROOT: the
 * filter key with the name, and the class key with merit, pins and media types. Registering checks
 * the pin names first, clears the old pins, then writes each key through a Writer that turns the
 * first failure into the result. Listing goes the other way: it starts from the filter keys, looks
 * up the matching class key and rebuilds each pin. Position in the pin and type vectors travels
 * through the "Order" values, so the writing and reading sides must agree on how they count.
 */
#include "platform/dshow/setup.h"

#include "platform/com/trace.h"
#include "platform/dshow/guard.h"
#include "platform/registry/registry.h"

#include <algorithm>
#include <set>

namespace dshow {

namespace {

using registry::Hive;
using registry::Key;

std::string FilterKeyPath(const Guid& clsid)
{
    return "Filter\\" + com::FormatGuid(clsid);
}

std::string ClassKeyPath(const Guid& clsid)
{
    return "CLSID\\" + com::FormatGuid(clsid);
}

std::string PinsKeyPath(const Guid& clsid)
{
    return ClassKeyPath(clsid) + "\\Pins";
}

// Rejects names that could not serve as a single key: a backslash would split one pin into nested
// keys. The emptiness test has to come first, because front() and back() need at least one
// character.
bool IsKeyName(const std::string& name)
{
    if (name.empty() || name.front() == ' ' || name.back() == ' ')
        return false;
    // The cast matters where char is signed: a byte such as 0xC3 would otherwise compare as
    // negative and be taken for a control character.
    return std::ranges::none_of(name, [](char c) { return c == '\\' || static_cast<unsigned char>(c) < 0x20; });
}

// Runs the writes; a failed one ends it with SELFREG_E_CLASS and a trace line.
class Writer {
public:
    explicit Writer(const FilterSetup& setup) : setup_(setup) {}

    // On failure the trace is already written and the result already set, so a caller only has to
    // test the optional and return Result().
    std::optional<Key> Open(const std::string& path)
    {
        std::string error;
        auto key = Key::Open(Hive::ClassesRoot, path, true, &error);
        if (!key)
            Fail(path, error);
        return key;
    }
    // Passes `written` through, so it can end a condition. The error text comes from the key's
    // last error, so call it before doing anything else with that key.
    bool Check(const Key& key, bool written)
    {
        if (!written)
            Fail(key.Path(), key.LastError());
        return written;
    }
    void Fail(const std::string& path, const std::string& error)
    {
        com::Trace("cannot register filter " + com::FormatGuid(setup_.clsid) + " (" + setup_.name + ") at " + path +
                   ": " + error);
        failed_ = true;
    }
    HRESULT Result() const { return failed_ ? com::SELFREG_E_CLASS : com::S_OK; }

private:
    // Held by reference: the setup must outlive the writer, as it does within WriteFilter.
    const FilterSetup& setup_;
    bool failed_ = false;
};

HRESULT WriteFilter(const FilterSetup& setup)
{
    Writer writer(setup);
    std::string error;
    // The old pins go first. Writing over them would leave behind any pin or media type that the
    // new setup no longer has, and listing would report it as part of the filter.
    if (!Key::DeleteTree(Hive::ClassesRoot, PinsKeyPath(setup.clsid), &error)) {
        writer.Fail(PinsKeyPath(setup.clsid), error);
        return writer.Result();
    }
    auto filterKey = writer.Open(FilterKeyPath(setup.clsid));
    if (!filterKey || !writer.Check(*filterKey, filterKey->SetString("", setup.name)))
        return writer.Result();
    // Only "Merit" and the Pins subtree of the class key are touched; whatever else is stored
    // under the class id stays.
    auto classKey = writer.Open(ClassKeyPath(setup.clsid));
    if (!classKey || !writer.Check(*classKey, classKey->SetDword("Merit", setup.merit)))
        return writer.Result();
    for (std::size_t p = 0; p < setup.pins.size(); ++p) {
        const PinSetup& pin = setup.pins[p];
        const std::string pinPath = PinsKeyPath(setup.clsid) + "\\" + pin.name;
        auto pinKey = writer.Open(pinPath);
        if (!pinKey)
            return writer.Result();
        // The chain stops at the first write that fails, so the error Check reads from the key
        // belongs to that write. "Order" is the pin's index: the second pin in the vector gets 1.
        const bool written = pinKey->SetDword("Order", static_cast<std::uint32_t>(p)) &&
                             pinKey->SetDword("Direction", pin.output ? PINDIR_OUTPUT : PINDIR_INPUT) &&
                             pinKey->SetDword("IsRendered", pin.rendered) &&
                             pinKey->SetDword("AllowedZero", pin.zero) &&
                             pinKey->SetDword("AllowedMany", pin.many) &&
                             pinKey->SetString("ConnectsToFilter", com::FormatGuid(pin.connectsToFilter)) &&
                             pinKey->SetString("ConnectsToPin", pin.connectsToPin);
        if (!writer.Check(*pinKey, written))
            return writer.Result();
        for (std::size_t t = 0; t < pin.mediaTypes.size(); ++t) {
            const MediaTypePair& type = pin.mediaTypes[t];
            // The index runs over the whole pin, not per major type. Types (A,x), (B,y), (A,z) get
            // 0, 1 and 2, with 0 and 2 both under key A. A pair listed twice shares one key, which
            // ends up with the later index.
            auto typeKey = writer.Open(pinPath + "\\Types\\" + com::FormatGuid(type.majorType) + "\\" +
                                       com::FormatGuid(type.minorType));
            if (!typeKey || !writer.Check(*typeKey, typeKey->SetDword("Order", static_cast<std::uint32_t>(t))))
                return writer.Result();
        }
    }
    return com::S_OK;
}

// Subkeys sorted by their "Order" value, those without one last.
std::vector<std::pair<std::uint32_t, std::string>> OrderedSubkeys(const Key& parent,
                                                                  const std::vector<std::string>& names)
{
    std::vector<std::pair<std::uint32_t, std::string>> ordered;
    for (const std::string& name : names) {
        auto key = Key::Open(parent.hive(), parent.Path() + "\\" + name);
        // A subkey that cannot be opened is treated like one without the value: it stays in the
        // list and sorts to the end.
        const std::uint32_t order = key ? key->GetDword("Order").value_or(UINT32_MAX) : UINT32_MAX;
        ordered.emplace_back(order, name);
    }
    // The sort is stable, so subkeys with equal or missing values keep the sequence in which they
    // were passed in.
    std::ranges::stable_sort(ordered, {}, &std::pair<std::uint32_t, std::string>::first);
    return ordered;
}

// Rebuilds one pin with a default for each missing value, so an incomplete key still yields a pin.
// A "Direction" other than PINDIR_OUTPUT reads as input.
PinSetup ReadPin(const Key& pinKey, const std::string& name)
{
    PinSetup pin;
    pin.name = name;
    pin.output = pinKey.GetDword("Direction").value_or(PINDIR_INPUT) == PINDIR_OUTPUT;
    pin.rendered = pinKey.GetDword("IsRendered").value_or(0) != 0;
    pin.zero = pinKey.GetDword("AllowedZero").value_or(0) != 0;
    pin.many = pinKey.GetDword("AllowedMany").value_or(0) != 0;
    // Text that does not parse as a GUID becomes GUID_NULL, which stands for any filter.
    pin.connectsToFilter = com::ParseGuid(pinKey.GetString("ConnectsToFilter").value_or("")).value_or(GUID_NULL);
    pin.connectsToPin = pinKey.GetString("ConnectsToPin").value_or("");

    // Types are gathered with their order from all major type keys before sorting, since the
    // numbering crosses those keys. With A holding 0 and 2 and B holding 1, reading key by key
    // alone would give 0, 2, 1.
    struct Ordered {
        std::uint32_t order;
        MediaTypePair type;
    };
    std::vector<Ordered> types;
    const std::string typesPath = pinKey.Path() + "\\Types";
    if (auto typesKey = Key::Open(pinKey.hive(), typesPath)) {
        for (const std::string& majorName : typesKey->Subkeys()) {
            const auto major = com::ParseGuid(majorName);
            auto majorKey = Key::Open(pinKey.hive(), typesPath + "\\" + majorName);
            // Skips a subkey whose name is not a GUID or that cannot be opened; the other types of
            // the pin are still read.
            if (!major || !majorKey)
                continue;
            for (const auto& [order, minorName] : OrderedSubkeys(*majorKey, majorKey->Subkeys())) {
                if (const auto minor = com::ParseGuid(minorName))
                    types.push_back({order, {*major, *minor}});
            }
        }
    }
    std::ranges::stable_sort(types, {}, &Ordered::order);
    for (const Ordered& entry : types)
        pin.mediaTypes.push_back(entry.type);
    return pin;
}

} // namespace

HRESULT RegisterFilter(const FilterSetup& setup)
{
    return Guarded("RegisterFilter", [&] {
        // All names are checked before the first write, so a rejected setup leaves an earlier
        // registration untouched. Two pins with one name would write to the same key, hence the
        // set.
        std::set<std::string> names;
        for (const PinSetup& pin : setup.pins) {
            if (!IsKeyName(pin.name) || !names.insert(pin.name).second)
                return com::E_INVALIDARG;
        }
        return WriteFilter(setup);
    });
}

HRESULT UnregisterFilter(const Guid& clsid)
{
    return Guarded("UnregisterFilter", [&] {
        std::string error;
        // The pins are deleted only if the filter key went. In that sequence a failure at the
        // second step still takes the filter out of ListRegisteredFilters, which starts from the
        // filter keys.
        const bool removed = Key::DeleteTree(Hive::ClassesRoot, FilterKeyPath(clsid), &error) &&
                             Key::DeleteTree(Hive::ClassesRoot, PinsKeyPath(clsid), &error);
        if (removed) {
            // The class key may hold data of others, so it is not deleted outright like the two
            // trees above. Nothing in this block changes the result: it is S_OK from here on.
            if (auto classKey = Key::Open(Hive::ClassesRoot, ClassKeyPath(clsid))) {
                classKey->DeleteValue("Merit");
                // A class key that only held the filter's data goes too.
                if (classKey->ValueNames().empty() && classKey->Subkeys().empty())
                    Key::DeleteTree(Hive::ClassesRoot, ClassKeyPath(clsid), &error);
            }
            return com::S_OK;
        }
        com::Trace("cannot unregister filter " + com::FormatGuid(clsid) + ": " + error);
        return com::SELFREG_E_CLASS;
    });
}

HRESULT RegisterFilterSetup(const FilterSetup& setup, bool install)
{
    // When uninstalling, only the class id of `setup` is used; its name and pins need not match
    // what was registered.
    return install ? RegisterFilter(setup) : UnregisterFilter(setup.clsid);
}

std::vector<FilterSetup> ListRegisteredFilters()
{
    std::vector<FilterSetup> filters;
    const auto list = Key::Open(Hive::ClassesRoot, "Filter");
    // Without the "Filter" key there are no registrations, which gives an empty list and not an
    // error.
    if (!list)
        return filters;
    for (const std::string& clsidName : list->Subkeys()) {
        const auto clsid = com::ParseGuid(clsidName);
        const auto filterKey = Key::Open(Hive::ClassesRoot, "Filter\\" + clsidName);
        if (!clsid || !filterKey)
            continue;
        FilterSetup filter;
        filter.clsid = *clsid;
        filter.name = filterKey->GetString("").value_or("");
        // A class key without "Merit" gives 0. Without a class key the member keeps its default,
        // MERIT_NORMAL.
        if (const auto classKey = Key::Open(Hive::ClassesRoot, ClassKeyPath(*clsid)))
            filter.merit = classKey->GetDword("Merit").value_or(0);
        if (const auto pinsKey = Key::Open(Hive::ClassesRoot, PinsKeyPath(*clsid))) {
            // The pins arrive already sorted, so `order` itself is not needed here. A pin key that
            // cannot be opened is left out.
            for (const auto& [order, pinName] : OrderedSubkeys(*pinsKey, pinsKey->Subkeys())) {
                if (const auto pinKey = Key::Open(Hive::ClassesRoot, pinsKey->Path() + "\\" + pinName))
                    filter.pins.push_back(ReadPin(*pinKey, pinName));
            }
        }
        filters.push_back(std::move(filter));
    }
    return filters;
}

} // namespace dshow
