// The maker of the publisher as its windows name it: web site, support address and texts. Kept
// here, in one place.
#pragma once

#include <string_view>

namespace farbeacon {

inline constexpr std::string_view kMakerName = "Farbeacon-Projekt";
inline constexpr std::string_view kMakerWebAddress = "https://farbeacon.example.org";
inline constexpr std::string_view kMakerMailAddress = "support@farbeacon.example.org";
// The first year of the span in the about window's maker line; the span ends with the current year.
inline constexpr int kMakerFirstYear = 2002;
inline constexpr std::string_view kProgramSlogan = "Verbindet Ihren Heim-Web-Server mit dem Internet";
// The maker's further texts in the about window: terms of use and a request for suggestions.
// Line breaks are single carriage returns.
inline constexpr std::string_view kMakerTexts =
    "Farbeacon ist Freeware: Sie dürfen das Programm kostenlos benutzen und unverändert weitergeben. "
    "Die Benutzung geschieht auf eigene Gefahr; für Schäden durch das Programm wird keine Haftung "
    "übernommen.\r\r"
    "Über Anregungen und Verbesserungsvorschläge freuen wir uns! Schreiben Sie uns, oder besuchen Sie "
    "unsere Website farbeacon.example.org.";
// The tool tip of the maker's banner and logo.
inline constexpr std::string_view kMakerBannerTip = "Lernen Sie auch unsere anderen Programme kennen!";

} // namespace farbeacon
