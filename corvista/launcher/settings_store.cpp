/*
 * Reads and writes named values either in an ini file or below a registry key of the current user.
 * Open chooses between the two and has to come first: until then there is no file, and reads and
 * writes return false. Each method checks its pointers, then branches on registry_. Texts read
 * from either place go through CopyOut, which fits them to the caller's buffer.
 */
#include "corvista/launcher/settings_store.h"

#include "corvista/launcher/vq_object.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"

#include <cstring>

namespace vq {

namespace {

using Convention = NewEachTime<SettingsStore>;

SettingsStore* From(VQ_SettingsStore* self)
{
    return Self<SettingsStore>(self);
}

VQ_Bool ReadIntOp(VQ_SettingsStore* self, const char* name, std::int32_t* value)
{
    return From(self)->ReadInt(name, value);
}
VQ_Bool ReadStringOp(VQ_SettingsStore* self, const char* name, char* buffer)
{
    return From(self)->ReadString(name, buffer);
}
VQ_Bool WriteIntOp(VQ_SettingsStore* self, const char* name, std::int32_t value)
{
    return From(self)->WriteInt(name, value);
}
VQ_Bool WriteStringOp(VQ_SettingsStore* self, const char* name, const char* text)
{
    return From(self)->WriteString(name, text);
}
void OpenOp(VQ_SettingsStore* self, VQ_Bool registry, const char* path)
{
    From(self)->Open(registry != 0, path);
}
void SetSectionOp(VQ_SettingsStore* self, const char* name)
{
    From(self)->SetSection(name);
}

// Filled by position, so the order must follow the struct's fields.
constexpr VQ_SettingsStoreOps kOps = {Convention::kHead, &ReadIntOp,    &ReadStringOp, &WriteIntOp,
                                      &WriteStringOp,    &OpenOp,       &SetSectionOp};

// The buffer must hold VQ_SETTINGS_TEXT_SIZE bytes: at most 259 of text and the terminator.
void CopyOut(std::string_view text, char* buffer)
{
    const std::string fitted = FitSettingsText(text);
    std::memcpy(buffer, fitted.c_str(), fitted.size() + 1);
}

} // namespace

std::string FitSettingsText(std::string_view text)
{
    // With 258 plain letters followed by a two-byte character, the result is the 258 letters, as
    // the character would need bytes 259 and 260.
    return std::string(text::CutUtf8(text, VQ_SETTINGS_TEXT_SIZE - 1));
}

SettingsStore::SettingsStore() : abi{&kOps} {}

VQ_Object* SettingsStore::Create()
{
    return Convention::Create();
}

// Also sets the section back, so SetSection has to follow Open. The reset matters for registry
// mode, which must not keep the file opened before.
void SettingsStore::Open(bool registry, const char* path)
{
    registry_ = registry;
    path_ = path ? path : "";
    section_ = "Default";
    file_.reset();
    if (!registry_)
        file_.emplace(path_);
}

void SettingsStore::SetSection(const char* name)
{
    // Matters in ini mode only; the registry branches use just the path and the name.
    section_ = name ? name : "";
}

bool SettingsStore::ReadInt(const char* name, std::int32_t* value)
{
    if (!name || !value)
        return false;
    if (registry_) {
        const auto key = registry::Key::Open(registry::Hive::CurrentUser, path_);
        // Only a number stored as one is taken; anything else keeps the caller's value.
        const auto number = key ? key->GetDword(name) : std::nullopt;
        if (!number)
            return false;
        *value = static_cast<std::int32_t>(*number);
        return true;
    }
    // In ini mode the caller's value goes in as the default, so it must be set before the call.
    // The result is true whenever a file is open, even if the entry is missing, unlike in the
    // registry branch.
    if (!file_)
        return false;
    *value = file_->ReadInteger(section_, name, *value);
    return true;
}

bool SettingsStore::ReadString(const char* name, char* buffer)
{
    if (!name || !buffer)
        return false;
    // From here on a failed read leaves an empty text rather than old buffer contents.
    buffer[0] = '\0';
    if (registry_)
        return ReadRegistryString(name, buffer);
    if (!file_)
        return false;
    // The marker tells a missing entry from an empty one, which is a valid text and returns true.
    const std::string value = file_->ReadString(section_, name, kMissingText);
    if (value == kMissingText)
        return false;
    CopyOut(value, buffer);
    return true;
}

bool SettingsStore::ReadRegistryString(const char* name, char* buffer)
{
    const auto key = registry::Key::Open(registry::Hive::CurrentUser, path_);
    const auto value = key ? key->GetString(name) : std::nullopt;
    if (!value)
        return false;
    // A stored text may hold a terminator of its own; it ends the text there.
    CopyOut(std::string_view(value->c_str()), buffer);
    return true;
}

bool SettingsStore::WriteInt(const char* name, std::int32_t value)
{
    if (!name)
        return false;
    if (registry_) {
        // The number is stored unsigned: -1 becomes 0xFFFFFFFF, and the cast in ReadInt turns it
        // back into -1.
        auto key = registry::Key::Open(registry::Hive::CurrentUser, path_, true);
        return key && key->SetDword(name, static_cast<std::uint32_t>(value));
    }
    return file_ && file_->WriteString(section_, name, std::to_string(value));
}

bool SettingsStore::WriteString(const char* name, const char* text)
{
    if (!name || !text)
        return false;
    // The registry takes the text as it is; quoting and cutting apply to the ini file only.
    if (registry_) {
        auto key = registry::Key::Open(registry::Hive::CurrentUser, path_, true);
        return key && key->SetString(name, text);
    }
    if (!file_)
        return false;
    // The quoted text as it fits the buffer, never ending inside a character.
    const std::string quoted = "\"" + std::string(text) + "\"";
    // A text of 4093 bytes makes 4095 with its quotes and just fits; a longer one loses its end,
    // the closing quote included.
    return file_->WriteString(section_, name, text::CutUtf8(quoted, kWriteBufferSize - 1));
}

} // namespace vq
