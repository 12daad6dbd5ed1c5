// Filling the shared table: 100,000 rows one add_row at a time and in one batch,
// then the cost of painting after a scroll to the end.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>

#include "utils/common.h"

using tavik::ScrollableTable;

namespace {

QStringList row_values(int i) {
  // One value per entry of kColumns, in the same order; only the first changes with the row.
  return {QString::number(i), "2026-02-05", "entrada", "100.00", "2.2000", "220.00",
          "0.00", "0.0000", "0.00", "1,500.00", "2.2000", "3,300.00"};
}

const QStringList kColumns = {"#", "Fecha", "Tipo", "Cant.E", "C.U.E", "Total E",
                              "Cant.S", "C.U.S", "Total S", "Saldo", "C.U.", "Total"};

// A shown window holding an empty table, as a page would.
struct Page {
  QWidget host;
  // Built with the address of host, which is why host is declared first: members are constructed
  // in declaration order.
  ScrollableTable* table;
  Page() : table(new ScrollableTable(&host, kColumns, {}, 500)) {
    host.resize(1000, 600);
    host.show();
  }
};

std::vector<tavik::TableRow> many_rows(int n) {
  std::vector<tavik::TableRow> rows;
  rows.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) rows.push_back({row_values(i), i, nullptr});
  return rows;
}

void BM_AddRowOneByOne(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    // A fresh page each iteration, so rows never pile up across iterations; building and
    // destroying it is timed too.
    Page page;
    for (int i = 0; i < n; ++i) page.table->add_row(row_values(i), i);
    // Handles the events the inserts left pending inside the timed iteration.
    QApplication::processEvents();
    benchmark::DoNotOptimize(page.table->row_count());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_AddRowOneByOne)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_AddRowsBatch(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    Page page;
    // The rows are built inside the timed loop, as in the one-by-one case, so both totals include
    // making the strings.
    page.table->add_rows(many_rows(n));
    QApplication::processEvents();
    benchmark::DoNotOptimize(page.table->row_count());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_AddRowsBatch)->Arg(100000)->Unit(benchmark::kMillisecond);

// One scroll step on a 100,000-row table, including the repaint.
void BM_ScrollStep(benchmark::State& state) {
  Page page;
  page.table->add_rows(many_rows(100000));
  // Filling and the first event pass happen before the loop, so they are not timed.
  QApplication::processEvents();
  QScrollBar* bar = page.table->view->verticalScrollBar();
  int pos = 0;
  for (auto _ : state) {
    // Wraps before the end: with a maximum of 10000, 9600 is followed by 2000. The maximum must be
    // above 0.
    pos = (pos + 2400) % bar->maximum();
    bar->setValue(pos);
    // repaint() paints at once, where update() would leave the work for a later event pass.
    page.table->view->viewport()->repaint();
  }
}
BENCHMARK(BM_ScrollStep)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Must precede QApplication, which picks its platform plugin on construction; a value already
  // set is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
