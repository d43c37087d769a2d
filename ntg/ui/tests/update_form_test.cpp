// The update window against the HTTP peer (Python's http.server): the offer and its Yes, the
// time-out with a translated button caption, and closing while the request runs.
#include "ntg/ui/update_form.h"

#include "ntg/ui/translation.h"
#include "platform/ui/action.h"
#include "platform/ui/testing/qt_test.h"
#include "tests/peers/http_server.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include <filesystem>
#include <fstream>

namespace ntg {
namespace {

namespace fs = std::filesystem;
using ui::Button;

class UpdateWindow : public ::testing::Test {
protected:
    UpdateWindow()
    {
        std::string pattern = (fs::temp_directory_path() / "update-ui-XXXXXX").string();
        folder_ = ::mkdtemp(pattern.data());
        Write("language.ini", "[Config]\nLanguage=English\n");
        SetLanguageFolders(folder_);
    }
    ~UpdateWindow() override { fs::remove_all(folder_); }
    void Write(const std::string& name, const std::string& bytes)
    {
        std::ofstream(folder_ / name, std::ios::binary | std::ios::trunc) << bytes;
    }

    ui::ScriptedMessages messages;

private:
    fs::path folder_;
};

UpdateSettings At(const std::string& url)
{
    return {.UpdateUrl = url, .UpdateDate = "20030111"};
}

TEST_F(UpdateWindow, ANewerVersionAndYesCloseTheWindowWithTheDownloadWanted)
{
    peers::HttpServer server({.pages = {{.path = "/update.htm", .body = "prog.zip=20040215\r\n<html></html>"}}});
    TUpdFrm form(At(server.Url() + "/update.htm"));
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Nettlegard\xC2\xAE - UpdateCenter"));
    EXPECT_TRUE(ui::ChildAs<QPlainTextEdit>(&form, "InfoMem")->toPlainText().startsWith(QString::fromUtf8("\xC3\x9C" "ber den Update-Check")));
    EXPECT_EQ(ui::ChildAs<QLabel>(&form, "lblStatus")->text(), "....");
    EXPECT_TRUE(ui::ChildAs<QPushButton>(&form, "CompareBtn")->isHidden());
    EXPECT_TRUE(ui::ChildAs<QPushButton>(&form, "BitBtn1")->isHidden());

    messages.Answer(Button::Yes);
    form.show();
    ui::SaveScreenshot(&form, "update_idle");
    ui::Click(&form, "UpdBtn");
    // The question is answered from the script; Yes closes the window.
    for (int i = 0; i < 100 && form.isVisible(); ++i)
        ui::PumpEventsFor(std::chrono::milliseconds(50));
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), ui::ModalResult::Ok);
    EXPECT_TRUE(form.DownloadWanted());
    ASSERT_EQ(messages.Boxes().size(), 1u);
    EXPECT_EQ(messages.Boxes()[0].kind, ui::MessageKind::Confirmation);
    EXPECT_EQ(ui::ChildAs<QLabel>(&form, "lblStatus")->text(), "Ready!");
}

TEST_F(UpdateWindow, TheCountdownKeepsATranslatedCaptionAndTimesOut)
{
    Write("language.ini", "[Config]\nLanguage=German\n");
    Write("German.lng", "[German]\nUpdFrm.UpdBtn.Caption=Pr\xC3\xBC" "fen\n");
    peers::HttpServer silent({.silent = true});
    TUpdFrm form(At(silent.Url() + "/update.htm"), nullptr, nullptr, 2);
    auto* button = ui::ChildAs<QPushButton>(&form, "UpdBtn");
    EXPECT_EQ(button->text(), QString::fromUtf8("Pr\xC3\xBC" "fen"));

    std::vector<QString> captions;
    messages.Answer(Button::Ok);
    form.show();
    form.UpdBtnClick();
    EXPECT_FALSE(button->isEnabled());
    for (int i = 0; i < 60 && messages.Boxes().empty(); ++i) {
        ui::PumpEventsFor(std::chrono::milliseconds(50));
        if (captions.empty() || captions.back() != button->text())
            captions.push_back(button->text());
    }
    ASSERT_EQ(messages.Boxes().size(), 1u);
    EXPECT_EQ(messages.Boxes()[0].kind, ui::MessageKind::Error);
    EXPECT_TRUE(messages.Boxes()[0].text.startsWith("Connection with Update-Server failed!"));
    EXPECT_NE(std::find(captions.begin(), captions.end(), QString::fromUtf8("Pr\xC3\xBC" "fen 1 Sek.")), captions.end());
    EXPECT_EQ(button->text(), QString::fromUtf8("Pr\xC3\xBC" "fen"));
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(ui::ChildAs<QProgressBar>(&form, "ProgressBar")->value(), 0);
    EXPECT_TRUE(silent.AllClosed());
    Write("language.ini", "[Config]\nLanguage=English\n");
}

TEST_F(UpdateWindow, ClosingDuringTheRequestShowsNoBoxAfterwards)
{
    peers::HttpServer silent({.silent = true});
    TUpdFrm form(At(silent.Url() + "/update.htm"), nullptr, nullptr, 2);
    ui::RunModal(form, {[&](QWidget* window) {
        ui::Click(window, "UpdBtn");
        ASSERT_EQ(silent.Requests(1).size(), 1u);
        ui::SaveScreenshot(window, "update_waiting");
        ui::Click(window, "CanBtn");
    }});
    EXPECT_TRUE(silent.AllClosed());
    ui::PumpEventsFor(std::chrono::milliseconds(3000));
    EXPECT_TRUE(messages.Boxes().empty());
    EXPECT_FALSE(form.DownloadWanted());
}

} // namespace
} // namespace ntg
