// Inside the conversion routines: which source lines make an output line. The routines of
// every class walk the output lines with these and differ only in how they convert a line.
#pragma once

#include "corvista/decoder/convert.h"

namespace corvista::mpeg2::convert_detail {

enum class Filter { Progressive, Interpolating, Blending };

enum class LumaFilter {
    Copy,   // y[0]
    Halve,  // (y[0] + y[1]) >> 1
    Blend,  // avg(avg(y[0], y[2]), y[1]): y[1] is the line itself, y[0] above, y[2] below
};

struct LineSources {
    LumaFilter luma = LumaFilter::Copy;
    const uint8_t* y[3] = {};
    bool chroma_average = false;  // avg(c[0], c[1]), else c[0]
    const uint8_t* cb[2] = {};
    const uint8_t* cr[2] = {};
};

// The sources of output line n (n < min(c.lines, c.height)).
LineSources line_sources(Filter filter, const Yuy2Conversion& c, int n);

// Output lines a routine writes: c.lines, never beyond the source picture.
int output_lines(const Yuy2Conversion& c);

// Pixels [from, width) of one output line with the plain code: the faster routines hand it the
// pixels left over after their last whole vector.
void convert_line_plain(const LineSources& s, uint8_t* out_line, int from, int width, uint8_t brightness,
                        BrightnessSign sign);

}  // namespace corvista::mpeg2::convert_detail
