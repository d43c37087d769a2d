// CMediaType: what a connection or a sample carries (major type, subtype, format type,
// sample properties) with an owned format block of any length.
#pragma once

#include "platform/dshow/types.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <type_traits>

namespace dshow {

class CMediaType {
public:
    CMediaType() = default;
    CMediaType(const Guid& majorType, const Guid& subtype, const Guid& formatType = GUID_NULL);
    // Copies take exactly the other's format length.
    CMediaType(const CMediaType& other);
    CMediaType& operator=(const CMediaType& other);
    CMediaType(CMediaType&& other) noexcept;
    CMediaType& operator=(CMediaType&& other) noexcept;
    ~CMediaType() = default;

    const Guid& Type() const { return majorType_; }
    const Guid& Subtype() const { return subtype_; }
    const Guid& FormatType() const { return formatType_; }
    void SetType(const Guid& majorType) { majorType_ = majorType; }
    void SetSubtype(const Guid& subtype) { subtype_ = subtype; }
    void SetFormatType(const Guid& formatType) { formatType_ = formatType; }

    bool IsFixedSize() const { return fixedSizeSamples_; }
    bool IsTemporalCompressed() const { return temporalCompression_; }
    // Bytes per sample when fixed, else 0.
    std::uint32_t GetSampleSize() const { return fixedSizeSamples_ ? sampleSize_ : 0; }
    void SetTemporalCompression(bool compressed) { temporalCompression_ = compressed; }
    // A size of 0 makes the samples variable in size.
    void SetSampleSize(std::uint32_t size);
    void SetVariableSize();

    // The format block. Read it as a structure only through FormatAs.
    std::size_t FormatLength() const { return formatLength_; }
    std::span<const std::uint8_t> FormatBytes() const { return {format_.get(), formatLength_}; }
    // Replaces the block with `length` zero bytes and gives them for filling in.
    std::span<std::uint8_t> AllocFormatBuffer(std::size_t length);
    void SetFormat(std::span<const std::uint8_t> bytes);
    // A structure as the whole block.
    template <class T>
        requires std::is_trivially_copyable_v<T> && std::is_class_v<T> &&
                 (!std::is_convertible_v<const T&, std::span<const std::uint8_t>>)
    void SetFormat(const T& block)
    {
        SetFormat(std::span(reinterpret_cast<const std::uint8_t*>(&block), sizeof(T)));
    }
    void ResetFormatBuffer();

    // The format block as a T, or null when the block is absent or shorter than T.
    template <class T>
    const T* FormatAs() const
    {
        static_assert(std::is_trivially_copyable_v<T> && alignof(T) <= alignof(std::max_align_t));
        if (!format_ || formatLength_ < sizeof(T))
            return nullptr;
        return std::launder(reinterpret_cast<const T*>(format_.get()));
    }
    template <class T>
    T* FormatAs()
    {
        return const_cast<T*>(static_cast<const CMediaType&>(*this).FormatAs<T>());
    }

    // A major type is set.
    bool IsValid() const { return majorType_ != GUID_NULL; }
    // The major type, subtype or format type is left open (GUID_NULL).
    bool IsPartiallySpecified() const;
    // Every field that `partial` sets (not GUID_NULL) equals this type's; when `partial`
    // sets the format type and has a format block, the blocks are equal too.
    bool MatchesPartial(const CMediaType& partial) const;

    friend bool operator==(const CMediaType& a, const CMediaType& b);

private:
    Guid majorType_{};
    Guid subtype_{};
    Guid formatType_{};
    bool fixedSizeSamples_ = true;
    bool temporalCompression_ = false;
    std::uint32_t sampleSize_ = 1;
    // unsigned char storage may hold objects of any trivially copyable type.
    std::unique_ptr<unsigned char[]> format_;
    std::size_t formatLength_ = 0;
};

// The sequence header bytes of a FORMAT_MPEG2Video block: cbSequenceHeader bytes from
// dwSequenceHeader on, cut at the block's end; empty for other types or short blocks.
std::span<const std::uint8_t> Mpeg2SequenceHeader(const CMediaType& type);

// Makes `type`'s block an MPEG2VIDEOINFO of `info` followed by `sequenceHeader`
// (cbSequenceHeader is set from it) and its format type FORMAT_MPEG2Video.
void SetMpeg2VideoInfo(CMediaType& type, const MPEG2VIDEOINFO& info, std::span<const std::uint8_t> sequenceHeader);

} // namespace dshow
