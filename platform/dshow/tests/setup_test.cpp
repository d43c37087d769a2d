// Filter registration data in the registry: written, read back, replaced and removed.
#include "pass_through.h"

#include "platform/dshow/testing/capture_renderer.h"
#include "platform/registry/registry.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

namespace {

using namespace dshow_test;
using dshow::testing::CaptureRenderer;
namespace fs = std::filesystem;

constexpr Guid kDecoderClass = com::GuidFromText("{8C36E50C-1818-4B65-91BC-39E56E94A6AD}");

// Returned by value, so each test can alter its own copy. The pins cover the cases that matter to
// the registry layout: two media types on one pin, one major type on two pins, and a name that
// starts with "~".
FilterSetup DecoderSetup()
{
    const MediaTypePair packVideo{MEDIATYPE_DVD_ENCRYPTED_PACK, MEDIASUBTYPE_MPEG2_VIDEO};
    const MediaTypePair video{MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO};
    return FilterSetup{
        "Corvista Video Decoder Filter",
        kDecoderClass,
        MERIT_NORMAL,
        {
            {"Video In", false, false, false, false, GUID_NULL, "Output", {packVideo, video}},
            {"Subpicture In",
             false,
             false,
             false,
             false,
             GUID_NULL,
             "Output",
             {{MEDIATYPE_DVD_ENCRYPTED_PACK, MEDIASUBTYPE_DVD_SUBPICTURE}}},
            {"Video Out", false, true, false, false, GUID_NULL, "Input", {{MEDIATYPE_Video, MEDIASUBTYPE_YUY2}}},
            {"~Closed Caption Out",
             false,
             true,
             false,
             false,
             GUID_NULL,
             "Input",
             {{MEDIATYPE_AUXLine21Data, MEDIASUBTYPE_Line21_GOPPacket}}},
        },
    };
}

class SetupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test runs that go on at the same time out of each other's store. A
        // leftover directory from a run that did not finish is removed before the store is used.
        store_ = fs::temp_directory_path() / ("dshow_setup_test_" + std::to_string(::getpid()));
        fs::remove_all(store_);
        ::setenv("NETTLEGARD_REGISTRY", store_.c_str(), 1);
    }
    void TearDown() override
    {
        ::unsetenv("NETTLEGARD_REGISTRY");
        fs::remove_all(store_);
    }

    fs::path store_;
};

TEST_F(SetupTest, FourPinsReadBackUnchangedAndGoWithUnregistering)
{
    const FilterSetup setup = DecoderSetup();
    ASSERT_EQ(RegisterFilter(setup), com::S_OK);
    // Compares the whole structure, so merit, pin order, flags and media types must all survive
    // the trip through the registry.
    EXPECT_EQ(ListRegisteredFilters(), std::vector<FilterSetup>{setup});
    // Pin names are key names as they are, "~" included.
    const std::string pins = "CLSID\\" + com::FormatGuid(kDecoderClass) + "\\Pins\\";
    EXPECT_TRUE(registry::Key::Open(registry::Hive::ClassesRoot, pins + "~Closed Caption Out"));
    // Below a pin, the key under "Types" is named by the major type.
    EXPECT_TRUE(registry::Key::Open(registry::Hive::ClassesRoot, pins + "Video In\\Types\\" +
                                                                     com::FormatGuid(MEDIATYPE_DVD_ENCRYPTED_PACK)));

    ASSERT_EQ(UnregisterFilter(kDecoderClass), com::S_OK);
    EXPECT_TRUE(ListRegisteredFilters().empty());
    // Nothing but the filter's registration was written under this class, so the class key goes as
    // well.
    EXPECT_FALSE(registry::Key::Open(registry::Hive::ClassesRoot, "CLSID\\" + com::FormatGuid(kDecoderClass)));
    // Removing a class that is no longer registered counts as success.
    EXPECT_EQ(UnregisterFilter(kDecoderClass), com::S_OK);
}

TEST_F(SetupTest, RegisteringAgainReplacesThePins)
{
    FilterSetup setup = DecoderSetup();
    ASSERT_EQ(RegisterFilter(setup), com::S_OK);
    // Four pins become one, and its two media types become one. A registration that merged with
    // the old keys would still list the rest.
    setup.pins.resize(1);
    setup.pins[0].mediaTypes.pop_back();
    setup.merit = MERIT_DO_NOT_USE;
    ASSERT_EQ(RegisterFilter(setup), com::S_OK);
    EXPECT_EQ(ListRegisteredFilters(), std::vector<FilterSetup>{setup});
}

TEST_F(SetupTest, ClassKeysOfTheComponentLayerStay)
{
    // What a module's registration wrote before its filter step.
    auto classKey = registry::Key::Open(registry::Hive::ClassesRoot, "CLSID\\" + com::FormatGuid(kDecoderClass), true);
    ASSERT_TRUE(classKey);
    ASSERT_TRUE(classKey->SetString("", "Corvista Video Decoder Filter"));
    ASSERT_EQ(RegisterFilterSetup(DecoderSetup(), true), com::S_OK);
    ASSERT_EQ(RegisterFilterSetup(DecoderSetup(), false), com::S_OK);
    // The install and uninstall steps may touch just what belongs to the filter: the class name
    // written beforehand stays, while the merit value is gone.
    EXPECT_EQ(classKey->GetString(""), "Corvista Video Decoder Filter");
    EXPECT_FALSE(classKey->GetDword("Merit"));
}

TEST_F(SetupTest, PinNamesThatCannotBeKeysAreRefused)
{
    // A backslash separates keys in a path, so it cannot be part of a name. An empty name, a space
    // at either end and a control character are refused too.
    for (const char* name : {"", "In\\Out", " Video In", "Video In ", "Bad\tName"}) {
        FilterSetup setup = DecoderSetup();
        setup.pins[1].name = name;
        EXPECT_EQ(RegisterFilter(setup), com::E_INVALIDARG) << name;
    }
    FilterSetup twice = DecoderSetup();
    // Two pins of the same name would share one key.
    twice.pins[1].name = twice.pins[0].name;
    EXPECT_EQ(RegisterFilter(twice), com::E_INVALIDARG);
    // A refused registration leaves no partly written filter behind.
    EXPECT_TRUE(ListRegisteredFilters().empty());
}

TEST_F(SetupTest, EntriesThatAreNotClassIdsAreSkipped)
{
    ASSERT_EQ(RegisterFilter(DecoderSetup()), com::S_OK);
    // The last argument creates the key. The listing must pass over it and still return the real
    // filter beside it.
    ASSERT_TRUE(registry::Key::Open(registry::Hive::ClassesRoot, "Filter\\not a class id", true));
    const auto filters = ListRegisteredFilters();
    ASSERT_EQ(filters.size(), 1u);
    EXPECT_EQ(filters[0].clsid, kDecoderClass);
}

// A filter's own setup data, through IAMovieSetup.
class RegisteredFilter final : public CBaseFilter {
public:
    static ComPtr<RegisteredFilter> Create() { return ComPtr<RegisteredFilter>(new RegisteredFilter()); }
    int GetPinCount() override { return 0; }
    CBasePin* GetPin(int) override { return nullptr; }
    // The data is a member, so the pointer is valid for as long as the filter lives.
    const FilterSetup* GetSetupData() override { return &setup_; }

private:
    RegisteredFilter() : CBaseFilter("Registered", nullptr, &lock_, kDecoderClass) {}
    CCritSec lock_;
    FilterSetup setup_ = DecoderSetup();
};

TEST_F(SetupTest, FiltersRegisterThemselves)
{
    // The interface pointer holds its own reference, which keeps the filter alive once the
    // temporary from Create is gone.
    const ComPtr<IAMovieSetup> setup = RegisteredFilter::Create().As<IAMovieSetup>();
    ASSERT_TRUE(setup);
    ASSERT_EQ(setup->Register(), com::S_OK);
    EXPECT_EQ(ListRegisteredFilters(), std::vector<FilterSetup>{DecoderSetup()});
    ASSERT_EQ(setup->Unregister(), com::S_OK);
    EXPECT_TRUE(ListRegisteredFilters().empty());
    // S_FALSE is a success code, so a caller that checks for failure alone does not see the
    // difference.
    EXPECT_EQ(CaptureRenderer::Create()->Register(), com::S_FALSE);
}

} // namespace
