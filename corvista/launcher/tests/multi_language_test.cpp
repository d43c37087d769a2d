// The MultiLanguage engine over the framework's chain of strings: loading,
// applying, writing missing keys back, and its listeners. Runs the framework
// in this process (its folder holds no packages).
#include "corvista/launcher/frame.h"
#include "corvista/launcher/launcher_texts.h"
#include "corvista/launcher/translatable_string.h"
#include "platform/sys/files.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

// The frame and its chain of strings last for the whole process, while SetUp() runs for each test,
// so both are set up only the first time.
bool frameStarted = false;

// A package's listener: records what it sees when notified.
struct Listener {
    // Must stay the first member: Notify() receives a pointer to it and casts that back to the
    // whole Listener.
    VQ_LanguageListener abi;
    std::vector<std::string> seen;
    static void Notify(VQ_LanguageListener* self)
    {
        auto* listener = reinterpret_cast<Listener*>(self);
        char buffer[VQ_SETTINGS_TEXT_SIZE];
        // What a listener reading its own entries would get before setting its section.
        const bool inDefault = self->store && self->store->ops->ReadString(self->store, "Marker", buffer);
        // "Marker" stands only in [Default]. "default/Error" therefore means the store was in that
        // section and the caption still English; "-/Fehler" means another section was set and the
        // caption already translated.
        listener->seen.push_back(std::string(inDefault ? buffer : "-") + "/" +
                                 vq::Text(vq::LauncherText::ErrorCaption));
    }
    static constexpr VQ_LanguageListenerOps kOps = {&Notify};
    // The store starts as null; AddListener() is expected to fill it.
    Listener() : abi{&kOps, nullptr, nullptr} {}
};

// Two strings of a package, in front of the launcher's.
vq::TranslatableString openDisc("Open disc");
// Both strings have static lifetime because the chain keeps pointing at them after a test ends.
vq::TranslatableString eject("Eject");

class MultiLanguageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!frameStarted) {
            VQ_StartFrame();
            vq::TranslatableString* const strings[] = {&openDisc, &eject};
            VQ_AddStrings(vq::LinkStrings(strings, 2));
            frameStarted = true;
        }
        dir_ = fs::temp_directory_path() / ("multi_language_test_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "Languages");
        engine_ = reinterpret_cast<VQ_MultiLanguageEngine*>(VQ_CreateObject(VQ_CLASS_MULTI_LANGUAGE));
        ASSERT_NE(engine_, nullptr);
    }
    void TearDown() override
    {
        // The engine is shared while anyone holds it, so a reference left over here would carry
        // this test's language file into the next one.
        VQ_Release(VQ_AS_OBJECT(engine_));
        // The launcher's strings live for the process: back to their defaults.
        VQ_TranslatableString* head = nullptr;
        // The chain holds the package's two strings as well as the launcher's, so one walk resets
        // them all.
        VQ_GetStrings(&head);
        for (VQ_TranslatableString* s = head; s; s = s->next)
            s->ops->SetTranslation(s, nullptr);
        fs::remove_all(dir_);
    }

    fs::path Language(const std::string& content)
    {
        // The name is the same each time, so a second call within a test overwrites the first
        // file.
        const fs::path path = dir_ / "Languages" / "English.ini";
        std::ofstream(path) << content;
        return path;
    }

    fs::path dir_;
    VQ_MultiLanguageEngine* engine_ = nullptr;
};

TEST_F(MultiLanguageTest, ATranslatedEntryReplacesTheEnglishText)
{
    engine_->ops->Load(engine_, Language("[Strings]\nSTR_050675=Fehler\n").c_str());
    engine_->ops->Apply(engine_);
    EXPECT_STREQ(vq::Text(vq::LauncherText::ErrorCaption), "Fehler");
    // The file has no entry for this text, so it keeps its English default.
    EXPECT_STREQ(vq::Text(vq::LauncherText::WarningCaption), "Warning");
}

TEST_F(MultiLanguageTest, BackslashNInAnEntryBreaksTheLine)
{
    // In the file itself these are a backslash and a letter. The pair "\n" becomes a line break,
    // while "\x" is no known pair and stays as two characters.
    engine_->ops->Load(engine_, Language("[Strings]\nSTR_050675=Zeile 1\\nZeile 2\\x\n").c_str());
    engine_->ops->Apply(engine_);
    EXPECT_STREQ(vq::Text(vq::LauncherText::ErrorCaption), "Zeile 1\nZeile 2\\x");
}

TEST_F(MultiLanguageTest, ApplyOnAnEmptyFileWritesEveryKeyQuotedAndKeepsTheDefaults)
{
    const fs::path path = Language("");
    engine_->ops->Load(engine_, path.c_str());
    engine_->ops->Apply(engine_);
    const std::string file = sys::ReadFileBytes(path).value_or("");
    // Entries are written in the order of the chain: the package's strings first, then the
    // launcher's.
    const std::string start = "[Strings]\n" + vq::StringKey("Open disc") + "=\"Open disc\"\n" +
                              vq::StringKey("Eject") + "=\"Eject\"\nSTR_050675=\"Error\"\nSTR_070B99=\"Warning\"\n";
    // Finding the text at position 0 makes this a test for how the file starts; what follows is
    // checked separately.
    EXPECT_EQ(file.rfind(start, 0), 0u) << file;
    // A line break inside a text is written as backslash and n, which keeps each entry on one
    // line, and the quotes enclose the space at its end.
    EXPECT_NE(file.find("=\"An unexpected error (possibly incorrectly authored content) \\nwas encountered. "
                        "\\nCan't playback this DVD-Video disc. \"\n"),
              std::string::npos);
    int entries = 0;
    for (const char c : file)
        entries += c == '\n';
    // One section line, two package strings and eleven launcher texts make 14 lines. A new
    // launcher text changes the last number.
    EXPECT_EQ(entries, 1 + 2 + 11);
    VQ_TranslatableString* head = nullptr;
    VQ_GetStrings(&head);
    // Writing a missing key back must not also set it as a translation, so after the first Apply()
    // every string is still on its default.
    for (VQ_TranslatableString* s = head; s; s = s->next)
        EXPECT_EQ(s->translation, nullptr) << s->key;

    // Read back, the written defaults become translations, line breaks decoded.
    engine_->ops->Apply(engine_);
    EXPECT_STREQ(vq::Text(vq::LauncherText::DvdError1),
                 "An unexpected error (possibly incorrectly authored content) \nwas encountered. \nCan't playback "
                 "this DVD-Video disc. ");
}

TEST_F(MultiLanguageTest, AMissingLanguageFileLeavesTheEnglishTextsAndCreatesNoFolder)
{
    // The folder does not exist. Apply() would normally write the missing keys back, and here it
    // must neither do so by creating the folder nor disturb the texts.
    const fs::path missing = dir_ / "Nowhere" / "English.ini";
    engine_->ops->Load(engine_, missing.c_str());
    engine_->ops->Apply(engine_);
    EXPECT_STREQ(vq::Text(vq::LauncherText::ErrorCaption), "Error");
    EXPECT_FALSE(fs::exists(missing.parent_path()));
}

TEST_F(MultiLanguageTest, ThePackagesStringsAreFilledToo)
{
    // The key is derived from the English text, so the entry is found without a number written
    // into the test.
    engine_->ops->Load(engine_, Language("[Strings]\n" + vq::StringKey("Eject") + "=Auswerfen\n").c_str());
    engine_->ops->Apply(engine_);
    EXPECT_STREQ(eject.Text(), "Auswerfen");
    EXPECT_STREQ(openDisc.Text(), "Open disc");
}

TEST_F(MultiLanguageTest, TheEngineIsOneObjectWhileItLives)
{
    VQ_Object* again = VQ_CreateObject(VQ_CLASS_MULTI_LANGUAGE);
    EXPECT_EQ(again, VQ_AS_OBJECT(engine_));
    // This gives back only the extra reference; the fixture still holds the engine.
    VQ_Release(again);
    engine_->ops->Load(engine_, Language("[Strings]\nSTR_050675=Fehler\n").c_str());
    again = VQ_CreateObject(VQ_CLASS_MULTI_LANGUAGE);
    auto* same = reinterpret_cast<VQ_MultiLanguageEngine*>(again);
    // Nothing was loaded through this pointer, so the translated caption shows that the loaded
    // file belongs to the shared engine.
    same->ops->Apply(same); // the loaded file is the one in use
    EXPECT_STREQ(vq::Text(vq::LauncherText::ErrorCaption), "Fehler");
    VQ_Release(again);
}

TEST_F(MultiLanguageTest, ListenersAreToldWhenAddedAndBeforeTheTextsAreRefreshed)
{
    engine_->ops->Load(engine_, Language("[Default]\nMarker=default\n[Strings]\nSTR_050675=Fehler\n").c_str());
    // These live on the stack while the engine lasts until TearDown(), so each must be off the
    // list before the test ends.
    Listener first, second, removed;
    engine_->ops->AddListener(engine_, &first.abi);
    EXPECT_NE(first.abi.store, nullptr);
    // Adding a listener notifies it at once, before any Apply(), hence the English caption.
    EXPECT_EQ(first.seen, (std::vector<std::string>{"default/Error"}));
    engine_->ops->AddListener(engine_, &removed.abi);
    engine_->ops->AddListener(engine_, &second.abi);
    // Adding it again must not notify it either: first.seen ends with three entries, one from the
    // first adding and two from the Apply() calls.
    engine_->ops->AddListener(engine_, &first.abi); // listed once only
    engine_->ops->RemoveListener(engine_, &removed.abi);
    // Removing a listener that is no longer listed has no effect.
    engine_->ops->RemoveListener(engine_, &removed.abi);

    engine_->ops->Apply(engine_);
    // The first Apply() notifies while the texts are still English, then translates them and
    // leaves the store in [Strings]. This second one therefore records "-/Fehler".
    engine_->ops->Apply(engine_);
    // Told first, in the order added; the second time the section is still "Strings".
    EXPECT_EQ(first.seen, (std::vector<std::string>{"default/Error", "default/Error", "-/Fehler"}));
    EXPECT_EQ(second.seen, (std::vector<std::string>{"default/Error", "default/Error", "-/Fehler"}));
    // Its single entry dates from when it was added; neither Apply() reached it.
    EXPECT_EQ(removed.seen.size(), 1u);
    engine_->ops->RemoveListener(engine_, &first.abi);
    engine_->ops->RemoveListener(engine_, &second.abi);
}

} // namespace
