// Overhead: concepts, budget lines and the predetermined rate, actual amounts,
// and the variance of a period (actual against what its orders' cost sheets
// applied) with its split by cost behaviour.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "costing/overhead.h"
#include "ambos_motores.h"
#include "temp_store.h"
#include "utils/format.h"

namespace tavik {
namespace {
using testing::falla_en_el_motor;
using testing::rechazar_inserciones;

constexpr double kEps = 1e-9;

class Overhead : public testing::TempStore {
 protected:
  // A concept's label, ready for the combos of the budget and actual forms.
  std::string concepto(const std::string& descripcion, const std::string& tipo = "fijo") {
    ConceptoForm f;
    f.descripcion = descripcion;
    f.tipo = tipo;
    return cif_label(save_cat(f), descripcion);
  }

  RegistroCif pres(const std::string& periodo, const std::string& cif, const std::string& monto,
                   const std::string& cantidad = "", const std::string& base = "horas_mod") {
    return save_pres(PresupuestoForm{periodo, cif, monto, base, cantidad});
  }

  RegistroCif real(const std::string& periodo, const std::string& cif, const std::string& monto,
                   const std::string& depto = kDeptoGeneral, const std::string& fecha = "2026-02-10") {
    return save_real(RealForm{periodo, cif, depto, monto, fecha, "detalle"});
  }

  long long count(const std::string& table) {
    Conexion db = get_connection();
    return db.execAndGet("SELECT COUNT(*) FROM " + table).getInt64();
  }

  long long periodo_id(const std::string& label) {
    Conexion db = get_connection();
    return get_periodo_id(db, label, false).value();
  }

  // An order of a month (which must exist), for a product whose bill of
  // materials records `horas_maquina` machine hours per unit, with one time
  // ticket of `horas` costing `costo` (none when both are 0).
  long long orden(const std::string& periodo, double cantidad, double horas = 0, double costo = 0,
                  double horas_maquina = 0) {
    Conexion db = get_connection();
    const std::string n = std::to_string(++ordenes_);
    db.exec("INSERT INTO productos_terminados (codigo, descripcion) VALUES ('PT-" + n + "', 'Producto')");
    const long long producto = db.getLastInsertRowid();
    db.exec("INSERT OR IGNORE INTO materiales (codigo, descripcion) VALUES ('MP-1', 'Harina')");
    Sentencia b(db,
                        "INSERT INTO bom (producto_id, material_id, cantidad_requerida, cantidad_estandar,"
                        " horas_maquina) SELECT ?, id, 1, 1, ? FROM materiales WHERE codigo = 'MP-1'");
    b.bind(1, static_cast<int64_t>(producto));
    b.bind(2, horas_maquina);
    b.exec();
    Sentencia o(db,
                        "INSERT INTO ordenes_produccion (numero, producto_id, cantidad, periodo_id)"
                        " VALUES (?, ?, ?, ?)");
    o.bind(1, "ORD-" + n);
    o.bind(2, static_cast<int64_t>(producto));
    o.bind(3, cantidad);
    o.bind(4, static_cast<int64_t>(periodo_id(periodo)));
    o.exec();
    const long long id = db.getLastInsertRowid();
    if (horas != 0 || costo != 0) {
      db.exec("INSERT OR IGNORE INTO trabajadores (cedula, nombre) VALUES ('V-1', 'Ana')");
      Sentencia t(db,
                          "INSERT INTO boletas_trabajo (trabajador_id, orden_id, fecha, horas, costo_total)"
                          " SELECT id, ?, '2026-02-10', ?, ? FROM trabajadores WHERE cedula = 'V-1'");
      t.bind(1, static_cast<int64_t>(id));
      t.bind(2, horas);
      t.bind(3, costo);
      t.exec();
    }
    return id;
  }

  // The value of the variance report's line with this label, or "<sin linea>".
  static std::string valor(const InformeVariacion& inf, const std::string& etiqueta) {
    for (const LineaReporte& l : inf.lineas) {
      if (l.etiqueta == etiqueta) return l.valor;
    }
    return "<sin linea>";
  }

  int ordenes_ = 0;
};

TEST_F(Overhead, PredeterminedRateOverAllLinesTakesTheLargestBase) {
  struct Linea {
    const char* periodo;
    const char* monto;
    const char* cantidad;
  };
  struct Caso {
    const char* nombre;
    std::vector<Linea> lineas;
    const char* linea_tasa;
  };
  const Caso casos[] = {
      {"one period", {{"2026-01", "300", "40"}, {"2026-01", "100", "40"}},
       "TASA PREDETERMINADA: 10.00 Bs por unidad de base"},
      {"zero base on another line", {{"2026-01", "300", "40"}, {"2026-01", "100", "0"}},
       "TASA PREDETERMINADA: 10.00 Bs por unidad de base"},
      {"across periods",
       {{"2026-01", "300", "40"}, {"2026-01", "100", "40"}, {"2026-02", "200", "20"}},
       "TASA PREDETERMINADA: 15.00 Bs por unidad de base"},
      {"no lines", {}, ""},
      {"only zero bases", {{"2026-01", "300", "0"}, {"2026-02", "100", ""}}, ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    {  // each case on an empty budget
      Conexion db = get_connection();
      db.exec("DELETE FROM cif_presupuesto");
    }
    const std::string cif = concepto("Energia");
    for (const Linea& l : c.lineas) pres(l.periodo, cif, l.monto, l.cantidad);
    const PresupuestoVista v = load_pres();
    EXPECT_EQ(v.linea_tasa, c.linea_tasa);
    EXPECT_EQ(v.filas.size(), c.lineas.size());
  }
}

// The job cost sheet's rate: one period's lines only, its greatest base text.
TEST_F(Overhead, RateOfOnePeriodIgnoresTheOthers) {
  const std::string luz = concepto("Energia"), dep = concepto("Depreciacion");
  pres("2026-03", luz, "600", "100");
  pres("2026-03", dep, "360", "80", "unidades");
  pres("2026-04", luz, "1000", "10");

  Conexion db = get_connection();
  const TasaPredeterminada marzo = tasa_periodo(db, periodo_id("2026-03"));
  EXPECT_EQ(marzo.lineas, 2);
  EXPECT_NEAR(marzo.total_presupuestado, 960, kEps);
  EXPECT_NEAR(marzo.base_mayor, 100, kEps);
  EXPECT_NEAR(*marzo.tasa(), 9.60, kEps);
  EXPECT_EQ(marzo.base_actividad, "unidades");
  EXPECT_NEAR(*tasa_periodo(db, periodo_id("2026-04")).tasa(), 100, kEps);

  const TasaPredeterminada vacio = tasa_periodo(db, get_periodo_id(db, "2030-01", true).value());
  EXPECT_EQ(vacio.lineas, 0);
  EXPECT_FALSE(vacio.tasa());
  EXPECT_EQ(vacio.base_actividad, "");

  EXPECT_EQ(load_pres().linea_tasa, "TASA PREDETERMINADA: 19.60 Bs por unidad de base");
}

// Over- or under-applied is actual overhead against what the month's orders
// were charged by their cost sheets, not against the budget; the budget's own
// difference keeps a line of its own.
TEST_F(Overhead, VarianceIsActualAgainstAppliedAtTheCent) {
  struct Orden {
    double cantidad, horas, costo_mod;
  };
  struct Presupuesto {
    const char* monto;
    const char* cantidad;
    const char* base;
  };
  struct Caso {
    const char* nombre;
    const char* periodo;
    std::vector<Presupuesto> presupuesto;
    std::vector<const char*> reales;
    std::vector<Orden> ordenes;
    const char* presupuestado;
    const char* aplicado;
    const char* real;
    const char* etiqueta;
    const char* valor;
    Tinta color;
    const char* diferencia_presupuesto;
  };
  const Caso casos[] = {
      // A course case: 9.00 per hour (362,655 over 40,295 budgeted hours),
      // 51,516 hours worked on two orders apply 463,644 against 445,098 spent.
      // Against the budget it would read SUBAPLICADO 82,443.
      {"curso: sobreaplicado", "2025-01", {{"362655", "40295", "horas_mod"}}, {"445098"},
       {{100, 30000, 0}, {50, 21516, 0}}, "362,655.00 Bs", "463,644.00 Bs", "445,098.00 Bs",
       "VARIACION (SOBREAPLICADO)", "18,546.00 Bs", Tinta::GREEN, "82,443.00 Bs"},
      // The same month spending more than it applied.
      {"curso: subaplicado", "2025-02", {{"362655", "40295", "horas_mod"}}, {"400000", "70000"},
       {{100, 30000, 0}, {50, 21516, 0}}, "362,655.00 Bs", "463,644.00 Bs", "470,000.00 Bs",
       "VARIACION (SUBAPLICADO)", "6,356.00 Bs", Tinta::RED, "107,345.00 Bs"},
      // 120 % of the labor cost: a job of 8,000 of labor takes 9,600.
      {"120% del costo MOD", "2025-03", {{"12000", "10000", "costo_mod"}}, {"9000"},
       {{200, 320, 8000}}, "12,000.00 Bs", "9,600.00 Bs", "9,000.00 Bs",
       "VARIACION (SOBREAPLICADO)", "600.00 Bs", Tinta::GREEN, "-3,000.00 Bs"},
      {"exacto", "2025-04", {{"400", "40", "horas_mod"}}, {"300"}, {{10, 30, 0}}, "400.00 Bs",
       "300.00 Bs", "300.00 Bs", "VARIACION (EXACTO)", "0.00 Bs", Tinta::GREEN, "-100.00 Bs"},
      // No order: nothing applied, everything spent is under-applied.
      {"sin ordenes", "2025-05", {{"400", "40", "horas_mod"}}, {"450"}, {}, "400.00 Bs", "0.00 Bs",
       "450.00 Bs", "VARIACION (SUBAPLICADO)", "450.00 Bs", Tinta::RED, "50.00 Bs"},
      // No usable budget: each sheet takes an equal share of the actual overhead.
      {"prorrateo", "2025-06", {{"400", "0", "horas_mod"}}, {"100"}, {{10, 0, 0}, {10, 0, 0}, {10, 0, 0}},
       "400.00 Bs", "100.00 Bs", "100.00 Bs", "VARIACION (EXACTO)", "0.00 Bs", Tinta::GREEN,
       "-300.00 Bs"},
      // Equal at the cent, though not in the last binary digits, either way round.
      {"centimos iguales", "2025-07", {{"0.3", "1", "unidades"}}, {"0.10", "0.20"}, {{1, 0, 0}},
       "0.30 Bs", "0.30 Bs", "0.30 Bs", "VARIACION (EXACTO)", "0.00 Bs", Tinta::GREEN, "0.00 Bs"},
      // Shown as 100.00 and 100.01: the variance is the cent the user sees.
      {"un centimo", "2025-08", {{"100.004", "1", "unidades"}}, {"100.006"}, {{1, 0, 0}},
       "100.00 Bs", "100.00 Bs", "100.01 Bs", "VARIACION (SUBAPLICADO)", "0.01 Bs", Tinta::RED,
       "0.01 Bs"},
  };
  const std::string cif = concepto("Energia");
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    for (const Presupuesto& p : c.presupuesto) pres(c.periodo, cif, p.monto, p.cantidad, p.base);
    for (const char* m : c.reales) real(c.periodo, cif, m);
    for (const Orden& o : c.ordenes) orden(c.periodo, o.cantidad, o.horas, o.costo_mod);
    const auto inf = calc_var(c.periodo);
    ASSERT_TRUE(inf);
    ASSERT_EQ(inf->lineas.size(), 9u);
    EXPECT_EQ(valor(*inf, "CIF Presupuestados"), c.presupuestado);
    EXPECT_EQ(valor(*inf, "CIF Aplicados"), c.aplicado);
    EXPECT_EQ(valor(*inf, "CIF Reales"), c.real);
    const LineaReporte& v = inf->lineas[3];
    EXPECT_EQ(v.etiqueta, c.etiqueta);
    EXPECT_EQ(v.valor, c.valor);
    EXPECT_EQ(v.color, c.color);
    EXPECT_TRUE(v.negrita);
    EXPECT_EQ(inf->veredicto.color, c.color);
    EXPECT_EQ(valor(*inf, "Diferencia Real vs Presupuesto"), c.diferencia_presupuesto);
  }

  // The last-digit case really differs in the store's sums.
  Conexion db = get_connection();
  const SumasCif s = sumas_periodo(db, periodo_id("2025-07"));
  EXPECT_NE(s.presupuestado, s.real);
  EXPECT_NE(calc_var("2025-07")->aplicado, s.real);
}

// A machine-hour base applies by the hours the bill of materials records; an
// order whose bill records none applies nothing, and the report counts it
// rather than charging it by units.
TEST_F(Overhead, VarianceCountsOrdersWithoutMachineHours) {
  const std::string cif = concepto("Energia");
  pres("2025-09", cif, "960", "100", "horas_maquina");  // 9.60 per machine hour
  real("2025-09", cif, "600");
  orden("2025-09", 100, 0, 0, 0.5);  // 50 machine hours: 480.00
  orden("2025-09", 40);               // none recorded
  orden("2025-09", 10);
  const auto inf = calc_var("2025-09");
  ASSERT_TRUE(inf);
  EXPECT_EQ(valor(*inf, "CIF Aplicados"), "480.00 Bs");
  EXPECT_EQ(inf->lineas[3].etiqueta, "VARIACION (SUBAPLICADO)");
  EXPECT_EQ(inf->lineas[3].valor, "120.00 Bs");
  EXPECT_EQ(inf->ordenes_sin_horas_maquina, 2);
  ASSERT_EQ(inf->lineas.size(), 10u);
  EXPECT_EQ(inf->lineas.back().etiqueta, "Ordenes sin horas maquina");
  EXPECT_EQ(inf->lineas.back().valor, "2");
  EXPECT_EQ(inf->lineas.back().color, Tinta::RED);
}

TEST_F(Overhead, PeriodWithNothingIsExactAndAllZero) {
  const auto inf = calc_var(get_periodos().front());  // the current month, seeded at start
  ASSERT_TRUE(inf);
  const std::vector<std::string> etiquetas = {
      "CIF Presupuestados", "CIF Aplicados",        "CIF Reales",
      "VARIACION (EXACTO)", "Diferencia Real vs Presupuesto", "",
      "CIF Fijos Reales",   "CIF Variables Reales", "Otros/Semivariables"};
  ASSERT_EQ(inf->lineas.size(), etiquetas.size());
  for (std::size_t i = 0; i < etiquetas.size(); ++i) {
    SCOPED_TRACE(i);
    const LineaReporte& l = inf->lineas[i];
    EXPECT_EQ(l.etiqueta, etiquetas[i]);
    EXPECT_EQ(l.tipo == TipoLinea::regla, i == 5);
    EXPECT_EQ(l.negrita, i == 3);
    EXPECT_EQ(l.valor, i == 5 ? "" : "0.00 Bs");
  }
  EXPECT_EQ(inf->lineas[3].color, Tinta::GREEN);
  EXPECT_EQ(inf->lineas[5].color, Tinta::BLUE);
  EXPECT_EQ(inf->lineas[0].color, Tinta::NORMAL);
  EXPECT_EQ(inf->lineas[4].color, Tinta::NORMAL);
}

// Fixed, variable and the rest follow the concept's type at the time of the
// analysis, in every period.
TEST_F(Overhead, ActualSplitFollowsTheConceptTypeNow) {
  const std::string fijo = concepto("Alquiler", "fijo");
  const std::string variable = concepto("Energia", "variable");
  const std::string semi = concepto("Mantenimiento", "semivariable");
  const std::string otro = concepto("Varios", "Fijo");  // typed by hand: not exactly "fijo"
  for (const char* p : {"2026-01", "2026-02"}) {
    pres(p, fijo, "1");  // creates the period
    real(p, fijo, "100");
    real(p, variable, "50");
    real(p, semi, "30");
    real(p, otro, "5");
  }
  const auto valores = [](const std::string& periodo) {
    const auto inf = calc_var(periodo);
    return std::vector<std::string>{valor(*inf, "CIF Reales"), valor(*inf, "CIF Fijos Reales"),
                                    valor(*inf, "CIF Variables Reales"), valor(*inf, "Otros/Semivariables")};
  };
  EXPECT_EQ(valores("2026-01"),
            (std::vector<std::string>{"185.00 Bs", "100.00 Bs", "50.00 Bs", "35.00 Bs"}));

  ConceptoForm f = *sel_cat(std::stoll(fijo));
  f.tipo = "variable";
  save_cat(f);
  for (const char* p : {"2026-01", "2026-02"}) {
    SCOPED_TRACE(p);
    EXPECT_EQ(valores(p),
              (std::vector<std::string>{"185.00 Bs", "0.00 Bs", "150.00 Bs", "35.00 Bs"}));
  }
}

// A month is read by the one period reader: a text that is not a month is
// refused everywhere; a month with no row is created by a budget line only.
TEST_F(Overhead, PeriodsAreReadOnceAndOnlyABudgetLineCreatesOne) {
  const std::string cif = concepto("Energia");
  const long long periodos = count("periodos");
  for (const char* texto : {"abc-02", "2031", "2031-13", "2031-00", "0-1", "2031-05-xyz"}) {
    SCOPED_TRACE(texto);
    EXPECT_EQ(testing::mensaje_de([&] { pres(texto, cif, "100", "10"); }), kMsgPeriodoInvalido);
    EXPECT_EQ(testing::mensaje_de([&] { real(texto, cif, "100"); }), kMsgPeriodoInvalido);
    EXPECT_EQ(testing::mensaje_de([&] { calc_var(texto); }), kMsgPeriodoInvalido);
  }
  // Recording what was spent never creates its month; the variance does not either.
  EXPECT_EQ(testing::mensaje_de([&] { real(" 2031-5 ", cif, "100"); }),
            "Periodo no registrado: 2031-05.");
  EXPECT_FALSE(calc_var("2031-05"));
  EXPECT_EQ(count("periodos"), periodos);
  EXPECT_EQ(count("cif_presupuesto"), 0);
  EXPECT_EQ(count("cif_reales"), 0);

  // A budget line creates it, and then the actual amount is recorded there.
  const RegistroCif p = pres("2031-05", cif, "100", "10");
  EXPECT_TRUE(p.periodo_creado);
  EXPECT_EQ(count("periodos"), periodos + 1);
  const RegistroCif r = real("2031-5", cif, "80");
  EXPECT_EQ(r.periodo_id, p.periodo_id);
  EXPECT_FALSE(pres("2031-05", cif, "1").periodo_creado);
  EXPECT_TRUE(calc_var("2031-05"));
}

// Should the store refuse a budget line after its checks, the month created
// for it stays, as creating it is part of drawing up that budget.
TEST_F(Overhead, BudgetLineRefusedByTheStoreKeepsTheMonthItCreated) {
  const std::string cif = concepto("Energia");
  rechazar_inserciones("cif_presupuesto");
  const long long periodos = count("periodos");
  EXPECT_TRUE(falla_en_el_motor([&] { pres("2032-03", cif, "100", "10"); }));
  EXPECT_EQ(count("cif_presupuesto"), 0);
  EXPECT_EQ(count("periodos"), periodos + 1);
  EXPECT_NE(periodo_id("2032-03"), 0);
}

// An actual amount is charged to the department the form names. "General",
// what the form offers when there is none, charges none unless a department
// is called so; any other name must be a department's.
TEST_F(Overhead, ActualAmountIsChargedToTheNamedDepartment) {
  const std::string cif = concepto("Energia");
  const std::string periodo = get_periodos().front();
  {
    Conexion db = get_connection();
    db.exec("INSERT INTO departamentos (nombre) VALUES ('Mezclado')");
  }
  const auto depto_de = [&](const std::string& nombre) {
    const long long id = real(periodo, cif, "1", nombre).id;
    Conexion db = get_connection();
    Sentencia q(db, "SELECT d.nombre FROM cif_reales r"
                            " LEFT JOIN departamentos d ON d.id = r.departamento_id WHERE r.id = ?");
    q.bind(1, static_cast<int64_t>(id));
    q.executeStep();
    return q.getColumn(0).isNull() ? std::string("<ninguno>") : q.getColumn(0).getString();
  };
  EXPECT_EQ(depto_de("Mezclado"), "Mezclado");
  EXPECT_EQ(depto_de(" Mezclado "), "Mezclado");
  EXPECT_EQ(depto_de(""), "<ninguno>");
  EXPECT_EQ(depto_de(kDeptoGeneral), "<ninguno>");
  EXPECT_EQ(testing::mensaje_de([&] { depto_de("mezclado"); }),
            "Departamento no encontrado: mezclado.");
  {
    Conexion db = get_connection();
    db.exec("INSERT INTO departamentos (nombre) VALUES ('General')");
  }
  EXPECT_EQ(depto_de(kDeptoGeneral), "General");
  EXPECT_EQ(count("cif_reales"), 5);
}

TEST_F(Overhead, MessagesAndDefaultsOfTypedValues) {
  // A description of blanks is refused before anything is written.
  ConceptoForm vacio;
  vacio.descripcion = "   ";
  vacio.costo_por_unidad = "5";
  EXPECT_EQ(testing::mensaje_de([&] { save_cat(vacio); }), kMsgDescripcionObligatoria);
  EXPECT_EQ(count("cif_catalogo"), 0);

  // Empty figures are 0; typed ones are kept as typed, never rounded.
  ConceptoForm f;
  f.descripcion = "Energia";
  const long long id = save_cat(f);
  EXPECT_EQ(sel_cat(id)->costo_por_unidad, "");
  const std::string cif = cif_label(id, "Energia");
  pres("2026-05", cif, "", "");
  pres("2026-05", cif, "0.125", "0.3333");
  real("2026-05", cif, "");
  real("2026-05", cif, "12.505");
  Conexion db = get_connection();
  EXPECT_EQ(db.execAndGet("SELECT SUM(monto_presupuestado) FROM cif_presupuesto").getDouble(), 0.125);
  EXPECT_EQ(db.execAndGet("SELECT SUM(cantidad_base_presup) FROM cif_presupuesto").getDouble(), 0.3333);
  EXPECT_EQ(db.execAndGet("SELECT SUM(monto_real) FROM cif_reales").getDouble(), 12.505);

  // A date that is no calendar day is refused; an emptied one is kept empty.
  EXPECT_EQ(testing::mensaje_de([&] { real("2026-05", cif, "10", kDeptoGeneral, "31/02/2026"); }),
            kMsgFechaInvalida);
  EXPECT_EQ(count("cif_reales"), 2);
  real("2026-05", cif, "10", kDeptoGeneral, " ");
  real("2026-05", cif, "10", kDeptoGeneral, "5/3/2026");
  const auto filas = load_reales();
  ASSERT_EQ(filas.size(), 4u);
  EXPECT_EQ(filas[0].celdas[4], "05/03/2026");
  EXPECT_EQ(filas[1].celdas[4], "");
}

TEST_F(Overhead, CatalogFormListsAndLabels) {
  EXPECT_EQ(get_cif_list(), std::vector<std::string>{SIN_CIF});

  ConceptoForm f;
  f.descripcion = "  Energia Electrica ";
  f.tipo = "variable";
  f.unidad_medida = " Bs/Kwh ";
  f.costo_por_unidad = "2.5";
  f.cuenta_contable = " 5.1.01 ";
  const long long energia = save_cat(f);
  ConceptoForm g;
  g.descripcion = "Alquiler - Planta";
  const long long alquiler = save_cat(g);

  const ConceptoForm leido = *sel_cat(energia);
  EXPECT_EQ(*leido.editando, energia);
  EXPECT_EQ(leido.descripcion, "Energia Electrica");
  EXPECT_EQ(leido.tipo, "variable");
  EXPECT_EQ(leido.unidad_medida, "Bs/Kwh");
  EXPECT_EQ(leido.costo_por_unidad, "2.5");
  EXPECT_EQ(leido.cuenta_contable, "5.1.01");
  EXPECT_FALSE(sel_cat(999));

  // Combos in id order; the table by description, cost with 4 decimals.
  EXPECT_EQ(get_cif_list(), (std::vector<std::string>{cif_label(energia, "Energia Electrica"),
                                                      cif_label(alquiler, "Alquiler - Planta")}));
  const auto filas = load_cats();
  ASSERT_EQ(filas.size(), 2u);
  EXPECT_EQ(filas[0].id, alquiler);
  EXPECT_EQ(filas[0].celdas,
            (std::vector<std::string>{std::to_string(alquiler), "Alquiler - Planta", "Fijo", "",
                                      "0.0000"}));
  EXPECT_EQ(filas[1].celdas[4], "2.5000");

  // Saving the selected concept again updates it; a concept gone is no save.
  ConceptoForm editado = leido;
  editado.descripcion = "Energia";
  EXPECT_EQ(save_cat(editado), energia);
  EXPECT_EQ(count("cif_catalogo"), 2);
  EXPECT_EQ(get_cif_list()[0], cif_label(energia, "Energia"));
  editado.editando = 999;
  EXPECT_EQ(testing::mensaje_de([&] { save_cat(editado); }), kMsgRegistroNoExiste);
  EXPECT_EQ(count("cif_catalogo"), 2);

  // A label whose description holds " - " still names its concept.
  EXPECT_NO_THROW(pres(get_periodos().front(), cif_label(alquiler, "Alquiler - Planta"), "1"));
}

TEST_F(Overhead, BudgetAndActualTables) {
  EXPECT_EQ(get_deptos_cif(), std::vector<std::string>{kDeptoGeneral});
  {
    Conexion db = get_connection();
    db.exec("INSERT INTO departamentos (nombre) VALUES ('Mezclado'), ('Empaque')");
  }
  EXPECT_EQ(get_deptos_cif(), (std::vector<std::string>{"Empaque", "Mezclado"}));

  const std::string luz = concepto("Energia"), dep = concepto("Depreciacion");
  pres("2026-01", luz, "1234.5", "40");
  pres("2026-02", dep, "300", "12.346", "unidades");
  pres("2026-01", dep, "100", "40");
  pres("2025-12", luz, "50", "1");

  const PresupuestoVista v = load_pres();
  ASSERT_EQ(v.filas.size(), 4u);
  EXPECT_EQ(v.filas[0].celdas,
            (std::vector<std::string>{"2026-02", "Depreciacion", "300.00 Bs", "Unidades", "12.35"}));
  EXPECT_EQ(v.filas[1].celdas,
            (std::vector<std::string>{"2026-01", "Energia", "1,234.50 Bs", "Horas MOD", "40.00"}));
  EXPECT_EQ(v.filas[2].celdas[1], "Depreciacion");  // same period: order of entry
  EXPECT_EQ(v.filas[3].celdas[0], "2025-12");

  real("2026-01", luz, "10", "Mezclado", "2026-01-15");
  real("2026-02", dep, "20", "General", "");
  auto filas = load_reales();
  ASSERT_EQ(filas.size(), 2u);
  EXPECT_EQ(filas[0].celdas,
            (std::vector<std::string>{"2026-02", "Depreciacion", "", "20.00 Bs", ""}));
  EXPECT_EQ(filas[1].celdas,
            (std::vector<std::string>{"2026-01", "Energia", "Mezclado", "10.00 Bs", "15/01/2026"}));

  for (int i = 0; i < kRealesListados; ++i) real("2026-01", luz, std::to_string(100 + i));
  filas = load_reales();
  ASSERT_EQ(filas.size(), static_cast<std::size_t>(kRealesListados));
  EXPECT_EQ(filas.front().celdas[3], fmt_bs(100 + kRealesListados - 1));
}

}  // namespace
}  // namespace tavik
