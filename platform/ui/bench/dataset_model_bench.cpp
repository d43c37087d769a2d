// How much a shown grid adds to filling a table, and how long a sort switch
// takes, over 10,000 rows shaped like the in-box's (offscreen).
//
//   AppendNoGrid          the appends alone
//   AppendGridBatch       the same inside one batch, the grid shown (one reset and a repaint at the end)
//   AppendGridEachRow/0   the same row by row, the grid following every row, one repaint at the end
//   AppendGridEachRow/1   ... and the window's events handled (so a repaint) after every row
//   SortSwitch            a shown grid of 10,000 rows switching between indexes, repaint included
//   Repaint               one repaint of that grid, for scale
#include "platform/ui/dataset_model.h"
#include "platform/ui/dbgrid.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

constexpr int kRows = 10'000;

std::unique_ptr<dataset::Table> InBoxLike()
{
    using dataset::FieldDef;
    auto table = std::make_unique<dataset::Table>(
        "inbox", std::vector<FieldDef>{FieldDef::AutoInc("id").ReadOnly(), FieldDef::Boolean("attachment"),
                                       FieldDef::DateTime("date"), FieldDef::String("from", 100),
                                       FieldDef::String("organization", 100), FieldDef::String("to", 100),
                                       FieldDef::String("subject", 100), FieldDef::Integer("size"),
                                       FieldDef::Blob("header"), FieldDef::Integer("idaction"),
                                       FieldDef::Integer("idaccount"), FieldDef::Integer("messagenum"),
                                       FieldDef::Boolean("Selected").Default(false)});
    for (const char* field : {"id", "attachment", "from", "to", "subject", "size", "date", "organization", "Selected"}) {
        table->AddIndex(std::string(field) + "_asc", field, dataset::Order::Ascending);
        table->AddIndex(std::string(field) + "_desc", field, dataset::Order::Descending);
    }
    table->SetIndex("id_asc");
    return table;
}

const std::string& Header()
{
    static const std::string header = [] {
        std::string text;
        for (int i = 0; i < 20; ++i)
            text += "Received: from relay" + std::to_string(i) + ".example.net by mx.example.org; Tue, 3 Jun 2003\r\n";
        return text;
    }();
    return header;
}

void AppendRow(dataset::Table& table, int n)
{
    dataset::Record row = table.NewRecord();
    row.Set("attachment", n % 7 == 0);
    row.Set("date", dataset::DateTime(std::chrono::seconds(1'054'000'000 + n * 97)));
    row.Set("from", "\"Sender " + std::to_string(n % 313) + "\" <sender" + std::to_string(n) + "@example.com>");
    row.Set("organization", "Organization " + std::to_string(n % 17));
    row.Set("to", "user@example.org");
    row.Set("subject", "Offer number " + std::to_string((n * 7919) % 10007) + " for you");
    row.Set("size", 1000 + (n * 31) % 90000);
    row.Set("header", Header());
    row.Set("idaccount", n % 3);
    row.Set("messagenum", n);
    table.Append(std::move(row));
}

std::vector<ui::GridColumn> InBoxColumns()
{
    return {{"Selected", "#", 20}, {"attachment", "@", 20}, {"from", "From", 160}, {"to", "To", 120},
            {"subject", "Subject", 200}, {"size", "Size", 50}, {"date", "Date", 110}, {"organization", "Organization", 100}};
}

struct ShownGrid {
    explicit ShownGrid(dataset::Table& table) : model(table, InBoxColumns())
    {
        grid.resize(900, 500);
        grid.SetModel(&model);
        grid.show();
        QCoreApplication::processEvents();
    }
    ~ShownGrid() { grid.SetModel(nullptr); }
    ui::DatasetModel model;
    ui::DbGrid grid;
};

// Each iteration fills a new table; making the table (and the grid) is not timed.
void AppendNoGrid(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto table = InBoxLike();
        state.ResumeTiming();
        for (int n = 0; n < kRows; ++n)
            AppendRow(*table, n);
        benchmark::DoNotOptimize(table->Count());
        state.PauseTiming();
        table.reset();
        state.ResumeTiming();
    }
}

void AppendGridBatch(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto table = InBoxLike();
        auto shown = std::make_unique<ShownGrid>(*table);
        state.ResumeTiming();
        {
            dataset::Batch batch(*table);
            for (int n = 0; n < kRows; ++n)
                AppendRow(*table, n);
        }
        shown->grid.repaint();
        benchmark::DoNotOptimize(shown->model.rowCount());
        state.PauseTiming();
        shown.reset();
        table.reset();
        state.ResumeTiming();
    }
}

// Row by row, the grid following every row; `events` handles the window's
// events (and so repaints) after every row, as the check does between its steps.
void AppendGridEachRow(benchmark::State& state)
{
    const bool events = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto table = InBoxLike();
        auto shown = std::make_unique<ShownGrid>(*table);
        state.ResumeTiming();
        for (int n = 0; n < kRows; ++n) {
            AppendRow(*table, n);
            if (events)
                QCoreApplication::processEvents();
        }
        shown->grid.repaint();
        benchmark::DoNotOptimize(shown->model.rowCount());
        state.PauseTiming();
        shown.reset();
        table.reset();
        state.ResumeTiming();
    }
}

void SortSwitch(benchmark::State& state)
{
    auto table = InBoxLike();
    for (int n = 0; n < kRows; ++n)
        AppendRow(*table, n);
    ShownGrid shown(*table);
    const char* indexes[] = {"from_asc", "subject_desc", "date_asc", "size_desc"};
    int next = 0;
    for (auto _ : state) {
        table->SetIndex(indexes[next++ % 4]);
        shown.grid.repaint();
    }
}

// One repaint of a full grid, for scale.
void Repaint(benchmark::State& state)
{
    auto table = InBoxLike();
    for (int n = 0; n < kRows; ++n)
        AppendRow(*table, n);
    ShownGrid shown(*table);
    for (auto _ : state)
        shown.grid.repaint();
}

BENCHMARK(AppendNoGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(AppendGridBatch)->Unit(benchmark::kMillisecond);
BENCHMARK(AppendGridEachRow)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(AppendGridEachRow)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(SortSwitch)->Unit(benchmark::kMillisecond);
BENCHMARK(Repaint)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
