// Translatable strings: a text with an English default and a key derived from
// that default, linked into the framework's chain of every string. The launcher
// and packages make their strings here, so that every string of the chain
// behaves the same.
#pragma once

#include "corvista/launcher/vq_abi.h"

#include <string>
#include <string_view>

namespace vq {

// "STR_" with the byte count modulo 256 as two and the sum of position x byte
// (positions from 1, modulo 65536) as four upper-case hexadecimal digits,
// computed over the UTF-8 bytes: "Error" gives "STR_050675".
std::string StringKey(std::string_view defaultText);

// The text with every backslash-n turned into a line feed; a backslash before
// anything else stays.
std::string DecodeLineBreaks(std::string_view text);

// The operations every string of ours uses.
extern const VQ_TranslatableStringOps kTranslatableStringOps;

// A string with static storage. `defaultText` must outlive it; the translation
// is freed with the string.
class TranslatableString {
public:
    explicit TranslatableString(const char* defaultText);
    ~TranslatableString();
    TranslatableString(const TranslatableString&) = delete;
    TranslatableString& operator=(const TranslatableString&) = delete;

    VQ_TranslatableString* Abi() { return &abi_; }
    const char* Text() { return abi_.ops->GetText(&abi_); }

private:
    VQ_TranslatableString abi_;
};

// Links `strings` in this order through their `next` fields and returns the
// first (the chain a package hands to AddStrings); nullptr for none.
VQ_TranslatableString* LinkStrings(TranslatableString* const* strings, std::size_t count);

} // namespace vq
