// The media graph layer: media types, pins, allocators, the transform-filter base,
// filter registration data and a minimal graph, in place of the original platform's
// media framework. Our own code over the standard library; built on platform/com
// (identifiers, result codes, counted objects) and platform/registry (registration).
//
// types.h       fixed-layout structures, media type and format ids, VFW_* result codes, EC_* events
// media_type.h  CMediaType (FormatAs<T> reads a format block), MPEG2VIDEOINFO helpers
// interfaces.h  IBaseFilter, IPin, IMemInputPin, IMemAllocator, IMediaSample, IFilterGraph, ...
// lock.h        CCritSec, CAutoLock
// guard.h       Guarded: no exception leaves an interface method
// allocator.h   CMemAllocator, CMediaSample
// filter.h      CBaseFilter
// pins.h        CBasePin, CBaseInputPin, CBaseOutputPin
// transform.h   CTransformFilter, CTransformInputPin, CTransformOutputPin
// setup.h       FilterSetup, RegisterFilter, UnregisterFilter, ListRegisteredFilters
// graph.h       FilterGraph, SystemClock, ManualClock
// dvd_interfaces.h  IDvdControl2, IDvdInfo2, DVD structures and EC_DVD_* events
//
// Test stand-ins (sources, a capturing renderer) are in platform/dshow/testing; the DVD
// navigator filter (over libdvdnav) is the library platform_dshow_dvd in platform/dshow/dvd.
#pragma once

#include "platform/dshow/allocator.h"
#include "platform/dshow/dvd_interfaces.h"
#include "platform/dshow/filter.h"
#include "platform/dshow/graph.h"
#include "platform/dshow/guard.h"
#include "platform/dshow/interfaces.h"
#include "platform/dshow/lock.h"
#include "platform/dshow/media_type.h"
#include "platform/dshow/pins.h"
#include "platform/dshow/setup.h"
#include "platform/dshow/transform.h"
#include "platform/dshow/types.h"
