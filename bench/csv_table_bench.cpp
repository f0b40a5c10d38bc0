// Walks over a table row that holds one cell of many double quotes (each doubled in the row,
// as the writer quotes it), between ordinary cells: the time of each walk should grow with
// the row's bytes, whatever its cells hold.
//
//   BM_SplitRowWithACellOfQuotes      splitCsvLine over the row (the separator walk that the
//                                     realignment, the row marks and finishRows share)
//   BM_FindLastSeparatorOfTheRow      findNthSeparator to the row's last separator
//   BM_ReadRowWithACellOfQuotes       CsvReader reading the row back from memory (the reader
//                                     of the GUI's paged table)
//
// The argument is the quotes of the cell's value: the row holds twice as many.
#include "extraction/csv_reader.h"
#include "extraction/csv_table.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace {

std::string rowWithACellOfQuotes(int64_t quotes) {
    std::string row = "       0,A001C003,12.5,";
    appendCsvCell(row, std::string(static_cast<std::size_t>(quotes), '"'), ',');
    row += ",after,\"a, quoted\",--";
    return row;
}

void BM_SplitRowWithACellOfQuotes(benchmark::State& state) {
    const std::string row = rowWithACellOfQuotes(state.range(0));
    for (auto _ : state) {
        auto cells = splitCsvLine(row, ',');
        if (cells.size() != 7) state.SkipWithError("the row did not split into its 7 cells");
        benchmark::DoNotOptimize(cells.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(row.size()));
}
BENCHMARK(BM_SplitRowWithACellOfQuotes)->Arg(250000)->Arg(1000000)->Arg(3000000)->Unit(benchmark::kMillisecond);

void BM_FindLastSeparatorOfTheRow(benchmark::State& state) {
    const std::string row = rowWithACellOfQuotes(state.range(0));
    for (auto _ : state) {
        const std::size_t at = findNthSeparator(row, ',', 6);
        if (at == std::string::npos) state.SkipWithError("the row's last separator was not found");
        benchmark::DoNotOptimize(at);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(row.size()));
}
BENCHMARK(BM_FindLastSeparatorOfTheRow)->Arg(250000)->Arg(1000000)->Arg(3000000)->Unit(benchmark::kMillisecond);

void BM_ReadRowWithACellOfQuotes(benchmark::State& state) {
    const std::string text = rowWithACellOfQuotes(state.range(0)) + "\r\n";
    CsvRecord record;
    for (auto _ : state) {
        CsvReader reader = CsvReader::fromText(text, ',');
        if (!reader.next(record) || record.size() != 7) state.SkipWithError("the row did not read back");
        benchmark::DoNotOptimize(record[3].data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ReadRowWithACellOfQuotes)->Arg(250000)->Arg(1000000)->Arg(3000000)->Unit(benchmark::kMillisecond);

}  // namespace
