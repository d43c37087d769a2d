// Every conversion routine of every processor class this machine runs against its plain twin:
// random planes of many widths, odd strides, pictures of 1 to 6 lines (and taller ones), partial
// output and every brightness. The output must be identical, and no routine may touch a byte
// its plain twin does not. Each plane is allocated to its exact size, so that AddressSanitizer
// reports any read beyond it.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "corvista/decoder/convert.h"

namespace corvista::mpeg2 {
namespace {

class ConvertDiff : public ::testing::TestWithParam<ProcessorClass> {
protected:
    void SetUp() override {
        if (GetParam() > classify_processor(read_cpu_features())) GTEST_SKIP() << "processor lacks this class";
    }
    const ConvertKernels& fast() const { return convert_kernels_for(GetParam()); }

    // Converts one random picture with both twins and compares the whole output buffers.
    void Compare(int width, int height, int lines, int8_t brightness_value) {
        const auto pick = [&](int lo, int hi) { return lo + int(rng() % uint32_t(hi - lo + 1)); };
        const ptrdiff_t y_stride = width + pick(0, 7);
        const int chroma_width = (width + 1) / 2, chroma_height = (height + 1) / 2;
        const ptrdiff_t c_stride = chroma_width + pick(0, 5);
        const ptrdiff_t out_stride = 2 * width + pick(0, 9);
        const auto plane = [&](ptrdiff_t stride, int w, int h) {
            std::vector<uint8_t> p(size_t(stride * (h - 1) + w));
            for (auto& v : p) v = rng() % 4 == 0 ? uint8_t(rng() % 2 ? 255 : 0) : uint8_t(rng());
            return p;
        };
        const auto y = plane(y_stride, width, height);
        const auto cb = plane(c_stride, chroma_width, chroma_height);
        const auto cr = plane(c_stride, chroma_width, chroma_height);
        std::vector<uint8_t> fast_out(size_t(out_stride * height + 16));
        for (auto& v : fast_out) v = uint8_t(rng());
        std::vector<uint8_t> plain_out = fast_out;

        const Brightness b = BrightnessFromValue(brightness_value);
        const Yuy2Conversion base{y.data(), cb.data(), cr.data(), y_stride, c_stride, width, height, lines,
                                  nullptr, out_stride, b.magnitude};
        const auto twins = {std::pair{fast().progressive[b.sign], plain_convert_kernels().progressive[b.sign]},
                            std::pair{fast().blending[b.sign], plain_convert_kernels().blending[b.sign]}};
        int routine = 0;
        for (const auto& [fast_fn, plain_fn] : twins) {
            Yuy2Conversion c = base;
            c.out = fast_out.data();
            fast_fn(c);
            c.out = plain_out.data();
            plain_fn(c);
            ASSERT_EQ(fast_out, plain_out) << (routine ? "blending" : "progressive") << " " << width << " x "
                                           << height << ", " << lines << " lines, strides " << y_stride << "/"
                                           << c_stride << "/" << out_stride << ", brightness "
                                           << int(brightness_value);
            ++routine;
        }
    }

    std::mt19937 rng{20240917};
};

TEST_P(ConvertDiff, ClassHasRoutinesOfItsOwn) {
#if defined(__x86_64__)
    EXPECT_NE(&fast(), &plain_convert_kernels());
    EXPECT_EQ(std::string(fast().name), processor_class_name(GetParam()));
#else
    EXPECT_EQ(&fast(), &plain_convert_kernels()) << "no routines for this class on this processor";
#endif
}

TEST_P(ConvertDiff, ShortPicturesOfManyWidths) {
    for (int height = 1; height <= 6; ++height)
        for (int width = 1; width <= 100; ++width) Compare(width, height, height, int8_t(rng()));
}

TEST_P(ConvertDiff, EveryBrightness) {
    for (int value = -128; value <= 127; ++value) {
        const int height = 1 + int(rng() % 12);
        Compare(1 + int(rng() % 90), height, height, int8_t(value));
    }
}

TEST_P(ConvertDiff, PartialOutputAndFullPictures) {
    for (int round = 0; round < 200; ++round) {
        const int height = 1 + int(rng() % 40);
        Compare(1 + int(rng() % 200), height, int(rng() % uint32_t(height + 1)), int8_t(rng()));
    }
    for (int width : {352, 704, 719, 720}) Compare(width, 64, 64, int8_t(rng()));
}

INSTANTIATE_TEST_SUITE_P(Classes, ConvertDiff, ::testing::Values(ProcessorClass::Sse2, ProcessorClass::Avx2),
                         [](const auto& info) { return std::string(processor_class_name(info.param)); });

}  // namespace
}  // namespace corvista::mpeg2
