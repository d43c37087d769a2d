/*
 * Builds translatable strings and the C operations that work on them. The constructor fills in the
 * table and the key, SetTranslation later swaps the owned copy, and GetText falls back to the
 * default while there is none. LinkStrings only joins strings and owns nothing.
 */
#include "corvista/launcher/translatable_string.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vq {

std::string StringKey(std::string_view defaultText)
{
    std::uint32_t sum = 0;
    std::uint32_t position = 0;
    // The cast keeps UTF-8 bytes above 127 positive. "Error" sums 69 + 228 + 342 + 444 + 570 =
    // 1653, which is 0x0675.
    for (const char c : defaultText)
        sum = (sum + ++position * static_cast<unsigned char>(c)) & 0xFFFF;
    char key[VQ_STRING_KEY_SIZE];
    std::snprintf(key, sizeof key, "STR_%02X%04X", static_cast<unsigned>(defaultText.size() & 0xFF),
                  static_cast<unsigned>(sum));
    return key;
}

std::string DecodeLineBreaks(std::string_view text)
{
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end has no partner and is copied as it is.
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            decoded += '\n';
            ++i;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

namespace {

void SetTranslation(VQ_TranslatableString* self, const char* text)
{
    // The old copy is freed before `text` is read, so `text` must not point into it. Null returns
    // to the default text.
    std::free(self->translation);
    self->translation = nullptr;
    if (!text)
        return;
    const std::string decoded = DecodeLineBreaks(text);
    // Allocated with malloc to match the free calls; if it fails, the default text shows.
    self->translation = static_cast<char*>(std::malloc(decoded.size() + 1));
    if (self->translation)
        std::memcpy(self->translation, decoded.c_str(), decoded.size() + 1);
}

void GetKey(VQ_TranslatableString* self, char* key)
{
    std::memcpy(key, self->key, VQ_STRING_KEY_SIZE);
}

const char* GetText(VQ_TranslatableString* self)
{
    return self->translation ? self->translation : self->defaultText;
}

} // namespace

const VQ_TranslatableStringOps kTranslatableStringOps = {&SetTranslation, &GetKey, &GetText};

TranslatableString::TranslatableString(const char* defaultText)
    : abi_{&kTranslatableStringOps, nullptr, defaultText, nullptr, {}}
{
    const std::string key = StringKey(defaultText);
    // Ten characters and the terminator fill the field exactly.
    std::memcpy(abi_.key, key.c_str(), VQ_STRING_KEY_SIZE);
}

TranslatableString::~TranslatableString()
{
    std::free(abi_.translation);
}

VQ_TranslatableString* LinkStrings(TranslatableString* const* strings, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        strings[i]->Abi()->next = i + 1 < count ? strings[i + 1]->Abi() : nullptr;
    return count ? strings[0]->Abi() : nullptr;
}

} // namespace vq
