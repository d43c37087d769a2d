/*
 * Hands out a fixed set of aligned memory blocks as reference-counted samples and takes them back
 * for reuse. SetProperties fixes count, size and alignment, Commit makes the blocks, GetBuffer
 * pops a sample off the free list, and the sample's last Release leads through ReleaseBuffer back
 * onto that list. The lists, the committed flag and the properties are shared under one mutex. A
 * condition variable wakes the threads waiting in GetBuffer when a sample returns or when Decommit
 * ends the wait.
 */
#include "platform/dshow/allocator.h"

#include "platform/dshow/guard.h"

#include <algorithm>
#include <bit>

namespace dshow {

CMediaSample::CMediaSample(CMemAllocator& allocator, std::uint8_t* buffer, std::int32_t size)
    : allocator_(allocator), buffer_(buffer), size_(size), actualLength_(size)
{
}

HRESULT CMediaSample::QueryInterface(const Guid& iid, void** out)
{
    if (!out)
        return com::E_POINTER;
    *out = nullptr;
    if (iid != IID_IMediaSample && iid != com::IID_IUnknown)
        return com::E_NOINTERFACE;
    return com::GetInterface(static_cast<IMediaSample*>(this), out);
}

std::uint32_t CMediaSample::AddRef()
{
    return ++references_;
}

std::uint32_t CMediaSample::Release()
{
    // The count goes into a local, so that the return below reads no member of an object that may
    // be gone.
    const std::uint32_t left = --references_;
    if (left == 0) {
        // May destroy the allocator and this sample with it: nothing may follow.
        allocator_.ReleaseBuffer(this);
    }
    return left;
}

void CMediaSample::Clear()
{
    actualLength_ = size_;
    start_.reset();
    stop_.reset();
    syncPoint_ = false;
    discontinuity_ = false;
    type_.reset();
}

HRESULT CMediaSample::GetPointer(std::uint8_t** buffer)
{
    if (!buffer)
        return com::E_POINTER;
    *buffer = buffer_;
    return com::S_OK;
}

// A start without a stop is reported as a span of one unit: with start 1000 the caller gets 1000
// and 1001, and VFW_S_NO_STOP_TIME, which is a success code.
HRESULT CMediaSample::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop)
{
    if (!start || !stop)
        return com::E_POINTER;
    if (!start_)
        return VFW_E_SAMPLE_TIME_NOT_SET;
    *start = *start_;
    if (!stop_) {
        *stop = *start_ + 1;
        return VFW_S_NO_STOP_TIME;
    }
    *stop = *stop_;
    return com::S_OK;
}

// Both times are dropped first, so a null start clears them, and a stop given without a start is
// ignored.
HRESULT CMediaSample::SetTime(const REFERENCE_TIME* start, const REFERENCE_TIME* stop)
{
    start_.reset();
    stop_.reset();
    if (start) {
        start_ = *start;
        if (stop)
            stop_ = *stop;
    }
    return com::S_OK;
}

HRESULT CMediaSample::IsSyncPoint()
{
    return syncPoint_ ? com::S_OK : com::S_FALSE;
}

HRESULT CMediaSample::SetSyncPoint(bool syncPoint)
{
    syncPoint_ = syncPoint;
    return com::S_OK;
}

HRESULT CMediaSample::SetActualDataLength(std::int32_t length)
{
    if (length < 0 || length > size_)
        return VFW_E_BUFFER_OVERFLOW;
    actualLength_ = length;
    return com::S_OK;
}

HRESULT CMediaSample::GetMediaType(CMediaType* type)
{
    if (!type)
        return com::E_POINTER;
    return Guarded("IMediaSample::GetMediaType", [&] {
        if (!type_) {
            *type = CMediaType();
            return com::S_FALSE;
        }
        *type = *type_;
        return com::S_OK;
    });
}

HRESULT CMediaSample::SetMediaType(const CMediaType* type)
{
    // The sample keeps a copy of its own. Making it can throw, hence the guard; a null type
    // removes the one that was set.
    return Guarded("IMediaSample::SetMediaType", [&] {
        type_ = type ? std::make_unique<CMediaType>(*type) : nullptr;
        return com::S_OK;
    });
}

HRESULT CMediaSample::IsDiscontinuity()
{
    return discontinuity_ ? com::S_OK : com::S_FALSE;
}

HRESULT CMediaSample::SetDiscontinuity(bool discontinuity)
{
    discontinuity_ = discontinuity;
    return com::S_OK;
}

ComPtr<CMemAllocator> CMemAllocator::Create()
{
    return ComPtr<CMemAllocator>(new CMemAllocator());
}

CMemAllocator::CMemAllocator() : Implements(nullptr) {}

CMemAllocator::~CMemAllocator()
{
    for (Buffer& buffer : buffers_)
        Free(buffer);
}

void CMemAllocator::Free(Buffer& buffer)
{
    // The sample points into the block, so it goes first. The delete must name the alignment used
    // by the new in Commit, which is why a Buffer carries its own: for a retired buffer
    // properties_ may already hold another. A null block is allowed, and the cleanup in Commit
    // relies on that.
    buffer.sample.reset();
    ::operator delete(buffer.block, buffer.alignment);
    buffer.block = nullptr;
}

HRESULT CMemAllocator::SetProperties(const ALLOCATOR_PROPERTIES& request, ALLOCATOR_PROPERTIES* actual)
{
    if (!actual)
        return com::E_POINTER;
    if (request.cBuffers < 0 || request.cbBuffer < 0 || request.cbPrefix < 0 || request.cbAlign < 0)
        return com::E_INVALIDARG;
    const std::int32_t align = request.cbAlign == 0 ? 1 : request.cbAlign;
    if (!std::has_single_bit(static_cast<std::uint32_t>(align)))
        return VFW_E_BADALIGN;
    // Round prefix + buffer up to whole alignment units.
    const std::int64_t total = (std::int64_t{request.cbPrefix} + request.cbBuffer + align - 1) / align * align;
    // The sum is formed in 64 bits, so large 32-bit requests cannot overflow before this check.
    // Prefix 4, buffer 2048 and alignment 16 give 2067 / 16 * 16 = 2064, and the granted size is
    // 2064 - 4 = 2060.
    if (total > INT32_MAX)
        return com::E_INVALIDARG;
    std::lock_guard lock(mutex_);
    if (committed_)
        return VFW_E_ALREADY_COMMITTED;
    // The buffers still out are freed when they come back; the others at once.
    for (Buffer& buffer : buffers_) {
        // A sample missing from the free list is still in someone's hands. Moving its Buffer
        // leaves block and sample at their addresses, so the holder's pointers stay valid.
        if (std::ranges::find(free_, buffer.sample.get()) == free_.end())
            retired_.push_back(std::move(buffer));
        else
            Free(buffer);
    }
    buffers_.clear();
    free_.clear();
    properties_ = {request.cBuffers, static_cast<std::int32_t>(total - request.cbPrefix), align, request.cbPrefix};
    *actual = properties_;
    return com::S_OK;
}

HRESULT CMemAllocator::GetProperties(ALLOCATOR_PROPERTIES* properties)
{
    if (!properties)
        return com::E_POINTER;
    std::lock_guard lock(mutex_);
    *properties = properties_;
    return com::S_OK;
}

HRESULT CMemAllocator::Commit()
{
    return Guarded("IMemAllocator::Commit", [&] {
        std::lock_guard lock(mutex_);
        if (committed_)
            return com::S_OK;
        if (properties_.cBuffers <= 0 || properties_.cbBuffer <= 0)
            return VFW_E_SIZENOTSET;
        // Buffers that outlived a Decommit because a sample was still out are used again, with the
        // free list as it stands.
        if (buffers_.empty()) {
            const std::size_t blockSize = std::size_t(properties_.cbPrefix) + std::size_t(properties_.cbBuffer);
            const auto alignment = static_cast<std::align_val_t>(properties_.cbAlign);
            std::vector<Buffer> buffers(properties_.cBuffers);
            // The set is built in a local vector, so a failed allocation leaves the members
            // unchanged and the allocator decommitted.
            try {
                for (Buffer& buffer : buffers) {
                    buffer.alignment = alignment;
                    buffer.block = static_cast<std::uint8_t*>(::operator new(blockSize, alignment));
                    buffer.sample = std::make_unique<CMediaSample>(*this, buffer.block + properties_.cbPrefix,
                                                                   properties_.cbBuffer);
                }
            } catch (...) {
                for (Buffer& buffer : buffers)
                    Free(buffer);
                throw;
            }
            buffers_ = std::move(buffers);
            free_.clear();
            for (Buffer& buffer : buffers_)
                free_.push_back(buffer.sample.get());
        }
        committed_ = true;
        return com::S_OK;
    });
}

HRESULT CMemAllocator::Decommit()
{
    {
        std::lock_guard lock(mutex_);
        committed_ = false;
        // With no sample out the memory goes here; otherwise the ReleaseBuffer that brings back
        // the last one frees it.
        FreeIfIdle();
    }
    freed_.notify_all();
    return com::S_OK;
}

HRESULT CMemAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME*, REFERENCE_TIME*, std::uint32_t flags)
{
    if (!sample)
        return com::E_POINTER;
    *sample = nullptr;
    CMediaSample* taken = nullptr;
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (!committed_)
                return VFW_E_NOT_COMMITTED;
            if (!free_.empty())
                break;
            if (flags & AM_GBF_NOWAIT)
                return VFW_E_TIMEOUT;
            // The wait lets go of mutex_. Both conditions are tested again afterwards, since a
            // Decommit or another taker may have come first.
            freed_.wait(lock);
        }
        taken = free_.back();
        free_.pop_back();
    }
    AddRef(); // given back by ReleaseBuffer
    // The sample is off the free list and nobody else has it yet, so it is reset without the lock.
    taken->Clear();
    taken->AddRef();
    *sample = taken;
    return com::S_OK;
}

HRESULT CMemAllocator::ReleaseBuffer(IMediaSample* sample)
{
    if (!sample)
        return com::E_POINTER;
    {
        std::lock_guard lock(mutex_);
        const auto holds = [&](const Buffer& buffer) {
            return static_cast<IMediaSample*>(buffer.sample.get()) == sample;
        };
        // Once the sample is back on the list, FreeIfIdle may destroy it, so `sample` must not be
        // used after this.
        if (const auto mine = std::ranges::find_if(buffers_, holds); mine != buffers_.end()) {
            free_.push_back(mine->sample.get());
            FreeIfIdle();
        } else if (const auto old = std::ranges::find_if(retired_, holds); old != retired_.end()) {
            Free(*old);
            retired_.erase(old);
        } else {
            return com::E_INVALIDARG;
        }
    }
    // The notification has to come before Release, which may destroy freed_ along with the
    // allocator.
    freed_.notify_one();
    Release(); // the reference GetBuffer took; may destroy this allocator
    return com::S_OK;
}

int CMemAllocator::Outstanding() const
{
    std::lock_guard lock(mutex_);
    // With 4 current buffers, 1 of them free, and 2 retired ones, 4 - 1 + 2 = 5 are out.
    return static_cast<int>(buffers_.size() - free_.size() + retired_.size());
}

void CMemAllocator::FreeIfIdle()
{
    // Needs mutex_ held. Equal sizes mean that no current buffer is out; retired ones do not count
    // here.
    if (committed_ || free_.size() != buffers_.size())
        return;
    for (Buffer& buffer : buffers_)
        Free(buffer);
    buffers_.clear();
    free_.clear();
}

} // namespace dshow
