#include "test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace dataset::testing {
namespace {

std::string Quote(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F || c == '"' || c == '\\') {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string TypeName(const FieldDef& field) {
    switch (field.type) {
    case FieldType::AutoInc: return "autoinc";
    case FieldType::Integer: return "integer";
    case FieldType::Word: return "word";
    case FieldType::Boolean: return "boolean";
    case FieldType::String: return "string(" + std::to_string(field.width) + ")";
    case FieldType::Memo: return "memo";
    default: return std::string(FieldTypeName(field.type));
    }
}

} // namespace

std::string Dump(const Table& table) {
    std::string out;
    bool has_autoinc = false;
    for (const FieldDef& field : table.fields()) {
        int flags = (field.read_only ? 2 : 0) | (field.required ? 4 : 0);
        out += "column " + field.name + " " + TypeName(field) + " flags=" + std::to_string(flags) + "\n";
        has_autoinc |= field.type == FieldType::AutoInc;
    }
    out += "autoinc " + (has_autoinc ? std::to_string(table.NextAutoInc()) : std::string("none")) + "\n";
    for (RowId id : table.AllRows()) {
        out += "row";
        Record record = *table.Get(id);
        for (const Value& value : record.values()) {
            out += "\t";
            if (value.IsNull()) out += "null";
            else if (value.IsBoolean()) out += value.AsBoolean() ? "true" : "false";
            else if (value.IsInteger()) out += std::to_string(value.AsInteger());
            else out += Quote(value.TextView());
        }
        out += "\n";
    }
    return out;
}

std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteFile(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string ReadHexFixture(const std::filesystem::path& file) {
    std::istringstream lines(ReadFile(file));
    std::string line, bytes;
    while (std::getline(lines, line)) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string word;
        while (words >> word) bytes.push_back(static_cast<char>(std::stoi(word, nullptr, 16)));
    }
    return bytes;
}

std::string RunReference(const std::string& arguments) {
    std::string command = "/usr/bin/python3 '" SUITE_SOURCE_DIR "/platform/dataset/tests/packet_ref.py' " + arguments;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "cannot run " << command;
        return {};
    }
    std::string out;
    std::array<char, 4096> buf;
    while (std::size_t n = fread(buf.data(), 1, buf.size(), pipe)) out.append(buf.data(), n);
    int status = pclose(pipe);
    EXPECT_EQ(status, 0) << command;
    return out;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "dataset-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

} // namespace dataset::testing
