// libFuzzer entry for the hive file reader. Input: a first line used as a key
// path, a value name and a text value, then a hive file. A file that passes the
// damage check must decode everywhere and re-encode to the same values; any
// name, text or path that is accepted must come back unchanged through the ini reader.
#include "platform/ini/ini_document.h"
#include "platform/registry/hive_text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace registry::hive_text;
using registry::Hive;

void Require(bool ok)
{
    if (!ok)
        std::abort();
}

void RequireFileDecodes(std::string_view file)
{
    if (FindDamage(Hive::CurrentUser, file))
        return;
    const ini::IniDocument document(file);
    for (const std::string& section : document.Sections()) {
        for (const std::string& key : document.Keys(section)) {
            const auto name = DecodeName(key);
            Require(name.has_value());
            Require(DecodeName(EncodeName(*name)) == name);
            const auto field = document.Value(section, key);
            Require(field.has_value());
            const auto data = DecodeData(*field);
            Require(data.has_value());
            Require(DecodeData(EncodeData(*data)) == data);
        }
    }
}

void RequireRoundTrip(std::string_view line)
{
    const std::string name(line);
    const std::string file = "[HKEY_CURRENT_USER]\n" + EncodeName(name) + "=" + EncodeData(Data(name)) + "\n";
    Require(!FindDamage(Hive::CurrentUser, file));
    const ini::IniDocument document(file);
    const auto keys = document.Keys("HKEY_CURRENT_USER");
    Require(keys.size() == 1 && DecodeName(keys[0]) == name);
    Require(DecodeData(*document.Value("HKEY_CURRENT_USER", keys[0])) == Data(name));

    if (const auto names = SplitKeyPath(line)) {
        const std::string section = SectionName(Hive::CurrentUser, *names);
        const std::string withKey = "[" + section + "]\n@=dword:00000001\n";
        Require(!FindDamage(Hive::CurrentUser, withKey));
        Require(ini::IniDocument(withKey).HasKey(section, "@"));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = input.find('\n');
    RequireRoundTrip(input.substr(0, newline));
    RequireFileDecodes(newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1));
    RequireFileDecodes(input);
    return 0;
}
