// Regulated prices: the cost structure of a product in a period with its
// maximum price, and the fair price check.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "costing/overhead.h"
#include "costing/production.h"
#include "costing/reports.h"
#include "costing/sundde.h"
#include "temp_store.h"
#include "utils/database.h"
#include "utils/format.h"

namespace tavik {
namespace {

constexpr double kEps = 1e-9;

// February 2026 with a direct-labor payroll of 300, an indirect one of 50,
// actual overhead of 100 and an indirect material issued for 7 (plus one in
// March, which must not count), and the product P1 without orders.
class Sundde : public testing::TempStore {
 public:
  void SetUp() override {
    testing::TempStore::SetUp();
    Conexion db = get_connection();
    feb_ = get_periodo_id(db, "2026-02", true).value();
    get_periodo_id(db, "2026-03", true);
    exec("INSERT INTO trabajadores (id, cedula, nombre, tipo_mo) VALUES (1, 'V-1', 'Ana', 'MOD'),"
         " (2, 'V-2', 'Luis', 'MOI')");
    exec("INSERT INTO nomina_costos (trabajador_id, periodo_id, costo_total_mo) VALUES (1, " + feb() +
         ", 300), (2, " + feb() + ", 50)");
    exec("INSERT INTO cif_catalogo (id, descripcion) VALUES (1, 'Luz')");
    exec("INSERT INTO cif_reales (periodo_id, cif_id, monto_real) VALUES (" + feb() + ", 1, 100)");
    exec("INSERT INTO materiales (id, codigo, descripcion, tipo, precio_unitario_bs) VALUES"
         " (1, 'MP-1', 'Harina', 'directo', 10), (2, 'IN-1', 'Guantes', 'indirecto', 1)");
    salida(2, 7, "2026-02-28", "Despacho");
    salida(2, 1000, "2026-03-01", "Despacho");
    guardar_producto(std::nullopt, {"P1", "Pan", "Und"});
  }

  std::string feb() const { return std::to_string(feb_); }

  void exec(const std::string& sql) {
    Conexion db = get_connection();
    db.exec(sql);
  }

  void salida(int material, double costo, const std::string& fecha, const std::string& orden) {
    exec("INSERT INTO movimientos_inventario (material_id, tipo, cantidad, costo_total, fecha, nota_orden)"
         " VALUES (" + std::to_string(material) + ", 'salida', 1, " + plain_text(costo) + ", '" + fecha +
         "', '" + orden + "')");
  }

  // An order of a product in February, with a ticket of `boleta` for `horas`.
  void orden(const std::string& numero, const std::string& cantidad, double boleta,
             const std::string& producto = "P1", double horas = 1) {
    const long long id =
        guardar_orden(std::nullopt, {numero, producto, cantidad, "2026-02-01", "2026-02", "abierta"}).id;
    exec("INSERT INTO boletas_trabajo (trabajador_id, orden_id, fecha, horas, costo_total) VALUES (1, " +
         std::to_string(id) + ", '2026-02-02', " + plain_text(horas) + ", " + plain_text(boleta) + ")");
  }

  // A budget line of February on `base`.
  void presupuesto(const std::string& base, const std::string& monto = "500") {
    save_pres(PresupuestoForm{"2026-02", "1 - Luz", monto, base, "100"});
  }

  void margen(const std::string& valor) {
    exec("UPDATE parametros_legales SET valor = " + valor + " WHERE clave = 'margen_max_lopj'");
  }

  long long feb_ = 0;
};

TEST_F(Sundde, StructureCases) {
  struct Caso {
    const char* nombre;
    std::function<void(Sundde&)> preparar;
    double unidades, md, mod, parte, costo_unitario, margen, pvp;
  };
  // The month's indirect costs: overhead 100, indirect labor 50, and the
  // indirect material issued for no order, 7.
  constexpr double kIndirectos = 100 + 50 + 7;
  const Caso casos[] = {
      // Nothing made in the month and one product: it carries the month's
      // payroll and indirect costs whole, Q is 1.
      {"no order and no bill of materials", [](Sundde&) {}, 1, 0, 300, 1, 457, 30, 457 * 1.3},
      {"bill of materials of 2 units at 10.00",
       [](Sundde&) { agregar_bom({"P1 - Pan", "MP-1", "2"}); }, 1, 20, 300, 1, 477, 30, 477 * 1.3},
      // Only the order created last counts: its quantity, its tagged issues
      // (an indirect one among them, then not an indirect material) and its
      // tickets; both orders share the month's indirect costs by units.
      {"two orders of the product",
       [](Sundde& s) {
         s.orden("ORD-A", "10", 40);
         s.salida(1, 500, "2026-02-03", "ORD-A");
         s.orden("ORD-B", "4", 12);
         s.salida(1, 80, "2025-11-03", "ORD-B");
         s.salida(2, 8, "2026-02-04", "ORD-B");
         s.salida(1, 999, "2026-02-04", "ord-b");
       },
       4, 88, 12, 4 / 14.0, (88 + 12 + kIndirectos * 4 / 14.0) / 4, 30, (88 + 12 + kIndirectos * 4 / 14.0) / 4 * 1.3},
      // The month's only order carries its indirect costs whatever its quantity.
      {"order of quantity 0", [](Sundde& s) { s.orden("ORD-0", "0", 10); }, 0, 0, 10, 1, 0, 30, 0},
      {"margin stored as 0 gives 30", [](Sundde& s) { s.margen("0"); }, 1, 0, 300, 1, 457, 30, 457 * 1.3},
      {"margin 15", [](Sundde& s) { s.margen("15"); }, 1, 0, 300, 1, 457, 15, 457 * 1.15},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    TearDown();
    SetUp();
    c.preparar(*this);
    const auto e = gen_estructura("2026-02", "P1 - Pan");
    ASSERT_TRUE(e.has_value());
    EXPECT_NEAR(e->unidades, c.unidades, kEps);
    EXPECT_NEAR(e->md, c.md, kEps);
    EXPECT_NEAR(e->mod, c.mod, kEps);
    EXPECT_NEAR(e->reparto.parte, c.parte, kEps);
    EXPECT_NEAR(e->mi, 7 * c.parte, kEps);
    EXPECT_NEAR(e->moi, 50 * c.parte, kEps);
    EXPECT_NEAR(e->cif, 100 * c.parte, kEps);
    EXPECT_NEAR(e->costo_unitario, c.costo_unitario, 1e-9);
    EXPECT_NEAR(e->margen, c.margen, kEps);
    EXPECT_NEAR(e->pvp_maximo, c.pvp, 1e-9);
    EXPECT_NEAR(e->ganancia_maxima, e->costo_unitario * c.margen / 100, 1e-9);
  }
}

// Two products made in one month with 1,000 of overhead and an indirect
// material of 50 issued for one of the orders: 1,050 spent. Charged whole to
// each product, they carried 2,150 between them (each 1,000 + 50 of indirect
// materials, and the 50 again as a direct material). Shared by the base the
// month's budget applies overhead by, they carry 1,050.
TEST_F(Sundde, TwoProductsShareTheMonthsOverhead) {
  struct Caso {
    const char* nombre;
    std::function<void(Sundde&)> preparar;
    BaseReparto base;
    double cif_p1;  // P1's part of the 1,000; P2 carries the rest
  };
  // P1: 10 units, 6 hours costing 60, 0.5 machine hours a unit (5 in all).
  // P2: 30 units, 2 hours costing 40, 0.1 machine hours a unit (3 in all).
  const Caso casos[] = {
      {"no budget: units", [](Sundde&) {}, BaseReparto::unidades, 250},
      {"budget on direct labor hours", [](Sundde& s) { s.presupuesto("horas_mod"); }, BaseReparto::horas_mod, 750},
      {"budget on direct labor cost", [](Sundde& s) { s.presupuesto("costo_mod"); }, BaseReparto::costo_mod, 600},
      {"budget on machine hours", [](Sundde& s) { s.presupuesto("horas_maquina"); },
       BaseReparto::horas_maquina, 625},
      {"budget on units", [](Sundde& s) { s.presupuesto("unidades"); }, BaseReparto::unidades, 250},
      // Among several bases the greatest text wins, as on the cost sheet.
      {"budget on hours and units", [](Sundde& s) { s.presupuesto("horas_mod"); s.presupuesto("unidades"); },
       BaseReparto::unidades, 250},
      {"a typed base shares by units", [](Sundde& s) { s.presupuesto("kwh"); }, BaseReparto::unidades, 250},
      {"a budget adding up to 0 is no budget", [](Sundde& s) { s.presupuesto("horas_mod", "0"); },
       BaseReparto::unidades, 250},
      {"hours with no ticket share by units",
       [](Sundde& s) {
         s.presupuesto("horas_mod");
         s.exec("UPDATE boletas_trabajo SET horas = 0");
       },
       BaseReparto::unidades, 250},
      {"no units either: equal parts per order",
       [](Sundde& s) { s.exec("UPDATE ordenes_produccion SET cantidad = 0"); }, BaseReparto::ordenes, 500},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    TearDown();
    SetUp();
    exec("DELETE FROM nomina_costos");
    exec("DELETE FROM movimientos_inventario");
    exec("UPDATE cif_reales SET monto_real = 1000");
    guardar_producto(std::nullopt, {"P2", "Torta", "Und"});
    agregar_bom({"P1 - Pan", "MP-1", "1"});
    agregar_bom({"P2 - Torta", "MP-1", "1"});
    exec("UPDATE bom SET horas_maquina = CASE producto_id WHEN 1 THEN 0.5 ELSE 0.1 END");
    orden("OP-1", "10", 60, "P1", 6);
    orden("OP-2", "30", 40, "P2", 2);
    salida(2, 50, "2026-02-05", "OP-1");
    c.preparar(*this);

    const auto p1 = gen_estructura("2026-02", "P1 - Pan");
    const auto p2 = gen_estructura("2026-02", "P2 - Torta");
    ASSERT_TRUE(p1 && p2);
    EXPECT_EQ(p1->reparto.base, c.base);
    EXPECT_EQ(p2->reparto.base, c.base);
    EXPECT_NEAR(p1->cif, c.cif_p1, 1e-9);
    EXPECT_NEAR(p1->cif + p2->cif, 1000, 1e-9);
    // The issue for OP-1 is P1's direct material, and nobody's indirect one.
    EXPECT_NEAR(p1->md, 50, kEps);
    EXPECT_NEAR(p2->md, 0, kEps);
    EXPECT_NEAR(p1->mi + p2->mi, 0, kEps);
    const double cargado = p1->costo_total + p2->costo_total - (p1->mod + p2->mod);
    EXPECT_NEAR(cargado, 1050, 1e-9);
  }
}

// A product that was not made in the month: when others were, their orders
// carry the month's costs; when nothing was, the active products share them
// (the estimate also takes the month's direct-labor payroll by that share).
TEST_F(Sundde, ProductsWithoutAnOrder) {
  guardar_producto(std::nullopt, {"P2", "Torta", "Und"});
  {
    const auto p1 = gen_estructura("2026-02", "P1 - Pan");
    const auto p2 = gen_estructura("2026-02", "P2 - Torta");
    EXPECT_EQ(p1->reparto.base, BaseReparto::productos);
    for (const auto& e : {*p1, *p2}) {
      EXPECT_NEAR(e.reparto.parte, 0.5, kEps);
      EXPECT_NEAR(e.cif, 50, kEps);
      EXPECT_NEAR(e.moi, 25, kEps);
      EXPECT_NEAR(e.mi, 3.5, kEps);
      EXPECT_NEAR(e.mod, 150, kEps);
      EXPECT_NEAR(e.costo_unitario, 228.5, kEps);
    }
  }
  // A product chosen by its code while inactive still takes its part.
  exec("UPDATE productos_terminados SET activo = 0 WHERE codigo = 'P2'");
  EXPECT_NEAR(gen_estructura("2026-02", "P2")->reparto.parte, 0.5, kEps);
  EXPECT_NEAR(gen_estructura("2026-02", "P1 - Pan")->reparto.parte, 1, kEps);

  exec("UPDATE productos_terminados SET activo = 1");
  orden("OP-2", "5", 20, "P2");
  const auto p1 = gen_estructura("2026-02", "P1 - Pan");
  EXPECT_EQ(p1->reparto.base, BaseReparto::ordenes);
  EXPECT_NEAR(p1->reparto.parte, 0, kEps);
  EXPECT_NEAR(p1->cif + p1->mi + p1->moi + p1->mod, 0, kEps);
  const auto p2 = gen_estructura("2026-02", "P2");
  EXPECT_NEAR(p2->cif + p2->mi + p2->moi, 157, kEps);
  EXPECT_NEAR(p2->mod, 20, kEps);
}

// An indirect issue is shared unless its note names an order, as the orders
// stand when the structure is drawn: a number noted before its order existed
// is shared until the order is created (in another month, too), and again
// once the order takes another number; a note of the new number moves it.
// P1 alone is made of nothing in February, so it carries the whole month.
TEST_F(Sundde, IndirectIssuesFollowTheOrdersAsTheyStand) {
  salida(2, 20, "2026-02-10", "OP-9");
  salida(2, 4, "2026-02-11", "OP-10");
  long long id = 0;
  const OrdenForm marzo{"OP-9", "P1", "1", "2026-03-01", "2026-03", "abierta"};
  OrdenForm renumerada = marzo;
  renumerada.numero = "OP-11";
  OrdenForm otra = marzo;
  otra.numero = "OP-10";
  struct Paso {
    const char* que;
    std::function<void()> hacer;
    double mi;
  };
  const Paso pasos[] = {
      {"sin ordenes", [] {}, 31},
      {"OP-9 creada en marzo", [&] { id = guardar_orden(std::nullopt, marzo).id; }, 11},
      {"renumerada a OP-11", [&] { guardar_orden(id, renumerada); }, 31},
      {"renumerada a OP-10", [&] { guardar_orden(id, otra); }, 27},
      {"una salida mas para OP-10", [&] { salida(2, 3, "2026-02-12", "OP-10"); }, 27},
  };
  for (const Paso& p : pasos) {
    SCOPED_TRACE(p.que);
    p.hacer();
    const auto e = gen_estructura("2026-02", "P1 - Pan");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->reparto.base, BaseReparto::productos);
    EXPECT_NEAR(e->mi, p.mi, kEps);
  }
}

// Administrative and selling expenses per unit go between the production
// cost and the margin, up to the legal cap of the unit production cost
// compared at the cent. The unit cost here is 8.20 (an order of one unit with
// a ticket of 8.20 and nothing else in the month).
TEST_F(Sundde, AdministrativeAndSellingExpenses) {
  exec("DELETE FROM nomina_costos");
  exec("DELETE FROM cif_reales");
  exec("DELETE FROM movimientos_inventario");
  orden("OP-1", "1", 8.2);
  const struct {
    const char *tope, *gastos;
    double pvp;  // unused when refused
    const char* mensaje;
  } casos[] = {
      {"12.5", "", 8.2 * 1.3, ""},
      {"12.5", "1", 9.2 * 1.3, ""},
      // 15% of 8.20 is 1.2299999999999998 in binary: 1.23 is at the cap.
      {"15", "1.23", (8.2 + 1.23) * 1.3, ""},
      {"15", "1.24", 0,
       "Gastos Adm. y Ventas superan el tope de 15% del costo unitario de produccion (1.23 Bs)."},
      {"12.5", "1.03", 0,
       "Gastos Adm. y Ventas superan el tope de 12.5% del costo unitario de produccion (1.02 Bs)."},
      // A cap stored as 0 is the default 12.5, as the margin's 0 is 30.
      {"0", "1.03", 0,
       "Gastos Adm. y Ventas superan el tope de 12.5% del costo unitario de produccion (1.02 Bs)."},
      {"12.5", "-0.01", 0, "Gastos Adm. y Ventas no pueden ser negativos."},
      {"12.5", "0,05", 0, "Gastos Adm. y Ventas invalidos: use numeros con punto decimal."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.tope) + " " + c.gastos);
    exec(std::string("UPDATE parametros_legales SET valor = ") + c.tope +
         " WHERE clave = 'tope_gastos_adm_ventas'");
    if (*c.mensaje) {
      EXPECT_EQ(testing::mensaje_de([&] { gen_estructura("2026-02", "P1 - Pan", c.gastos); }), c.mensaje);
      continue;
    }
    const auto e = gen_estructura("2026-02", "P1 - Pan", c.gastos);
    ASSERT_TRUE(e.has_value());
    EXPECT_NEAR(e->costo_unitario, 8.2, kEps);
    EXPECT_NEAR(e->costo_unitario_total, e->costo_unitario + e->gastos_adm, kEps);
    EXPECT_NEAR(e->pvp_maximo, c.pvp, 1e-12);
  }
}

TEST_F(Sundde, StructureLinesAsDrawn) {
  margen("15");
  exec("UPDATE empresa SET rif = 'J-1', razon_social = 'Panaderia'");
  const auto e = gen_estructura("2026-02", "P1 - Pan", "10");
  ASSERT_TRUE(e.has_value());
  ASSERT_EQ(e->lineas.size(), 26u);
  std::vector<std::pair<std::string, std::string>> vistas;
  for (const LineaReporte& l : e->lineas) {
    if (l.tipo != TipoLinea::regla) vistas.emplace_back(l.etiqueta, l.valor);
  }
  const std::vector<std::pair<std::string, std::string>> esperadas = {
      {"ESTRUCTURA DE COSTOS SUNDDE", ""},
      {"Empresa", "J-1 - Panaderia"},
      {"Producto", "P1 - Pan"},
      {"Periodo", "2026-02"},
      {"Unidades Producidas", "1.00"},
      {"I. MATERIA PRIMA Y MATERIALES", ""},
      {"Materiales Directos", "0.00 Bs"},
      {"Materiales Indirectos", "7.00 Bs"},
      {"Subtotal Materiales", "7.00 Bs"},
      {"II. MANO DE OBRA", ""},
      {"Mano de Obra Directa", "300.00 Bs"},
      {"Mano de Obra Indirecta", "50.00 Bs"},
      {"Subtotal Mano de Obra", "350.00 Bs"},
      {"III. GASTOS DE FABRICACION", ""},
      {"CIF Reales", "100.00 Bs"},
      {"Subtotal Gastos Fab.", "100.00 Bs"},
      {"IV. COSTO DE PRODUCCION TOTAL", "457.00 Bs"},
      {"COSTO UNITARIO DE PRODUCCION", "457.00 Bs"},
      {"Gastos Adm. y Ventas por Unidad (Max 12.5%)", "10.00 Bs"},
      {"COSTO UNITARIO TOTAL", "467.00 Bs"},
      {"V. MARGEN DE GANANCIA (Max 15% - LOPJ Art.32)", ""},
      {"Ganancia Maxima (15%)", "70.05 Bs"},
      {"PRECIO VENTA PUBLICO MAXIMO", "537.05 Bs"},
  };
  EXPECT_EQ(vistas, esperadas);
  EXPECT_EQ(e->lineas.back().color, Tinta::RED);
  EXPECT_EQ(e->lineas[7].indent, 1);
  EXPECT_EQ(e->lineas[20].indent, 1);
}

// Nothing chosen draws nothing; a period or product that names nothing is
// refused in words instead of leaving the area silently empty.
TEST_F(Sundde, WhatNamesNoProductOrPeriod) {
  exec("UPDATE productos_terminados SET activo = 0");
  const long long periodos = testing::count_rows("periodos");
  EXPECT_FALSE(gen_estructura("2026-02", SIN_PRODUCTOS).has_value());
  EXPECT_FALSE(gen_estructura("2026-02", "").has_value());
  const struct {
    const char *periodo, *producto, *mensaje;
  } casos[] = {{"2026-xx", "P1 - Pan", "Periodo invalido."},
               {"2026-13", "P1 - Pan", "Periodo invalido."},
               {"2027-05", "P1 - Pan", "Periodo no encontrado."},
               {"2026-02", "P9 - Otro", "Producto no encontrado: P9 - Otro."},
               {"2026-02", "P9", "Producto no encontrado: P9."}};
  for (const auto& c : casos) {
    EXPECT_EQ(testing::mensaje_de([&] { gen_estructura(c.periodo, c.producto); }), c.mensaje)
        << c.periodo << " " << c.producto;
  }
  EXPECT_EQ(testing::count_rows("periodos"), periodos);
  // An inactive product is not offered but is still found by its code.
  EXPECT_EQ(get_productos_sundde(), std::vector<std::string>{SIN_PRODUCTOS});
  EXPECT_TRUE(gen_estructura("2026-02", "P1").has_value());
}

// A minute order quantity would make the unit cost overflow: refused, not drawn.
TEST_F(Sundde, OverflowingUnitCostIsRefused) {
  orden("ORD-MIN", "1e-320", 10);
  EXPECT_EQ(testing::mensaje_de([] { gen_estructura("2026-02", "P1 - Pan"); }), kMsgFueraDeRango);
  EXPECT_EQ(testing::mensaje_de([] { verificar_pj("1e-320", "1e15"); }), kMsgFueraDeRango);
}

TEST_F(Sundde, ProductsInCreationOrder) {
  guardar_producto(std::nullopt, {"A0", "Arepa", "Und"});
  EXPECT_EQ(get_productos_sundde(), (std::vector<std::string>{"P1 - Pan", "A0 - Arepa"}));
}

TEST_F(Sundde, FairPriceCheck) {
  struct Caso {
    const char *costo, *pvp;
    bool cumple;
    const char* margen_real;
  };
  const Caso casos[] = {{"100", "130", true, "30.00"},
                        {"100", "131", false, "31.00"},
                        {"100", "", true, "-100.00"},
                        {"100", "50", true, "-50.00"}};
  for (const Caso& c : casos) {
    const PrecioJusto r = verificar_pj(c.costo, c.pvp);
    EXPECT_EQ(r.cumple, c.cumple) << c.pvp;
    EXPECT_NE(r.texto.find(std::string("Margen Real: ") + c.margen_real + "%"), std::string::npos) << r.texto;
  }
  EXPECT_EQ(verificar_pj("100", "130").texto,
            "Costo Unitario: 100.00 Bs\nPVP Deseado: 130.00 Bs\nMargen Real: 30.00%\n"
            "Margen Maximo LOPJ: 30%\nPVP Maximo Permitido: 130.00 Bs\n\nEstado: CUMPLE");
  EXPECT_NE(verificar_pj("100", "131").texto.find("Estado: NO CUMPLE"), std::string::npos);

  margen("0");
  EXPECT_NE(verificar_pj("100", "130").texto.find("Margen Maximo LOPJ: 30%"), std::string::npos);
  margen("12.5");
  EXPECT_NE(verificar_pj("100", "112").texto.find("Margen Maximo LOPJ: 12%"), std::string::npos);
}

TEST_F(Sundde, FairPriceRefusals) {
  const struct {
    const char *costo, *pvp, *mensaje;
  } casos[] = {
      {"12,5", "10", "Costo Unitario Bs invalido: use numeros con punto decimal."},
      {"1.500,00", "10", "Costo Unitario Bs invalido: use numeros con punto decimal."},
      {"nan", "1", "Costo Unitario Bs invalido: use numeros con punto decimal."},
      {"10", "abc", "PVP Deseado Bs invalido: use numeros con punto decimal."},
      {"10", "inf", "PVP Deseado Bs invalido: use numeros con punto decimal."},
      {"10", "1e16", "PVP Deseado Bs invalido: use numeros con punto decimal."},
      {"10", "-1", "PVP Deseado Bs no puede ser negativo."},
      {"", "10", kMsgCostoPositivo},
      {"0", "10", kMsgCostoPositivo},
      {"-5", "10", kMsgCostoPositivo},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(testing::mensaje_de([&] { verificar_pj(c.costo, c.pvp); }), c.mensaje) << c.costo << " " << c.pvp;
  }
}

// A price equal to the highest permitted one complies, though in binary
// floating point 1.30 over a cost of 1.00 is a margin of 30.000000000000004 %.
TEST_F(Sundde, FairPriceAtTheLegalMaximumComplies) {
  const struct {
    const char *costo, *pvp;
    bool cumple;
  } casos[] = {{"1.00", "1.30", true}, {"0.50", "0.65", true},  {"0.70", "0.91", true},
               {"1", "1.30", true},    {"0.7", "0.91", true},    {"0.3", "0.39", true},
               {"1", "1.31", false},   {"0.50", "0.66", false},  {"0.7", "0.92", false},
               {"100", "130.01", false}};
  for (const auto& c : casos) {
    const PrecioJusto r = verificar_pj(c.costo, c.pvp);
    EXPECT_EQ(r.cumple, c.cumple) << c.costo << " " << c.pvp << "\n" << r.texto;
  }
  // What the user read together with NO CUMPLE: now the verdict agrees.
  EXPECT_EQ(verificar_pj("1.00", "1.30").texto,
            "Costo Unitario: 1.00 Bs\nPVP Deseado: 1.30 Bs\nMargen Real: 30.00%\n"
            "Margen Maximo LOPJ: 30%\nPVP Maximo Permitido: 1.30 Bs\n\nEstado: CUMPLE");
}

// The margin shows without decimals, an exact half going to the even
// neighbour; the real margin with two decimals and no thousands separator.
TEST_F(Sundde, MarginsAsShown) {
  const std::pair<const char*, const char*> casos[] = {{"12.5", "12"}, {"13.5", "14"}, {"30", "30"}, {"15.4", "15"}};
  for (const auto& [m, texto] : casos) {
    margen(m);
    EXPECT_NE(verificar_pj("100", "100").texto.find(std::string("Margen Maximo LOPJ: ") + texto + "%"),
              std::string::npos)
        << m;
    const auto e = gen_estructura("2026-02", "P1 - Pan");
    EXPECT_EQ(e->lineas.at(e->lineas.size() - 2).etiqueta, std::string("Ganancia Maxima (") + texto + "%)") << m;
  }
  EXPECT_NE(verificar_pj("1", "100").texto.find("Margen Real: 9900.00%"), std::string::npos);
}

// Each structure generated is kept as it was: a later change of a price or
// of the legal margin changes the next structure, never the kept ones.
TEST_F(Sundde, HistoryKeepsEachStructureAsGenerated) {
  exec("INSERT INTO bom (producto_id, material_id, cantidad_requerida, cantidad_estandar) VALUES"
       " ((SELECT id FROM productos_terminados WHERE codigo = 'P1'), 1, 2, 2)");
  auto vistas = [](const Reporte& r) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const LineaReporte& l : r.lineas) {
      if (l.tipo != TipoLinea::titulo || l.etiqueta.rfind("Generada: ", 0) != 0) out.emplace_back(l.etiqueta, l.valor);
    }
    return out;
  };
  const auto primera = generar_y_guardar("2026-02", "P1 - Pan");
  margen("15");
  const auto segunda = generar_y_guardar("2026-02", "P1 - Pan");
  ASSERT_TRUE(primera && segunda);
  EXPECT_EQ(primera->lineas.at(7).valor, "20.00 Bs");  // 2 x Harina at 10.00

  exec("UPDATE materiales SET precio_unitario_bs = 50 WHERE id = 1");
  margen("40");
  EXPECT_EQ(gen_estructura("2026-02", "P1 - Pan")->lineas.at(7).valor, "100.00 Bs");

  const std::vector<EstructuraGuardada> h = historial_estructuras("(todos)", "(todos)");
  ASSERT_EQ(h.size(), 2u);
  // Newest first, each line for line as it was generated.
  EXPECT_EQ(vistas(abrir_estructura(h[0].id)), vistas(reporte_estructura(*segunda)));
  EXPECT_EQ(vistas(abrir_estructura(h[1].id)), vistas(reporte_estructura(*primera)));
  EXPECT_EQ(abrir_estructura(h[1].id).lineas.at(8).valor, "20.00 Bs");
  EXPECT_NE(vistas(abrir_estructura(h[0].id)), vistas(abrir_estructura(h[1].id)));  // 15 % against 30 %
  EXPECT_DOUBLE_EQ(h[0].margen, 15);
  EXPECT_DOUBLE_EQ(h[1].margen, 30);
  EXPECT_EQ(abrir_estructura(h[0].id).archivo, "Estructura_P1_2026-02");
  {
    const Reporte kept = abrir_estructura(h[1].id);
    const Reporte fresh = reporte_estructura(*primera);
    ASSERT_EQ(kept.lineas.size(), fresh.lineas.size() + 1);  // and the "Generada:" line
    for (std::size_t i = 0; i < fresh.lineas.size(); ++i) {
      const LineaReporte &a = kept.lineas[i + 1], &b = fresh.lineas[i];
      EXPECT_EQ(std::tie(a.tipo, a.negrita, a.color, a.indent, a.px, a.encima, a.debajo, a.clase, a.numero),
                std::tie(b.tipo, b.negrita, b.color, b.indent, b.px, b.encima, b.debajo, b.clase, b.numero))
          << b.etiqueta;
    }
  }

  // The filters: by product and by period; a period that does not read is refused.
  guardar_producto(std::nullopt, {"P2", "Torta", "Und"});
  generar_y_guardar("2026-03", "P2 - Torta");
  const struct {
    const char* producto;
    const char* periodo;
    std::size_t filas;
  } filtros[] = {{"(todos)", "(todos)", 3}, {"P1 - Pan", "(todos)", 2}, {"P2 - Torta", "", 1},
                 {"(todos)", "2026-03", 1}, {"P1", "2026-03", 0},       {"", "2026-2", 2}};
  for (const auto& f : filtros) {
    EXPECT_EQ(historial_estructuras(f.producto, f.periodo).size(), f.filas) << f.producto << " " << f.periodo;
  }
  EXPECT_EQ(historial_estructuras("(todos)", "(todos)").front().producto, "P2 - Torta");
  EXPECT_EQ(testing::mensaje_de([] { historial_estructuras("", "2026-13"); }), kMsgPeriodoInvalido);
  EXPECT_EQ(testing::mensaje_de([] { abrir_estructura(999); }), kMsgRegistroNoExiste);
  // A refused generation keeps nothing.
  EXPECT_EQ(testing::mensaje_de([] { generar_y_guardar("2031-01", "P1 - Pan"); }), kMsgPeriodoNoEncontrado);
  EXPECT_EQ(historial_estructuras("", "").size(), 3u);
}

}  // namespace
}  // namespace tavik
