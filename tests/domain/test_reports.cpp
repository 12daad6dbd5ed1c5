// The job cost sheet of an order and the cost reports of a month, over rows
// written straight into a fresh store so each case shows only what it tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "costing/inventory.h"
#include "costing/job_cost.h"
#include "costing/labor.h"
#include "costing/overhead.h"
#include "costing/payroll.h"
#include "costing/reports.h"
#include "temp_store.h"
#include "utils/database.h"
#include "utils/format.h"

namespace tavik {
namespace {

// Rows of the books, written as the modules that own them would leave them.
class Libros : public testing::TempStore {
 protected:
  void SetUp() override {
    testing::TempStore::SetUp();
    db_.emplace(get_connection());
    db().exec("INSERT INTO cif_catalogo (descripcion) VALUES ('Energia')");
    cif_ = db().getLastInsertRowid();
    producto_ = insertar("INSERT INTO productos_terminados (codigo, descripcion) VALUES ('PT-1', 'Mesa')");
  }
  void TearDown() override {
    db_.reset();
    testing::TempStore::TearDown();
  }
  Base& db() { return *db_; }

  long long insertar(const std::string& sql) {
    db().exec(sql);
    return db().getLastInsertRowid();
  }
  long long periodo(int anio, int mes) {
    Sentencia q(db(), "INSERT OR IGNORE INTO periodos (anio, mes) VALUES (?, ?)");
    q.bind(1, anio);
    q.bind(2, mes);
    q.exec();
    Sentencia s(db(), "SELECT id FROM periodos WHERE anio = ? AND mes = ?");
    s.bind(1, anio);
    s.bind(2, mes);
    s.executeStep();
    return s.getColumn(0).getInt64();
  }
  long long material(const std::string& codigo, const std::string& tipo, double precio = 0) {
    Sentencia q(db(), "INSERT INTO materiales (codigo, descripcion, tipo, precio_unitario_bs)"
                              " VALUES (?1, 'Mat ' || ?1, ?2, ?3)");
    q.bind(1, codigo);
    q.bind(2, tipo);
    q.bind(3, precio);
    q.exec();
    return db().getLastInsertRowid();
  }
  void mov(long long mat, const std::string& tipo, const std::string& fecha, double cant, double costo,
           const std::string& orden = "") {
    Sentencia q(db(), "INSERT INTO movimientos_inventario (material_id, tipo, cantidad, costo_total,"
                              " fecha, nota_orden) VALUES (?, ?, ?, ?, ?, ?)");
    q.bind(1, static_cast<int64_t>(mat));
    q.bind(2, tipo);
    q.bind(3, cant);
    q.bind(4, costo);
    q.bind(5, fecha);
    q.bind(6, orden);
    q.exec();
  }
  long long orden(const std::string& numero, double cantidad, std::optional<long long> per) {
    Sentencia q(db(), "INSERT INTO ordenes_produccion (numero, producto_id, cantidad, estado, periodo_id)"
                              " VALUES (?, ?, ?, 'abierta', ?)");
    q.bind(1, numero);
    q.bind(2, static_cast<int64_t>(producto_));
    q.bind(3, cantidad);
    if (per) q.bind(4, static_cast<int64_t>(*per));
    else q.bind(4);
    q.exec();
    return db().getLastInsertRowid();
  }
  long long trabajador(const std::string& cedula, const std::string& tipo_mo) {
    Sentencia q(db(), "INSERT INTO trabajadores (cedula, nombre, tipo_mo) VALUES (?, 'T ' || ?1, ?2)");
    q.bind(1, cedula);
    q.bind(2, tipo_mo);
    q.exec();
    return db().getLastInsertRowid();
  }
  void boleta(long long trab, long long ord, const std::string& fecha, double horas, double costo) {
    Sentencia q(db(), "INSERT INTO boletas_trabajo (trabajador_id, orden_id, fecha, horas, costo_total)"
                              " VALUES (?, ?, ?, ?, ?)");
    q.bind(1, static_cast<int64_t>(trab));
    q.bind(2, static_cast<int64_t>(ord));
    q.bind(3, fecha);
    q.bind(4, horas);
    q.bind(5, costo);
    q.exec();
  }
  void nomina(long long trab, long long per, double costo) {
    Sentencia q(db(), "INSERT INTO nomina_costos (trabajador_id, periodo_id, costo_total_mo) VALUES (?, ?, ?)");
    q.bind(1, static_cast<int64_t>(trab));
    q.bind(2, static_cast<int64_t>(per));
    q.bind(3, costo);
    q.exec();
  }
  void presupuesto(long long per, double monto, const std::string& base, double cant) {
    Sentencia q(db(), "INSERT INTO cif_presupuesto (periodo_id, cif_id, monto_presupuestado,"
                              " base_actividad, cantidad_base_presup) VALUES (?, ?, ?, ?, ?)");
    q.bind(1, static_cast<int64_t>(per));
    q.bind(2, static_cast<int64_t>(cif_));
    q.bind(3, monto);
    q.bind(4, base);
    q.bind(5, cant);
    q.exec();
  }
  void real(long long per, double monto) {
    Sentencia q(db(), "INSERT INTO cif_reales (periodo_id, cif_id, monto_real) VALUES (?, ?, ?)");
    q.bind(1, static_cast<int64_t>(per));
    q.bind(2, static_cast<int64_t>(cif_));
    q.bind(3, monto);
    q.exec();
  }
  void bom(long long mat, double cant) {
    Sentencia q(db(), "INSERT INTO bom (producto_id, material_id, cantidad_estandar, cantidad_requerida)"
                              " VALUES (?, ?, ?, ?3)");
    q.bind(1, static_cast<int64_t>(producto_));
    q.bind(2, static_cast<int64_t>(mat));
    q.bind(3, cant);
    q.exec();
  }

  // The value of the first sheet line with this label, or "<sin linea>".
  static std::string valor(const std::vector<LineaReporte>& lineas, const std::string& etiqueta) {
    for (const LineaReporte& l : lineas) {
      if (l.etiqueta == etiqueta) return l.valor;
    }
    return "<sin linea>";
  }
  static std::vector<std::string> etiquetas(const std::vector<LineaReporte>& lineas) {
    std::vector<std::string> out;
    for (const LineaReporte& l : lineas) out.push_back(l.etiqueta);
    return out;
  }

  std::optional<Conexion> db_;
  long long cif_ = 0;
  long long producto_ = 0;
};

// ---- job cost sheet ---------------------------------------------------------------

using JobCost = Libros;

// The worked example with its budget varied: the base follows the greatest
// base name in text order, the rate is the whole budget over the largest base.
TEST_F(JobCost, TasaYBaseSegunElPresupuestoDelPeriodo) {
  struct Linea {
    double monto;
    const char* base;
    double cant;
  };
  struct Caso {
    const char* nombre;
    std::vector<Linea> lineas;
    ModoCif modo;
    std::string linea_cif;  // label of the overhead line ("" when none)
    double cif;
  };
  const std::vector<Caso> casos = {
      {"ejemplo", {{600, "horas_mod", 100}, {360, "horas_mod", 80}}, ModoCif::tasa_horas,
       "  Tasa: 9.60 Bs/hr x 12.00 hrs", 115.20},
      {"unidades gana a horas_mod", {{600, "horas_mod", 100}, {360, "unidades", 80}}, ModoCif::tasa_unidades,
       "  Tasa: 9.60 Bs/ud x 100.00 uds", 960.0},
      // No line of this product's bill of materials records machine hours.
      {"horas_maquina sin horas en la lista", {{960, "horas_maquina", 100}}, ModoCif::tasa_horas_maquina,
       "  Tasa: 9.60 Bs/hr maq x 0.00 hrs maq", 0.0},
      {"costo_mod por el costo de la MOD", {{960, "costo_mod", 100}}, ModoCif::tasa_costo_mod,
       "  Tasa: 960.00% x 300.00 Bs MOD", 2880.0},
      {"horas_mod gana a horas_maquina", {{480, "horas_maquina", 50}, {480, "horas_mod", 100}},
       ModoCif::tasa_horas, "  Tasa: 9.60 Bs/hr x 12.00 hrs", 115.20},
      {"bases en cero: prorrateo", {{960, "horas_mod", 0}}, ModoCif::prorrateo,
       "  (Prorrateo simple CIF reales/ordenes)", 50.0},
      {"montos que suman cero: prorrateo", {{100, "horas_mod", 10}, {-100, "horas_mod", 10}},
       ModoCif::prorrateo, "  (Prorrateo simple CIF reales/ordenes)", 50.0},
      {"sin presupuesto: prorrateo", {}, ModoCif::prorrateo, "  (Prorrateo simple CIF reales/ordenes)", 50.0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    db().exec("DELETE FROM cif_presupuesto");
    db().exec("DELETE FROM cif_reales");
    db().exec("DELETE FROM boletas_trabajo");
    db().exec("DELETE FROM movimientos_inventario");
    db().exec("DELETE FROM ordenes_produccion");
    const long long per = periodo(2026, 2);
    const long long ord = orden("ORD-001", 100, per);
    const long long mat = material(std::string("M-") + c.nombre, "directo");
    mov(mat, "salida", "2026-02-03", 10, 252.0, "ORD-001");
    mov(mat, "salida", "2026-02-01", 5, 90.0, "ORD-001");
    const long long t = trabajador(std::string("V-") + c.nombre, "MOD");
    boleta(t, ord, "2026-02-04", 8, 200);
    boleta(t, ord, "2026-02-05", 4, 100);
    for (const Linea& l : c.lineas) presupuesto(per, l.monto, l.base, l.cant);
    real(per, 50.0);

    const std::optional<HojaCosto> h = calc_hoja(db(), "ORD-001 - Mesa");
    ASSERT_TRUE(h);
    EXPECT_DOUBLE_EQ(h->md, 342.0);
    EXPECT_DOUBLE_EQ(h->mod, 300.0);
    EXPECT_DOUBLE_EQ(h->horas, 12.0);
    EXPECT_EQ(h->modo_cif, c.modo);
    EXPECT_NEAR(h->cif, c.cif, 1e-9);
    EXPECT_EQ(valor(h->lineas, c.linea_cif), fmt_bs(c.cif));
    EXPECT_NEAR(h->costo_total, 642.0 + c.cif, 1e-9);
    EXPECT_NEAR(h->costo_unitario, (642.0 + c.cif) / 100.0, 1e-12);
  }
}

TEST_F(JobCost, EjemploCompletoLineaPorLinea) {
  const long long per = periodo(2026, 2);
  const long long ord = orden("ORD-001", 100, per);
  const long long mat = material("HAR", "directo");
  mov(mat, "salida", "2026-02-03", 10, 252.0, "ORD-001");
  mov(mat, "salida", "2026-02-01", 5, 90.0, "ORD-001");
  mov(mat, "salida", "2026-02-01", 5, 999.0, "ORD-002");  // another order's
  mov(mat, "entrada", "2026-02-01", 5, 999.0, "ORD-001");  // not an issue
  const long long t = trabajador("V-1", "MOI");             // any labor type counts
  boleta(t, ord, "2026-02-05", 4, 100);
  boleta(t, ord, "2026-02-04", 8, 200);
  presupuesto(per, 600, "horas_mod", 100);
  presupuesto(per, 360, "horas_mod", 80);
  bom(mat, 3);  // ignored: the order has issues

  const std::optional<HojaCosto> h = calc_hoja(db(), "ORD-001 - Mesa");
  ASSERT_TRUE(h);
  const std::vector<std::string> esperadas = {
      "HOJA DE COSTO - Orden ORD-001", "Producto", "Cantidad", "Estado",
      "1. MATERIALES DIRECTOS", "  Mat HAR  x5.00", "  Mat HAR  x10.00", "TOTAL MATERIALES DIRECTOS",
      "2. MANO DE OBRA DIRECTA", "  T V-1  8.00 hrs", "  T V-1  4.00 hrs", "TOTAL MOD",
      "3. CIF APLICADOS", "  Tasa: 9.60 Bs/hr x 12.00 hrs", "TOTAL CIF APLICADOS", "",
      "COSTO DE PRODUCCION TOTAL", "COSTO UNITARIO"};
  EXPECT_EQ(etiquetas(h->lineas), esperadas);
  EXPECT_EQ(valor(h->lineas, "Producto"), "PT-1 - Mesa");
  EXPECT_EQ(valor(h->lineas, "Cantidad"), "100.00");
  EXPECT_EQ(valor(h->lineas, "  Mat HAR  x5.00"), "90.00 Bs");
  EXPECT_EQ(valor(h->lineas, "TOTAL MATERIALES DIRECTOS"), "342.00 Bs");
  EXPECT_EQ(valor(h->lineas, "TOTAL MOD"), "300.00 Bs");
  EXPECT_EQ(valor(h->lineas, "TOTAL CIF APLICADOS"), "115.20 Bs");
  EXPECT_EQ(valor(h->lineas, "COSTO DE PRODUCCION TOTAL"), "757.20 Bs");
  EXPECT_EQ(valor(h->lineas, "COSTO UNITARIO"), "7.57 Bs");
  EXPECT_EQ(h->texto_estado, "Hoja de costo ORD-001: 757.20 Bs");
  EXPECT_FALSE(h->md_estimado);
}

TEST_F(JobCost, SinSalidasEstimaDesdeLaListaDeMaterialesYCantidadCero) {
  const long long per = periodo(2026, 2);
  const long long mat = material("TELA", "directo", 2.5);
  bom(mat, 4);
  presupuesto(per, 100, "unidades", 10);  // rate 10 per unit
  orden("ORD-A", 3, per);
  orden("ORD-0", 0, per);

  std::optional<HojaCosto> h = calc_hoja(db(), "ORD-A - Mesa");
  ASSERT_TRUE(h);
  EXPECT_TRUE(h->md_estimado);
  EXPECT_EQ(valor(h->lineas, "  Mat TELA  x12.00"), "30.00 Bs");
  EXPECT_EQ(valor(h->lineas, "  (estimado desde BOM - sin salidas registradas)"), "");
  EXPECT_EQ(valor(h->lineas, "  (sin boletas de trabajo asignadas)"), "");
  EXPECT_DOUBLE_EQ(h->cif, 30.0);

  h = calc_hoja(db(), "ORD-0 - Mesa");
  ASSERT_TRUE(h);
  EXPECT_DOUBLE_EQ(h->md, 0.0);
  EXPECT_DOUBLE_EQ(h->cif, 0.0);
  EXPECT_EQ(valor(h->lineas, "  Tasa: 10.00 Bs/ud x 0.00 uds"), "0.00 Bs");
  EXPECT_DOUBLE_EQ(h->costo_unitario, 0.0);
  EXPECT_EQ(valor(h->lineas, "COSTO UNITARIO"), "0.00 Bs");
}

TEST_F(JobCost, SinNadaElTotalSigueAlTituloDeCadaSeccion) {
  orden("ORD-V", 5, periodo(2026, 2));
  orden("ORD-X", 5, std::nullopt);  // filed under no period: no budget, no actual overhead
  for (const char* o : {"ORD-X", "ORD-V - Mesa"}) {
    SCOPED_TRACE(o);
    const std::optional<HojaCosto> h = calc_hoja(db(), o);
    ASSERT_TRUE(h);
    const auto e = etiquetas(h->lineas);
    const std::vector<std::string> esperadas = {
        "HOJA DE COSTO - Orden " + h->numero, "Producto", "Cantidad", "Estado",
        "1. MATERIALES DIRECTOS", "TOTAL MATERIALES DIRECTOS",
        "2. MANO DE OBRA DIRECTA", "  (sin boletas de trabajo asignadas)", "TOTAL MOD",
        "3. CIF APLICADOS", "TOTAL CIF APLICADOS", "", "COSTO DE PRODUCCION TOTAL", "COSTO UNITARIO"};
    EXPECT_EQ(e, esperadas);
    EXPECT_EQ(h->modo_cif, ModoCif::ninguno);
  }
  real(periodo(2026, 2), 80);
  presupuesto(periodo(2026, 2), 80, "unidades", 1);
  EXPECT_DOUBLE_EQ(calc_hoja(db(), "ORD-X")->cif, 0.0);
  EXPECT_FALSE(calc_hoja(db(), "(sin ordenes)"));
  EXPECT_FALSE(calc_hoja(db(), ""));
  // A mistyped order is refused by name, not shown as an empty sheet.
  EXPECT_EQ(testing::mensaje_de([&] { calc_hoja(db(), "ORD-NADA - Mesa"); }),
            "Orden no encontrada: ORD-NADA - Mesa.");
  EXPECT_EQ(testing::mensaje_de([&] { calc_hoja(db(), "ORD-9"); }), "Orden no encontrada: ORD-9.");
}

TEST_F(JobCost, ElProrrateoRepartePorTodasLasOrdenesDelPeriodo) {
  const long long per = periodo(2026, 3);
  real(per, 300);
  real(per, 300);
  orden("ORD-1", 10, per);
  orden("ORD-2", 10, per);
  orden("ORD-OTRO", 10, periodo(2026, 4));
  EXPECT_DOUBLE_EQ(calc_hoja(db(), "ORD-1")->cif, 300.0);
  orden("ORD-3", 10, per);  // one more order of the period lowers every share
  EXPECT_DOUBLE_EQ(calc_hoja(db(), "ORD-1")->cif, 200.0);
  EXPECT_DOUBLE_EQ(calc_hoja(db(), "ORD-3")->cif, 200.0);
}

// Issues of one order are found by its number, in one statement on either
// engine: on the file through its index on the order note (the (tipo, fecha)
// index would serve the date order too, but walks every issue of the books
// to do it).
TEST_F(JobCost, LeeLasSalidasDeLaOrdenPorSuNumero) {
  const long long per = periodo(2026, 2);
  orden("ORD-1", 10, per);
  mov(material("M", "directo"), "salida", "2026-02-01", 1, 5, "ORD-1");
  std::vector<std::string> sentencias;
  set_sql_observer([&](const std::string& sql) {
    if (sql.find("nota_orden") != std::string::npos) sentencias.push_back(sql);
  });
  const auto h = calc_hoja("ORD-1");
  set_sql_observer({});
  ASSERT_TRUE(h);
  ASSERT_EQ(sentencias.size(), 1u);
  if (db().en_servidor()) return;  // the plan below is SQLite's
  Sentencia plan(db(), "EXPLAIN QUERY PLAN " + sentencias.front());
  std::string detalles;
  while (plan.executeStep()) detalles += plan.getColumn("detail").getString() + "\n";
  EXPECT_NE(detalles.find("idx_mov_orden_cargos (nota_orden=?)"), std::string::npos) << detalles;
}

// Each base takes its own figure of the order: hours of its tickets, their
// cost, the machine hours its bill of materials records for its quantity, or
// the quantity itself.
TEST_F(JobCost, CadaBaseAplicaPorSuPropioConductor) {
  struct Caso {
    const char* nombre;
    double monto, base_presup;
    const char* base;
    double cantidad;
    std::vector<double> horas_maquina;  // per unit, one per bill-of-materials line
    ModoCif modo;
    std::string linea_cif;
    double cif;
    bool aviso;  // the note that the bill records no machine hours
  };
  // Tickets of every case: 100 h costing 5,000 and 60 h costing 3,000.
  const std::vector<Caso> casos = {
      // A course case: overhead at 120 % of labor cost on a job of 8,000 of
      // labor is 9,600, not 1.20 x 200 units.
      {"120% del costo MOD", 12000, 10000, "costo_mod", 200, {}, ModoCif::tasa_costo_mod,
       "  Tasa: 120.00% x 8,000.00 Bs MOD", 9600.0, false},
      {"horas MOD", 1440, 160, "horas_mod", 200, {}, ModoCif::tasa_horas, "  Tasa: 9.00 Bs/hr x 160.00 hrs",
       1440.0, false},
      // Two operations of 0.25 and 0.5 machine hours per unit, 200 units.
      {"horas maquina de la lista", 960, 100, "horas_maquina", 200, {0.25, 0.5}, ModoCif::tasa_horas_maquina,
       "  Tasa: 9.60 Bs/hr maq x 150.00 hrs maq", 1440.0, false},
      {"horas maquina en cero", 960, 100, "horas_maquina", 200, {0, 0}, ModoCif::tasa_horas_maquina,
       "  Tasa: 9.60 Bs/hr maq x 0.00 hrs maq", 0.0, true},
      {"unidades", 500, 100, "unidades", 200, {0.5}, ModoCif::tasa_unidades, "  Tasa: 5.00 Bs/ud x 200.00 uds",
       1000.0, false},
      // A base typed by hand still goes by units.
      {"base escrita a mano", 500, 100, "kilos", 200, {}, ModoCif::tasa_unidades,
       "  Tasa: 5.00 Bs/ud x 200.00 uds", 1000.0, false},
  };
  const std::string aviso = "  (la lista de materiales no registra horas maquina)";
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    for (const char* t : {"cif_presupuesto", "boletas_trabajo", "ordenes_produccion", "bom"}) {
      db().exec(std::string("DELETE FROM ") + t);
    }
    const long long per = periodo(2026, 5);
    const long long ord = orden("ORD-B", c.cantidad, per);
    const long long t = trabajador(std::string("V-") + c.nombre, "MOD");
    boleta(t, ord, "2026-05-04", 100, 5000);
    boleta(t, ord, "2026-05-05", 60, 3000);
    const long long mat = material(std::string("M-") + c.nombre, "directo", 1);
    for (double hm : c.horas_maquina) {
      bom(mat, 1);
      Sentencia u(db(), "UPDATE bom SET horas_maquina = ? WHERE id = ?");
      u.bind(1, hm);
      u.bind(2, static_cast<int64_t>(db().getLastInsertRowid()));
      u.exec();
    }
    presupuesto(per, c.monto, c.base, c.base_presup);

    const std::optional<HojaCosto> h = calc_hoja(db(), "ORD-B");
    ASSERT_TRUE(h);
    EXPECT_EQ(h->modo_cif, c.modo);
    EXPECT_NEAR(h->cif, c.cif, 1e-9);
    EXPECT_EQ(valor(h->lineas, c.linea_cif), fmt_bs(c.cif));
    EXPECT_EQ(valor(h->lineas, "TOTAL CIF APLICADOS"), fmt_bs(c.cif));
    EXPECT_EQ(valor(h->lineas, aviso), c.aviso ? "" : "<sin linea>");
    EXPECT_NEAR(h->costo_total, h->md + 8000 + c.cif, 1e-9);
  }
}

// What the month applied is what its orders' sheets apply, added up: a
// randomized month under each base agrees with the sheets one by one.
TEST_F(JobCost, ElCifAplicadoDelMesEsLaSumaDeSusHojas) {
  const long long per = periodo(2026, 6);
  const long long otro = periodo(2026, 7);
  const long long mat = material("MQ", "directo", 2);
  std::vector<std::string> numeros;
  unsigned semilla = 7;
  auto azar = [&](int n) {
    semilla = semilla * 1103515245u + 12345u;
    return static_cast<int>((semilla >> 16) % static_cast<unsigned>(n));
  };
  // Products with 0 to 2 machine-hour operations, including none at all.
  std::vector<long long> productos = {producto_};
  for (int p = 0; p < 4; ++p) {
    productos.push_back(insertar("INSERT INTO productos_terminados (codigo, descripcion) VALUES ('PT-R" +
                                 std::to_string(p) + "', 'Prod')"));
    for (int k = 0; k < p % 3; ++k) {
      Sentencia b(db(), "INSERT INTO bom (producto_id, material_id, cantidad_estandar, cantidad_requerida,"
                                " horas_maquina) VALUES (?, ?, 1, 1, ?)");
      b.bind(1, static_cast<int64_t>(productos.back()));
      b.bind(2, static_cast<int64_t>(mat));
      b.bind(3, 0.05 * (1 + azar(20)));
      b.exec();
    }
  }
  const long long t = trabajador("V-R", "MOD");
  for (int i = 0; i < 25; ++i) {
    const std::string numero = "ORD-R" + std::to_string(i);
    Sentencia q(db(), "INSERT INTO ordenes_produccion (numero, producto_id, cantidad, periodo_id)"
                              " VALUES (?, ?, ?, ?)");
    q.bind(1, numero);
    q.bind(2, static_cast<int64_t>(productos[static_cast<std::size_t>(azar(5))]));
    q.bind(3, 0.5 * azar(400));
    q.bind(4, static_cast<int64_t>(i < 20 ? per : otro));
    q.exec();
    const long long ord = db().getLastInsertRowid();
    for (int k = azar(4); k > 0; --k) boleta(t, ord, "2026-06-10", 0.25 * (1 + azar(40)), 0.01 * (1 + azar(90000)));
    if (i < 20) numeros.push_back(numero);
  }
  // An order whose product is gone has no sheet, and applies nothing; it
  // still counts among the orders an actual overhead is shared by.
  db().exec("INSERT INTO ordenes_produccion (numero, producto_id, cantidad, periodo_id)"
            " VALUES ('ORD-SIN', NULL, 5, " + std::to_string(per) + ")");
  real(per, 1234.56);

  for (const char* base : {"horas_mod", "costo_mod", "horas_maquina", "unidades", ""}) {
    SCOPED_TRACE(base);
    db().exec("DELETE FROM cif_presupuesto");
    if (*base) presupuesto(per, 4321.09, base, 123.4);
    double suma = 0;
    long long sin_horas = 0;
    for (const std::string& n : numeros) {
      const HojaCosto h = *calc_hoja(db(), n);
      suma += h.cif;
      if (valor(h.lineas, "  (la lista de materiales no registra horas maquina)") == "") ++sin_horas;
    }
    const CifAplicadoPeriodo mes = cif_aplicado_periodo(db(), per);
    EXPECT_EQ(mes.ordenes, 20);
    EXPECT_NEAR(mes.aplicado, suma, 1e-6);
    EXPECT_EQ(mes.sin_horas_maquina, sin_horas);
    if (std::string(base) == "horas_maquina") {
      EXPECT_GT(sin_horas, 0);
    }
    if (!*base) {
      EXPECT_NEAR(mes.aplicado, 1234.56 * 20 / 21, 1e-6);  // prorated over 21 orders
    }
  }
}

// ---- statement ---------------------------------------------------------------------

// Books kept through the inventory, labor and overhead modules themselves, so
// every receipt and issue leaves its kardex line as a user's would.
class Cierre : public Libros {
 protected:
  static void entra(long long mat, double cant, double costo, const std::string& fecha) {
    registrar_entrada(EntradaDatos{mat, cant, costo, "F-1", "", fecha, ""});
  }
  static double sale(long long mat, double cant, const std::string& fecha, const std::string& orden = "") {
    return registrar_salida(SalidaDatos{mat, cant, fecha, orden}).valuacion.costo_total;
  }
  void vaciar_inventario() {
    for (const char* t : {"kardex", "movimientos_inventario", "bom", "materiales"}) {
      db().exec(std::string("DELETE FROM ") + t);
    }
  }

  // A printed amount in cents: "1,234.56 Bs" gives 123456.
  static long long centavos(const std::string& valor) {
    std::string digitos;
    for (char c : valor) {
      if (c == '-' || (c >= '0' && c <= '9')) digitos += c;
    }
    EXPECT_EQ(valor.size() > 3 ? valor.substr(valor.size() - 3) : "", " Bs") << valor;
    return std::stoll(digitos);
  }
  // The printed amount of the one line with this label.
  static long long en_linea(const std::vector<LineaReporte>& lineas, const std::string& etiqueta) {
    int vistas = 0;
    long long c = 0;
    for (const LineaReporte& l : lineas) {
      if (l.etiqueta == etiqueta) {
        ++vistas;
        c = centavos(l.valor);
      }
    }
    EXPECT_EQ(vistas, 1) << etiqueta;
    return c;
  }

  // Each subtotal of the statement as printed, against the printed lines it
  // sums (a "(-)" line subtracts).
  static void suma_como_se_imprime(const std::vector<LineaReporte>& L) {
    struct Suma {
      const char* total;
      std::vector<std::string> partes;
    };
    const std::vector<Suma> sumas = {
        {"(=) Materiales disponibles", {"Inventario Inicial de Materiales", "(+) Compras del periodo"}},
        {"(=) Materiales usados", {"(=) Materiales disponibles", "(-) Inventario Final de Materiales"}},
        {"(=) MD Consumidos", {"(=) Materiales usados", "(-) Materiales Indirectos usados"}},
        {"Total CIF", {"MOI (Nomina)", "Materiales Indirectos", "Otros CIF"}},
        {"COSTO DE PRODUCCION DEL PERIODO",
         {"(=) MD Consumidos", "Total MOD (Nomina de Costos)", "Total CIF"}},
        {"COSTO DE PRODUCCION Y VENTAS",
         {"COSTO DE PRODUCCION DEL PERIODO", "(+) Inv. Inicial PT", "(-) Inv. Final PT"}},
    };
    for (const Suma& s : sumas) {
      long long suma = 0;
      for (const std::string& p : s.partes) suma += (p.rfind("(-)", 0) == 0 ? -1 : 1) * en_linea(L, p);
      EXPECT_EQ(en_linea(L, s.total), suma) << s.total;
    }
    // The indirect materials taken out of section 1 are those charged in section 3.
    EXPECT_EQ(en_linea(L, "(-) Materiales Indirectos usados"), en_linea(L, "Materiales Indirectos"));
  }
};

using Estado = Cierre;

// The value on hand at a close is each material's kardex balance as the month
// ends, whatever the material's type and whether it is still active.
TEST_F(Estado, ElInventarioEsElSaldoDelKardexAlCierre) {
  const long long a = material("A", "directo");
  const long long b = material("B", "indirecto");
  const long long c = material("C", "directo");
  const long long d = material("D", "directo");
  const long long t = material("T", "directo");
  entra(a, 10, 5, "2026-01-31");    // 50 on the month's last day
  entra(a, 10, 6, "2026-02-01");    // 110
  sale(a, 5, "2026-02-28");         // first in, first out: 25, leaving 85
  entra(a, 1, 100, "2026-03-01");   // 185
  entra(b, 4, 2.5, "2026-01-15");   // 10, an indirect material
  entra(c, 2, 3, "2026-01-10");     // 6, then deactivated with its stock
  db().exec("UPDATE materiales SET activo = 0 WHERE codigo = 'C'");
  entra(d, 3, 1, "2026-01-31");     // 3, and the same day
  sale(d, 1, "2026-01-31");         // 2: the later line of the day closes it
  entra(t, 1, 7, "2026-02-20");     // 7
  entra(t, 1, 4, "2026-02-05");     // typed late: 11 at February's close, not 7
  material("E", "directo");         // never moved: nothing

  const struct {
    long long anio, mes;
    double valor;
  } casos[] = {{2025, 11, 0}, {2025, 12, 0}, {2026, 1, 68}, {2026, 2, 114}, {2026, 3, 214},
               // Months later the last balances still stand.
               {2027, 6, 214}};
  for (const auto& caso : casos) {
    EXPECT_DOUBLE_EQ(valor_inventario(db(), caso.anio, caso.mes), caso.valor) << caso.anio << "-" << caso.mes;
  }
}

// A close is read from the closes the kardex keeps, not from the kardex: a
// step per material was the cost of every statement on a large plant. The
// one statement (on either engine) reads the months up to the close off the
// table's key (on the file, its plan shows).
TEST_F(Estado, ElCierreNoRecorreElKardexHaciaAtras) {
  entra(material("A", "directo"), 1, 1, "2026-01-05");
  std::vector<std::string> sentencias;
  set_sql_observer([&](const std::string& sql) {
    if (sql.find("kardex") != std::string::npos || sql.find("cierres_inventario") != std::string::npos) {
      sentencias.push_back(sql);
    }
  });
  {
    Conexion observada = get_connection();  // the observer is attached as a connection opens
    valor_inventario(observada, 2016, 1);
  }
  set_sql_observer({});
  ASSERT_EQ(sentencias.size(), 1u);
  EXPECT_EQ(sentencias.front().find("kardex"), std::string::npos) << sentencias.front();
  if (db().en_servidor()) return;  // the plan below is SQLite's
  Sentencia plan(db(), "EXPLAIN QUERY PLAN " + sentencias.front());
  std::string detalles;
  while (plan.executeStep()) detalles += plan.getColumn("detail").getString() + "\n";
  EXPECT_NE(detalles.find("SEARCH cierres_inventario USING INDEX sqlite_autoindex_cierres_inventario_1 (mes<?)"),
            std::string::npos)
      << detalles;
  EXPECT_EQ(detalles.find("TEMP B-TREE"), std::string::npos) << detalles;
}

// Section 1 of the statement on the worked exercises: opening + purchases -
// closing = materials used; less the indirect ones used = direct materials consumed.
TEST_F(Estado, MaterialesDirectosDesdeLosInventarios) {
  struct Caso {
    const char* nombre;
    std::function<void()> libros;
    double inicial, compras, final_, indirectos, md;
  };
  const std::vector<Caso> casos = {
      {"curso: 10,000 + 6,500 - 4,000 = 12,500",
       [this] {
         const long long m = material("MP", "directo");
         entra(m, 1000, 10, "2026-01-15");
         entra(m, 650, 10, "2026-02-10");
         sale(m, 1250, "2026-02-20");
       },
       10000, 6500, 4000, 0, 12500},
      {"curso con materiales indirectos en el inventario",
       [this] {
         const long long m = material("MP", "directo");
         const long long i = material("MI", "indirecto");
         entra(m, 1000, 10, "2026-01-15");
         entra(i, 50, 10, "2026-01-16");
         entra(m, 650, 10, "2026-02-10");
         entra(i, 30, 10, "2026-02-11");
         sale(m, 1250, "2026-02-20");
         sale(i, 60, "2026-02-25");
       },
       10500, 6800, 4200, 600, 12500},
      {"primeras entradas, primeras salidas entre dos capas",
       [this] {
         const long long m = material("MP", "directo");
         entra(m, 100, 2.00, "2026-01-28");
         entra(m, 50, 2.60, "2026-02-05");
         sale(m, 120, "2026-02-10", "ORD-001");  // 252.00
         sale(m, 20, "2026-02-12");              // 52.00
       },
       200, 130, 26, 0, 304},
      {"lo de marzo no toca febrero",
       [this] {
         const long long m = material("MP", "directo");
         entra(m, 10, 1, "2026-01-10");
         entra(m, 5, 1, "2026-03-01");
         sale(m, 3, "2026-03-02");
       },
       10, 0, 10, 0, 0},
      {"los materiales de la muestra de febrero",
       [this] {
         const long long harina = material("MP-001", "directo");
         const long long tinta = material("MP-002", "directo");
         const long long caja = material("EM-001", "indirecto");
         const long long guantes = material("IN-001", "indirecto");
         entra(guantes, 40, 9.75, "2026-01-20");
         entra(harina, 100, 2.00, "2026-02-01");
         entra(harina, 50, 2.60, "2026-02-05");
         entra(tinta, 20, 18.5, "2026-02-03");
         entra(caja, 500, 1.2, "2026-02-04");
         sale(harina, 120, "2026-02-10");
         sale(harina, 20, "2026-02-12");
         sale(tinta, 4.5, "2026-02-11");
         sale(caja, 150, "2026-02-12");
       },
       390, 1300, 1122.75, 180, 387.25},
  };
  periodo(2026, 2);
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    vaciar_inventario();
    c.libros();
    const EstadoCostos e = gen_estado(db(), "2026-02");
    ASSERT_TRUE(e.encontrado);
    const CostosMes& m = e.cifras;
    EXPECT_DOUBLE_EQ(m.inventario_inicial, c.inicial);
    EXPECT_DOUBLE_EQ(m.compras, c.compras);
    EXPECT_DOUBLE_EQ(m.disponibles, c.inicial + c.compras);
    EXPECT_DOUBLE_EQ(m.inventario_final, c.final_);
    EXPECT_DOUBLE_EQ(m.materiales_usados, c.inicial + c.compras - c.final_);
    EXPECT_DOUBLE_EQ(m.materiales_indirectos, c.indirectos);
    EXPECT_DOUBLE_EQ(m.md_consumidos, c.md);
    EXPECT_EQ(valor(e.lineas, "Inventario Inicial de Materiales"), fmt_bs(c.inicial));
    EXPECT_EQ(valor(e.lineas, "(-) Inventario Final de Materiales"), fmt_bs(c.final_));
    EXPECT_EQ(valor(e.lineas, "(=) MD Consumidos"), fmt_bs(c.md));
    suma_como_se_imprime(e.lineas);
  }
}

// Random books over six months, with amounts that do not fall on cents:
// every subtotal still equals the printed lines above it, one month's close
// is the next month's opening, and the figures stay within a cent or two of
// the unrounded sums of the month's movements.
TEST_F(Estado, CadaSubtotalEsLaSumaDeLasLineasDeArriba) {
  std::mt19937 azar(18);
  std::uniform_real_distribution<double> costo(0.0001, 9.9999);
  std::uniform_int_distribution<int> dia(1, 28), cual(0, 2), cant(1, 40);
  const long long mats[] = {material("D1", "directo"), material("D2", "directo"), material("I1", "indirecto")};
  std::map<std::string, double> salidas_directas, salidas_indirectas;
  const char* meses[] = {"2026-01", "2026-02", "2026-03", "2026-04", "2026-05", "2026-06"};
  for (const char* mes : meses) {
    const long long per = periodo(std::stoi(std::string(mes).substr(0, 4)), std::stoi(std::string(mes).substr(5)));
    for (int i = 0; i < 12; ++i) {
      char fecha[16];
      std::snprintf(fecha, sizeof fecha, "%s-%02d", mes, dia(azar));
      const int k = cual(azar);
      entra(mats[k], cant(azar) + std::round(costo(azar) * 100) / 1000, std::round(costo(azar) * 10000) / 10000,
            fecha);
      const double total = sale(mats[k], std::min(3.0, static_cast<double>(cant(azar))) / 3, fecha);
      (k == 2 ? salidas_indirectas : salidas_directas)[mes] += total;
    }
    for (const char* tipo : {"MOD", "MOI"}) {
      for (int t = 0; t < 2; ++t) {
        nomina(trabajador(std::string(tipo) + "-" + mes + "-" + std::to_string(t), tipo), per, costo(azar) * 1000);
      }
    }
    for (int r = 0; r < 3; ++r) real(per, costo(azar) * 100);
  }
  std::optional<long long> cierre_anterior;
  for (const char* mes : meses) {
    SCOPED_TRACE(mes);
    const EstadoCostos e = gen_estado(db(), mes);
    suma_como_se_imprime(e.lineas);
    if (cierre_anterior) EXPECT_EQ(en_linea(e.lineas, "Inventario Inicial de Materiales"), *cierre_anterior);
    cierre_anterior = en_linea(e.lineas, "(-) Inventario Final de Materiales");
    EXPECT_NEAR(e.cifras.md_consumidos, salidas_directas[mes], 0.025);
    EXPECT_NEAR(e.cifras.materiales_indirectos, salidas_indirectas[mes], 0.005);
  }
}

TEST_F(Estado, CadaFuenteEnSuLinea) {
  const long long ene = periodo(2026, 1);
  periodo(2026, 12);
  const long long dir = material("D", "directo");
  const long long ind = material("I", "indirecto");
  struct Mov {
    long long mat;
    const char* tipo;
    const char* fecha;
    double costo;
  };
  // Rows as an older file may hold them: membership of a month is by the
  // text of the date.
  const Mov movs[] = {
      {dir, "entrada", "2026-01-02", 1000},  // (+) Compras
      {ind, "entrada", "2026-01-02", 7000},  // receipts of indirect materials are purchases too
      {ind, "salida", "2026-01-10", 30},     // Materiales Indirectos
      {ind, "salida", "2026-01-31", 4},
      {dir, "salida", "2026-01-15", 100},    // a direct issue: not an indirect material
      {dir, "entrada", "15/01/2026", 5000},  // not written YYYY-MM-DD: in no month
      {ind, "salida", "15/01/2026", 5000},
      {dir, "entrada", "2026-12-01", 9000},  // December, never January
      {ind, "salida", "2026-12-01", 900},
      {dir, "entrada", "2025-01-20", 9000},  // another year
      {dir, "entrada", "2026-1", 9000},      // a shorter text is not of the month
  };
  for (const Mov& m : movs) mov(m.mat, m.tipo, m.fecha, 1, m.costo);
  const long long a = trabajador("A", "MOD");
  const long long b = trabajador("B", "MOI");
  nomina(a, ene, 800);
  nomina(b, ene, 300);
  real(ene, 70);

  EstadoCostos e = gen_estado(db(), "2026-01");
  ASSERT_TRUE(e.encontrado);
  EXPECT_DOUBLE_EQ(e.cifras.compras, 8000);
  EXPECT_DOUBLE_EQ(e.cifras.materiales_indirectos, 34);
  EXPECT_DOUBLE_EQ(e.cifras.mod, 800);
  EXPECT_DOUBLE_EQ(e.cifras.moi, 300);
  EXPECT_DOUBLE_EQ(e.cifras.otros_cif, 70);
  EXPECT_DOUBLE_EQ(e.cifras.total_cif, 404);
  EXPECT_EQ(valor(e.lineas, "Otros CIF"), "70.00 Bs");
  EXPECT_EQ(valor(e.lineas, "COSTO DE PRODUCCION Y VENTAS"), fmt_bs(e.cifras.costo_produccion));
  EXPECT_EQ(e.texto_estado, "Estado de Costos generado: " + fmt_bs(e.cifras.costo_produccion));
  EXPECT_EQ(e.lineas.front().etiqueta, db().execAndGet("SELECT razon_social FROM empresa").getString());
  db().exec("UPDATE empresa SET razon_social = ''");
  EXPECT_EQ(gen_estado(db(), "2026-01").lineas.front().etiqueta, "Empresa");
  db().exec("DELETE FROM empresa");
  EXPECT_EQ(gen_estado(db(), "2026-01").lineas.front().etiqueta, "Empresa");

  // A worker reclassified to MOI moves earlier payroll from direct labor to overhead.
  db().exec("UPDATE trabajadores SET tipo_mo = 'MOI' WHERE cedula = 'A'");
  e = gen_estado(db(), "2026-01");
  EXPECT_DOUBLE_EQ(e.cifras.mod, 0);
  EXPECT_DOUBLE_EQ(e.cifras.moi, 1100);
  const EstadoCostos dic = gen_estado(db(), "2026-12");
  EXPECT_DOUBLE_EQ(dic.cifras.compras, 9000);
  EXPECT_DOUBLE_EQ(dic.cifras.materiales_indirectos, 900);
}

TEST_F(Estado, PeriodoQueNoExisteONoSeLee) {
  EXPECT_FALSE(gen_estado(db(), "2030-05").encontrado);
  for (const char* malo : {"2030-13", "abc", "2026-01-xyz", "0-1", ""}) {
    EXPECT_EQ(testing::mensaje_de([&] { gen_estado(db(), malo); }), kMsgPeriodoInvalido) << malo;
    EXPECT_EQ(testing::mensaje_de([&] { gen_dash(db(), malo); }), kMsgPeriodoInvalido) << malo;
  }
  EXPECT_TRUE(gen_estado(db(), "2030-05").lineas.empty());
  EXPECT_EQ(db().execAndGet("SELECT COUNT(*) FROM periodos WHERE anio = 2030").getInt(), 0);
  EXPECT_STREQ(kMsgPeriodoNoEncontrado, "Periodo no encontrado.");

  EXPECT_FALSE(gen_estado(db(), "2031-01").encontrado);
  periodo(2031, 1);
  const EstadoCostos cero = gen_estado(db(), "2031-01");
  EXPECT_EQ(cero.texto_estado, "Estado de Costos generado: 0.00 Bs");
  EXPECT_EQ(cero.lineas.size(), 28u);
  for (const LineaReporte& l : cero.lineas) {
    if (l.tipo == TipoLinea::linea) EXPECT_EQ(l.valor, "0.00 Bs") << l.etiqueta;
  }
}

// ---- dashboard and comparison -----------------------------------------------------------

using Tablero = Cierre;

// The dashboard groups as the statement does: direct materials, direct labor,
// and overhead with indirect labor and indirect materials in it.
TEST_F(Tablero, LasPartesSumanElTotal) {
  const long long per = periodo(2026, 2);
  const long long dir = material("D", "directo");
  const long long ind = material("I", "indirecto");
  entra(dir, 100, 10, "2026-01-20");
  sale(dir, 60, "2026-02-10");        // 600 of direct materials
  entra(dir, 1, 777, "2026-02-11");   // a purchase still on hand: no cost
  nomina(trabajador("A", "MOD"), per, 300);
  real(per, 100);
  orden("O-1", 1, per);
  db().exec("INSERT INTO ordenes_produccion (numero, producto_id, estado, periodo_id) VALUES ('O-2', 1, 'cerrada', " +
            std::to_string(per) + ")");

  Dashboard d = gen_dash(db(), "2026-02");
  ASSERT_TRUE(d.encontrado);
  EXPECT_DOUBLE_EQ(d.cifras.md, 600);
  EXPECT_DOUBLE_EQ(d.cifras.total, 1000);
  EXPECT_EQ(d.cifras.ordenes, 2);
  ASSERT_EQ(d.composicion.size(), 3u);
  const std::vector<std::string> textos = {"Materiales Directos: 60.0%", "Mano de Obra Directa: 30.0%",
                                           "CIF: 10.0%"};
  double suma = 0, pct = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(d.composicion[i].texto, textos[i]);
    suma += d.composicion[i].monto;
    pct += d.composicion[i].porcentaje;
  }
  EXPECT_DOUBLE_EQ(suma, d.cifras.total);
  EXPECT_NEAR(pct, 100.0, 1e-9);
  EXPECT_EQ(d.texto_ordenes, "Ordenes del periodo: 2");

  // Indirect labor and indirect materials raise overhead, not materials.
  nomina(trabajador("B", "MOI"), per, 150);
  entra(ind, 10, 5, "2026-02-01");
  sale(ind, 10, "2026-02-15");
  d = gen_dash(db(), "2026-02");
  EXPECT_DOUBLE_EQ(d.cifras.md, 600);
  EXPECT_DOUBLE_EQ(d.cifras.cif, 300);
  EXPECT_DOUBLE_EQ(d.cifras.total, 1200);
  EXPECT_EQ(d.composicion[0].texto, "Materiales Directos: 50.0%");
  EXPECT_EQ(d.composicion[2].texto, "CIF: 25.0%");

  // Only indirect labor: it is all overhead.
  const long long mar = periodo(2026, 3);
  nomina(trabajador("C", "MOI"), mar, 500);
  const Dashboard solo_moi = gen_dash(db(), "2026-03");
  EXPECT_TRUE(solo_moi.encontrado);
  EXPECT_DOUBLE_EQ(solo_moi.cifras.cif, 500);
  EXPECT_DOUBLE_EQ(solo_moi.cifras.total, 500);
  ASSERT_EQ(solo_moi.composicion.size(), 3u);
  EXPECT_EQ(solo_moi.composicion[2].texto, "CIF: 100.0%");
  EXPECT_EQ(solo_moi.texto_ordenes, "Ordenes del periodo: 0");
  EXPECT_FALSE(gen_dash(db(), "2026-09").encontrado);

  // Nothing at all: no composition rows.
  periodo(2026, 4);
  EXPECT_TRUE(gen_dash(db(), "2026-04").composicion.empty());
}

TEST_F(Tablero, ComparativoDeLosSeisMasNuevos) {
  db().exec("DELETE FROM periodos");
  const int meses[][2] = {{2025, 11}, {2026, 3}, {2025, 12}, {2026, 1}, {2027, 1}, {2026, 2}, {2025, 10}, {2026, 10}};
  for (const auto& m : meses) periodo(m[0], m[1]);
  const long long feb = periodo(2026, 2);
  const long long mat = material("D", "directo");
  entra(mat, 50, 10, "2026-01-05");
  sale(mat, 50, "2026-02-10");
  real(feb, 25);
  orden("O-1", 1, feb);

  const std::vector<CifrasPeriodo> filas = gen_comp(db());
  std::vector<std::string> labels;
  for (const CifrasPeriodo& f : filas) labels.push_back(f.periodo);
  EXPECT_EQ(labels, (std::vector<std::string>{"2027-01", "2026-10", "2026-03", "2026-02", "2026-01", "2025-12"}));
  const Dashboard d = gen_dash(db(), "2026-02");
  EXPECT_DOUBLE_EQ(filas[3].md, d.cifras.md);
  EXPECT_DOUBLE_EQ(filas[3].cif, d.cifras.cif);
  EXPECT_DOUBLE_EQ(filas[3].total, 525);
  EXPECT_EQ(filas[3].ordenes, 1);
  EXPECT_DOUBLE_EQ(filas[4].total, 0);  // January bought, used nothing
  EXPECT_DOUBLE_EQ(filas[0].total, 0);

  db().exec("DELETE FROM ordenes_produccion");
  db().exec("DELETE FROM cif_reales");
  db().exec("DELETE FROM periodos");
  EXPECT_TRUE(gen_comp(db()).empty());
}

// The books the snapshots show (materials, workers, payroll of January and
// February, February's actual overhead): for each period the statement, the
// dashboard and the comparison print the same figures.
TEST_F(Tablero, EstadoTableroYComparativoCoincidenAlCentimo) {
  const long long harina = material("MP-001", "directo");
  const long long tinta = material("MP-002", "directo");
  const long long caja = material("EM-001", "indirecto");
  const long long guantes = material("IN-001", "indirecto");
  entra(guantes, 40, 9.75, "2026-01-20");
  entra(harina, 100, 2.00, "2026-02-01");
  entra(harina, 50, 2.60, "2026-02-05");
  entra(tinta, 20, 18.5, "2026-02-03");
  entra(caja, 500, 1.2, "2026-02-04");
  sale(harina, 120, "2026-02-10", "ORD-001");
  sale(harina, 20, "2026-02-12", "ORD-002");
  sale(tinta, 4.5, "2026-02-11", "ORD-001");
  sale(caja, 150, "2026-02-12", "Despacho");
  auto contratar = [](const char* cedula, const char* tipo, const char* ingreso, const char* salario,
                      const char* riesgo) {
    TrabajadorForm f;
    f.cedula = cedula;
    f.nombre = std::string("Trabajador ") + cedula;
    f.tipo_mo = tipo;
    f.fecha_ingreso = ingreso;
    f.salario = salario;
    f.riesgo_ivss = riesgo;
    save_trab(std::nullopt, f);
  };
  contratar("V-12345678", "MOD", "2025-11-15", "600", "minimo");
  contratar("V-14785236", "MOD", "2023-01-15", "600", "maximo");
  contratar("V-9876543", "MOI", "2019-03-01", "1250.50", "medio");
  contratar("V-20111222", "MOI", "2023-06-15", "480", "minimo");
  calc_nomina("2026-01");
  calc_nomina("2026-02");
  periodo(2026, 3);
  ConceptoForm luz;
  luz.descripcion = "Energia Electrica";
  ConceptoForm alquiler;
  alquiler.descripcion = "Alquiler de Planta";
  const std::string c_luz = cif_label(save_cat(luz), luz.descripcion);
  const std::string c_alq = cif_label(save_cat(alquiler), alquiler.descripcion);
  save_real(RealForm{"2026-02", c_luz, "", "1350.40", "2026-02-27", ""});
  save_real(RealForm{"2026-02", c_alq, "", "1500", "2026-02-01", ""});
  save_real(RealForm{"2026-02", c_alq, "", "420.75", "2026-02-18", ""});

  const std::vector<CifrasPeriodo> comp = gen_comp(db());
  const struct {
    const char* periodo;
    double md;  // February's: 390.00 + 1,300.00 - 1,122.75 - 180.00
  } casos[] = {{"2026-03", 0}, {"2026-02", 387.25}, {"2026-01", 0}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.periodo);
    const EstadoCostos e = gen_estado(db(), c.periodo);
    const Dashboard d = gen_dash(db(), c.periodo);
    const auto fila = std::find_if(comp.begin(), comp.end(), [&](const CifrasPeriodo& f) { return f.periodo == c.periodo; });
    ASSERT_NE(fila, comp.end());
    suma_como_se_imprime(e.lineas);
    EXPECT_EQ(valor(e.lineas, "(=) MD Consumidos"), fmt_bs(c.md));
    const struct {
      const char* linea;
      double tablero, comparativo;
    } cifras[] = {
        {"(=) MD Consumidos", d.cifras.md, fila->md},
        {"Total MOD (Nomina de Costos)", d.cifras.mod, fila->mod},
        {"Total CIF", d.cifras.cif, fila->cif},
        {"COSTO DE PRODUCCION DEL PERIODO", d.cifras.total, fila->total},
    };
    for (const auto& f : cifras) {
      EXPECT_EQ(fmt_bs(f.tablero), valor(e.lineas, f.linea)) << f.linea;
      EXPECT_EQ(fmt_bs(f.comparativo), valor(e.lineas, f.linea)) << f.linea;
    }
    double partes = 0;
    for (const ParteCosto& p : d.composicion) partes += p.monto;
    if (!d.composicion.empty()) EXPECT_EQ(fmt_bs(partes), fmt_bs(d.cifras.total));
  }
  // February holds every kind of cost, so the agreement above is not of zeros.
  const EstadoCostos feb = gen_estado(db(), "2026-02");
  EXPECT_GT(feb.cifras.mod, 0);
  EXPECT_GT(feb.cifras.moi, 0);
  EXPECT_DOUBLE_EQ(feb.cifras.otros_cif, 3271.15);
  EXPECT_DOUBLE_EQ(feb.cifras.inventario_inicial, 390);
}

TEST(RangoMes, AcotaExactamenteElPrefijo) {
  EXPECT_EQ(rango_mes(2026, 9).desde, "2026-09");
  EXPECT_EQ(rango_mes(2026, 9).hasta, "2026-0:");
  EXPECT_EQ(rango_mes(2026, 12).hasta, "2026-13");
}

}  // namespace
}  // namespace tavik
