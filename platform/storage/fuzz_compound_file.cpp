// libFuzzer entry for opening compound files. Input: the bytes of a file on
// disk. Any bytes must open or give an error; a file that does not open must be
// left exactly as it was; a file that opens must take a new stream and read back
// with every stream it had unchanged.
#include "platform/storage/compound_file.h"
#include "platform/text/text.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace {

void Require(bool ok)
{
    if (!ok)
        std::abort();
}

// One file per process, removed after each input; Commit's temporary files sit beside it.
std::filesystem::path InputPath()
{
    const char* tmp = std::getenv("TMPDIR");
    return std::filesystem::path(tmp && *tmp ? tmp : "/tmp") / ("compound-fuzz-" + std::to_string(::getpid()));
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    Require(static_cast<bool>(out));
}

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each stream name with the bytes a look-up of that name gives; the order of
// entries is the library's, so they are compared as a set.
using Streams = std::multimap<std::string, std::string>;

Streams StreamsOf(const storage::CompoundFile& file)
{
    Streams streams;
    for (const std::string& name : file.StreamNames()) {
        std::string bytes;
        Require(file.ReadStream(name, bytes));
        streams.emplace(name, std::move(bytes));
    }
    return streams;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::filesystem::path path = InputPath();
    WriteFile(path, input);

    std::string error;
    auto reader = storage::CompoundFile::Open(path, storage::CompoundFile::Access::Read, &error);
    if (!reader) {
        Require(!error.empty());
        if (!input.empty()) {
            Require(storage::CompoundFile::OpenOrCreate(path, &error) == nullptr);
            Require(ReadFile(path) == input);
        }
        std::filesystem::remove(path);
        return 0;
    }
    const Streams before = StreamsOf(*reader);
    Require(storage::CompoundFile::OpenOrCreate(path, &error) == nullptr); // the reader holds the lock
    reader.reset();

    auto writer = storage::CompoundFile::OpenOrCreate(path, &error);
    Require(writer != nullptr);
    const std::string added = input.substr(0, 4096);
    if (!writer->WriteStream("Fuzz", added, &error)) {
        Require(!error.empty());
    } else if (!writer->Commit(&error)) {
        Require(!error.empty());
        Require(ReadFile(path) == input);
    } else {
        Streams expected = before;
        bool replaced = false;
        for (auto& [name, bytes] : expected) {
            if (text::SameText(name, "Fuzz")) {
                bytes = added;
                replaced = true;
            }
        }
        if (!replaced)
            expected.emplace("Fuzz", added);
        writer.reset();
        const auto reread = storage::CompoundFile::Open(path, storage::CompoundFile::Access::Read, &error);
        Require(reread != nullptr);
        Require(StreamsOf(*reread) == expected);
    }
    std::filesystem::remove(path);
    return 0;
}
