// The media graph's interfaces. As in platform/com, each is an abstract class whose
// methods' declaration order is their slot order (after IUnknown's three), with its id
// as `kIid`. Text is UTF-8. Out parameters that receive an interface get a new
// reference, which the caller releases (or adopts into a ComPtr).
#pragma once

#include "platform/com/unknown.h"
#include "platform/dshow/media_type.h"
#include "platform/dshow/types.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dshow {

using com::ComPtr;

class IBaseFilter;
class IEnumMediaTypes;
class IEnumPins;
class IFilterGraph;
class IMediaSample;
class IMemAllocator;
class IPin;
class IReferenceClock;

inline constexpr Guid IID_IPersist = com::GuidFromText("{17CDF4A4-F303-4203-9A9B-DB99E1FBF00A}");
inline constexpr Guid IID_IMediaFilter = com::GuidFromText("{FF20FD28-3920-4CF2-8183-28A6D8BBA981}");
inline constexpr Guid IID_IBaseFilter = com::GuidFromText("{326B5FD8-BFE7-46E5-B389-21A4EAB45977}");
inline constexpr Guid IID_IPin = com::GuidFromText("{9044CBF2-9337-4F5C-96CC-3AFAC670E3A7}");
inline constexpr Guid IID_IEnumPins = com::GuidFromText("{6CF5AA43-1E33-44B6-B684-86A2240A1202}");
inline constexpr Guid IID_IEnumMediaTypes = com::GuidFromText("{A415446F-554E-4F27-B93C-D6B1699611F4}");
inline constexpr Guid IID_IMemInputPin = com::GuidFromText("{80EE30CC-921E-46D3-82A9-6093AA3BFF17}");
inline constexpr Guid IID_IMemAllocator = com::GuidFromText("{827B3BDE-D3BE-4AF9-BE9C-C8D358814EC2}");
inline constexpr Guid IID_IMediaSample = com::GuidFromText("{5F5E27DC-FD98-40A8-AD5C-6DC47E5B497F}");
inline constexpr Guid IID_IReferenceClock = com::GuidFromText("{A893184B-260C-4AA3-8964-64520046BBCD}");
inline constexpr Guid IID_IQualityControl = com::GuidFromText("{590F70C6-FE30-4672-AEE5-0ED87D5C20CD}");
inline constexpr Guid IID_IKsPropertySet = com::GuidFromText("{FBE3B6D7-A888-46D9-97B9-B0A9248B95E8}");
inline constexpr Guid IID_IAMovieSetup = com::GuidFromText("{6129583B-8F60-412D-94FF-54A12F991F12}");
inline constexpr Guid IID_IMediaEventSink = com::GuidFromText("{0E7400F4-AA10-4212-BD33-2BC4569348FE}");
inline constexpr Guid IID_IFilterGraph = com::GuidFromText("{4EC2ED07-44AF-45E8-B409-3FC9054362F7}");
inline constexpr Guid IID_IMessagePrompter = com::GuidFromText("{0490B6F6-78FE-46E4-BE3E-9BACEFACC54C}");
inline constexpr Guid IID_IGraphBuilder = com::GuidFromText("{BA713976-5FFD-42E8-8414-44AC981E81B8}");
inline constexpr Guid IID_IMediaControl = com::GuidFromText("{6EEF6CF4-418C-4819-8E46-E130D08B1385}");
inline constexpr Guid IID_IMediaEventEx = com::GuidFromText("{6D0DDB85-18FD-46A9-AF6F-C9EC80D75A0E}");
inline constexpr Guid IID_IMediaSeeking = com::GuidFromText("{8EB366D6-0B37-42DB-AE68-69C3C9596346}");

// The graph manager's class.
inline constexpr Guid CLSID_FilterGraph = com::GuidFromText("{E436EBB3-524F-11CE-9F53-0020AF0BA770}");
// The one time format: REFERENCE_TIME.
inline constexpr Guid TIME_FORMAT_MEDIA_TIME = com::GuidFromText("{7B785574-8C82-11CF-BC0C-00AA00AC74F6}");

// What QueryFilterInfo and QueryPinInfo answer; the references are the caller's.
struct FILTER_INFO {
    std::string name;
    ComPtr<IFilterGraph> graph; // empty when the filter is in no graph
};

struct PIN_INFO {
    ComPtr<IBaseFilter> filter;
    PIN_DIRECTION direction = PINDIR_INPUT;
    std::string name;
};

class IPersist : public com::IUnknown {
public:
    static constexpr const Guid& kIid = IID_IPersist;
    virtual HRESULT GetClassID(Guid* clsid) = 0;

protected:
    ~IPersist() = default;
};

// Streaming state of a filter. Stop, Pause and Run come from the graph's thread.
class IMediaFilter : public IPersist {
public:
    static constexpr const Guid& kIid = IID_IMediaFilter;
    virtual HRESULT Stop() = 0;
    virtual HRESULT Pause() = 0;
    // `start`: the reference-clock time that stream time 0 corresponds to.
    virtual HRESULT Run(REFERENCE_TIME start) = 0;
    // Never waits for a lock, whatever `timeoutMs` says.
    virtual HRESULT GetState(std::uint32_t timeoutMs, FILTER_STATE* state) = 0;
    virtual HRESULT SetSyncSource(IReferenceClock* clock) = 0;
    virtual HRESULT GetSyncSource(IReferenceClock** clock) = 0;

protected:
    ~IMediaFilter() = default;
};

class IBaseFilter : public IMediaFilter {
public:
    static constexpr const Guid& kIid = IID_IBaseFilter;
    virtual HRESULT EnumPins(IEnumPins** pins) = 0;
    // The pin whose QueryId answers `id`; VFW_E_NOT_FOUND when none does.
    virtual HRESULT FindPin(std::string_view id, IPin** pin) = 0;
    virtual HRESULT QueryFilterInfo(FILTER_INFO* info) = 0;
    // Called by the graph when the filter joins it (with its name) and leaves it (null).
    // The filter keeps no reference to the graph, which holds the filter.
    virtual HRESULT JoinFilterGraph(IFilterGraph* graph, std::string_view name) = 0;
    virtual HRESULT QueryVendorInfo(std::string* info) = 0;

protected:
    ~IBaseFilter() = default;
};

class IPin : public com::IUnknown {
public:
    static constexpr const Guid& kIid = IID_IPin;
    // On an output pin: connects to `receivePin` with `type` when it is complete, else
    // with the first type (matching `type` where it is set, when given) that both
    // accept: this pin's types in order, then the receiving pin's. Then the
    // allocator is agreed. Only while stopped.
    virtual HRESULT Connect(IPin* receivePin, const CMediaType* type) = 0;
    // On an input pin: the connecting output pin offers `type`.
    virtual HRESULT ReceiveConnection(IPin* connector, const CMediaType& type) = 0;
    // Breaks this side of the connection only (S_FALSE when not connected).
    virtual HRESULT Disconnect() = 0;
    virtual HRESULT ConnectedTo(IPin** pin) = 0;
    virtual HRESULT ConnectionMediaType(CMediaType* type) = 0;
    virtual HRESULT QueryPinInfo(PIN_INFO* info) = 0;
    virtual HRESULT QueryDirection(PIN_DIRECTION* direction) = 0;
    virtual HRESULT QueryId(std::string* id) = 0;
    // S_OK when the pin would accept `type` now, else S_FALSE.
    virtual HRESULT QueryAccept(const CMediaType& type) = 0;
    virtual HRESULT EnumMediaTypes(IEnumMediaTypes** types) = 0;
    // Stream control, sent downstream on input pins by the upstream streaming thread
    // (BeginFlush/EndFlush may come from another thread, to unblock a waiting stream).
    virtual HRESULT EndOfStream() = 0;
    virtual HRESULT BeginFlush() = 0;
    virtual HRESULT EndFlush() = 0;
    virtual HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) = 0;

protected:
    ~IPin() = default;
};

class IEnumPins : public com::IUnknown {
public:
    static constexpr const Guid& kIid = IID_IEnumPins;
    // Up to `count` pins into pins[0..]; S_FALSE when fewer were left. `fetched` may be null.
    virtual HRESULT Next(std::uint32_t count, IPin** pins, std::uint32_t* fetched) = 0;
    virtual HRESULT Skip(std::uint32_t count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumPins** copy) = 0;

protected:
    ~IEnumPins() = default;
};

class IEnumMediaTypes : public com::IUnknown {
public:
    static constexpr const Guid& kIid = IID_IEnumMediaTypes;
    // Up to `count` types copied into types[0..]; S_FALSE when fewer were left.
    virtual HRESULT Next(std::uint32_t count, CMediaType* types, std::uint32_t* fetched) = 0;
    virtual HRESULT Skip(std::uint32_t count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumMediaTypes** copy) = 0;

protected:
    ~IEnumMediaTypes() = default;
};

// Sample transport of an input pin.
class IMemInputPin : public com::IUnknown {
public:
    static constexpr const Guid& kIid = IID_IMemInputPin;
    // The pin's own allocator (made on first request), offered to the output pin.
    virtual HRESULT GetAllocator(IMemAllocator** allocator) = 0;
    // The allocator the output pin chose.
    virtual HRESULT NotifyAllocator(IMemAllocator* allocator, bool readOnly) = 0;
    // E_NOTIMPL when the pin has none.
    virtual HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) = 0;
    // S_OK; S_FALSE while flushing (the sample is dropped); VFW_E_WRONG_STATE while stopped.
    virtual HRESULT Receive(IMediaSample* sample) = 0;

protected:
    ~IMemInputPin() = default;
};

// A fixed set of buffers, handed out as samples.
class IMemAllocator : public com::IUnknown {
public:
    static constexpr const Guid& kIid = IID_IMemAllocator;
    virtual HRESULT SetProperties(const ALLOCATOR_PROPERTIES& request, ALLOCATOR_PROPERTIES* actual) = 0;
    virtual HRESULT GetProperties(ALLOCATOR_PROPERTIES* properties) = 0;
    virtual HRESULT Commit() = 0;
    // Wakes every waiting GetBuffer, which then answers VFW_E_NOT_COMMITTED.
    virtual HRESULT Decommit() = 0;
    // Waits for a free buffer (unless AM_GBF_NOWAIT). `start` and `stop` may be null.
    virtual HRESULT GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                              std::uint32_t flags) = 0;
    // Called by a sample's last Release.
    virtual HRESULT ReleaseBuffer(IMediaSample* sample) = 0;

protected:
    ~IMemAllocator() = default;
};

class IMediaSample : public com::IUnknown {
public:
    static constexpr const Guid& kIid = IID_IMediaSample;
    virtual HRESULT GetPointer(std::uint8_t** buffer) = 0;
    virtual std::int32_t GetSize() = 0;
    // S_OK with both times; VFW_S_NO_STOP_TIME when only the start is set (stop =
    // start + 1); VFW_E_SAMPLE_TIME_NOT_SET when none.
    virtual HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) = 0;
    // Null start: no times; null stop: the start only.
    virtual HRESULT SetTime(const REFERENCE_TIME* start, const REFERENCE_TIME* stop) = 0;
    virtual HRESULT IsSyncPoint() = 0; // S_OK or S_FALSE
    virtual HRESULT SetSyncPoint(bool syncPoint) = 0;
    virtual std::int32_t GetActualDataLength() = 0;
    // VFW_E_BUFFER_OVERFLOW beyond GetSize (or below 0); the length is then unchanged.
    virtual HRESULT SetActualDataLength(std::int32_t length) = 0;
    // S_OK with a copy of the attached type, S_FALSE when none is attached.
    virtual HRESULT GetMediaType(CMediaType* type) = 0;
    // Attaches a copy of `type`; null removes it.
    virtual HRESULT SetMediaType(const CMediaType* type) = 0;
    virtual HRESULT IsDiscontinuity() = 0; // S_OK or S_FALSE
    virtual HRESULT SetDiscontinuity(bool discontinuity) = 0;

protected:
    ~IMediaSample() = default;
};

class IReferenceClock : public com::IUnknown {
public:
    static constexpr const Guid& kIid = IID_IReferenceClock;
    virtual HRESULT GetTime(REFERENCE_TIME* time) = 0;

protected:
    ~IReferenceClock() = default;
};

// Quality messages travel upstream, from a pin to the output pin it is connected to.
class IQualityControl : public com::IUnknown {
public:
    static constexpr const Guid& kIid = IID_IQualityControl;
    virtual HRESULT Notify(IBaseFilter* sender, const Quality& quality) = 0;
    virtual HRESULT SetSink(IQualityControl* sink) = 0;

protected:
    ~IQualityControl() = default;
};

class IKsPropertySet : public com::IUnknown {
public:
    static constexpr const Guid& kIid = IID_IKsPropertySet;
    virtual HRESULT Set(const Guid& set, std::uint32_t id, const void* instance, std::uint32_t instanceLength,
                        const void* data, std::uint32_t dataLength) = 0;
    virtual HRESULT Get(const Guid& set, std::uint32_t id, const void* instance, std::uint32_t instanceLength,
                        void* data, std::uint32_t dataLength, std::uint32_t* returned) = 0;
    // KSPROPERTY_SUPPORT_GET / _SET flags in *support.
    virtual HRESULT QuerySupported(const Guid& set, std::uint32_t id, std::uint32_t* support) = 0;

protected:
    ~IKsPropertySet() = default;
};

// Registration of a filter class with its pins and types (see setup.h).
class IAMovieSetup : public com::IUnknown {
public:
    static constexpr const Guid& kIid = IID_IAMovieSetup;
    virtual HRESULT Register() = 0;
    virtual HRESULT Unregister() = 0;

protected:
    ~IAMovieSetup() = default;
};

// Where filters send events (EC_*); the graph implements it.
class IMediaEventSink : public com::IUnknown {
public:
    static constexpr const Guid& kIid = IID_IMediaEventSink;
    virtual HRESULT Notify(std::int32_t code, std::intptr_t param1, std::intptr_t param2) = 0;

protected:
    ~IMediaEventSink() = default;
};

class IFilterGraph : public com::IUnknown {
public:
    static constexpr const Guid& kIid = IID_IFilterGraph;
    // Joins `filter` under `name` (empty: the filter's own name); a name in use gets a
    // number appended and the answer is VFW_S_DUPLICATE_NAME.
    virtual HRESULT AddFilter(IBaseFilter* filter, std::string_view name) = 0;
    // Disconnects the filter's pins and lets it leave; only while stopped.
    virtual HRESULT RemoveFilter(IBaseFilter* filter) = 0;
    virtual HRESULT EnumFilters(std::vector<ComPtr<IBaseFilter>>* filters) = 0;
    virtual HRESULT FindFilterByName(std::string_view name, IBaseFilter** filter) = 0;
    // Connects an output pin to an input pin of filters in the graph (IPin::Connect).
    virtual HRESULT ConnectDirect(IPin* output, IPin* input, const CMediaType* type) = 0;
    // Breaks the connection of `pin` and connects the two pins again, agreeing a type anew.
    virtual HRESULT Reconnect(IPin* pin) = 0;
    // Breaks one side of a connection (IPin::Disconnect).
    virtual HRESULT Disconnect(IPin* pin) = 0;

protected:
    ~IFilterGraph() = default;
};

enum class MessageKind : std::int32_t { Information, Warning, Error };

// Shows a message to the user for a filter, which gets this from its graph by
// QueryInterface. Never blocks: the graph hands the message to its window thread
// (or, in tests, records it) and returns at once.
class IMessagePrompter : public com::IUnknown {
public:
    static constexpr const Guid& kIid = IID_IMessagePrompter;
    virtual HRESULT ShowMessage(std::string_view text, std::string_view caption, MessageKind kind) = 0;

protected:
    ~IMessagePrompter() = default;
};

// Builds a graph: Render connects an output pin through filters already in the graph
// (tried first) and registered filters (by merit, those whose registered input types
// match one of the pin's types), down to renderers. A filter's output pins are rendered
// in turn, except those whose name starts with "~" (left for the caller to render).
// A chain that does not reach a renderer is taken apart again, and the filters it
// added leave the graph. VFW_E_ALREADY_CONNECTED for a connected pin,
// VFW_E_CANNOT_RENDER when no chain was found.
class IGraphBuilder : public IFilterGraph {
public:
    static constexpr const Guid& kIid = IID_IGraphBuilder;
    virtual HRESULT Render(IPin* output) = 0;

protected:
    ~IGraphBuilder() = default;
};

// Streaming state of the whole graph.
class IMediaControl : public com::IUnknown {
public:
    static constexpr const Guid& kIid = IID_IMediaControl;
    virtual HRESULT Run() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT GetState(std::uint32_t timeoutMs, FILTER_STATE* state) = 0;

protected:
    ~IMediaControl() = default;
};

// One event as a filter sent it (or EC_COMPLETE as the graph sends it: param2 0).
struct GraphEvent {
    std::int32_t code = 0;
    std::intptr_t param1 = 0;
    std::intptr_t param2 = 0;
};

// Where a graph posts its event message: a window of the program, which takes posted
// messages from any thread and hands them on in its own thread, or a test's queue.
class IEventTarget {
public:
    virtual void Post(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) = 0;

protected:
    ~IEventTarget() = default;
};

// The events of the graph, for its user.
class IMediaEventEx : public com::IUnknown {
public:
    static constexpr const Guid& kIid = IID_IMediaEventEx;
    // The next queued event; E_ABORT when none came within `timeoutMs` (INFINITE waits).
    virtual HRESULT GetEvent(GraphEvent* event, std::uint32_t timeoutMs) = 0;
    // Waits until the run completes; S_OK with the completing code (EC_COMPLETE,
    // EC_ERRORABORT, EC_USERABORT), E_ABORT on time-out, VFW_E_WRONG_STATE when stopped
    // without a completion.
    virtual HRESULT WaitForCompletion(std::uint32_t timeoutMs, std::int32_t* code) = 0;
    // Our events own nothing; kept so that callers free what they took, as the interface asks.
    virtual HRESULT FreeEventParams(const GraphEvent& event) = 0;
    // From now on every queued event posts (message, 0, instance) to `target`; events
    // already waiting post once at once. Null stops the posts: once this returns, no
    // post reaches the former target.
    virtual HRESULT SetNotifyWindow(IEventTarget* target, std::uint32_t message, std::intptr_t instance) = 0;

protected:
    ~IMediaEventEx() = default;
};

// Seeking flags of SetPositions: the positioning in the low two bits, then modifiers.
inline constexpr std::uint32_t AM_SEEKING_NoPositioning = 0;
inline constexpr std::uint32_t AM_SEEKING_AbsolutePositioning = 1;
inline constexpr std::uint32_t AM_SEEKING_RelativePositioning = 2;
inline constexpr std::uint32_t AM_SEEKING_IncrementalPositioning = 3;
inline constexpr std::uint32_t AM_SEEKING_PositioningBitsMask = 3;
inline constexpr std::uint32_t AM_SEEKING_SeekToKeyFrame = 4;

// Positions of a stream in TIME_FORMAT_MEDIA_TIME. The graph answers it over the filters
// that answer it themselves (sources); a filter answers it for its own stream.
class IMediaSeeking : public com::IUnknown {
public:
    static constexpr const Guid& kIid = IID_IMediaSeeking;
    virtual HRESULT GetTimeFormat(Guid* format) = 0;
    // Null formats stand for the current one; E_INVALIDARG for any but media time.
    virtual HRESULT ConvertTimeFormat(std::int64_t* target, const Guid* targetFormat, std::int64_t source,
                                      const Guid* sourceFormat) = 0;
    virtual HRESULT GetDuration(std::int64_t* duration) = 0;
    virtual HRESULT GetCurrentPosition(std::int64_t* position) = 0;
    // `current` / `stop` may be null with AM_SEEKING_NoPositioning.
    virtual HRESULT SetPositions(std::int64_t* current, std::uint32_t currentFlags, std::int64_t* stop,
                                 std::uint32_t stopFlags) = 0;

protected:
    ~IMediaSeeking() = default;
};

} // namespace dshow
