// The about window's texts, addresses and place, without the window.
#pragma once

#include <string>

namespace farbeacon {

// "Info über Farbeacon"
std::string AboutCaption();
// The program, its short version and slogan, the maker line with the span of years up to
// `currentYear`, and the maker's texts; line breaks are single carriage returns.
std::string AboutText(int currentYear);
// The e-mail to the maker: "mailto:<address>?subject=Ihre Software Farbeacon (V1.0) unter
// Windows <system version>".
std::string MakerMailAddress();
// The maker's update page for this program, version and system, all in lower case.
std::string UpdatePageAddress();

struct ScreenPoint {
    int left = 0;
    int top = 0;
    bool operator==(const ScreenPoint&) const = default;
};
// CenterForm: the window's place centred on the screen (halves by integer division).
ScreenPoint CenterForm(int screenWidth, int screenHeight, int windowWidth, int windowHeight);
// The about window's place: the top left corner on a screen at most 480 pixels high or at most
// 640 wide, else centred.
ScreenPoint AboutWindowPosition(int screenWidth, int screenHeight, int windowWidth, int windowHeight);

} // namespace farbeacon
