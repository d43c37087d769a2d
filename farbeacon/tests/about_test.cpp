// The about window's texts, addresses and place.
#include "farbeacon/about.h"

#include "farbeacon/util.h"

#include <gtest/gtest.h>

#include <regex>

namespace farbeacon {
namespace {

TEST(About, TextNamesProgramVersionSloganAndTheYears)
{
    EXPECT_EQ(AboutCaption(), "Info über Farbeacon");
    const std::string text = AboutText(2031);
    EXPECT_TRUE(text.starts_with("Farbeacon (V1.0) – Verbindet Ihren Heim-Web-Server mit dem Internet\r\r© 2002–2031 "))
        << text;
    EXPECT_NE(text.find(std::string(kMakerName) + "\r\r" + std::string(kMakerTexts)), std::string::npos);
    EXPECT_EQ(text.find('\n'), std::string::npos) << "line breaks are single carriage returns";
}

TEST(About, MailAndUpdateAddresses)
{
    const std::string system = WindowsVersionText();
    // The match must cover the whole text, so exactly three numbers joined by dots pass; both
    // addresses below must then carry this same value.
    EXPECT_TRUE(std::regex_match(system, std::regex("[0-9]+\\.[0-9]+\\.[0-9]+"))) << system;
    EXPECT_EQ(MakerMailAddress(), "mailto:support@farbeacon.example.org?subject=Ihre Software Farbeacon (V1.0) unter Windows " +
                                      system);
    EXPECT_EQ(UpdatePageAddress(),
              "https://farbeacon.example.org/?find_update&app=farbeacon&ver=1.0.50&win=" + system);
}

TEST(About, TopLeftOnSmallScreensElseCentred)
{
    // A width up to 640 or a height up to 480 puts the window at 0,0; only beyond both is it
    // centred. 641 - 500 = 141 halves to 70, and a window larger than the screen gets a negative
    // place: (800 - 900) / 2 = -50.
    const struct {
        int screenWidth, screenHeight, windowWidth, windowHeight;
        ScreenPoint expected;
    } cases[] = {
        {640, 480, 500, 300, {0, 0}},
        {800, 480, 500, 300, {0, 0}},
        {640, 1024, 500, 300, {0, 0}},
        {641, 481, 500, 300, {70, 90}},
        {1024, 768, 501, 301, {261, 233}},
        {800, 600, 900, 700, {-50, -50}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AboutWindowPosition(c.screenWidth, c.screenHeight, c.windowWidth, c.windowHeight), c.expected)
            << c.screenWidth << "x" << c.screenHeight;
    }
}

} // namespace
} // namespace farbeacon
