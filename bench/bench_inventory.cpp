// Speed of the inventory on a material with 10,000 receipts and 10,000 issues:
// recording a receipt, a PEPS issue and a CPP issue against the bare SQLite
// transaction that writes the same three rows, and filling the kardex tab
// (20,000 lines) and the page with a catalog of 5,000 materials.
//   bench_inventory [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>

#include <clocale>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>

#include "costing/inventory.h"
#include "modules/m1_inventarios.h"
#include "utils/database.h"
#include "utils/format.h"

namespace {

using namespace tavik;

constexpr int kMovimientos = 10000;  // of each kind
constexpr int kMateriales = 5000;
long long g_material = 0;

void set_metodo(double valor) {
  Conexion db = get_connection();
  Sentencia q(db, "UPDATE parametros_legales SET valor = ? WHERE clave = 'metodo_inventario'");
  q.bind(1, valor);
  q.exec();
}

// Writes the history in one transaction, with the balances a sequence of
// receipts and average-cost issues would have left, so that setup takes seconds.
void build_store() {
  std::random_device rd;
  const auto root = std::filesystem::temp_directory_path() / ("tavik_bench_" + std::to_string(rd()));
  set_app_root(root);
  init_db();
  Conexion db = get_connection();
  Transaccion tx(db);
  Sentencia mat(db, "INSERT INTO materiales (codigo, descripcion, unidad_medida) VALUES (?, ?, 'Kg')");
  for (int i = 0; i < kMateriales; ++i) {
    char code[16];
    std::snprintf(code, sizeof code, "MP-%05d", i);
    mat.reset();
    mat.bind(1, code);
    mat.bind(2, std::string("Material de prueba ") + code);
    mat.exec();
  }
  g_material = 1;

  Sentencia mov(db,
                        "INSERT INTO movimientos_inventario (material_id, tipo, cantidad, costo_unitario,"
                        " costo_total, fecha) VALUES (?, ?, ?, ?, ?, ?)");
  Sentencia kdx(db,
                        "INSERT INTO kardex (material_id, movimiento_id, fecha, tipo, cantidad_entrada,"
                        " costo_unit_entrada, total_entrada, cantidad_salida, costo_unit_salida, total_salida,"
                        " cantidad_saldo, costo_unit_saldo, total_saldo) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)");
  double cant = 0, total = 0;
  for (int i = 0; i < 2 * kMovimientos; ++i) {
    const bool entrada = i % 2 == 0;
    const double q = entrada ? 12 : 10;  // the stock grows by 2 each pair
    const double cu = entrada ? 2.0 + (i % 97) / 100.0 : (cant > 0 ? total / cant : 0);
    cant += entrada ? q : -q;
    total += entrada ? q * cu : -q * cu;
    char fecha[16];
    std::snprintf(fecha, sizeof fecha, "2025-%02d-%02d", 1 + (i / 1700) % 12, 1 + (i / 60) % 28);
    mov.reset();
    mov.bind(1, static_cast<int64_t>(g_material));
    mov.bind(2, entrada ? "entrada" : "salida");
    mov.bind(3, q);
    mov.bind(4, cu);
    mov.bind(5, q * cu);
    mov.bind(6, fecha);
    mov.exec();
    kdx.reset();
    kdx.bind(1, static_cast<int64_t>(g_material));
    kdx.bind(2, static_cast<int64_t>(db.getLastInsertRowid()));
    kdx.bind(3, fecha);
    kdx.bind(4, entrada ? "entrada" : "salida");
    for (int c = 5; c <= 10; ++c) kdx.bind(c, 0.0);
    kdx.bind(entrada ? 5 : 8, q);
    kdx.bind(entrada ? 6 : 9, cu);
    kdx.bind(entrada ? 7 : 10, q * cu);
    kdx.bind(11, cant);
    kdx.bind(12, cant > 0 ? total / cant : 0);
    kdx.bind(13, total);
    kdx.exec();
  }
  Sentencia stock(db, "UPDATE materiales SET stock_actual = ? WHERE id = ?");
  stock.bind(1, cant);
  stock.bind(2, static_cast<int64_t>(g_material));
  stock.exec();
  tx.commit();
}

// The floor: one transaction writing a movement, the stock and a kardex line,
// with nothing read or computed. Arg 1 opens its connection as every
// inventory operation does; arg 0 reuses one, the strictest floor.
void BM_BareTransaction(benchmark::State& state) {
  std::optional<Conexion> abierta;
  if (state.range(0) == 0) abierta.emplace(get_connection());
  for (auto _ : state) {
    std::optional<Conexion> propia;
    if (!abierta) propia.emplace(get_connection());
    Base& db = abierta ? *abierta : *propia;
    Transaccion tx(db);
    db.exec("INSERT INTO movimientos_inventario (material_id, tipo, cantidad, costo_unitario,"
            " costo_total, fecha) VALUES (1, 'entrada', 1, 2.5, 2.5, '2026-03-01')");
    const long long id = db.getLastInsertRowid();
    db.exec("UPDATE materiales SET stock_actual = stock_actual + 1, precio_unitario_bs = 2.5 WHERE id = 1");
    Sentencia k(db,
                        "INSERT INTO kardex (material_id, movimiento_id, fecha, tipo, cantidad_entrada,"
                        " costo_unit_entrada, total_entrada, cantidad_saldo, costo_unit_saldo, total_saldo)"
                        " VALUES (1, ?, '2026-03-01', 'entrada', 1, 2.5, 2.5, 1, 2.5, 2.5)");
    k.bind(1, static_cast<int64_t>(id));
    k.exec();
    tx.commit();
  }
}

void BM_RegistrarEntrada(benchmark::State& state) {
  const EntradaDatos e{g_material, 1, 2.5, "F-1", "", "2026-03-01", ""};
  for (auto _ : state) benchmark::DoNotOptimize(registrar_entrada(e));
}

void BM_RegistrarSalida(benchmark::State& state) {
  const bool peps = state.range(0) == 1;
  set_metodo(peps ? 1 : 2);
  const SalidaDatos s{g_material, 1, "2026-03-02", "ORD-001"};
  for (auto _ : state) benchmark::DoNotOptimize(registrar_salida(s));
  state.SetLabel(peps ? "PEPS" : "CPP");
}

// The valuations alone, on an open connection: what an issue adds to the floor.
void BM_Valuar(benchmark::State& state) {
  const bool peps = state.range(0) == 1;
  Conexion db = get_connection();
  for (auto _ : state) {
    benchmark::DoNotOptimize(peps ? calcular_salida_peps(db, g_material, 1)
                                  : calcular_salida_cpp(db, g_material, 1));
  }
  state.SetLabel(peps ? "PEPS" : "CPP");
}

// "Ver Kardex" on the material's 20,000 lines, until the tab has painted them.
void BM_VerKardex(benchmark::State& state) {
  M1Inventarios page(nullptr);
  page.resize(1100, 700);
  page.show();
  page.tabs->setCurrentIndex(3);
  QWidget* tab = page.tabs->widget(3);
  tab->findChild<QComboBox*>()->setCurrentIndex(0);  // MP-00000, the busy material
  QPushButton* ver = nullptr;
  for (auto* b : tab->findChildren<QPushButton*>()) {
    if (b->text() == "Ver Kardex") ver = b;
  }
  for (auto _ : state) {
    ver->click();
    QApplication::processEvents();
  }
  state.counters["lines"] = static_cast<double>(get_kardex(g_material).size());
}

// The whole page built afresh on a visit: a catalog of 5,000 materials and
// three material combos of 5,000 labels.
void BM_PaginaConCatalogo(benchmark::State& state) {
  for (auto _ : state) {
    M1Inventarios page(nullptr);
    page.show();
    QApplication::processEvents();
  }
}

BENCHMARK(BM_VerKardex)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_PaginaConCatalogo)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_BareTransaction)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RegistrarEntrada)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RegistrarSalida)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Valuar)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  apply_app_theme(app);
  build_store();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(get_app_root());
  return 0;
}
