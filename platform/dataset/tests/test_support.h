// Helpers shared by the dataset tests: the canonical dump form of a table (the
// same as packet_ref.py prints), hex fixtures, and running the reference reader.
#pragma once

#include "platform/dataset/table.h"

#include <filesystem>
#include <string>

#include <ostream>

namespace dataset {
// Readable values in test failure messages.
inline void PrintTo(const Value& value, std::ostream* out) {
    *out << (value.IsNull() ? std::string("null") : value.IsText() ? '"' + value.AsText() + '"' : value.AsText());
}
} // namespace dataset

namespace dataset::testing {

std::string Dump(const Table& table);
// Bytes of a fixture written as hex pairs with '#' comments.
std::string ReadHexFixture(const std::filesystem::path& file);
// Runs /usr/bin/python3 with the reference script and the arguments; returns
// its standard output. Fails the current test when the script fails.
std::string RunReference(const std::string& arguments);
std::string ReadFile(const std::filesystem::path& file);
void WriteFile(const std::filesystem::path& file, const std::string& bytes);

// A fresh folder under the system's temporary folder, removed at destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

} // namespace dataset::testing
