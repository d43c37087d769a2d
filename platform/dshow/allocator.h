// CMemAllocator, the allocator of a connection: a fixed number of aligned buffers in
// memory, handed out as CMediaSample objects.
#pragma once

#include "platform/dshow/interfaces.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace dshow {

class CMemAllocator;

// One buffer of a CMemAllocator. Its reference count is its own: the last Release
// hands the buffer back to the allocator (and clears times, flags and type), which
// the sample keeps alive while it is out.
class CMediaSample final : public IMediaSample {
public:
    CMediaSample(CMemAllocator& allocator, std::uint8_t* buffer, std::int32_t size);

    HRESULT QueryInterface(const Guid& iid, void** out) override;
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;

    HRESULT GetPointer(std::uint8_t** buffer) override;
    std::int32_t GetSize() override { return size_; }
    HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override;
    HRESULT SetTime(const REFERENCE_TIME* start, const REFERENCE_TIME* stop) override;
    HRESULT IsSyncPoint() override;
    HRESULT SetSyncPoint(bool syncPoint) override;
    std::int32_t GetActualDataLength() override { return actualLength_; }
    HRESULT SetActualDataLength(std::int32_t length) override;
    HRESULT GetMediaType(CMediaType* type) override;
    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT IsDiscontinuity() override;
    HRESULT SetDiscontinuity(bool discontinuity) override;

private:
    friend class CMemAllocator;
    // Fresh state for the next user: no times, flags or type, the whole buffer as data.
    void Clear();

    CMemAllocator& allocator_;
    std::uint8_t* buffer_;
    std::int32_t size_;
    std::atomic<std::uint32_t> references_{0};
    std::int32_t actualLength_;
    std::optional<REFERENCE_TIME> start_;
    std::optional<REFERENCE_TIME> stop_;
    bool syncPoint_ = false;
    bool discontinuity_ = false;
    std::unique_ptr<CMediaType> type_;
};

// States: made (no buffers) -> SetProperties -> Commit (buffers exist, GetBuffer hands
// them out, waiting while all are out) -> Decommit (GetBuffer answers
// VFW_E_NOT_COMMITTED; the memory goes when the last buffer is back) -> Commit again.
// New properties may be set whenever the allocator is decommitted, also while a
// downstream filter still holds a buffer (a format change while streaming: Decommit,
// SetProperties, Commit): the next Commit makes buffers of the new size, and the old
// ones are freed as they come back. Each buffer out holds a reference on the
// allocator. Any thread may call any method.
class CMemAllocator final : public com::Implements<IMemAllocator> {
public:
    static ComPtr<CMemAllocator> Create();

    // VFW_E_ALREADY_COMMITTED while committed, E_INVALIDARG for negative values,
    // VFW_E_BADALIGN for an alignment that is not a power of two. The granted size is
    // the request rounded up so that prefix + buffer fills whole alignment units.
    HRESULT SetProperties(const ALLOCATOR_PROPERTIES& request, ALLOCATOR_PROPERTIES* actual) override;
    HRESULT GetProperties(ALLOCATOR_PROPERTIES* properties) override;
    // VFW_E_SIZENOTSET without a buffer count and size.
    HRESULT Commit() override;
    HRESULT Decommit() override;
    // Samples come out with no times, flags or type, and the whole buffer as data.
    HRESULT GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                      std::uint32_t flags) override;
    // Called by a sample's last Release; E_INVALIDARG for a sample of another allocator.
    HRESULT ReleaseBuffer(IMediaSample* sample) override;

    // Buffers handed out and not yet back (for tests).
    int Outstanding() const;

private:
    CMemAllocator();
    ~CMemAllocator() override;

    struct Buffer {
        std::uint8_t* block = nullptr; // prefix + data, aligned
        std::align_val_t alignment{1};
        std::unique_ptr<CMediaSample> sample;
    };
    static void Free(Buffer& buffer);
    // Frees the buffers when not committed and all are back.
    void FreeIfIdle();

    mutable std::mutex mutex_;
    std::condition_variable freed_;
    ALLOCATOR_PROPERTIES properties_;
    bool committed_ = false;
    std::vector<Buffer> buffers_;
    std::vector<CMediaSample*> free_;
    std::vector<Buffer> retired_; // out when new properties were set; freed on return
};

} // namespace dshow
