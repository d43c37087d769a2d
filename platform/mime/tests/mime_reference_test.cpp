// Compares the MIME layer with Python's email package on generated messages.
#include "platform/mime/mime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A tiny reader for the flat {"key": "string"} objects the generator writes.
std::string JsonString(const std::string& json, const std::string& key)
{
    std::size_t pos = json.find("\"" + key + "\": \"");
    if (pos == std::string::npos)
        return "<missing>";
    pos += key.size() + 5;
    std::string out;
    for (; pos < json.size() && json[pos] != '"'; ++pos) {
        if (json[pos] != '\\') {
            out += json[pos];
            continue;
        }
        const char e = json[++pos];
        switch (e) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': out += static_cast<char>(std::stoi(json.substr(pos + 1, 4), nullptr, 16)); pos += 4; break;
        default: out += e;
        }
    }
    return out;
}

// Line ends and blank runs differ between the two decoders without meaning.
std::string Normalized(const std::string& s)
{
    std::string out;
    bool blank = false;
    for (const char c : s) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            blank = true;
            continue;
        }
        if (blank && !out.empty())
            out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

TEST(MimeReference, AgreesWithPythonEmailPackage)
{
    const fs::path dir = fs::temp_directory_path() / ("mime_ref_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string command =
        std::string("/usr/bin/python3 ") + SUITE_TEST_DIR + "/tests/mime_reference.py " + dir.string();
    ASSERT_EQ(std::system(command.c_str()), 0) << "the reference generator failed";

    int compared = 0;
    for (int n = 0; fs::exists(dir / (std::to_string(n) + ".eml")); ++n, ++compared) {
        SCOPED_TRACE("message " + std::to_string(n));
        const auto lines = mime::SplitLines(ReadAll(dir / (std::to_string(n) + ".eml")));
        const std::string expected = ReadAll(dir / (std::to_string(n) + ".json"));
        const mime::Part message = mime::ParseMessage(lines);
        EXPECT_EQ(Normalized(message.headers.Decoded("Subject")), Normalized(JsonString(expected, "subject")));
        EXPECT_EQ(mime::ExtractAddress(message.headers.Decoded("From")), JsonString(expected, "from_address"));
        EXPECT_EQ(Normalized(mime::LastTextBody(message)), Normalized(JsonString(expected, "last_text")));
    }
    EXPECT_EQ(compared, 24);
    fs::remove_all(dir);
}

} // namespace
