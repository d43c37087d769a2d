// mpeg2-syntax-writer [--small] OUTDIR: writes the exact-tier streams (or the small fuzzing
// seeds) as OUTDIR/<name>.m2v and prints "<name> <width> <height>" for each.
#include <cstdio>
#include <fstream>
#include <string>

#include "syntax_writer.h"

// Exits with 2 for a wrong argument count, 1 at the first stream that fails to write, and 0
// otherwise. Streams written before a failure stay on disk.
int main(int argc, char** argv) {
    const bool small = argc == 3 && std::string(argv[1]) == "--small";
    if (argc != 2 && !small) {
        std::fprintf(stderr, "usage: mpeg2-syntax-writer [--small] OUTDIR\n");
        return 2;
    }
    // The last argument is the directory in both forms. It must already exist, because ofstream
    // creates files but not directories.
    const char* dir = argv[argc - 1];
    const auto list = small ? corvista::mpeg2::testing::small_syntax_streams()
                            : corvista::mpeg2::testing::syntax_stream_catalogue();
    for (const auto& options : list) {
        const auto bytes = corvista::mpeg2::testing::write_syntax_stream(options);
        const std::string path = std::string(dir) + "/" + options.name + ".m2v";
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // A failed open shows here too: it sets failbit, and the write leaves it set.
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s %d %d\n", options.name.c_str(), options.width, options.height);
    }
    return 0;
}
