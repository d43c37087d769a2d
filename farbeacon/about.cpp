#include "farbeacon/about.h"

#include "farbeacon/util.h"
#include "platform/text/text.h"

namespace farbeacon {

std::string AboutCaption()
{
    return "Info über " + std::string(kProgramName);
}

std::string AboutText(int currentYear)
{
    const std::string slogan(kProgramSlogan);
    return std::string(kProgramName) + VersionText(256) + IIfText(" – ", "", !slogan.empty()) + slogan + "\r\r" +
           "© " + std::to_string(kMakerFirstYear) + "–" + std::to_string(currentYear) + " " + std::string(kMakerName) +
           "\r\r" + std::string(kMakerTexts);
}

std::string MakerMailAddress()
{
    return "mailto:" + std::string(kMakerMailAddress) + "?subject=Ihre Software " + std::string(kProgramName) +
           VersionText(256) + " unter Windows " + WindowsVersionText();
}

std::string UpdatePageAddress()
{
    return text::LowerCase(FormatTemplate(std::string(kMakerWebAddress) + "/?find_update&app=%1&ver=%2&win=%3",
                                          {kProgramName, VersionText(1), WindowsVersionText()}));
}

ScreenPoint CenterForm(int screenWidth, int screenHeight, int windowWidth, int windowHeight)
{
    return {(screenWidth - windowWidth) / 2, (screenHeight - windowHeight) / 2};
}

ScreenPoint AboutWindowPosition(int screenWidth, int screenHeight, int windowWidth, int windowHeight)
{
    if (screenHeight <= 480 || screenWidth <= 640)
        return {0, 0};
    return CenterForm(screenWidth, screenHeight, windowWidth, windowHeight);
}

} // namespace farbeacon
