/*
 * Plays a DVD through libdvdnav as a filter with one output pin each for video, audio and
 * sub-pictures. SetDVDDirectory opens the disc while the filter is stopped, Pause starts a
 * streaming thread, and Stop ends and joins it. In each round that thread takes one block or event
 * from libdvdnav under mutex_, notes in a Step what follows from it, and delivers packs,
 * properties and events with the mutex released. Control commands act on the same libdvdnav handle
 * under mutex_ and raise a serial number, by which a blocking caller learns that the thread has
 * carried them out.
 */
#include "platform/dshow/dvd/dvd_navigator.h"

#include "platform/com/trace.h"
#include "platform/dshow/dvd/dvd_packs.h"
#include "platform/dshow/graph.h"
#include "platform/dshow/guard.h"
#include "platform/dshow/media_type.h"
#include "platform/dshow/pins.h"
#include "platform/registry/registry.h"

#include <dvdnav/dvdnav.h>
#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace dshow::dvd {

namespace {

using namespace std::chrono_literals;

// How long a blocking command waits for the streaming thread to carry it out.
constexpr auto kBlockTimeout = 5s;
// libdvdnav's still length that has no end.
constexpr int kEndlessStill = 0xFF;

void TraceLibraryLine(const char* library, const char* format, va_list args)
{
    // A longer line is cut to 1023 characters; vsnprintf still terminates it.
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    com::Trace(std::string(library) + ": " + text);
}

void NavigatorLog(void*, dvdnav_logger_level_t, const char* format, va_list args)
{
    TraceLibraryLine("libdvdnav", format, args);
}

void ReaderLog(void*, dvd_logger_level_t, const char* format, va_list args)
{
    TraceLibraryLine("libdvdread", format, args);
}

const dvdnav_logger_cb kNavigatorLogger{NavigatorLog};
const dvd_logger_cb kReaderLogger{ReaderLog};

// What the navigator reads from the disc's tables when its folder is set.
struct DiscFacts {
    std::string path;
    std::uint32_t volumes = 1;
    std::uint32_t volume = 1;
    std::uint32_t side = 1;
    std::uint8_t regionMask = 0; // bit n set: not for region n + 1
    bool firstPlay = true;
    std::uint64_t discId = 0;
    std::vector<LCID> menuLanguages;
    std::int32_t width = 720;
    std::int32_t height = 576;
    std::uint32_t aspectX = 4;
    std::uint32_t aspectY = 3;
    bool pal = true;
};

// Opens the disc apart from the libdvdnav handle, copies what is needed and closes it again on
// return. The result is nullopt when the path is missing, cannot be opened, gives no disc id or
// has no video manager table. The owners are destroyed in reverse order, so the tables are closed
// before the reader they came from.
std::optional<DiscFacts> ReadDiscFacts(const std::string& path)
{
    using Reader = std::unique_ptr<dvd_reader_t, decltype(&DVDClose)>;
    using Ifo = std::unique_ptr<ifo_handle_t, decltype(&ifoClose)>;
    std::error_code error;
    if (!std::filesystem::exists(path, error))
        return std::nullopt; // (libdvdread would leak on a path that is not there)
    Reader reader(DVDOpen2(nullptr, &kReaderLogger, path.c_str()), DVDClose);
    if (!reader)
        return std::nullopt;
    unsigned char id[16];
    if (DVDDiscID(reader.get(), id) != 0)
        return std::nullopt;
    Ifo vmg(ifoOpen(reader.get(), 0), ifoClose);
    if (!vmg || !vmg->vmgi_mat)
        return std::nullopt;

    DiscFacts facts;
    facts.path = path;
    // Takes the first eight of the sixteen id bytes, the first one highest: 01 02 03 04 05 06 07
    // 08 gives 0x0102030405060708.
    for (int i = 0; i < 8; ++i)
        facts.discId = facts.discId << 8 | id[i];
    const vmgi_mat_t& mat = *vmg->vmgi_mat;
    facts.volumes = mat.vmg_nr_of_volumes;
    facts.volume = mat.vmg_this_volume_nr;
    facts.side = mat.disc_side;
    // The region bits are the third byte from the low end: a category of 0x00FD0000 gives 0xFD,
    // where only bit 1 is clear, so the disc is for region 2 alone.
    facts.regionMask = static_cast<std::uint8_t>(mat.vmg_category >> 16);
    facts.firstPlay = mat.first_play_pgc != 0;
    if (vmg->pgci_ut) {
        for (int i = 0; i < vmg->pgci_ut->nr_of_lus; ++i)
            facts.menuLanguages.push_back(LcidFromLanguage(vmg->pgci_ut->lu[i].lang_code));
    }

    // The picture of the first title set (the menus' when there is none).
    video_attr_t video = mat.vmgm_video_attr;
    // This table is optional: when title set 1 cannot be opened, the menu attributes taken above
    // stay in force.
    Ifo vts(ifoOpen(reader.get(), 1), ifoClose);
    if (vts && vts->vtsi_mat)
        video = vts->vtsi_mat->vts_video_attr;
    facts.pal = video.video_format == 1;
    facts.height = facts.pal ? 576 : 480;
    // Indexed by the two-bit picture size code. Code 3 also halves the height below, giving 352 x
    // 288 for PAL and 352 x 240 otherwise.
    static constexpr std::int32_t kWidths[] = {720, 704, 352, 352};
    facts.width = kWidths[video.picture_size & 3];
    if (video.picture_size == 3)
        facts.height /= 2;
    // Any other code leaves the 4:3 that DiscFacts starts with.
    if (video.display_aspect_ratio == 3) {
        facts.aspectX = 16;
        facts.aspectY = 9;
    }
    return facts;
}

// The system region of the settings, 1-8; nullopt when none is set.
std::optional<std::uint32_t> SystemRegion()
{
    const auto key = registry::Key::Open(registry::Hive::LocalMachine, kRegionKey);
    if (!key)
        return std::nullopt;
    // A missing key, a missing value and a number outside 1 to 8 all come out as "no region", and
    // StreamStart then refuses no disc.
    const auto region = key->GetDword(kRegionValue);
    if (!region || *region < 1 || *region > 8)
        return std::nullopt;
    return region;
}

// The virtual machine's SetSTN command: audio, sub-picture (with its display flag) and angle
// registers set from immediate values; a register whose value is nullopt is left alone.
vm_cmd_t SetStreamCommand(std::optional<std::uint8_t> audio, std::optional<std::uint8_t> subpicture,
                          std::optional<std::uint8_t> angle)
{
    vm_cmd_t command{};
    command.bytes[0] = 0x51; // set-system, immediate, SetSTN
    // The top bit marks the register as one to set, and the mask keeps the caller's value out of
    // it. Audio stream 2 becomes 0x82; sub-picture 3 with its display flag 0x40 becomes 0xC3. A
    // byte left at 0 leaves its register alone.
    if (audio)
        command.bytes[3] = static_cast<std::uint8_t>(0x80 | (*audio & 0x7F));
    if (subpicture)
        command.bytes[4] = static_cast<std::uint8_t>(0x80 | (*subpicture & 0x7F));
    if (angle)
        command.bytes[5] = static_cast<std::uint8_t>(0x80 | (*angle & 0x7F));
    return command;
}

// Splits a time in 90 kHz ticks into hours, minutes, seconds and frames. 329535000 ticks are 3661
// whole seconds and 45000 ticks, so 1:01:01 and frame 12 at 25 frames a second or frame 15 at 30.
// Hours stop at 255, the most their byte can hold.
DVD_HMSF_TIMECODE TimeCode(std::uint64_t ticks90k, bool pal)
{
    const std::uint64_t seconds = ticks90k / 90000;
    const std::uint64_t rest = ticks90k % 90000;
    DVD_HMSF_TIMECODE time;
    time.bHours = static_cast<std::uint8_t>(std::min<std::uint64_t>(seconds / 3600, 255));
    time.bMinutes = static_cast<std::uint8_t>(seconds / 60 % 60);
    time.bSeconds = static_cast<std::uint8_t>(seconds % 60);
    time.bFrames = static_cast<std::uint8_t>(rest * (pal ? 25 : 30) / 90000);
    return time;
}

// Stream times of the packs: the PTS of each VOBU continues where the last one ended,
// also across cells whose PTS start again.
class PackClock {
public:
    // The next VOBU starts at `at` (stream time) whatever its PTS.
    void Restart(REFERENCE_TIME at)
    {
        // The PTS base is not known until the next VOBU arrives; until then Map gives no time, so
        // packs in between go out without one.
        started_ = false;
        restartAt_ = at;
    }
    void OnVobu(std::int64_t startPts, std::int64_t endPts)
    {
        // There are three cases: the first VOBU after a restart sets the base, one that starts
        // where the last ended keeps it, and any other moves it. With base PTS 1000 at time 0 and
        // a last end of 46000, a VOBU starting at 500 gets base time 45000 * 1000 / 9 = 5000000,
        // half a second.
        if (!started_) {
            baseTime_ = restartAt_;
            basePts_ = startPts;
            started_ = true;
        } else if (startPts != lastEnd_) {
            // baseTime_ has to be worked out before basePts_ changes, because Map reads both.
            baseTime_ = Map(lastEnd_);
            basePts_ = startPts;
        }
        lastEnd_ = endPts;
    }
    std::optional<REFERENCE_TIME> Map(std::optional<std::int64_t> pts) const
    {
        if (!pts || !started_)
            return std::nullopt;
        // The plain integer selects the private overload; passing the optional on would call this
        // method again.
        return Map(*pts);
    }
    // Where the stream stands: the end of the last VOBU.
    REFERENCE_TIME End() const { return started_ ? Map(lastEnd_) : restartAt_; }

private:
    // Turns 90 kHz ticks into units of 100 ns: 9000 ticks, a tenth of a second, give 1000000.
    // Multiplying before dividing keeps the fraction of a tick's 111.1 units.
    REFERENCE_TIME Map(std::int64_t pts) const { return baseTime_ + (pts - basePts_) * 1000 / 9; }

    bool started_ = false;
    REFERENCE_TIME restartAt_ = 0;
    // baseTime_ and basePts_ name the same instant, one in stream time and one in PTS, and must
    // change together.
    REFERENCE_TIME baseTime_ = 0;
    std::int64_t basePts_ = 0;
    std::int64_t lastEnd_ = 0;
};

class Navigator;

// The values index pins_ and the buffer counts in DecideBufferSize, so a new pin goes before
// kPinCount and needs an entry in both.
enum PinIndex { kVideo = 0, kAudio = 1, kSubpicture = 2, kPinCount = 3 };

class OutputPin final : public CBaseOutputPin {
public:
    OutputPin(const char* name, Navigator* navigator, CCritSec* lock, PinIndex index);
    HRESULT CheckMediaType(const CMediaType& type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

private:
    // Not owned: the navigator owns its pins and so outlives them.
    Navigator* const navigator_;
    const PinIndex index_;
};

// What the streaming thread does after it lets go of the navigation lock.
struct Step {
    // Also set for a pack that no pin wants, because any pack ends a still.
    bool block = false;          // a pack was read
    std::optional<PinIndex> pin; // deliver the pack to it
    std::optional<REFERENCE_TIME> time;
    bool flush = false;
    std::optional<int> still; // seconds, or kEndlessStill
    bool stillHasButtons = false;
    bool wait = false;
    bool end = false;       // the disc's program stopped
    bool readError = false;
    std::optional<AM_PROPERTY_SPPAL> palette;
    std::optional<AM_PROPERTY_SPHLI> highlight;
    std::optional<std::uint32_t> composit;
    std::vector<GraphEvent> events;
};

class Navigator final : public CBaseFilter, public IDvdControl2, public IDvdInfo2 {
public:
    // The base class gets the address of lock_ before that member is constructed, so its
    // constructor may keep the pointer but not lock it. The pins are made in the body, when lock_
    // exists.
    explicit Navigator(com::IUnknown* outer)
        : CBaseFilter(kNavigatorName, outer, &lock_, CLSID_DVDNavigator)
    {
        pins_[kVideo] = std::make_unique<OutputPin>(kVideoPin, this, &lock_, kVideo);
        pins_[kAudio] = std::make_unique<OutputPin>(kAudioPin, this, &lock_, kAudio);
        pins_[kSubpicture] = std::make_unique<OutputPin>(kSubpicturePin, this, &lock_, kSubpicture);
    }

    ~Navigator() override
    {
        // A graph let go of while running: the thread must not outlive the pins it delivers on.
        Stop();
        // The handle can be closed now that the thread, which calls libdvdnav through it, has been
        // joined.
        if (nav_)
            dvdnav_close(nav_);
    }

    // The filter and both DVD interfaces bring their own IUnknown methods; these three overrides
    // send them all to the one count and lookup of CBaseFilter.
    HRESULT QueryInterface(const Guid& iid, void** out) override { return CBaseFilter::QueryInterface(iid, out); }
    std::uint32_t AddRef() override { return CBaseFilter::AddRef(); }
    std::uint32_t Release() override { return CBaseFilter::Release(); }

    int GetPinCount() override { return kPinCount; }
    CBasePin* GetPin(int n) override { return n >= 0 && n < kPinCount ? pins_[n].get() : nullptr; }

    // The media type of a pin; E_UNEXPECTED before a disc is set (the video needs its size).
    HRESULT PinType(PinIndex index, CMediaType* type)
    {
        // Takes mutex_ itself, and the mutex is not recursive, so this must not be called from
        // code that already holds it.
        std::lock_guard lock(mutex_);
        if (!disc_)
            return com::E_UNEXPECTED;
        *type = CMediaType();
        type->SetType(MEDIATYPE_DVD_ENCRYPTED_PACK);
        type->SetSampleSize(kPackSize);
        switch (index) {
        case kVideo: {
            MPEG2VIDEOINFO info;
            info.hdr.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
            info.hdr.bmiHeader.biWidth = disc_->width;
            info.hdr.bmiHeader.biHeight = disc_->height;
            info.hdr.dwPictAspectRatioX = disc_->aspectX;
            info.hdr.dwPictAspectRatioY = disc_->aspectY;
            // The time of one frame in units of 100 ns: 400000 is 25 frames a second, 333667 about
            // 29.97.
            info.hdr.AvgTimePerFrame = disc_->pal ? 400000 : 333667;
            info.hdr.rcSource = {0, 0, disc_->width, disc_->height};
            info.hdr.rcTarget = info.hdr.rcSource;
            info.dwProfile = AM_MPEG2Profile_Main;
            info.dwLevel = AM_MPEG2Level_Main;
            type->SetSubtype(MEDIASUBTYPE_MPEG2_VIDEO);
            SetMpeg2VideoInfo(*type, info, {});
            break;
        }
        case kAudio:
            type->SetSubtype(MEDIASUBTYPE_DOLBY_AC3);
            type->SetFormatType(FORMAT_None);
            break;
        default:
            type->SetSubtype(MEDIASUBTYPE_DVD_SUBPICTURE);
            type->SetFormatType(FORMAT_None);
            break;
        }
        return com::S_OK;
    }

    // --- State changes ---------------------------------------------------------------------
    HRESULT Pause() override
    {
        return Guarded("DVD Navigator Pause", [&] {
            CAutoLock lock(&lock_);
            // Read before the base class changes the state. Only a pause from the stopped state
            // starts the thread; a pause while running leaves the present one at work. A pause
            // refused by the base class returns before any thread is started.
            const bool starting = IsStopped();
            if (const HRESULT result = CBaseFilter::Pause(); com::Failed(result))
                return result;
            if (starting)
                StartStreaming();
            return com::S_OK;
        });
    }

    HRESULT Stop() override
    {
        return Guarded("DVD Navigator Stop", [&] {
            // The order matters: quit_ is set and announced first, so that a thread holding a
            // still wakes up, then the base class stops the filter, and then the thread is joined.
            // The join happens with lock_ held, so anything on the streaming thread that waited
            // for lock_ would deadlock.
            CAutoLock lock(&lock_);
            {
                std::lock_guard navLock(mutex_);
                quit_ = true;
            }
            changed_.notify_all();
            // Decommitting the allocators wakes a streaming thread that waits for a buffer.
            const HRESULT result = CBaseFilter::Stop();
            EndStreaming();
            return result;
        });
    }

    // --- IDvdControl2 ----------------------------------------------------------------------
    HRESULT PlayTitle(std::uint32_t title, std::uint32_t flags, com::IUnknown** command) override
    {
        // The jump only moves libdvdnav's machine; the streaming thread meets the result in its
        // next Advance. A title the library refuses comes back as E_INVALIDARG.
        return Command(flags, command, [&] {
            LeaveStill();
            return Check(dvdnav_title_play(nav_, static_cast<std::int32_t>(title)), com::E_INVALIDARG);
        });
    }

    HRESULT PlayChapterInTitle(std::uint32_t title, std::uint32_t chapter, std::uint32_t flags,
                               com::IUnknown** command) override
    {
        return Command(flags, command, [&] {
            LeaveStill();
            return Check(dvdnav_part_play(nav_, static_cast<std::int32_t>(title), static_cast<std::int32_t>(chapter)),
                         com::E_INVALIDARG);
        });
    }

    HRESULT PlayAtTime(const DVD_HMSF_TIMECODE* time, std::uint32_t flags, com::IUnknown** command) override
    {
        if (!time)
            return com::E_POINTER;
        return Command(flags, command, [&] {
            if (domain_ != DVD_DOMAIN_Title)
                return VFW_E_DVD_INVALIDDOMAIN;
            // The frame field is not used, so a search goes to a whole second: 0:01:30 is 90
            // seconds, or 8100000 ticks of 90 kHz.
            const std::uint64_t seconds = time->bHours * 3600ULL + time->bMinutes * 60ULL + time->bSeconds;
            LeaveStill();
            return Check(dvdnav_time_search(nav_, seconds * 90000), com::E_INVALIDARG);
        });
    }

    HRESULT ReturnFromSubmenu(std::uint32_t flags, com::IUnknown** command) override
    {
        return Command(flags, command, [&] {
            LeaveStill();
            return Check(dvdnav_go_up(nav_), VFW_E_DVD_OPERATION_INHIBITED);
        });
    }

    HRESULT PlayChapter(std::uint32_t chapter, std::uint32_t flags, com::IUnknown** command) override
    {
        return Command(flags, command, [&] {
            if (domain_ != DVD_DOMAIN_Title)
                return VFW_E_DVD_INVALIDDOMAIN;
            LeaveStill();
            // title_ is the title last seen by Observe, and the domain check above makes sure that
            // a title is being played.
            return Check(dvdnav_part_play(nav_, title_, static_cast<std::int32_t>(chapter)), com::E_INVALIDARG);
        });
    }

    HRESULT PlayNextChapter(std::uint32_t flags, com::IUnknown** command) override
    {
        return Command(flags, command, [&] {
            LeaveStill();
            return Check(dvdnav_next_pg_search(nav_), VFW_E_DVD_OPERATION_INHIBITED);
        });
    }

    HRESULT PlayPrevChapter(std::uint32_t flags, com::IUnknown** command) override
    {
        return Command(flags, command, [&] {
            LeaveStill();
            return Check(dvdnav_prev_pg_search(nav_), VFW_E_DVD_OPERATION_INHIBITED);
        });
    }

    HRESULT PlayForwards(double speed, std::uint32_t, com::IUnknown** command) override
    {
        if (command)
            *command = nullptr;
        // This does not go through Command: nothing changes in the machine, so no serial is raised
        // and there is nothing to wait for, whatever the flags say.
        std::lock_guard lock(mutex_);
        if (!streaming_)
            return VFW_E_DVD_INVALIDDOMAIN;
        // Playback always runs forwards at normal speed; other speeds are not offered.
        return speed == 1.0 ? com::S_OK : com::E_NOTIMPL;
    }

    HRESULT ShowMenu(DVD_MENU_ID menu, std::uint32_t flags, com::IUnknown** command) override
    {
        return Command(flags, command, [&] {
            // The range check has to come before the cast below, which carries the value over to
            // libdvdnav's own menu type by number.
            if (menu < DVD_MENU_Title || menu > DVD_MENU_Chapter)
                return com::E_INVALIDARG;
            LeaveStill();
            return Check(dvdnav_menu_call(nav_, static_cast<DVDMenuID_t>(menu)), VFW_E_DVD_OPERATION_INHIBITED);
        });
    }

    HRESULT Resume(std::uint32_t flags, com::IUnknown** command) override
    {
        return Command(flags, command, [&] {
            if (domain_ != DVD_DOMAIN_VideoManagerMenu && domain_ != DVD_DOMAIN_VideoTitleSetMenu)
                return VFW_E_DVD_INVALIDDOMAIN;
            // Leaving a menu with "escape" resumes the title where it was left.
            LeaveStill();
            // The global name is libdvdnav's menu id, not one from this namespace.
            return Check(dvdnav_menu_call(nav_, ::DVD_MENU_Escape), VFW_E_DVD_OPERATION_INHIBITED);
        });
    }

    HRESULT SelectRelativeButton(DVD_RELATIVE_BUTTON direction) override
    {
        return ButtonCommand([&](pci_t* pci) {
            switch (direction) {
            case DVD_Relative_Upper:
                return dvdnav_upper_button_select(nav_, pci);
            case DVD_Relative_Lower:
                return dvdnav_lower_button_select(nav_, pci);
            case DVD_Relative_Left:
                return dvdnav_left_button_select(nav_, pci);
            case DVD_Relative_Right:
                return dvdnav_right_button_select(nav_, pci);
            }
            // Reached for a direction outside the four; Check then turns the error into
            // VFW_E_DVD_NO_BUTTON.
            return DVDNAV_STATUS_ERR;
        });
    }

    HRESULT ActivateButton() override
    {
        // No LeaveStill is needed here, because libdvdnav leaves a still by itself when a button's
        // command runs.
        return ButtonCommand([&](pci_t* pci) { return dvdnav_button_activate(nav_, pci); });
    }

    HRESULT SelectButton(std::uint32_t button) override
    {
        return ButtonCommand(
            [&](pci_t* pci) { return dvdnav_button_select(nav_, pci, static_cast<std::int32_t>(button)); });
    }

    HRESULT SelectAtPosition(std::int32_t x, std::int32_t y) override
    {
        return ButtonCommand([&](pci_t* pci) { return dvdnav_mouse_select(nav_, pci, x, y); });
    }

    HRESULT ActivateAtPosition(std::int32_t x, std::int32_t y) override
    {
        return ButtonCommand([&](pci_t* pci) { return dvdnav_mouse_activate(nav_, pci, x, y); });
    }

    HRESULT SelectAudioStream(std::uint32_t stream, std::uint32_t flags, com::IUnknown** command) override
    {
        return Command(flags, command, [&] {
            if (stream >= AudioCount())
                return com::E_INVALIDARG;
            return SetStreams(static_cast<std::uint8_t>(stream), std::nullopt, std::nullopt);
        });
    }

    HRESULT SelectSubpictureStream(std::uint32_t stream, std::uint32_t flags, com::IUnknown** command) override
    {
        return Command(flags, command, [&] {
            if (stream >= SubpictureCount())
                return com::E_INVALIDARG;
            // Bit 7 of the active stream means "not shown". The current state is carried over, so
            // choosing a stream does not switch sub-pictures on: stream 2 is sent as 0x42 when
            // they are shown and as 0x02 when they are hidden.
            const bool shown = !(dvdnav_get_active_spu_stream(nav_) & 0x80);
            return SetStreams(std::nullopt, static_cast<std::uint8_t>(stream | (shown ? 0x40 : 0)), std::nullopt);
        });
    }

    HRESULT SetSubpictureState(bool show, std::uint32_t flags, com::IUnknown** command) override
    {
        return Command(flags, command, [&] {
            // The low five bits are the stream number, which stays as it is; only the display flag
            // 0x40 changes.
            const std::uint8_t stream = dvdnav_get_active_spu_stream(nav_) & 0x1F;
            return SetStreams(std::nullopt, static_cast<std::uint8_t>(stream | (show ? 0x40 : 0)), std::nullopt);
        });
    }

    HRESULT SelectAngle(std::uint32_t angle, std::uint32_t flags, com::IUnknown** command) override
    {
        return Command(flags, command, [&] {
            std::int32_t current = 0;
            std::int32_t count = 0;
            // When libdvdnav has no angle information, one angle is assumed, so angle 1 is still
            // accepted.
            if (dvdnav_get_angle_info(nav_, &current, &count) != DVDNAV_STATUS_OK || count < 1)
                count = 1;
            if (angle < 1 || angle > static_cast<std::uint32_t>(count))
                return com::E_INVALIDARG;
            return SetStreams(std::nullopt, std::nullopt, static_cast<std::uint8_t>(angle));
        });
    }

    HRESULT SelectParentalLevel(std::uint32_t level) override
    {
        // 0xFFFFFFFF is let through beside the levels 1 to 8. The level is stored and reported by
        // GetPlayerParentalLevel; it is not passed to libdvdnav.
        if (level != 0xFFFFFFFF && (level < 1 || level > 8))
            return com::E_INVALIDARG;
        std::lock_guard lock(mutex_);
        parentalLevel_ = level;
        return com::S_OK;
    }

    HRESULT SelectDefaultMenuLanguage(LCID language) override
    {
        // A code of 0 means that the language has no two-letter code, and the old choice is kept.
        // Without a disc the choice is only stored, and SetDVDDirectory applies it later.
        const std::uint16_t code = LanguageFromLcid(language);
        if (!code)
            return com::E_INVALIDARG;
        std::lock_guard lock(mutex_);
        menuLanguage_ = language;
        if (nav_)
            ApplyMenuLanguage();
        return com::S_OK;
    }

    HRESULT SetOption(DVD_OPTION_FLAG option, bool value) override
    {
        std::lock_guard lock(mutex_);
        switch (option) {
        case DVD_ResetOnStop: // every start plays from the first-play program
        case DVD_NotifyParentalLevelChange: // the disc's levels are not enforced
            return com::S_OK;
        case DVD_HMSF_TimeCodeEvents:
            timeEvents_ = value;
            return com::S_OK;
        }
        return com::E_INVALIDARG;
    }

    HRESULT SetDVDDirectory(std::string_view path) override
    {
        return Guarded("IDvdControl2::SetDVDDirectory", [&] {
            CAutoLock lock(&lock_);
            if (!IsStopped())
                return VFW_E_WRONG_STATE;
            const std::string folder(path);
            // libdvdread and libdvdnav take the path as a C string, so an embedded NUL would
            // silently cut it short and open another folder.
            if (folder.empty() || folder.find('\0') != std::string::npos)
                return com::E_INVALIDARG;
            // The tables are read and the new handle is opened before any member changes, so a
            // failure leaves the previous disc in place. Both are slow disc work and happen
            // without mutex_, which keeps the information methods answering.
            auto facts = ReadDiscFacts(folder);
            if (!facts)
                return VFW_E_DVD_NOT_FOUND;
            dvdnav_t* nav = OpenNavigator(folder);
            if (!nav)
                return VFW_E_DVD_NOT_FOUND;
            std::lock_guard navLock(mutex_);
            if (nav_)
                dvdnav_close(nav_);
            nav_ = nav;
            // The fresh handle stands at its start, so the first Pause can use it without opening
            // the disc again.
            navUsed_ = false;
            disc_ = std::move(facts);
            ApplyMenuLanguage();
            return com::S_OK;
        });
    }

    // --- IDvdInfo2 -------------------------------------------------------------------------
    HRESULT GetCurrentDomain(DVD_DOMAIN* domain) override
    {
        if (!domain)
            return com::E_POINTER;
        std::lock_guard lock(mutex_);
        *domain = domain_;
        return com::S_OK;
    }

    HRESULT GetCurrentLocation(DVD_PLAYBACK_LOCATION2* location) override
    {
        if (!location)
            return com::E_POINTER;
        std::lock_guard lock(mutex_);
        if (!streaming_ || domain_ != DVD_DOMAIN_Title)
            return VFW_E_DVD_INVALIDDOMAIN;
        location->TitleNum = static_cast<std::uint32_t>(title_);
        location->ChapterNum = static_cast<std::uint32_t>(chapter_);
        // libdvdnav reports an unknown time as a negative number, which would become a huge value
        // in the unsigned cast; it is shown as 0 instead.
        location->TimeCode = TimeCode(static_cast<std::uint64_t>(std::max<std::int64_t>(0, dvdnav_get_current_time(nav_))),
                                      disc_->pal);
        location->TimeCodeFlags = disc_->pal ? DVD_TC_FLAG_25fps : DVD_TC_FLAG_30fps;
        return com::S_OK;
    }

    HRESULT GetTotalTitleTime(DVD_HMSF_TIMECODE* time, std::uint32_t* timeCodeFlags) override
    {
        if (!time)
            return com::E_POINTER;
        std::lock_guard lock(mutex_);
        if (!streaming_ || domain_ != DVD_DOMAIN_Title)
            return VFW_E_DVD_INVALIDDOMAIN;
        // libdvdnav allocates the chapter array and leaves it to the caller to free. Only the
        // duration is wanted; it stays 0 when the call fails, and free accepts the null pointer.
        std::uint64_t* chapters = nullptr;
        std::uint64_t duration = 0;
        dvdnav_describe_title_chapters(nav_, title_, &chapters, &duration);
        std::free(chapters);
        *time = TimeCode(duration, disc_->pal);
        if (timeCodeFlags)
            *timeCodeFlags = disc_->pal ? DVD_TC_FLAG_25fps : DVD_TC_FLAG_30fps;
        return com::S_OK;
    }

    HRESULT GetCurrentButton(std::uint32_t* available, std::uint32_t* current) override
    {
        if (!available || !current)
            return com::E_POINTER;
        std::lock_guard lock(mutex_);
        if (!streaming_)
            return VFW_E_DVD_INVALIDDOMAIN;
        pci_t* pci = dvdnav_get_current_nav_pci(nav_);
        // Both outputs are written even when VFW_E_DVD_NO_BUTTON is returned: without an active
        // highlight they are 0 and 0, whatever number libdvdnav still remembers.
        std::int32_t button = 0;
        dvdnav_get_current_highlight(nav_, &button);
        *available = pci && pci->hli.hl_gi.hli_ss ? pci->hli.hl_gi.btn_ns : 0;
        *current = *available ? static_cast<std::uint32_t>(std::max(button, 0)) : 0;
        return *available ? com::S_OK : VFW_E_DVD_NO_BUTTON;
    }

    HRESULT GetCurrentAngle(std::uint32_t* available, std::uint32_t* current) override
    {
        if (!available || !current)
            return com::E_POINTER;
        std::lock_guard lock(mutex_);
        if (!streaming_)
            return VFW_E_DVD_INVALIDDOMAIN;
        std::int32_t angle = 1;
        std::int32_t count = 1;
        if (domain_ != DVD_DOMAIN_Title || dvdnav_get_angle_info(nav_, &angle, &count) != DVDNAV_STATUS_OK ||
            count < 1) {
            // The failed call may have written one of the two, so both are put back to angle 1 of
            // 1, which is also the answer in menus.
            angle = 1;
            count = 1;
        }
        *available = static_cast<std::uint32_t>(count);
        *current = static_cast<std::uint32_t>(angle);
        return com::S_OK;
    }

    HRESULT GetCurrentAudio(std::uint32_t* available, std::uint32_t* current) override
    {
        if (!available || !current)
            return com::E_POINTER;
        std::lock_guard lock(mutex_);
        if (!streaming_)
            return VFW_E_DVD_INVALIDDOMAIN;
        *available = AudioCount();
        *current = static_cast<std::uint32_t>(std::max<int>(0, dvdnav_get_active_audio_stream(nav_)));
        return com::S_OK;
    }

    HRESULT GetCurrentSubpicture(std::uint32_t* available, std::uint32_t* current, bool* disabled) override
    {
        if (!available || !current || !disabled)
            return com::E_POINTER;
        std::lock_guard lock(mutex_);
        if (!streaming_)
            return VFW_E_DVD_INVALIDDOMAIN;
        // One number carries both answers: the low five bits are the stream and bit 7 says that it
        // is not shown. 0x83 is stream 3, disabled.
        const int active = dvdnav_get_active_spu_stream(nav_);
        *available = SubpictureCount();
        *current = static_cast<std::uint32_t>(active & 0x1F);
        *disabled = (active & 0x80) != 0;
        return com::S_OK;
    }

    HRESULT GetAudioLanguage(std::uint32_t stream, LCID* language) override
    {
        // Audio and sub-pictures share StreamLanguage and differ in the stream limit, 8 or 32, and
        // in the libdvdnav function that is passed along.
        return StreamLanguage(stream, 8, language, dvdnav_audio_stream_to_lang);
    }

    HRESULT GetSubpictureLanguage(std::uint32_t stream, LCID* language) override
    {
        return StreamLanguage(stream, 32, language, dvdnav_spu_stream_to_lang);
    }

    HRESULT GetNumberOfChapters(std::uint32_t title, std::uint32_t* chapters) override
    {
        if (!chapters)
            return com::E_POINTER;
        std::lock_guard lock(mutex_);
        std::int32_t count = 0;
        // An opened disc is enough here; unlike the queries about the current position, this one
        // does not need the disc to be playing.
        if (!nav_)
            return VFW_E_DVD_NOT_FOUND;
        if (dvdnav_get_number_of_parts(nav_, static_cast<std::int32_t>(title), &count) != DVDNAV_STATUS_OK)
            return com::E_INVALIDARG;
        *chapters = static_cast<std::uint32_t>(count);
        return com::S_OK;
    }

    HRESULT GetDVDVolumeInfo(std::uint32_t* volumes, std::uint32_t* volume, std::uint32_t* side,
                             std::uint32_t* titles) override
    {
        std::lock_guard lock(mutex_);
        // Each output may be null, so a caller can ask for a single number.
        if (!disc_ || !nav_)
            return VFW_E_DVD_NOT_FOUND;
        std::int32_t count = 0;
        dvdnav_get_number_of_titles(nav_, &count);
        if (volumes)
            *volumes = disc_->volumes;
        if (volume)
            *volume = disc_->volume;
        if (side)
            *side = disc_->side;
        if (titles)
            *titles = static_cast<std::uint32_t>(count);
        return com::S_OK;
    }

    HRESULT GetPlayerParentalLevel(std::uint32_t* level, std::uint8_t country[2]) override
    {
        if (!level)
            return com::E_POINTER;
        std::lock_guard lock(mutex_);
        *level = parentalLevel_;
        // The country is optional too; two zero bytes stand for none.
        if (country)
            country[0] = country[1] = 0;
        return com::S_OK;
    }

    HRESULT GetDiscID(std::string_view path, std::uint64_t* id) override
    {
        if (!id)
            return com::E_POINTER;
        return Guarded("IDvdInfo2::GetDiscID", [&] {
            // An empty path asks for the disc that is set, whose id was read by SetDVDDirectory.
            if (path.empty()) {
                std::lock_guard lock(mutex_);
                if (!disc_)
                    return VFW_E_DVD_NOT_FOUND;
                *id = disc_->discId;
                return com::S_OK;
            }
            // Another disc is read without mutex_, so the streaming thread is not held up
            // meanwhile.
            const auto facts = ReadDiscFacts(std::string(path));
            if (!facts)
                return VFW_E_DVD_NOT_FOUND;
            *id = facts->discId;
            return com::S_OK;
        });
    }

    HRESULT GetMenuLanguages(LCID* languages, std::uint32_t count, std::uint32_t* available) override
    {
        // A count of 0 with a null array asks just for the number. With 3 languages on the disc
        // and room for 2, two are written and *available is 3, so the caller can tell that some
        // are missing.
        if (!available || (count && !languages))
            return com::E_POINTER;
        std::lock_guard lock(mutex_);
        if (!disc_)
            return VFW_E_DVD_NOT_FOUND;
        *available = static_cast<std::uint32_t>(disc_->menuLanguages.size());
        for (std::uint32_t i = 0; i < count && i < *available; ++i)
            languages[i] = disc_->menuLanguages[i];
        return com::S_OK;
    }

    HRESULT GetDefaultMenuLanguage(LCID* language) override
    {
        if (!language)
            return com::E_POINTER;
        std::lock_guard lock(mutex_);
        *language = menuLanguage_;
        return com::S_OK;
    }

    HRESULT GetDVDDirectory(std::string* path) override
    {
        if (!path)
            return com::E_POINTER;
        return Guarded("IDvdInfo2::GetDVDDirectory", [&] {
            std::lock_guard lock(mutex_);
            if (!disc_)
                return VFW_E_DVD_NOT_FOUND;
            *path = disc_->path;
            return com::S_OK;
        });
    }

protected:
    HRESULT NonDelegatingQueryInterface(const Guid& iid, void** out) override
    {
        // The interface is cast to its own base before it is handed out, because the two DVD
        // interfaces lie at different addresses inside this object than the filter does.
        if (iid == IID_IDvdControl2)
            return com::GetInterface(static_cast<IDvdControl2*>(this), out);
        if (iid == IID_IDvdInfo2)
            return com::GetInterface(static_cast<IDvdInfo2*>(this), out);
        return CBaseFilter::NonDelegatingQueryInterface(iid, out);
    }

private:
    // Under mutex_: the answer of a libdvdnav call, with its reason traced when it failed.
    HRESULT Check(dvdnav_status_t status, HRESULT failure)
    {
        if (status == DVDNAV_STATUS_OK)
            return com::S_OK;
        // The reason has to be read here, under the same lock as the failed call, before another
        // call on the handle replaces it.
        com::Trace(std::string("DVD Navigator: ") + dvdnav_err_to_string(nav_));
        return failure;
    }

    // Under mutex_, before a jump: libdvdnav would otherwise stay in a still picture it is
    // showing (only its button commands leave one by themselves).
    void LeaveStill()
    {
        // holdingStill_ covers the still in which the streaming thread is waiting right now.
        if (dvdnav_get_next_still_flag(nav_) || holdingStill_)
            dvdnav_still_skip(nav_);
    }

    dvdnav_t* OpenNavigator(const std::string& path)
    {
        // The caller owns the returned handle and closes it with dvdnav_close. It is not yet
        // shared, so no lock is needed.
        dvdnav_t* nav = nullptr;
        if (dvdnav_open2(&nav, nullptr, &kNavigatorLogger, path.c_str()) != DVDNAV_STATUS_OK)
            return nullptr;
        dvdnav_set_readahead_flag(nav, 1);
        // Positions then refer to the whole program chain instead of a single program.
        dvdnav_set_PGC_positioning_flag(nav, 1);
        return nav;
    }

    // Under mutex_.
    void ApplyMenuLanguage()
    {
        // The code holds two letters, the first in the high byte: 0x656E becomes "en". The same
        // language is asked for in menus, audio and sub-pictures. The casts are there because
        // libdvdnav takes a non-const pointer.
        const std::uint16_t code = LanguageFromLcid(menuLanguage_);
        const char text[3] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF), '\0'};
        dvdnav_menu_language_select(nav_, const_cast<char*>(text));
        dvdnav_audio_language_select(nav_, const_cast<char*>(text));
        dvdnav_spu_language_select(nav_, const_cast<char*>(text));
    }

    // Under mutex_: streams that have a language entry in the title set's tables.
    std::uint32_t AudioCount() const
    {
        // Counts up to the first stream without a language (0xFFFF), so a gap ends the count:
        // languages on streams 0 and 1 and none on 2 give 2, even if stream 3 has one.
        std::uint32_t count = 0;
        while (count < 8 && dvdnav_audio_stream_to_lang(nav_, static_cast<std::uint8_t>(count)) != 0xFFFF)
            ++count;
        return count;
    }

    std::uint32_t SubpictureCount() const
    {
        // Counts in the same way as AudioCount, over at most 32 sub-picture streams.
        std::uint32_t count = 0;
        while (count < 32 && dvdnav_spu_stream_to_lang(nav_, static_cast<std::uint8_t>(count)) != 0xFFFF)
            ++count;
        return count;
    }

    HRESULT StreamLanguage(std::uint32_t stream, std::uint32_t limit, LCID* language,
                           std::uint16_t (*toLanguage)(dvdnav_t*, std::uint8_t))
    {
        if (!language)
            return com::E_POINTER;
        std::lock_guard lock(mutex_);
        if (!streaming_)
            return VFW_E_DVD_INVALIDDOMAIN;
        if (stream >= limit)
            return com::E_INVALIDARG;
        // The limit was checked first, so the cast to eight bits cannot turn a large number into a
        // valid stream.
        const std::uint16_t code = toLanguage(nav_, static_cast<std::uint8_t>(stream));
        if (code == 0xFFFF)
            return com::E_INVALIDARG;
        *language = LcidFromLanguage(code);
        return com::S_OK;
    }

    // Under mutex_: runs SetSTN in the virtual machine, keeping the selected button.
    HRESULT SetStreams(std::optional<std::uint8_t> audio, std::optional<std::uint8_t> subpicture,
                       std::optional<std::uint8_t> angle)
    {
        vm_cmd_t command = SetStreamCommand(audio, subpicture, angle);
        std::int32_t button = 0;
        dvdnav_get_current_highlight(nav_, &button);
        // libdvdnav runs a command on behalf of a button. Passing the highlighted one keeps the
        // selection; without a highlight, button 1 is named.
        return Check(dvdnav_button_activate_cmd(nav_, std::max(button, 1), &command), VFW_E_DVD_OPERATION_INHIBITED);
    }

    // Runs `action` (under mutex_) while the disc plays; with DVD_CMD_FLAG_Block waits until
    // the streaming thread has carried it out.
    template <class Action>
    HRESULT Command(std::uint32_t flags, com::IUnknown** command, Action&& action)
    {
        if (command)
            *command = nullptr;
        return Guarded("IDvdControl2 command", [&] {
            // The lock is held from the streaming_ check to the end of the action, so the thread
            // cannot advance the machine in between.
            std::unique_lock lock(mutex_);
            if (!streaming_)
                return VFW_E_DVD_INVALIDDOMAIN;
            // A refused command returns before it gets a serial, so it neither ends a still's wait
            // nor makes the thread report anything as handled.
            if (const HRESULT result = action(); com::Failed(result))
                return result;
            // If this is command 5, a blocking caller waits until the thread has set
            // handledSerial_ to 5 or more. The notification also wakes HoldStill, which watches
            // for a changed commandSerial_.
            const std::uint64_t serial = ++commandSerial_;
            changed_.notify_all();
            // The wait lets go of mutex_, without which the thread could not go on. Running out of
            // time is traced but not a failure, since the action itself succeeded. A blocking
            // command given on the streaming thread would run into the timeout, as that thread is
            // the one that advances handledSerial_.
            if ((flags & DVD_CMD_FLAG_Block) &&
                !changed_.wait_for(lock, kBlockTimeout, [&] { return handledSerial_ >= serial || !streaming_; }))
                com::Trace("DVD Navigator: a blocking command was not carried out in time");
            return com::S_OK;
        });
    }

    template <class Action>
    HRESULT ButtonCommand(Action&& action)
    {
        return Command(DVD_CMD_FLAG_None, nullptr, [&] {
            // The buttons come from the navigation packet libdvdnav holds at this moment, so the
            // packet is fetched under the lock and used at once. A menu without an active
            // highlight, or with no buttons in it, ends here.
            pci_t* pci = dvdnav_get_current_nav_pci(nav_);
            if (!pci || !pci->hli.hl_gi.hli_ss || pci->hli.hl_gi.btn_ns == 0)
                return VFW_E_DVD_NO_BUTTON;
            return Check(action(pci), VFW_E_DVD_NO_BUTTON);
        });
    }

    // --- The streaming thread ----------------------------------------------------------------

    // Under the filter lock, from Pause.
    void StartStreaming()
    {
        std::lock_guard lock(mutex_);
        // Without a disc the filter still pauses, but no thread is started.
        if (!nav_ || streaming_)
            return;
        if (navUsed_) {
            // Every start plays the disc from its first-play program.
            dvdnav_t* fresh = OpenNavigator(disc_->path);
            if (!fresh) {
                // The old handle stays open and the thread is not started; streaming_ stays false,
                // so commands answer VFW_E_DVD_INVALIDDOMAIN.
                NotifyEvent(EC_DVD_WARNING, DVD_WARNING_Open, 0);
                return;
            }
            dvdnav_close(nav_);
            nav_ = fresh;
            ApplyMenuLanguage();
        }
        // Everything the thread reads is set before it is created; it takes mutex_ for its first
        // step and so waits until this method returns.
        navUsed_ = true;
        quit_ = false;
        streaming_ = true;
        // Title and chapter 0 do not exist on a disc, so the first title that is played is
        // reported as a change.
        title_ = chapter_ = 0;
        audioStream_ = spuStream_ = 0;
        pciFresh_ = false;
        commandSerial_ = handledSerial_ = 0;
        // thread_ must not be joinable here, or the assignment would end the program. That holds
        // because Pause starts it only from the stopped state and Stop joins it.
        thread_ = std::thread([this] { Stream(); });
    }

    // Ends the thread (its deliveries fail once the filter stops) and enters the stop domain.
    void EndStreaming()
    {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        changed_.notify_all();
        // The thread may have ended by itself at the end of the disc or on an error. It is
        // joinable even then, so this test, and not streaming_, decides. mutex_ is free during the
        // join because the thread needs it to finish.
        if (thread_.joinable())
            thread_.join();
        std::lock_guard lock(mutex_);
        quit_ = false;
        // Clearing the flag and notifying also releases a blocking command that would otherwise
        // wait for a thread that is gone.
        streaming_ = false;
        domain_ = DVD_DOMAIN_Stop;
        changed_.notify_all();
    }

    // The body of the streaming thread. It alternates between short steps under mutex_ and
    // deliveries without it, until quit_ is set, the disc's program stops or a read fails.
    void Stream()
    {
        if (!StreamStart()) {
            std::lock_guard lock(mutex_);
            streaming_ = false;
            changed_.notify_all();
            return;
        }
        // Receives packs and also the data of events, as libdvdnav writes both into the same
        // buffer.
        std::array<std::uint8_t, kPackSize> block{};
        PackClock clock;
        bool still = false;
        for (;;) {
            Step step;
            std::uint64_t serial = 0;
            {
                std::lock_guard lock(mutex_);
                if (quit_)
                    break;
                // Taken under the same lock as the step below, so every command up to this serial
                // has already acted on the machine when the step is read.
                serial = commandSerial_;
                Advance(block.data(), clock, step);
            }
            // A button moved inside a still is no end of it; the next pack or jump is.
            if (still && (step.block || step.flush || step.end || step.readError)) {
                NotifyEvent(EC_DVD_STILL_OFF, 0, 0);
                still = false;
            }
            Carry(step, block.data());
            {
                // Commands given before this step have had their effect.
                std::lock_guard lock(mutex_);
                // This is the serial from before the step, not the present one: a command that
                // arrived during Carry has not been followed by a step yet.
                handledSerial_ = serial;
                changed_.notify_all();
            }
            if (step.end || step.readError)
                break;
            if (step.still) {
                // libdvdnav reports the same still again in every round until it is skipped or
                // left. The local flag sees to it that the end of stream and EC_DVD_STILL_ON go
                // out once per still.
                if (!still) {
                    pins_[kVideo]->DeliverEndOfStream();
                    NotifyEvent(EC_DVD_STILL_ON, step.stillHasButtons ? 0 : 1,
                                *step.still == kEndlessStill ? static_cast<std::intptr_t>(0xFFFFFFFF) : *step.still);
                }
                still = true;
                // Passing the serial of this round closes a gap: if command 6 arrived while round
                // 5 was being carried out, the numbers already differ and the wait ends at once.
                HoldStill(*step.still, serial);
            }
            if (step.wait) {
                // The disc's program waits until what was sent has been played.
                pins_[kVideo]->DeliverEndOfStream();
                // The lock is taken after the delivery, which may block. Without the skip
                // libdvdnav would return the same wait event for ever.
                std::lock_guard lock(mutex_);
                dvdnav_wait_skip(nav_);
            }
        }
        // Also reached from the break on quit_. From here on commands are refused, and a blocking
        // caller is let go.
        std::lock_guard lock(mutex_);
        streaming_ = false;
        changed_.notify_all();
    }

    // What the disc's tables say before playing: region and first-play program.
    bool StreamStart()
    {
        // Works on a copy, so that the registry access, events and deliveries below run without
        // mutex_.
        DiscFacts facts;
        {
            std::lock_guard lock(mutex_);
            facts = *disc_;
        }
        // For region 2 bit 1 is tested: a mask of 0xFD has it clear and the disc plays, a mask of
        // 0x02 has it set and the disc is refused. A system without a region skips the test.
        if (const auto region = SystemRegion(); region && (facts.regionMask >> (*region - 1) & 1)) {
            com::Trace("DVD Navigator: the disc is not for system region " + std::to_string(*region));
            NotifyEvent(EC_DVD_ERROR, DVD_ERROR_InvalidDiscRegion, 0);
            return false;
        }
        // A disc without a first-play program is reported, but playing goes on.
        if (!facts.firstPlay)
            NotifyEvent(EC_DVD_NO_FP_PGC, 0, 0);
        for (auto& pin : pins_)
            pin->DeliverNewSegment(0, INT64_MAX, 1.0);
        return true;
    }

    // Waits at a still picture until a command comes, the still's time is up or the filter
    // stops; a still whose time is up is skipped.
    void HoldStill(int seconds, std::uint64_t serial)
    {
        std::unique_lock lock(mutex_);
        // Tells LeaveStill that a jump has to skip this still first.
        holdingStill_ = true;
        // The serial shows that some command came, not which one. The loop then asks libdvdnav
        // again, and gets either the same still or what the command led to.
        const auto woken = [&] { return quit_ || commandSerial_ != serial; };
        if (seconds == kEndlessStill) {
            // wait_for gives false only if the time has passed with neither a command nor a stop,
            // so a still that was interrupted is not skipped here.
            changed_.wait(lock, woken);
        } else if (!changed_.wait_for(lock, std::chrono::seconds(seconds), woken)) {
            dvdnav_still_skip(nav_);
        }
        holdingStill_ = false;
    }

    // Under mutex_: takes the next block or event from libdvdnav and decides what to do.
    void Advance(std::uint8_t* block, PackClock& clock, Step& step)
    {
        std::int32_t event = DVDNAV_NOP;
        std::int32_t length = 0;
        if (dvdnav_get_next_block(nav_, block, &event, &length) != DVDNAV_STATUS_OK) {
            com::Trace(std::string("DVD Navigator: ") + dvdnav_err_to_string(nav_));
            // This path leaves without Observe; Carry sets the stop domain and sends the warning.
            step.readError = true;
            return;
        }
        switch (event) {
        case DVDNAV_BLOCK_OK: {
            step.block = true;
            const PackInfo info = ClassifyPack(std::span<const std::uint8_t>(block, kPackSize));
            // The pack goes to the pin whose active stream it belongs to. A pack of another audio
            // or sub-picture stream, or of another kind, leaves step.pin empty and is dropped.
            if (info.stream == PackStream::Video)
                step.pin = kVideo;
            else if (IsAudioOf(info, audioStream_))
                step.pin = kAudio;
            else if (info.stream == PackStream::Subpicture && info.number == spuStream_)
                step.pin = kSubpicture;
            // A pack without a PTS, or one that comes before the first navigation packet, gets no
            // time.
            step.time = clock.Map(info.pts);
            // Packs and empty events return here and below without Observe, because position,
            // streams and buttons are looked at with the other events.
            return;
        }
        case DVDNAV_NOP:
            return;
        case DVDNAV_STILL_FRAME: {
            const auto* still = reinterpret_cast<const dvdnav_still_event_t*>(block);
            step.still = still->length;
            const pci_t* pci = dvdnav_get_current_nav_pci(nav_);
            step.stillHasButtons = pci && pci->hli.hl_gi.hli_ss && pci->hli.hl_gi.btn_ns;
            break;
        }
        case DVDNAV_WAIT:
            step.wait = true;
            break;
        case DVDNAV_SPU_CLUT_CHANGE: {
            std::array<std::uint32_t, 16> clut;
            // The palette lies in a plain byte buffer, so its 16 values are copied out rather than
            // read through a cast pointer.
            std::memcpy(clut.data(), block, sizeof clut);
            step.palette = PaletteFromClut(clut);
            break;
        }
        case DVDNAV_NAV_PACKET: {
            const pci_t* pci = dvdnav_get_current_nav_pci(nav_);
            // The navigation packet comes ahead of the packs of its VOBU, so the clock knows the
            // VOBU's start and end before it has to map any of their times.
            if (pci)
                clock.OnVobu(pci->pci_gi.vobu_s_ptm, pci->pci_gi.vobu_e_ptm);
            pciFresh_ = true;
            break;
        }
        case DVDNAV_HOP_CHANNEL: {
            step.flush = true;
            REFERENCE_TIME now = 0;
            // After a jump in the running state the next VOBU is due now, at the present stream
            // time. When paused, or without a stream time, it follows the end of the last VOBU
            // sent.
            clock.Restart(State() == State_Running && com::Succeeded(StreamTime(&now)) ? now : clock.End());
            // Forgetting the sent highlight makes Observe send one again after the flush. Until
            // the next navigation packet it is the default one, since the packet still held
            // belongs to the place that was left.
            highlightSent_.reset();
            pciFresh_ = false;
            break;
        }
        case DVDNAV_STOP:
            step.end = true;
            break;
        default:
            break;
        }
        Observe(step);
    }

    // Under mutex_: the domain, title, chapter, streams and highlight after an event.
    void Observe(Step& step)
    {
        // Stays in force when libdvdnav names none of the three other domains, which is the case
        // while the first-play program runs.
        DVD_DOMAIN domain = DVD_DOMAIN_FirstPlay;
        if (step.end)
            domain = DVD_DOMAIN_Stop;
        else if (dvdnav_is_domain_vts(nav_))
            domain = DVD_DOMAIN_Title;
        else if (dvdnav_is_domain_vtsm(nav_))
            domain = DVD_DOMAIN_VideoTitleSetMenu;
        else if (dvdnav_is_domain_vmgm(nav_))
            domain = DVD_DOMAIN_VideoManagerMenu;
        if (domain != domain_) {
            domain_ = domain;
            step.events.push_back({EC_DVD_DOMAIN_CHANGE, domain, 0});
        }
        if (step.end) {
            step.events.push_back({EC_DVD_PLAYBACK_STOPPED, 0, 0});
            // The machine has stopped, so there is no title, stream or button left to ask for.
            return;
        }

        std::int32_t title = 0;
        std::int32_t chapter = 0;
        if (domain == DVD_DOMAIN_Title && dvdnav_current_title_info(nav_, &title, &chapter) == DVDNAV_STATUS_OK) {
            if (title != title_)
                step.events.push_back({EC_DVD_TITLE_CHANGE, title, 0});
            // A new title reports its chapter even if the number is the same: going from title 1
            // chapter 5 to title 2 chapter 5 sends both events. If libdvdnav cannot name the
            // title, the old numbers stay.
            if (title != title_ || chapter != chapter_)
                step.events.push_back({EC_DVD_CHAPTER_START, chapter, 0});
            title_ = title;
            chapter_ = chapter;
        } else if (domain != DVD_DOMAIN_Title) {
            // Back to 0 outside titles, so that returning from a menu to the same title and
            // chapter is reported again.
            title_ = chapter_ = 0;
        }
        if (timeEvents_ && domain == DVD_DOMAIN_Title) {
            const std::int64_t ticks = std::max<std::int64_t>(0, dvdnav_get_current_time(nav_));
            // Compares whole seconds, so several navigation packets within one second send one
            // event: 179999 ticks are second 1 and 180000 are second 2.
            if (ticks / 90000 != secondSent_) {
                secondSent_ = ticks / 90000;
                const DVD_HMSF_TIMECODE time = TimeCode(static_cast<std::uint64_t>(ticks), disc_->pal);
                std::uint32_t packed = 0;
                // The event parameter carries the bytes of the time structure as they lie in
                // memory.
                std::memcpy(&packed, &time, sizeof packed);
                step.events.push_back({EC_DVD_CURRENT_HMSF_TIME, packed, disc_->pal ? DVD_TC_FLAG_25fps : DVD_TC_FLAG_30fps});
            }
        }

        // A negative answer means no active stream and counts as stream 0, the value that
        // streaming starts with.
        const int audio = std::max<int>(0, dvdnav_get_active_audio_stream(nav_));
        if (audio != audioStream_) {
            audioStream_ = audio;
            step.events.push_back({EC_DVD_AUDIO_STREAM_CHANGE, audio, 0});
        }
        const int active = dvdnav_get_active_spu_stream(nav_);
        const int spu = active == -1 ? 0 : active & 0x1F; // -1: the title set has none
        if (spu != spuStream_) {
            spuStream_ = spu;
            step.events.push_back({EC_DVD_SUBPICTURE_STREAM_CHANGE, spu, 0});
        }
        // Menus show their buttons; titles show sub-pictures unless they are switched off.
        const std::uint32_t composit = domain == DVD_DOMAIN_Title && (active == -1 || (active & 0x80)) ? 0 : 1;
        if (composit != compositSent_) {
            compositSent_ = composit;
            step.composit = composit;
        }

        AM_PROPERTY_SPHLI highlight;
        std::uint32_t buttons = 0;
        std::int32_t button = 0;
        const pci_t* pci = dvdnav_get_current_nav_pci(nav_);
        dvdnav_get_current_highlight(nav_, &button);
        // A highlight is shown only for a packet of the present place, with an active highlight
        // and a button number that the packet really has. In all other cases the default one is
        // sent, which replaces whatever was shown before.
        if (pciFresh_ && pci && pci->hli.hl_gi.hli_ss && button > 0 && button <= pci->hli.hl_gi.btn_ns) {
            buttons = pci->hli.hl_gi.btn_ns;
            dvdnav_highlight_area_t area{};
            // If the area cannot be read, the default highlight stays, although the buttons are
            // still counted. The cast is there because libdvdnav takes a non-const packet.
            if (dvdnav_get_highlight_area(const_cast<pci_t*>(pci), button, 0, &area) == DVDNAV_STATUS_OK)
                highlight = HighlightFromButton(pci->hli.hl_gi.hli_ss, pci->hli.hl_gi.hli_s_ptm,
                                                pci->hli.hl_gi.hli_e_ptm, area.sx, area.sy, area.ex, area.ey,
                                                area.palette);
        }
        if (!highlightSent_ || std::memcmp(&*highlightSent_, &highlight, sizeof highlight) != 0) {
            // Has to be worked out before highlightSent_ is overwritten. A highlight can differ in
            // its times alone; it is then sent to the pin, but no button event follows.
            const bool buttonChanged = !highlightSent_ || highlightSent_->HLISS != highlight.HLISS ||
                                       button != buttonSent_;
            highlightSent_ = highlight;
            step.highlight = highlight;
            if (buttonChanged && buttons)
                step.events.push_back({EC_DVD_BUTTON_CHANGE, static_cast<std::intptr_t>(buttons), button});
        }
        buttonSent_ = button;
    }

    // Outside mutex_: delivers and tells what Advance decided.
    void Carry(const Step& step, const std::uint8_t* block)
    {
        // The flush comes first, so that data from before the jump is thrown away before anything
        // new is sent. Begin and end are sent in pairs, followed by a new segment, to each
        // connected pin.
        if (step.flush) {
            for (auto& pin : pins_) {
                if (pin->IsConnected()) {
                    pin->DeliverBeginFlush();
                    pin->DeliverEndFlush();
                    pin->DeliverNewSegment(0, INT64_MAX, 1.0);
                }
            }
        }
        // Palette, display switch and highlight go out before the events, so that the sub-picture
        // pin has the new state when the application hears of the change.
        if (step.palette)
            SetSubpictureProperty(AM_PROPERTY_DVDSUBPIC_PALETTE, &*step.palette, sizeof *step.palette);
        if (step.composit)
            SetSubpictureProperty(AM_PROPERTY_DVDSUBPIC_COMPOSIT, &*step.composit, sizeof *step.composit);
        if (step.highlight)
            SetSubpictureProperty(AM_PROPERTY_DVDSUBPIC_HLI, &*step.highlight, sizeof *step.highlight);
        if (step.pin)
            DeliverPack(*pins_[*step.pin], block, step.time);
        // Sent without mutex_, so a handler that asks this filter for its position does not wait
        // for the thread that is telling it.
        for (const GraphEvent& event : step.events)
            NotifyEvent(event.code, event.param1, event.param2);
        if (step.end || step.readError) {
            if (step.readError) {
                NotifyEvent(EC_DVD_WARNING, DVD_WARNING_Read, 0);
                std::lock_guard lock(mutex_);
                domain_ = DVD_DOMAIN_Stop;
            }
            // The last thing sent on the pins; Stream leaves its loop right after this step.
            for (auto& pin : pins_) {
                if (pin->IsConnected())
                    pin->DeliverEndOfStream();
            }
        }
    }

    void DeliverPack(OutputPin& pin, const std::uint8_t* block, std::optional<REFERENCE_TIME> time)
    {
        if (!pin.IsConnected())
            return;
        IMediaSample* raw = nullptr;
        // Blocks while all buffers of the connection are out, which is what holds the thread to
        // the speed of the receiver.
        if (com::Failed(pin.GetDeliveryBuffer(&raw, nullptr, nullptr, 0)))
            return; // stopping
        // Takes over the reference that GetDeliveryBuffer gave, so the sample goes back to its
        // allocator on every way out of this method.
        const auto sample = ComPtr<IMediaSample>::Adopt(raw);
        std::uint8_t* data = nullptr;
        // The allocator may have been chosen downstream, so its buffer size is checked again
        // before a whole pack is copied.
        if (com::Failed(sample->GetPointer(&data)) || sample->GetSize() < static_cast<std::int32_t>(kPackSize))
            return;
        std::memcpy(data, block, kPackSize);
        sample->SetActualDataLength(kPackSize);
        // Only the start is known. A pack without a time keeps the sample untimed and is not
        // marked as a sync point.
        if (time)
            sample->SetTime(&*time, nullptr);
        sample->SetSyncPoint(time.has_value());
        // The result is not used: a receiver that refuses the pack does not end the loop, quit_
        // does.
        pin.Deliver(sample.Get());
    }

    void SetSubpictureProperty(std::uint32_t id, const void* data, std::uint32_t length)
    {
        IPin* connected = pins_[kSubpicture]->GetConnected();
        if (!connected)
            return;
        ComPtr<IKsPropertySet> properties;
        // A receiver without this interface can still take the packs; it just gets no palette,
        // highlight or display switch.
        if (com::Failed(connected->QueryInterface(IKsPropertySet::kIid, properties.PutVoid())))
            return;
        properties->Set(AM_KSPROPSETID_DvdSubPic, id, nullptr, 0, data, length);
    }

    // Where both locks are needed, lock_ is taken before mutex_, as in Pause, Stop and
    // SetDVDDirectory; the other order could deadlock.
    CCritSec lock_; // the filter lock
    std::array<std::unique_ptr<OutputPin>, kPinCount> pins_;

    // Guards libdvdnav's handle and everything below; never held while delivering.
    mutable std::mutex mutex_;
    std::condition_variable changed_; // commands, their handling, the thread's end
    dvdnav_t* nav_ = nullptr;
    std::optional<DiscFacts> disc_;
    bool navUsed_ = false; // the machine ran since the handle was opened
    bool holdingStill_ = false;
    bool pciFresh_ = false; // the navigation packet is of the place being played (not before a jump)
    bool streaming_ = false;
    bool quit_ = false;
    // Started and joined with lock_ held; it may still be joinable after streaming_ has become
    // false.
    std::thread thread_;
    // Counts the accepted commands since the start; handledSerial_ follows it and never runs
    // ahead.
    std::uint64_t commandSerial_ = 0;
    std::uint64_t handledSerial_ = 0;

    DVD_DOMAIN domain_ = DVD_DOMAIN_Stop;
    std::int32_t title_ = 0;
    std::int32_t chapter_ = 0;
    int audioStream_ = 0;
    int spuStream_ = 0;
    // Neither 0 nor 1, so the first state that Observe works out is always sent.
    std::uint32_t compositSent_ = 0xFFFFFFFF;
    // Empty means that a highlight has to be sent whatever it is, as at first and after a jump.
    std::optional<AM_PROPERTY_SPHLI> highlightSent_;
    std::int32_t buttonSent_ = 0;

    std::uint32_t parentalLevel_ = 8;
    LCID menuLanguage_ = 0x0409;
    bool timeEvents_ = false; // EC_DVD_CURRENT_HMSF_TIME once a second of the title
    // No title time gives -1 seconds, so the first time event is always sent.
    std::int64_t secondSent_ = -1;
};

OutputPin::OutputPin(const char* name, Navigator* navigator, CCritSec* lock, PinIndex index)
    : CBaseOutputPin(name, navigator, lock), navigator_(navigator), index_(index)
{
}

HRESULT OutputPin::CheckMediaType(const CMediaType& type)
{
    // Compares the main type and subtype but not the format block, so a receiver may propose a
    // different picture format. Without a disc there is nothing to compare with.
    CMediaType own;
    if (com::Failed(navigator_->PinType(index_, &own)))
        return com::E_UNEXPECTED;
    return type.Type() == own.Type() && type.Subtype() == own.Subtype() ? com::S_OK
                                                                                  : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT OutputPin::GetMediaType(int position, CMediaType* type)
{
    if (position < 0)
        return com::E_INVALIDARG;
    // Each pin offers exactly one type, at position 0.
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    return navigator_->PinType(index_, type);
}

HRESULT OutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    // A second of video packs, fewer for the thinner streams.
    static constexpr std::int32_t kBuffers[kPinCount] = {64, 16, 8};
    // The receiver's wishes are raised to these minimums but never lowered: a request for 100
    // video buffers stays 100, one for 4 becomes 64.
    request->cBuffers = std::max(request->cBuffers, kBuffers[index_]);
    request->cbBuffer = std::max<std::int32_t>(request->cbBuffer, kPackSize);
    request->cbAlign = std::max(request->cbAlign, 1);
    ALLOCATOR_PROPERTIES actual;
    if (const HRESULT result = allocator->SetProperties(*request, &actual); com::Failed(result))
        return result;
    // An allocator may grant less than was asked. A buffer that cannot hold a whole pack is
    // refused here, since DeliverPack would drop every pack.
    return actual.cbBuffer >= static_cast<std::int32_t>(kPackSize) ? com::S_OK : com::E_FAIL;
}

com::UnknownBase* CreateNavigator(com::IUnknown* outer, HRESULT&)
{
    // The result code is left as the caller set it; a failed allocation leaves by exception.
    return new Navigator(outer);
}

} // namespace

ComPtr<IBaseFilter> CreateDvdNavigator()
{
    // A null outer object means that the navigator is not part of an aggregate and counts its own
    // references.
    auto* navigator = new Navigator(nullptr);
    ComPtr<IBaseFilter> filter(static_cast<IBaseFilter*>(navigator));
    return filter;
}

com::FactoryTemplate DvdNavigatorTemplate()
{
    // Names the same creation function for the class factory, which passes the outer object on
    // where CreateDvdNavigator has none.
    return {kNavigatorName, CLSID_DVDNavigator, CreateNavigator};
}

} // namespace dshow::dvd
