// Fuzz target for language files: the first fuzzed byte chooses the language (and so the code page
// a file that is not UTF-8 is read in), the rest is its ".lng" file (ini form), read by a translator
// that translates a window of every kind and a few texts. Whatever the file holds, every text that
// comes out is UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "ntg/engine/settings/translator.h"
#include "platform/text/text.h"

namespace {

namespace fs = std::filesystem;

void RequireUtf8(const std::string& text) {
    if (!text::IsValidUtf8(text)) {
        std::fprintf(stderr, "language file: a translation is not UTF-8\n");
        std::abort();
    }
}

// A window component of any kind, with a few texts in each of its lists.
class Component : public ntg::UiComponent {
public:
    Component(std::string name, Kind kind, std::vector<UiComponent*> owned = {})
        : name_(std::move(name)), kind_(kind), owned_(std::move(owned)) {}
    std::string Name() const override { return name_; }
    std::vector<UiComponent*> OwnedComponents() const override { return owned_; }
    Kind ComponentKind() const override { return kind_; }
    std::optional<std::string> Caption() const override { return caption_; }
    void SetCaption(const std::string& caption) override {
        RequireUtf8(caption);
        caption_ = caption;
    }
    int TextCount(TextList) const override { return 3; }
    std::string Text(TextList list, int index) const override { return texts_[static_cast<int>(list)][index]; }
    void SetText(TextList list, int index, const std::string& text) override {
        RequireUtf8(text);
        texts_[static_cast<int>(list)][index] = text;
    }

private:
    std::string name_;
    Kind kind_;
    std::vector<UiComponent*> owned_;
    std::string caption_ = "Caption";
    std::string texts_[4][3] = {{"a", "b", "c"}, {"d", "e", "f"}, {"g", "h", "i"}, {"j", "k", "l"}};
};

fs::path Folder() {
    const fs::path folder = fs::temp_directory_path() / ("language-fuzz-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    return folder;
}

// Languages of single-byte and multi-byte code pages.
constexpr const char* kLanguages[] = {"English", "Russian", "Greek", "Thai", "Japanese", "Chinese (Traditional)",
                                      "Korean", "Vietnamese"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fs::path folder = Folder();
    if (size == 0) return 0;
    const std::string language = kLanguages[data[0] % std::size(kLanguages)];
    std::ofstream(folder / "language.ini", std::ios::trunc) << "[Config]\nLanguage=" << language << "\n";
    std::ofstream(folder / (language + ".lng"), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));

    Component list("ListView1", Component::Kind::ListView);
    Component bar("ActionMainMenuBar1", Component::Kind::ActionMenuBar);
    Component grid("DBGrid1", Component::Kind::DataGrid);
    Component button("Button1", Component::Kind::Plain);
    Component unnamed("", Component::Kind::Plain, {&button});
    Component form("MainForm", Component::Kind::Plain, {&list, &bar, &grid, &unnamed});
    Component application("", Component::Kind::Plain, {&form});

    ntg::Translator translator({folder, {}, &application});
    translator.WalkComponents(nullptr, "");
    RequireUtf8(translator.Translate("MainForm.Caption", "default"));
    RequireUtf8(translator.Translate("Messages.Error", "default"));
    (void)translator.ListLanguages();
    return 0;
}
