// SettingsStore (class 2197741, a new object each time): named numbers and
// texts in an ini file or below a key of HKEY_CURRENT_USER, chosen by Open.
#pragma once

#include "corvista/launcher/vq_abi.h"
#include "platform/ini/ini.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vq {

// What ReadString in ini mode sees for a missing entry; a value that is literally
// this counts as missing too.
inline constexpr const char* kMissingText = "!%$DefaultError$%!";

// WriteString forms the quoted value in a buffer of this many bytes.
inline constexpr std::size_t kWriteBufferSize = 4096;

class SettingsStore {
public:
    VQ_SettingsStore abi;

    SettingsStore();
    bool Init() { return true; }

    static VQ_Object* Create();

    bool ReadInt(const char* name, std::int32_t* value);
    bool ReadString(const char* name, char* buffer);
    bool WriteInt(const char* name, std::int32_t value);
    bool WriteString(const char* name, const char* text);
    void Open(bool registry, const char* path);
    void SetSection(const char* name);

private:
    bool ReadRegistryString(const char* name, char* buffer);

    std::string path_;
    std::string section_ = "Default";
    bool registry_ = false;
    std::optional<ini::IniFile> file_; // ini mode, from Open on
};

// `text` cut to fit a ReadString buffer (at most 259 bytes, whole characters).
std::string FitSettingsText(std::string_view text);

} // namespace vq
