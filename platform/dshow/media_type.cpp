/*
 * Holds a media type as three GUIDs, sample-size fields and an owned, variable-length format
 * block, and packs or unpacks the MPEG-2 video layout of that block. Copying and SetFormat both go
 * through AllocFormatBuffer, the place where a new block is made, so pointer and length change
 * together. Moves hand the block over and leave the source with length 0. Spans returned here view
 * the block itself and dangle once it is replaced, reset or destroyed.
 */
#include "platform/dshow/media_type.h"

#include <algorithm>
#include <utility>

namespace dshow {

CMediaType::CMediaType(const Guid& majorType, const Guid& subtype, const Guid& formatType)
    : majorType_(majorType), subtype_(subtype), formatType_(formatType)
{
}

CMediaType::CMediaType(const CMediaType& other)
    : majorType_(other.majorType_),
      subtype_(other.subtype_),
      formatType_(other.formatType_),
      fixedSizeSamples_(other.fixedSizeSamples_),
      temporalCompression_(other.temporalCompression_),
      sampleSize_(other.sampleSize_)
{
    SetFormat(other.FormatBytes());
}

// Copies first and then moves the copy in, so if allocating the block throws, the target keeps its
// old value.
CMediaType& CMediaType::operator=(const CMediaType& other)
{
    if (this != &other) {
        CMediaType copy(other);
        *this = std::move(copy);
    }
    return *this;
}

CMediaType::CMediaType(CMediaType&& other) noexcept
    : majorType_(other.majorType_),
      subtype_(other.subtype_),
      formatType_(other.formatType_),
      fixedSizeSamples_(other.fixedSizeSamples_),
      temporalCompression_(other.temporalCompression_),
      sampleSize_(other.sampleSize_),
      format_(std::move(other.format_)),
      formatLength_(std::exchange(other.formatLength_, 0))
{
}

CMediaType& CMediaType::operator=(CMediaType&& other) noexcept
{
    majorType_ = other.majorType_;
    subtype_ = other.subtype_;
    formatType_ = other.formatType_;
    fixedSizeSamples_ = other.fixedSizeSamples_;
    temporalCompression_ = other.temporalCompression_;
    sampleSize_ = other.sampleSize_;
    format_ = std::move(other.format_);
    // Zeroing the source's length keeps it in step with its now null pointer; otherwise its
    // FormatBytes would span memory it no longer owns.
    formatLength_ = std::exchange(other.formatLength_, 0);
    return *this;
}

void CMediaType::SetSampleSize(std::uint32_t size)
{
    if (size == 0) {
        SetVariableSize();
        return;
    }
    fixedSizeSamples_ = true;
    sampleSize_ = size;
}

void CMediaType::SetVariableSize()
{
    fixedSizeSamples_ = false;
    sampleSize_ = 0;
}

// The new block is allocated before the old one is released, so a throw leaves the type unchanged.
// Contents start zeroed and the old bytes are not carried over; length 0 gives a null block and an
// empty span.
std::span<std::uint8_t> CMediaType::AllocFormatBuffer(std::size_t length)
{
    std::unique_ptr<unsigned char[]> block(length ? new unsigned char[length]() : nullptr);
    format_ = std::move(block);
    formatLength_ = length;
    return {format_.get(), formatLength_};
}

// `bytes` must not view this object's own block, which is freed before the copy.
void CMediaType::SetFormat(std::span<const std::uint8_t> bytes)
{
    const std::span<std::uint8_t> block = AllocFormatBuffer(bytes.size());
    if (!bytes.empty())
        std::memcpy(block.data(), bytes.data(), bytes.size());
}

void CMediaType::ResetFormatBuffer()
{
    format_.reset();
    formatLength_ = 0;
}

bool CMediaType::IsPartiallySpecified() const
{
    return majorType_ == GUID_NULL || subtype_ == GUID_NULL || formatType_ == GUID_NULL;
}

// GUID_NULL in `partial` matches anything, and its format bytes count only when its format type is
// set and its block is not empty. Sample size and the two flags are not compared.
bool CMediaType::MatchesPartial(const CMediaType& partial) const
{
    if (partial.majorType_ != GUID_NULL && partial.majorType_ != majorType_)
        return false;
    if (partial.subtype_ != GUID_NULL && partial.subtype_ != subtype_)
        return false;
    if (partial.formatType_ != GUID_NULL) {
        if (partial.formatType_ != formatType_)
            return false;
        if (partial.formatLength_ != 0 && !std::ranges::equal(partial.FormatBytes(), FormatBytes()))
            return false;
    }
    return true;
}

bool operator==(const CMediaType& a, const CMediaType& b)
{
    return a.majorType_ == b.majorType_ && a.subtype_ == b.subtype_ && a.formatType_ == b.formatType_ &&
           a.fixedSizeSamples_ == b.fixedSizeSamples_ && a.temporalCompression_ == b.temporalCompression_ &&
           a.sampleSize_ == b.sampleSize_ && std::ranges::equal(a.FormatBytes(), b.FormatBytes());
}

std::span<const std::uint8_t> Mpeg2SequenceHeader(const CMediaType& type)
{
    const std::span<const std::uint8_t> block = type.FormatBytes();
    if (type.FormatType() != FORMAT_MPEG2Video || block.size() < kMpeg2VideoInfoHeaderOffset)
        return {};
    // Copied out with memcpy because a byte block promises no alignment for a 32-bit read.
    std::uint32_t length = 0;
    std::memcpy(&length, block.data() + offsetof(MPEG2VIDEOINFO, cbSequenceHeader), sizeof length);
    const std::span<const std::uint8_t> rest = block.subspan(kMpeg2VideoInfoHeaderOffset);
    // The stored length is capped by what the block holds: a length of 50 with 10 bytes after the
    // header yields 10.
    return rest.first(std::min<std::size_t>(length, rest.size()));
}

void SetMpeg2VideoInfo(CMediaType& type, const MPEG2VIDEOINFO& info, std::span<const std::uint8_t> sequenceHeader)
{
    const std::span<std::uint8_t> block = type.AllocFormatBuffer(kMpeg2VideoInfoHeaderOffset + sequenceHeader.size());
    std::memcpy(block.data(), &info, kMpeg2VideoInfoHeaderOffset);
    const auto length = static_cast<std::uint32_t>(sequenceHeader.size());
    // Overwrites the count copied from `info`, so the stored length matches the bytes that follow.
    std::memcpy(block.data() + offsetof(MPEG2VIDEOINFO, cbSequenceHeader), &length, sizeof length);
    if (!sequenceHeader.empty())
        std::memcpy(block.data() + kMpeg2VideoInfoHeaderOffset, sequenceHeader.data(), sequenceHeader.size());
    type.SetFormatType(FORMAT_MPEG2Video);
}

} // namespace dshow
