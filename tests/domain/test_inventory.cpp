// Materials catalog, receipts, issues by PEPS and CPP, and the kardex balance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <tuple>

#include "costing/inventory.h"
#include "ambos_motores.h"
#include "temp_store.h"
#include "utils/format.h"

namespace tavik {
namespace {
using testing::falla_en_el_motor;
using testing::rechazado_por_duplicado;
using testing::rechazar_inserciones;
using testing::count_rows;
using testing::mensaje_de;

constexpr double kEps = 1e-9;

class Inventory : public testing::TempStore {
 protected:
  long long nuevo_material(const std::string& codigo = "MP-001",
                           const std::string& descripcion = "Harina") {
    MaterialDatos d;
    d.codigo = codigo;
    d.descripcion = descripcion;
    return guardar_material(std::nullopt, d);
  }

  void set_metodo(double valor) {
    Conexion db = get_connection();
    Sentencia q(db, "UPDATE parametros_legales SET valor = ? WHERE clave = 'metodo_inventario'");
    q.bind(1, valor);
    q.exec();
  }

  long long entrada(long long mat, double cantidad, double costo, const std::string& fecha) {
    EntradaDatos e;
    e.material_id = mat;
    e.cantidad = cantidad;
    e.costo_unitario = costo;
    e.fecha = fecha;
    return registrar_entrada(e);
  }

  SalidaResultado salida(long long mat, double cantidad, const std::string& nota = "") {
    SalidaDatos s;
    s.material_id = mat;
    s.cantidad = cantidad;
    s.fecha = "2026-02-10";
    s.nota_orden = nota;
    return registrar_salida(s);
  }

  Saldo saldo(long long mat) {
    Conexion db = get_connection();
    return saldo_actual(db, mat);
  }

  static long long count(const std::string& table) { return count_rows(table); }

  static void expect_saldo(const Saldo& s, double cantidad, double total, double unit) {
    EXPECT_NEAR(s.cantidad, cantidad, kEps);
    EXPECT_NEAR(s.total, total, kEps);
    EXPECT_NEAR(s.costo_unitario, unit, kEps);
  }
};

// Receipts 100 @ 2.00 and 50 @ 2.60, then issues of 120 and 20, by each method.
TEST_F(Inventory, WorkedExampleHoldsToTheCentByEachMethod) {
  struct Paso {
    double cantidad, total, unit, saldo_cant, saldo_total, saldo_unit;
  };
  struct Caso {
    double metodo;
    MetodoValuacion esperado;
    Paso primera, segunda;
  };
  const Caso casos[] = {
      {1, MetodoValuacion::PEPS, {120, 252.00, 2.10, 30, 78.00, 2.60}, {20, 52.00, 2.60, 10, 26.00, 2.60}},
      {2, MetodoValuacion::CPP, {120, 264.00, 2.20, 30, 66.00, 2.20}, {20, 44.00, 2.20, 10, 22.00, 2.20}},
  };
  int n = 0;
  for (const Caso& c : casos) {
    SCOPED_TRACE(metodo_nombre(c.esperado));
    set_metodo(c.metodo);
    const long long mat = nuevo_material("MP-" + std::to_string(++n));
    entrada(mat, 100, 2.00, "2026-02-01");
    entrada(mat, 50, 2.60, "2026-02-05");
    expect_saldo(saldo(mat), 150, 330.00, 2.20);

    for (const Paso& p : {c.primera, c.segunda}) {
      const SalidaResultado r = salida(mat, p.cantidad, "ORD-001");
      EXPECT_EQ(r.metodo, c.esperado);
      EXPECT_NEAR(r.valuacion.costo_total, p.total, kEps);
      EXPECT_NEAR(r.valuacion.costo_unitario, p.unit, kEps);
      expect_saldo(saldo(mat), p.saldo_cant, p.saldo_total, p.saldo_unit);
    }
    EXPECT_NEAR(get_material(mat)->stock_actual, 10, kEps);
  }

  // The issue movement carries the valuation and the order reference twice.
  Conexion db = get_connection();
  Sentencia q(db,
                      "SELECT costo_unitario, costo_total, nota, nota_orden, factura FROM"
                      " movimientos_inventario WHERE tipo = 'salida' ORDER BY id LIMIT 1");
  ASSERT_TRUE(q.executeStep());
  EXPECT_NEAR(col_double(q, "costo_total"), 252.0, kEps);
  EXPECT_NEAR(col_double(q, "costo_unitario"), 2.1, kEps);
  EXPECT_EQ(col_text(q, "nota"), "ORD-001");
  EXPECT_EQ(col_text(q, "nota_orden"), "ORD-001");
  EXPECT_EQ(col_text(q, "factura"), "");
}

TEST_F(Inventory, ReceiptsReaverageTheBalanceAndSetThePrice) {
  const long long mat = nuevo_material();
  entrada(mat, 100, 2.00, "2026-02-01");
  expect_saldo(saldo(mat), 100, 200, 2.00);  // the first receipt is the balance
  entrada(mat, 50, 2.60, "2026-02-05");
  expect_saldo(saldo(mat), 150, 330, 2.20);
  EXPECT_NEAR(get_material(mat)->precio_unitario_bs, 2.60, kEps);

  // A zero-cost receipt is accepted: the price becomes 0 and the average falls.
  entrada(mat, 50, 0, "2026-02-06");
  expect_saldo(saldo(mat), 200, 330, 1.65);
  const Material m = *get_material(mat);
  EXPECT_EQ(m.precio_unitario_bs, 0.0);
  EXPECT_NEAR(m.stock_actual, 200, kEps);

  const auto k = get_kardex(mat);
  ASSERT_EQ(k.size(), 3u);
  EXPECT_EQ(k[2].tipo, "entrada");
  EXPECT_EQ(k[2].costo_unit_entrada, 0.0);
  EXPECT_EQ(k[2].total_entrada, 0.0);
  EXPECT_EQ(k[2].cantidad_salida, 0.0);
}

// A CPP issue then a PEPS issue of the rest: each valued by the method in
// force, leaving quantity 0 with a total that is not 0, which the next receipt
// still carries forward.
TEST_F(Inventory, MethodSwitchAndZeroBalanceQuantity) {
  const long long mat = nuevo_material();
  entrada(mat, 100, 2.00, "2026-02-01");
  entrada(mat, 50, 2.60, "2026-02-05");
  set_metodo(2);
  EXPECT_NEAR(salida(mat, 120).valuacion.costo_total, 264.0, kEps);
  set_metodo(1);
  const SalidaResultado r = salida(mat, 30);  // exactly the stock
  EXPECT_EQ(r.metodo, MetodoValuacion::PEPS);
  EXPECT_NEAR(r.valuacion.costo_total, 78.0, kEps);  // the 30 left in the second layer
  expect_saldo(saldo(mat), 0, -12.0, 0);
  EXPECT_NEAR(get_material(mat)->stock_actual, 0, kEps);

  entrada(mat, 10, 3.00, "2026-02-07");
  expect_saldo(saldo(mat), 10, 18.0, 1.8);

  // Stored values are never revalued by a later switch.
  const auto k = get_kardex(mat);
  ASSERT_EQ(k.size(), 5u);
  EXPECT_NEAR(k[2].total_salida, 264.0, kEps);
}

TEST_F(Inventory, EarlierDatedReceiptIsAnOlderLayerButTheLatestLine) {
  const long long mat = nuevo_material();
  entrada(mat, 100, 2.00, "2026-02-05");
  entrada(mat, 50, 3.00, "2026-02-01");
  const auto k = get_kardex(mat);
  ASSERT_EQ(k.size(), 2u);
  EXPECT_EQ(k[1].fecha, "2026-02-01");
  expect_saldo(saldo(mat), 150, 350, 350.0 / 150);

  set_metodo(1);
  const SalidaResultado r = salida(mat, 60);
  EXPECT_NEAR(r.valuacion.costo_total, 50 * 3.00 + 10 * 2.00, kEps);
  EXPECT_NEAR(r.valuacion.costo_unitario, 170.0 / 60, kEps);
}

// The first-in-first-out cost as plainly defined: earlier issues absorb the
// oldest layers (by date, then entry), this issue takes from what is left.
double peps_por_definicion(std::vector<std::tuple<std::string, int, double, double>> capas,
                           double consumido, double cantidad) {
  std::sort(capas.begin(), capas.end());
  double total = 0;
  for (const auto& [fecha, orden, cant, costo] : capas) {
    const double absorbido = std::min(cant, consumido);
    consumido -= absorbido;
    const double tomado = std::min(cant - absorbido, cantidad);
    total += tomado * costo;
    cantidad -= tomado;
  }
  return total;
}

// A long mixed history (fractional quantities, back-dated receipts, both
// methods) values every PEPS issue as the definition does.
TEST_F(Inventory, PepsMatchesTheDefinitionOverAMixedHistory) {
  const long long mat = nuevo_material();
  std::mt19937 rng(7);
  std::vector<std::tuple<std::string, int, double, double>> capas;
  double consumido = 0, stock = 0;
  for (int i = 0; i < 200; ++i) {
    if (stock < 5 || rng() % 2 == 0) {
      const double cant = 0.1 * (1 + rng() % 300);
      const double costo = 0.01 * (rng() % 1000);
      const std::string fecha = "2026-02-" + std::to_string(10 + rng() % 19);
      entrada(mat, cant, costo, fecha);
      capas.emplace_back(fecha, i, cant, costo);
      stock += cant;
    } else {
      set_metodo(rng() % 3 == 0 ? 2 : 1);
      const double cant = std::min(stock, 0.1 * (1 + rng() % 200));
      const SalidaResultado r = salida(mat, cant);
      if (r.metodo == MetodoValuacion::PEPS) {
        EXPECT_NEAR(r.valuacion.costo_total, peps_por_definicion(capas, consumido, cant), 1e-6) << i;
      }
      consumido += cant;
      stock -= cant;
    }
  }
}

TEST_F(Inventory, IssueBeyondTheStockWritesNothing) {
  const long long mat = nuevo_material();
  entrada(mat, 100, 2.00, "2026-02-01");
  const long long movs = count("movimientos_inventario");
  EXPECT_EQ(mensaje_de([&] { salida(mat, 101); }), "Stock insuficiente. Disponible: 100.00");
  EXPECT_EQ(count("movimientos_inventario"), movs);
  EXPECT_EQ(count("kardex"), 1);
  EXPECT_NEAR(get_material(mat)->stock_actual, 100, kEps);

  EXPECT_THROW(salida(mat, 0), EntradaInvalida);
  EXPECT_THROW(salida(mat, -1), EntradaInvalida);
  EXPECT_EQ(count("movimientos_inventario"), movs);
}

// Only drift between the stock and the layers can leave a PEPS rest uncovered;
// it is valued at the newest layer's cost, or 0 without layers.
TEST_F(Inventory, PepsRestBeyondTheLayers) {
  const long long mat = nuevo_material();
  Conexion db = get_connection();
  EXPECT_EQ(calcular_salida_peps(db, mat, 5).costo_total, 0.0);

  entrada(mat, 10, 2.00, "2026-02-05");
  entrada(mat, 10, 4.00, "2026-02-01");  // recorded last, but the oldest layer
  const Valuacion v = calcular_salida_peps(db, mat, 25);
  EXPECT_NEAR(v.costo_total, 10 * 4.00 + 10 * 2.00 + 5 * 2.00, kEps);
  EXPECT_NEAR(v.costo_unitario, 70.0 / 25, kEps);
}

// The layers are read back a page at a time: a return to the supplier of a
// receipt some fifty layers back still finds it whole, and issues take the
// oldest layers first across the pages, receipts sharing a date in id
// order, a return from production as the newest layer.
TEST_F(Inventory, PepsReadsLayersFarBackInOrder) {
  const long long mat = nuevo_material();
  set_metodo(1);
  // Cost i + 1, two to a date, so that the pages' ends fall between the two.
  std::vector<long long> recepciones;
  for (int i = 0; i < 50; ++i) {
    char fecha[16];
    std::snprintf(fecha, sizeof fecha, "2026-01-%02d", 1 + (i + 1) / 2);
    recepciones.push_back(entrada(mat, 1, i + 1, fecha));
  }
  const SalidaResultado primera = salida(mat, 1);
  EXPECT_NEAR(primera.valuacion.costo_total, 1, kEps);
  registrar_devolucion_almacen({primera.movimiento_id, 1, "2026-02-10"});
  const DevolucionResultado r = registrar_devolucion_proveedor({recepciones.at(1), 1, "2026-02-10"});
  EXPECT_NEAR(r.disponible, 1, kEps);

  // Left: receipts 3..50 and the returned unit at cost 1.
  EXPECT_NEAR(salida(mat, 48).valuacion.costo_total, 50 * 51 / 2 - 1 - 2, kEps);
  EXPECT_NEAR(salida(mat, 1).valuacion.costo_total, 1, kEps);
  EXPECT_NEAR(get_material(mat)->stock_actual, 0, kEps);
}

TEST_F(Inventory, MethodParameterOtherThanOneIsCpp) {
  const struct {
    std::optional<double> valor;
    MetodoValuacion esperado;
  } casos[] = {{1, MetodoValuacion::PEPS},
               {2, MetodoValuacion::CPP},
               {0, MetodoValuacion::CPP},
               {1.5, MetodoValuacion::CPP},
               {std::nullopt, MetodoValuacion::CPP}};
  for (const auto& c : casos) {
    if (c.valor) {
      set_metodo(*c.valor);
    } else {
      Conexion db = get_connection();
      db.exec("DELETE FROM parametros_legales WHERE clave = 'metodo_inventario'");
    }
    EXPECT_EQ(metodo_inventario(), c.esperado) << (c.valor ? *c.valor : -1);
  }
}

// A failure of the kardex insert leaves neither the movement nor the stock,
// price or balance change behind.
TEST_F(Inventory, FailureInKardexInsertRollsBackTheWholeMovement) {
  const long long mat = nuevo_material();
  entrada(mat, 100, 2.00, "2026-02-01");
  {
    Conexion db = get_connection();
  }
  rechazar_inserciones("kardex");
  EXPECT_TRUE(falla_en_el_motor([&] { entrada(mat, 50, 2.60, "2026-02-05"); }));
  EXPECT_TRUE(falla_en_el_motor([&] { salida(mat, 20); }));

  EXPECT_EQ(count("movimientos_inventario"), 1);
  EXPECT_EQ(count("kardex"), 1);
  const Material m = *get_material(mat);
  EXPECT_NEAR(m.stock_actual, 100, kEps);
  EXPECT_NEAR(m.precio_unitario_bs, 2.00, kEps);
}

TEST_F(Inventory, ReceiptKeepsTypedTextsAndDefaultsTheDate) {
  const long long mat = nuevo_material();
  EntradaDatos e;
  e.material_id = mat;
  e.cantidad = 2.5;
  e.costo_unitario = 4;
  e.factura = "F-0001";
  e.proveedor = "Molinos";
  e.lote = "L1";
  registrar_entrada(e);
  e.fecha = "15/02/2026";  // the country's habit: stored as YYYY-MM-DD
  registrar_entrada(e);

  Conexion db = get_connection();
  Sentencia q(db, "SELECT * FROM movimientos_inventario ORDER BY id");
  ASSERT_TRUE(q.executeStep());
  EXPECT_EQ(col_text(q, "fecha"), fecha_hoy());
  EXPECT_EQ(col_text(q, "tipo"), "entrada");
  EXPECT_EQ(col_double(q, "costo_total"), 10.0);
  EXPECT_EQ(col_text(q, "proveedor"), "Molinos");
  EXPECT_EQ(col_text(q, "lote"), "L1");
  EXPECT_EQ(col_text(q, "nota_orden"), "");
  EXPECT_TRUE(q.getColumn("periodo_id").isNull());
  ASSERT_TRUE(q.executeStep());
  EXPECT_EQ(col_text(q, "fecha"), "2026-02-15");
}

TEST_F(Inventory, LatestMovementsAreThirtyNewestFirst) {
  const long long mat = nuevo_material();
  for (int i = 1; i <= 31; ++i) entrada(mat, i, 1, "2026-02-01");
  salida(mat, 7, "destino");
  const auto ent = ultimas_entradas();
  ASSERT_EQ(ent.size(), 30u);
  EXPECT_EQ(ent.front().cantidad, 31.0);
  EXPECT_EQ(ent.back().cantidad, 2.0);
  EXPECT_EQ(ent.front().material, "Harina");
  const auto sal = ultimas_salidas();
  ASSERT_EQ(sal.size(), 1u);
  EXPECT_EQ(sal[0].referencia, "destino");
}

// ---- catalog --------------------------------------------------------------------

TEST_F(Inventory, CatalogSaveUpdateDeactivate) {
  MaterialDatos d;
  d.codigo = "MP-002";
  d.descripcion = "Papel";
  d.unidad_medida = "Resma";
  d.tipo = "indirecto";
  d.categoria = "Materia Prima";
  d.precio_unitario_bs = 0.116;
  d.presentacion_comercial = "Resma 500 hojas";
  d.cantidad_por_presentacion = 500;
  const long long id = guardar_material(std::nullopt, d);
  nuevo_material("MP-001");

  Material m = *get_material(id);
  EXPECT_EQ(m.unidad_medida, "Resma");
  EXPECT_EQ(m.categoria, std::optional<std::string>("Materia Prima"));
  EXPECT_EQ(m.stock_actual, 0.0);
  EXPECT_EQ(m.cantidad_por_presentacion, 500.0);

  d.descripcion = "Papel bond";
  d.categoria = "General";  // no such category while others exist: refused
  EXPECT_EQ(mensaje_de([&] { guardar_material(id, d); }), "Categoria no encontrada: General.");
  d.categoria = "";  // none
  EXPECT_EQ(guardar_material(id, d), id);
  m = *get_material(id);
  EXPECT_EQ(m.descripcion, "Papel bond");
  EXPECT_FALSE(m.categoria.has_value());

  EXPECT_EQ(get_mat_list(), (std::vector<std::string>{"MP-001 - Harina", "MP-002 - Papel bond"}));
  desactivar_material(id);
  EXPECT_EQ(listar_materiales().size(), 1u);
  EXPECT_EQ(get_mat_list(), std::vector<std::string>{"MP-001 - Harina"});
  EXPECT_FALSE(get_material(id)->activo);

  // The deactivated material keeps its code: a new one with it is refused by the store.
  d.descripcion = "Otro";
  EXPECT_TRUE(rechazado_por_duplicado([&] { guardar_material(std::nullopt, d); }));
  EXPECT_EQ(count("materiales"), 2);
}

TEST_F(Inventory, CatalogRefusesWhatCouldNotBeFoundAgain) {
  const struct {
    const char* codigo;
    const char* descripcion;
    const char* mensaje;
  } casos[] = {{"", "Harina", "Codigo y Descripcion son obligatorios."},
               {"MP-1", "   ", "Codigo y Descripcion son obligatorios."},
               {"MP - 1", "Harina", "El codigo no puede contener ' - ' ni empezar con '('."},
               {"Q -", "Otro material", "El codigo no puede contener ' - ' ni empezar con '('."},
               {"(A1)", "Placeholder", "El codigo no puede contener ' - ' ni empezar con '('."}};
  for (const auto& c : casos) {
    MaterialDatos d;
    d.codigo = c.codigo;
    d.descripcion = c.descripcion;
    EXPECT_EQ(mensaje_de([&] { guardar_material(std::nullopt, d); }), c.mensaje) << c.codigo;
  }
  EXPECT_EQ(count("materiales"), 0);
  EXPECT_EQ(get_mat_list(), std::vector<std::string>{SIN_MATERIALES});
}

TEST_F(Inventory, LabelResolvesToItsMaterial) {
  const long long a = nuevo_material("MP-001");
  const long long b = nuevo_material("MP-0", "Sal");
  desactivar_material(b);
  const struct {
    const char* texto;
    std::optional<long long> id;
  } casos[] = {{"MP-001 - Harina", a}, {"  MP-001  ", a},        {"MP-001 - otra cosa", a},
               {"MP-0 - Sal", b},      {"", std::nullopt},       {SIN_MATERIALES, std::nullopt},
               {"MP-9 - X", std::nullopt}, {"mp-001", std::nullopt}};
  for (const auto& c : casos) EXPECT_EQ(get_mat_id_from_combo(c.texto), c.id) << c.texto;
}

// Stock is a sum of binary fractions: 0.7 + 0.1 is not exactly 0.8, yet an
// issue of the whole 0.8 must pass and leave exactly nothing.
TEST_F(Inventory, IssueOfTheWholeStockPassesWithinTheTolerance) {
  for (double metodo : {1.0, 2.0}) {
    set_metodo(metodo);
    const long long mat = nuevo_material("T" + std::to_string(static_cast<int>(metodo)), "Tinta");
    entrada(mat, 0.7, 10, "2026-02-01");
    entrada(mat, 0.1, 10, "2026-02-02");
    const SalidaResultado r = salida(mat, 0.8);
    EXPECT_NEAR(r.valuacion.costo_total, 8.0, kEps);
    EXPECT_EQ(saldo(mat).cantidad, 0.0);
    EXPECT_EQ(get_material(mat)->stock_actual, 0.0);
    EXPECT_EQ(mensaje_de([&] { salida(mat, 0.01); }), "Stock insuficiente. Disponible: 0.00");
  }
}

// A receipt dated as users type dates (DD/MM/YYYY) is a layer of its real
// day: PEPS takes the older layer first.
TEST_F(Inventory, TypedDatesAreReadAsCalendarDays) {
  const long long mat = nuevo_material();
  entrada(mat, 10, 1.00, "2026-02-01");
  entrada(mat, 10, 5.00, "15/02/2026");
  set_metodo(1);
  EXPECT_NEAR(salida(mat, 10).valuacion.costo_total, 10.0, kEps);

  const long long movs = count("movimientos_inventario");
  for (const char* fecha : {"2026-02-30", "31/04/2026", "2026-13-01", "15-02-2026", "ayer"}) {
    EXPECT_EQ(mensaje_de([&] { entrada(mat, 1, 1, fecha); }), kMsgFechaInvalida) << fecha;
    SalidaDatos s{mat, 1, fecha, ""};
    EXPECT_EQ(mensaje_de([&] { registrar_salida(s); }), kMsgFechaInvalida) << fecha;
  }
  EXPECT_EQ(count("movimientos_inventario"), movs);
}

// Operations compose: two receipts and an issue in the caller's transaction
// are stored together or not at all.
TEST_F(Inventory, OperationsComposeInTheCallersTransaction) {
  const long long mat = nuevo_material();
  {
    Escritura w;
    EntradaDatos e{mat, 10, 2.0, "", "", "2026-02-01", ""};
    registrar_entrada(w.db(), e);
    registrar_salida(w.db(), SalidaDatos{mat, 4, "2026-02-02", "ORD-1"});
    // no commit: everything rolls back
  }
  EXPECT_EQ(count("movimientos_inventario"), 0);
  EXPECT_EQ(get_material(mat)->stock_actual, 0.0);

  Escritura w;
  registrar_entrada(w.db(), EntradaDatos{mat, 10, 2.0, "", "", "2026-02-01", ""});
  registrar_salida(w.db(), SalidaDatos{mat, 4, "2026-02-02", "ORD-1"});
  w.commit();
  expect_saldo(saldo(mat), 6, 12, 2);
}

// No receipt can make a figure infinite, NaN or negative in value.
TEST_F(Inventory, ReceiptRefusesFiguresThatCannotBeRight) {
  const long long mat = nuevo_material();
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double cantidad, costo;
    const char* mensaje;
  } casos[] = {{10, -5, "El costo no puede ser negativo."},
               {inf, 1, kMsgFueraDeRango},
               {1, inf, kMsgFueraDeRango},
               {1, nan, kMsgFueraDeRango},
               {nan, 1, "La cantidad debe ser mayor a 0."},
               {1e200, 1e200, kMsgFueraDeRango}};
  for (const auto& c : casos) {
    EXPECT_EQ(mensaje_de([&] { entrada(mat, c.cantidad, c.costo, "2026-02-01"); }), c.mensaje)
        << c.cantidad << " @ " << c.costo;
  }
  EXPECT_EQ(count("movimientos_inventario"), 0);
  // The largest typed figures still give finite totals.
  entrada(mat, kMaxDecimal, kMaxDecimal, "2026-02-01");
  entrada(mat, kMaxDecimal, kMaxDecimal, "2026-02-01");
  EXPECT_TRUE(std::isfinite(saldo(mat).total));
  EXPECT_EQ(saldo(mat).costo_unitario, kMaxDecimal);
}

// A label names the record whose whole label it is, even when codes and
// descriptions hold spaces and hyphens.
TEST_F(Inventory, LabelsResolveExactly) {
  const long long q = nuevo_material("Q", "- Otro material");
  const long long qa = nuevo_material("Q A", "Sal - fina");
  const long long r = nuevo_material("R-1", "Azucar");
  const struct {
    std::string texto;
    std::optional<long long> id;
  } casos[] = {{"Q - - Otro material", q}, {"Q A - Sal - fina", qa}, {"Q A", qa},
               {"R-1 - Azucar", r},        {"R-1 - otra", r},         {" R-1 ", r},
               {"Q A - Sal", qa},           {"(sin materiales)", std::nullopt}};
  for (const auto& c : casos) EXPECT_EQ(get_mat_id_from_combo(c.texto), c.id) << c.texto;
}

TEST_F(Inventory, CategoriesAndPresentationPrice) {
  const auto cats = get_categorias();
  EXPECT_TRUE(std::is_sorted(cats.begin(), cats.end()));
  {
    Conexion db = get_connection();
    db.exec("DELETE FROM categorias_material");
  }
  EXPECT_EQ(get_categorias(), std::vector<std::string>{"General"});

  EXPECT_NEAR(*precio_unitario_presentacion(500, 58), 0.116, kEps);
  EXPECT_EQ(precio_unitario_presentacion(0, 58), std::nullopt);
  EXPECT_EQ(precio_unitario_presentacion(-5, 58), std::nullopt);
}

// The kardex read a window at a time gives exactly the lines of the whole
// kardex at those places, whichever way the window is reached (next to the
// last one, from the start, from the end), and never a line of another
// material whose lines are interleaved with it, nor one written later.
TEST_F(Inventory, KardexReadByWindowsGivesTheSameLines) {
  const long long mat = nuevo_material();
  const long long otro = nuevo_material("MP-002", "Azucar");
  for (int i = 0; i < 60; ++i) {
    entrada(mat, 1 + i, 2.0 + i % 4, "2026-02-01");
    entrada(otro, 1, 1.0, "2026-02-01");
    if (i % 3 == 2) salida(mat, 1);
  }
  const std::vector<KardexLinea> todo = get_kardex(mat);
  const long long n = static_cast<long long>(todo.size());
  ASSERT_EQ(n, 80);
  auto clave = [](const KardexLinea& k) {
    return std::make_tuple(k.fecha, k.tipo, k.cantidad_entrada, k.total_entrada, k.cantidad_salida,
                           k.total_salida, k.cantidad_saldo, k.costo_unit_saldo, k.total_saldo);
  };

  KardexPorTramos k(mat);
  EXPECT_EQ(k.lineas(), n);
  // A line written after it was built is not among its lines, nor shifts them.
  entrada(mat, 500, 1.0, "2026-02-02");
  const struct {
    const char* como;
    long long desde;
    int cuantas;
  } ventanas[] = {
      {"the first window", 0, 10},      {"the next one, by key", 10, 10},
      {"a jump near the start", 33, 7}, {"a jump near the end", 70, 5},
      {"the last, cut short", 75, 20},  {"the next after the end", 80, 5},
      {"back near the start", 1, 3},    {"the last line alone", 79, 1},
      {"before the first", -1, 3},      {"an empty window", 5, 0},
  };
  for (const auto& v : ventanas) {
    SCOPED_TRACE(v.como);
    const std::vector<KardexLinea> leidas = k.tramo(v.desde, v.cuantas);
    const long long desde = std::clamp(v.desde, 0LL, n);
    const long long hasta = v.desde < 0 ? desde : std::min(n, v.desde + v.cuantas);
    ASSERT_EQ(static_cast<long long>(leidas.size()), hasta - desde);
    for (std::size_t i = 0; i < leidas.size(); ++i) {
      EXPECT_EQ(clave(leidas[i]), clave(todo[static_cast<std::size_t>(desde) + i])) << "line " << desde + i;
    }
  }

  // Ordered by the balance, highest first, then back to the order of entry.
  k.ordenar(8, true);
  const std::vector<KardexLinea> ordenadas = k.tramo(0, 100);
  ASSERT_EQ(static_cast<long long>(ordenadas.size()), n);
  for (std::size_t i = 1; i < ordenadas.size(); ++i) {
    EXPECT_GE(ordenadas[i - 1].cantidad_saldo, ordenadas[i].cantidad_saldo) << "line " << i;
  }
  k.ordenar(-1, false);
  const std::vector<KardexLinea> otra_vez = k.tramo(0, 100);
  ASSERT_EQ(otra_vez.size(), todo.size());
  for (std::size_t i = 0; i < todo.size(); ++i) EXPECT_EQ(clave(otra_vez[i]), clave(todo[i]));
  // The whole of it, for its documents, is the same lines in order of entry.
  k.ordenar(2, false);
  const std::vector<KardexLinea> todas = k.todas();
  ASSERT_EQ(todas.size(), todo.size());
  for (std::size_t i = 0; i < todo.size(); ++i) EXPECT_EQ(clave(todas[i]), clave(todo[i]));
}

}  // namespace
}  // namespace tavik
