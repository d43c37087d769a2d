// Stand-ins for tests of filters and graphs (library platform_dshow_testing):
//
// scripted_source.h   ScriptedSource: output pins that push a script of samples, flushes,
//                     new segments, ends of stream and property sets on their own thread;
//                     Seek flushes from another thread and goes on elsewhere in the script
// file_sources.h      ElementaryStreamSource (an MPEG-2 video file, no times or one per
//                     picture) and PackSource (a DVD program stream on "Video" and
//                     "SubPicture", with scripted navigator events)
// capture_renderer.h  CaptureRenderer: records samples, events and property sets; holds
//                     buffers on request; ToI420 for comparing YUY2 pictures
// mpeg_streams.h      the stream readers behind the file sources
// posted_messages.h   PostedMessages: records what a graph posts to its event target
//
// DVD program streams for tests: tests/data/video/make-dvd-streams.sh (ctest fixture
// dshow_dvd_streams, into <build>/tests/data/dvd).
#pragma once

#include "platform/dshow/testing/capture_renderer.h"
#include "platform/dshow/testing/file_sources.h"
#include "platform/dshow/testing/mpeg_streams.h"
#include "platform/dshow/testing/posted_messages.h"
#include "platform/dshow/testing/scripted_source.h"
