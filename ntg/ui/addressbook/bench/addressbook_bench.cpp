// Importing an exchange file of 1,000 and 5,000 contacts with all 27 columns into an empty
// address book, the final write of "addressbook.dat" included. Target: at most 1 s for 5,000.
#include "ntg/ui/addressbook/address_book.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// A contact as people keep them: German and Russian names, streets with commas and line
// breaks, a few addresses, phone numbers and web pages.
std::string ContactLine(int i) {
    const char* firsts[] = {"Anna", "Jürgen", "Иван", "Claire", "Łukasz", "Mehmet"};
    const char* lasts[] = {"Berg", "Müller", "Петров", "Dubois", "Nowak", "Yılmaz"};
    // The last name moves on once every six contacts, so the 36 name pairs repeat only after i =
    // 35; the number appended below keeps the records distinct. For i = 8 this gives "Иван",
    // "Müller" and "8".
    const std::string first = firsts[i % 6], last = lasts[(i / 6) % 6], n = std::to_string(i);
    // Values stand in column order, matched to the header by position alone, so a change to the
    // columns must be made here at the same place.
    const std::string values[ntg::kCsvColumnCount] = {
        first,
        last + n,
        i % 3 ? "" : "Maria",
        last + n + ", " + first,
        "nick" + n,
        first + "." + n + "@example.org",
        "Hauptstraße " + n + ", Hinterhaus\r\n" + std::to_string(i % 5) + ". Stock",
        "Köln",
        std::to_string(50000 + i % 1000),
        "NRW",
        "Deutschland",
        "+49 221 " + n,
        "+49 221 " + n + "9",
        "+49 170 " + n,
        "www.example.org/~" + n,
        "Industriestraße " + std::to_string(i % 90) + "\r\nTor 3",
        "Bonn",
        "53111",
        "NRW",
        "Deutschland",
        "https://firma" + std::to_string(i % 40) + ".example.com/",
        "+49 228 " + n,
        "+49 228 " + n + "1",
        "Firma " + std::to_string(i % 40) + " GmbH & Co. KG",
        "Ingenieurin",
        "Entwicklung",
        "Raum \"" + std::to_string(i % 300) + "\"",
    };
    std::string line;
    for (std::size_t c = 0; c < ntg::kCsvColumnCount; ++c) line += (c ? "," : "") + ntg::CsvValue(values[c]);
    return line + "\r\n";
}

void BM_ImportCsv(benchmark::State& state) {
    // The process id keeps two runs at the same time out of each other's folder.
    const fs::path folder = fs::temp_directory_path() / ("addressbook-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path csv = folder / "contacts.csv";
    {
        // Binary mode keeps each "\r\n" as written, and the enclosing block closes the stream, so
        // the whole file is on disk before the first import reads it.
        std::ofstream out(csv, std::ios::binary);
        for (std::size_t c = 0; c < ntg::kCsvColumnCount; ++c) out << (c ? "," : "") << ntg::ColumnNames[c];
        out << "\r\n";
        for (int i = 0; i < state.range(0); ++i) out << ContactLine(i);
    }
    for (auto _ : state) {
        state.PauseTiming();
        // Each pass must start without the previous pass's contacts. On the first pass there is no
        // file yet, which remove accepts.
        fs::remove(folder / "addressbook.dat");
        state.ResumeTiming();
        // The book is destroyed at the end of each pass with the clock running, so its destructor
        // counts too.
        ntg::AddressBook book({.folder = folder});
        const ntg::CsvHeader header = ntg::ReadCsvHeader(csv);
        const ntg::CsvImport result = ntg::ImportCsv(book, csv, header.columns);
        // An incomplete import could pass for a fast one, so it is reported as an error.
        if (result.imported != state.range(0) || !result.error.empty()) state.SkipWithError("import failed");
        benchmark::DoNotOptimize(book.cdsAdressBook.Count());
    }
    // Gives a rate in contacts per second: 3 passes of 5,000 count as 15,000 items.
    state.SetItemsProcessed(state.iterations() * state.range(0));
    fs::remove_all(folder);
}
BENCHMARK(BM_ImportCsv)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
