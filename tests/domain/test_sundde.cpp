// Regulated prices: the cost structure of a product in a period with its
// maximum price, and the fair price check.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "costing/production.h"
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
    SQLite::Database db = get_connection();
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
    SQLite::Database db = get_connection();
    db.exec(sql);
  }

  void salida(int material, double costo, const std::string& fecha, const std::string& orden) {
    exec("INSERT INTO movimientos_inventario (material_id, tipo, cantidad, costo_total, fecha, nota_orden)"
         " VALUES (" + std::to_string(material) + ", 'salida', 1, " + plain_text(costo) + ", '" + fecha +
         "', '" + orden + "')");
  }

  // An order of P1 in February, with a ticket of `boleta`.
  void orden(const std::string& numero, const std::string& cantidad, double boleta) {
    const long long id = guardar_orden(std::nullopt, {numero, "P1", cantidad, "2026-02-01", "2026-02", "abierta"}).id;
    exec("INSERT INTO boletas_trabajo (trabajador_id, orden_id, fecha, horas, costo_total) VALUES (1, " +
         std::to_string(id) + ", '2026-02-02', 1, " + plain_text(boleta) + ")");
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
    double unidades, md, mi, mod, costo_unitario, margen, pvp;
  };
  const Caso casos[] = {
      // Without an order the whole period's payroll is direct labor, Q is 1.
      {"no order and no bill of materials", [](Sundde&) {}, 1, 0, 7, 300, 457, 30, 457 * 1.3},
      {"bill of materials of 2 units at 10.00",
       [](Sundde&) { agregar_bom({"P1 - Pan", "MP-1", "2"}); }, 1, 20, 7, 300, 477, 30, 477 * 1.3},
      // Only the order created last counts: its quantity, its tagged issues
      // (an indirect one in both lines) and its tickets.
      {"two orders of the product",
       [](Sundde& s) {
         s.orden("ORD-A", "10", 40);
         s.salida(1, 500, "2026-02-03", "ORD-A");
         s.orden("ORD-B", "4", 12);
         s.salida(1, 80, "2025-11-03", "ORD-B");
         s.salida(2, 8, "2026-02-04", "ORD-B");
         s.salida(1, 999, "2026-02-04", "ord-b");
       },
       4, 88, 15, 12, (88 + 15 + 12 + 50 + 100) / 4.0, 30, (265 / 4.0) * 1.3},
      {"order of quantity 0", [](Sundde& s) { s.orden("ORD-0", "0", 10); }, 0, 0, 7, 10, 0, 30, 0},
      {"margin stored as 0 gives 30", [](Sundde& s) { s.margen("0"); }, 1, 0, 7, 300, 457, 30, 457 * 1.3},
      {"margin 15", [](Sundde& s) { s.margen("15"); }, 1, 0, 7, 300, 457, 15, 457 * 1.15},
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
    EXPECT_NEAR(e->mi, c.mi, kEps);
    EXPECT_NEAR(e->mod, c.mod, kEps);
    EXPECT_NEAR(e->moi, 50, kEps);
    EXPECT_NEAR(e->cif, 100, kEps);
    EXPECT_NEAR(e->costo_unitario, c.costo_unitario, 1e-9);
    EXPECT_NEAR(e->margen, c.margen, kEps);
    EXPECT_NEAR(e->pvp_maximo, c.pvp, 1e-9);
    EXPECT_NEAR(e->ganancia_maxima, e->costo_unitario * c.margen / 100, 1e-9);
  }
}

TEST_F(Sundde, StructureLinesAsDrawn) {
  margen("15");
  exec("UPDATE empresa SET rif = 'J-1', razon_social = 'Panaderia'");
  const auto e = gen_estructura("2026-02", "P1 - Pan");
  ASSERT_TRUE(e.has_value());
  ASSERT_EQ(e->lineas.size(), 24u);
  std::vector<std::pair<std::string, std::string>> vistas;
  for (const LineaEstructura& l : e->lineas) {
    if (l.tipo != LineaEstructura::Tipo::regla) vistas.emplace_back(l.etiqueta, l.valor);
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
      {"V. MARGEN DE GANANCIA (Max 15% - LOPJ Art.15)", ""},
      {"Ganancia Maxima (15%)", "68.55 Bs"},
      {"PRECIO VENTA PUBLICO MAXIMO", "525.55 Bs"},
  };
  EXPECT_EQ(vistas, esperadas);
  EXPECT_EQ(e->lineas.back().color, Tono::RED);
  EXPECT_EQ(e->lineas[7].sangria, 1);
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
  } casos[] = {{"1", "1.30", true},   {"0.7", "0.91", true},  {"0.3", "0.39", true},
               {"1", "1.31", false},  {"0.7", "0.92", false}, {"100", "130.01", false}};
  for (const auto& c : casos) {
    const PrecioJusto r = verificar_pj(c.costo, c.pvp);
    EXPECT_EQ(r.cumple, c.cumple) << c.costo << " " << c.pvp << "\n" << r.texto;
  }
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

}  // namespace
}  // namespace tavik
