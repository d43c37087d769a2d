// The snapshot writer: the player's colour formula, the bitmap layout, the
// comparison with ffmpeg's conversion of the same frame, and files that are
// replaced whole or not at all (a full or read-only file system, in this test's
// own mount namespace).
#include "corvista/decoder/filter/decoder_control.h"
#include "corvista/launcher/frame.h"
#include "corvista/launcher/snapshot_bitmap.h"
#include "corvista/launcher/snapshot_writer.h"
#include "platform/sys/files.h"
#include "platform/sys/spawn.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A picture as the decoder holds it.
struct Picture {
    int width;
    int height;
    std::vector<std::uint8_t> y, u, v;

    Picture(int w, int h, std::uint8_t luma = 16)
        : width(w), height(h), y(static_cast<std::size_t>(w) * h, luma),
          u(static_cast<std::size_t>(w / 2) * (h / 2), 128), v(u.size(), 128)
    {
    }
    vq::FramePlanes Planes() const { return {y.data(), u.data(), v.data(), width, height}; }
};

// The decoder's control interface, as far as a snapshot uses it.
class FakeDecoder final : public corvista::DecoderControl {
public:
    explicit FakeDecoder(const Picture* picture) : picture_(picture) {}
    int frameCalls = 0;

    com::HRESULT GetCurrentFrame(std::uint8_t*** planes, std::int32_t* width, std::int32_t* height, std::int32_t*,
                                 std::int32_t*) override
    {
        ++frameCalls;
        planes_[0] = picture_ ? const_cast<std::uint8_t*>(picture_->y.data()) : nullptr;
        planes_[1] = picture_ ? const_cast<std::uint8_t*>(picture_->u.data()) : nullptr;
        planes_[2] = picture_ ? const_cast<std::uint8_t*>(picture_->v.data()) : nullptr;
        *planes = planes_;
        *width = picture_ ? picture_->width : 0;
        *height = picture_ ? picture_->height : 0;
        return com::S_OK;
    }

    com::HRESULT QueryInterface(const com::Guid&, void**) override { return com::E_NOINTERFACE; }
    std::uint32_t AddRef() override { return 1; }
    std::uint32_t Release() override { return 1; }
    com::HRESULT GetBrightness(std::int8_t*) override { return com::E_NOTIMPL; }
    com::HRESULT SetBrightness(std::int32_t) override { return com::E_NOTIMPL; }
    com::HRESULT GetConversionMode(std::int32_t*) override { return com::E_NOTIMPL; }
    com::HRESULT SetConversionMode(std::int32_t) override { return com::E_NOTIMPL; }
    com::HRESULT GetRateMode(std::int32_t*) override { return com::E_NOTIMPL; }
    com::HRESULT SetRateMode(std::int32_t) override { return com::E_NOTIMPL; }
    com::HRESULT GetAspectOverride(std::int32_t*, std::int32_t*, std::int32_t*) override { return com::E_NOTIMPL; }
    com::HRESULT SetAspectOverride(std::int32_t, std::int32_t, std::int32_t) override { return com::E_NOTIMPL; }
    com::HRESULT GetSourceRect(dshow::RECT*) override { return com::E_NOTIMPL; }
    com::HRESULT SetSourceRect(const dshow::RECT&) override { return com::E_NOTIMPL; }
    com::HRESULT GetTargetRect(dshow::RECT*) override { return com::E_NOTIMPL; }
    com::HRESULT SetTargetRect(const dshow::RECT&) override { return com::E_NOTIMPL; }
    com::HRESULT SetFrameCallback(corvista::FrameCallback) override { return com::E_NOTIMPL; }
    com::HRESULT EnableClosedCaptions(std::int32_t) override { return com::E_NOTIMPL; }

private:
    const Picture* picture_;
    std::uint8_t* planes_[3] = {};
};

std::uint32_t Field(const std::string& file, std::size_t offset, int bytes)
{
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | static_cast<std::uint8_t>(file[offset + i]);
    return value;
}

vq::Bgr0 PixelAt(const std::string& file, std::size_t offset, int index)
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(file.data() + offset) + 4 * index;
    return {p[0], p[1], p[2], p[3]};
}

class SnapshotTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("snapshot_test_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        writer_ = reinterpret_cast<VQ_SnapshotWriter*>(vq::SnapshotWriter::Create());
        ASSERT_NE(writer_, nullptr);
    }
    void TearDown() override
    {
        VQ_Release(VQ_AS_OBJECT(writer_));
        fs::remove_all(dir_);
    }
    bool Write(FakeDecoder* decoder, const char* path)
    {
        return writer_->ops->WriteSnapshot(writer_, decoder, path) != 0;
    }

    fs::path dir_;
    VQ_SnapshotWriter* writer_ = nullptr;
};

TEST(SnapshotPixel, FollowsThePlayersFormula)
{
    const struct {
        int y, u, v;
        vq::Bgr0 bgr0;
    } cases[] = {
        {16, 128, 128, {0, 0, 0, 0}},
        {235, 128, 128, {255, 255, 255, 0}}, // Yterm 256, clamped
        {0, 128, 128, {0, 0, 0, 0}},         // below 16 counts as 16
        {17, 129, 128, {3, 0, 1, 0}},        // -25,744 / 65,536 rounds down to -1
        {126, 128, 128, {128, 128, 128, 0}},
        {41, 240, 16, {255, 76, 0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vq::ConvertPixel(c.y, c.u, c.v), c.bgr0) << c.y << "," << c.u << "," << c.v;

    const vq::Bgr0 red = vq::ConvertPixel(82, 90, 240);
    EXPECT_EQ(red.red, 255);
    EXPECT_LT(red.blue, 5);
}

TEST_F(SnapshotTest, WritesABottomUpBitmapOfTheFrame)
{
    Picture picture(720, 480);
    std::fill(picture.y.end() - 720, picture.y.end(), 235); // the last row white
    picture.u[0] = 90; // the top left 2 x 2 block red
    picture.v[0] = 240;
    std::fill_n(picture.y.begin(), 2, 82);
    std::fill_n(picture.y.begin() + 720, 2, 82);
    FakeDecoder decoder(&picture);
    const fs::path path = dir_ / "shot.bmp";
    ASSERT_TRUE(Write(&decoder, path.c_str()));

    const std::string file = sys::ReadFileBytes(path).value_or("");
    ASSERT_EQ(file.size(), 1382454u);
    EXPECT_EQ(file.substr(0, 2), "BM");
    const std::pair<std::size_t, std::uint32_t> header[] = {
        {2, 1382454}, {6, 0}, {10, 54}, {14, 40}, {18, 720}, {22, 480}, {30, 0}, {34, 0}, {38, 0}, {42, 0}, {46, 0}, {50, 0}};
    for (const auto& [offset, value] : header)
        EXPECT_EQ(Field(file, offset, 4), value) << "at " << offset;
    EXPECT_EQ(Field(file, 26, 2), 1u);
    EXPECT_EQ(Field(file, 28, 2), 32u);

    const std::size_t rowBytes = 720 * 4;
    EXPECT_EQ(PixelAt(file, 54, 0), (vq::Bgr0{255, 255, 255, 0})); // the picture's last row first
    EXPECT_EQ(PixelAt(file, 54, 719), (vq::Bgr0{255, 255, 255, 0}));
    EXPECT_EQ(PixelAt(file, 54 + rowBytes, 0), (vq::Bgr0{0, 0, 0, 0}));
    for (const std::size_t row : {478u, 479u}) { // the picture's top two rows, last in the file
        EXPECT_EQ(PixelAt(file, 54 + row * rowBytes, 0), vq::ConvertPixel(82, 90, 240));
        EXPECT_EQ(PixelAt(file, 54 + row * rowBytes, 1), vq::ConvertPixel(82, 90, 240));
        EXPECT_EQ(PixelAt(file, 54 + row * rowBytes, 2), (vq::Bgr0{0, 0, 0, 0}));
    }
}

TEST_F(SnapshotTest, MatchesFfmpegsConversionOfTheSameFrame)
{
    Picture picture(176, 144);
    std::mt19937 random(2004);
    // Within the video range: below 16 (or above 240 in chroma) the player's formula and the
    // standard one part on purpose.
    for (auto& sample : picture.y)
        sample = static_cast<std::uint8_t>(16 + random() % 220);
    for (auto* plane : {&picture.u, &picture.v})
        for (auto& sample : *plane)
            sample = static_cast<std::uint8_t>(16 + random() % 225);
    const fs::path raw = dir_ / "frame.yuv";
    std::string bytes(picture.y.begin(), picture.y.end());
    bytes.append(picture.u.begin(), picture.u.end());
    bytes.append(picture.v.begin(), picture.v.end());
    ASSERT_TRUE(sys::AtomicWriteFile(raw, bytes));
    // Its exact BT.601 conversion, with one U, V pair per 2 x 2 block as the player's.
    const fs::path theirs = dir_ / "ffmpeg.bmp";
    std::string error;
    const auto ffmpeg = sys::RunProgram({"ffmpeg", "-v", "error", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s",
                                         "176x144", "-i", raw.string(), "-sws_flags",
                                         "neighbor+accurate_rnd+full_chroma_int", "-pix_fmt", "bgra", "-frames:v",
                                         "1", theirs.string()},
                                        std::chrono::seconds(60), &error);
    ASSERT_TRUE(ffmpeg && ffmpeg->exitCode == 0) << error << (ffmpeg ? ffmpeg->errors : "");

    FakeDecoder decoder(&picture);
    const fs::path ours = dir_ / "ours.bmp";
    ASSERT_TRUE(Write(&decoder, ours.c_str()));
    const std::string a = sys::ReadFileBytes(ours).value_or("");
    const std::string b = sys::ReadFileBytes(theirs).value_or("");
    ASSERT_EQ(a.size(), 54u + 176 * 144 * 4);
    ASSERT_EQ(b.size(), a.size());
    ASSERT_EQ(Field(b, 10, 4), 54u);
    ASSERT_EQ(Field(b, 22, 4), 144u); // bottom-up as ours
    // The player's integer constants and its three roundings down put a few extreme colours 3
    // away from the exact result; any fault of layout, order or chroma is far beyond that.
    int beyondTwo = 0;
    for (std::size_t i = 54; i < a.size(); ++i) {
        if ((i - 54) % 4 == 3) // the fourth byte: ours 0, ffmpeg's alpha 255
            continue;
        const int difference = std::abs(static_cast<std::uint8_t>(a[i]) - static_cast<std::uint8_t>(b[i]));
        ASSERT_LE(difference, 3) << "byte " << i;
        beyondTwo += difference > 2;
    }
    EXPECT_LT(beyondTwo, 176 * 144 * 3 / 200); // under half a percent
}

TEST_F(SnapshotTest, AMissingPathOrDecoderNeverReachesTheDecoder)
{
    Picture picture(16, 16);
    FakeDecoder decoder(&picture);
    EXPECT_FALSE(Write(&decoder, nullptr));
    EXPECT_FALSE(Write(&decoder, ""));
    EXPECT_EQ(decoder.frameCalls, 0);
    EXPECT_FALSE(Write(nullptr, (dir_ / "shot.bmp").c_str()));
    EXPECT_FALSE(fs::exists(dir_ / "shot.bmp"));

    // A decoder that has shown nothing yet gives no file either.
    FakeDecoder idle(nullptr);
    EXPECT_FALSE(Write(&idle, (dir_ / "shot.bmp").c_str()));
    EXPECT_EQ(idle.frameCalls, 1);
    EXPECT_FALSE(fs::exists(dir_ / "shot.bmp"));
}

TEST_F(SnapshotTest, ReplacesAnOldSnapshotWholeOrKeepsIt)
{
    const fs::path folder = dir_ / "mounted";
    fs::create_directories(folder);
    const fs::path path = folder / "shot.bmp";
    Picture picture(720, 480, 100);
    FakeDecoder decoder(&picture);

    // A file system too small for the new picture, then a read-only one: the old file stays.
    ASSERT_EQ(::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=256k"), 0) << std::strerror(errno);
    ASSERT_TRUE(sys::AtomicWriteFile(path, "old snapshot"));
    EXPECT_FALSE(Write(&decoder, path.c_str()));
    EXPECT_EQ(sys::ReadFileBytes(path), "old snapshot");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1); // no temporary left

    ASSERT_EQ(::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, "size=64m"), 0) << std::strerror(errno);
    EXPECT_FALSE(Write(&decoder, path.c_str()));
    EXPECT_EQ(sys::ReadFileBytes(path), "old snapshot");

    // With room to write, the old file is replaced.
    ASSERT_EQ(::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT, "size=64m"), 0) << std::strerror(errno);
    EXPECT_TRUE(Write(&decoder, path.c_str()));
    EXPECT_EQ(fs::file_size(path), 1382454u);
    ASSERT_EQ(::umount(folder.c_str()), 0);
}

TEST(SnapshotClass, IsMadeByTheFrameOnceAtATime)
{
    VQ_StartFrame();
    VQ_Object* first = VQ_CreateObject(VQ_CLASS_SNAPSHOT_WRITER);
    VQ_Object* second = VQ_CreateObject(VQ_CLASS_SNAPSHOT_WRITER);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    VQ_Release(second);
    VQ_Release(first);
}

} // namespace
