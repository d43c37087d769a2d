// DvdNavigator: the "DVD Navigator" source filter over libdvdnav and libdvdread. It plays a
// DVD-Video volume (a VIDEO_TS folder, the folder above it, or a disc image) and hands the
// chosen streams on as whole 2,048-byte packs on three output pins:
//   "Video"       the video packs (MPEG-2 video in DVD packs)
//   "AC3"         the packs of the chosen audio stream (AC-3, DTS, LPCM or MPEG audio)
//   "SubPicture"  the packs of the chosen sub-picture stream; the pin connected to it gets
//                 the palette, the button highlight and the composition switch through
//                 IKsPropertySet (AM_KSPROPSETID_DvdSubPic)
// Packs with a PTS carry a stream time; a jump flushes the pins, a still picture drains the
// video (end of stream) and holds, a wait of the disc's program drains before it goes on.
//
// Its own streaming thread runs between Pause (from stopped) and Stop and drives the disc's
// virtual machine, so menus and domains change without anyone pumping window messages.
// Before it runs and after a stop the filter is in the stop domain; each start plays the
// disc from its first-play program. Commands come through IDvdControl2 (DVD_CMD_FLAG_Block
// waits until the streaming thread has carried the command out), queries through IDvdInfo2,
// and events (EC_DVD_*) go to the graph.
//
// The system region is the registry value HKEY_LOCAL_MACHINE "Software\Nettlegard\DVD"
// "SystemRegion" (1-8); without it every disc plays. A disc whose region mask excludes it
// raises EC_DVD_ERROR (DVD_ERROR_InvalidDiscRegion) at the start and nothing is delivered.
// Parental levels are kept and reported only. Encrypted discs cannot be read: their packs
// fail to read (EC_DVD_WARNING, DVD_WARNING_Read).
#pragma once

#include "platform/com/module.h"
#include "platform/dshow/dvd_interfaces.h"
#include "platform/dshow/filter.h"

namespace dshow::dvd {

inline constexpr const char* kNavigatorName = "DVD Navigator";
inline constexpr const char* kVideoPin = "Video";
inline constexpr const char* kAudioPin = "AC3";
inline constexpr const char* kSubpicturePin = "SubPicture";

// Where the system region is kept.
inline constexpr const char* kRegionKey = "Software\\Nettlegard\\DVD";
inline constexpr const char* kRegionValue = "SystemRegion";

// A new navigator without a disc, with a first reference.
ComPtr<IBaseFilter> CreateDvdNavigator();

// The navigator as a class of a component module.
com::FactoryTemplate DvdNavigatorTemplate();

} // namespace dshow::dvd
