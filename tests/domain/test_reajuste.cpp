// Inflation adjustment: the INPC table, the fixed asset register, the
// restatement of the assets at a period's close, and the fiscal equity items.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "costing/reajuste.h"
#include "temp_store.h"
#include "utils/database.h"
#include "utils/format.h"

namespace tavik {
namespace {

constexpr double kEps = 1e-9;
using Filas = std::vector<std::vector<std::string>>;

class Reajuste : public testing::TempStore {
 protected:
  void periodo(const std::string& label) {
    SQLite::Database db = get_connection();
    get_periodo_id(db, label, true);
  }
  long long activo(const std::string& rubro, const std::string& desc, const std::string& costo,
                   const std::string& dep, const std::string& origen) {
    return save_af(std::nullopt, {rubro, desc, "2020-01-15", "60", costo, dep, origen});
  }
  struct Fila {
    std::string descripcion;
    double historico, factor, actualizado, neto;
  };
  std::vector<Fila> filas_guardadas(const std::string& label) {
    SQLite::Database db = get_connection();
    SQLite::Statement q(db,
                        "SELECT r.descripcion, r.valor_historico, r.factor, r.valor_actualizado,"
                        " r.reajuste_neto, r.tipo FROM reajuste_ejercicio r JOIN periodos p"
                        " ON p.id = r.periodo_id WHERE p.anio || '-' || printf('%02d', p.mes) = ?"
                        " ORDER BY r.id");
    q.bind(1, label);
    std::vector<Fila> out;
    while (q.executeStep()) {
      EXPECT_EQ(col_text(q, "tipo"), "activo_fijo");
      out.push_back({col_text(q, "descripcion"), col_double(q, "valor_historico"), col_double(q, "factor"),
                     col_double(q, "valor_actualizado"), col_double(q, "reajuste_neto")});
    }
    return out;
  }
};

TEST_F(Reajuste, InpcRowsAndRefusals) {
  save_inpc({"2026", "2", "98.7", "BCV"});
  save_inpc({" 2025 ", "12", "90", ""});  // an emptied source stores BCV
  save_inpc({"2026", "03", "0.5", "Otro"});
  const Filas filas = load_inpc();
  ASSERT_EQ(filas.size(), 3u);
  EXPECT_EQ(filas[0], (std::vector<std::string>{"2026", "3", "0.5000", "Otro", fecha_hoy()}));
  EXPECT_EQ(filas[1], (std::vector<std::string>{"2026", "2", "98.7000", "BCV", fecha_hoy()}));
  EXPECT_EQ(filas[2].at(3), "BCV");

  // An index of -150 would give a factor of -1.5 and a restatement of the
  // wrong sign; a month 13 would never be looked up.
  const std::pair<InpcForm, std::string> malas[] = {
      {{"", "2", "1", ""}, kMsgInpcRequerido},
      {{"2026", " ", "1", ""}, kMsgInpcRequerido},
      {{"2026", "2", "", ""}, kMsgInpcRequerido},
      {{"2026", "2", "1234,5", ""}, "Valor INPC invalido: use numeros con punto decimal."},
      {{"2026", "2", "nan", ""}, "Valor INPC invalido: use numeros con punto decimal."},
      {{"2026", "2", "1e16", ""}, "Valor INPC invalido: use numeros con punto decimal."},
      {{"2026", "2", "-150", ""}, "Valor INPC no puede ser negativo."},
      {{"2026", "2", "0", ""}, "Valor INPC debe ser mayor a 0."},
      {{"20x6", "2", "1", ""}, "Anio invalido: use solo digitos."},
      {{"2026", "2.5", "1", ""}, "Mes invalido: use solo digitos."},
      {{"2026", "13", "1", ""}, kMsgMesInpc},
      {{"2026", "0", "1", ""}, kMsgMesInpc},
      {{"2026", "-2", "1", ""}, kMsgMesInpc},
      {{"1899", "2", "1", ""}, "Anio debe estar entre 1900 y 2100."},
      {{"20261", "2", "1", ""}, "Anio debe estar entre 1900 y 2100."},
      {{"-2026", "2", "1", ""}, "Anio debe estar entre 1900 y 2100."},
  };
  for (const auto& [f, mensaje] : malas) {
    EXPECT_EQ(testing::mensaje_de([&] { save_inpc(f); }), mensaje) << f.anio << "/" << f.mes << "/" << f.valor;
  }
  EXPECT_EQ(testing::count_rows("inpc_indices"), 3);
}

TEST_F(Reajuste, DuplicatedMonthUsesTheFirstRow) {
  save_inpc({"2026", "2", "200", ""});
  save_inpc({"2026", "2", "400", ""});
  EXPECT_EQ(load_inpc().size(), 2u);
  SQLite::Database db = get_connection();
  EXPECT_EQ(inpc_de(db, 2026, 2), 200.0);
  activo("Maquinaria", "Prensa", "100", "40", "100");
  EXPECT_NEAR(calc_reajuste_af("2026-02").indice_cierre, 200, kEps);
}

TEST_F(Reajuste, EmptyAssetFieldsTakeTheirDefaults) {
  const long long id = save_af(std::nullopt, {" Maquinaria ", "Prensa", " 15/01/2020 ", "", " ", "", ""});
  SQLite::Database db = get_connection();
  SQLite::Statement q(db, "SELECT * FROM activos_fijos WHERE id = ?");
  q.bind(1, static_cast<int64_t>(id));
  ASSERT_TRUE(q.executeStep());
  EXPECT_EQ(col_text(q, "rubro"), "Maquinaria");
  EXPECT_EQ(col_text(q, "fecha_origen"), "2020-01-15");
  EXPECT_EQ(col_int(q, "vida_util_meses"), 120);
  EXPECT_EQ(col_double(q, "costo_historico"), 0);
  EXPECT_EQ(col_double(q, "inpc_origen"), 0);

  // A zero shows as an empty field, and saving the form again keeps it 0;
  // an empty date stays empty.
  auto f = sel_af(id);
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(f->costo_historico, "");
  EXPECT_EQ(f->vida_util_meses, "120");
  f->fecha_origen = "";
  save_af(id, *f);
  EXPECT_EQ(sel_af(id)->fecha_origen, "");
  EXPECT_EQ(testing::count_rows("activos_fijos"), 1);
  EXPECT_FALSE(sel_af(id + 1).has_value());
}

// A figure that does not read is refused, never stored as a default: an
// asset's cost typed "1.500,00" once became 0 and left the restatement.
TEST_F(Reajuste, AssetRefusals) {
  const long long id = activo("Maquinaria", "Prensa", "100", "40", "100");
  auto form = [](auto cambiar) {
    ActivoForm a{"Maq", "Torno", "2020-01-15", "60", "100", "10", "90"};
    cambiar(a);
    return a;
  };
  const std::pair<ActivoForm, std::string> casos[] = {
      {form([](ActivoForm& a) { a.rubro = ""; }), kMsgRubroRequerido},
      {form([](ActivoForm& a) { a.descripcion = "  "; }), kMsgRubroRequerido},
      {form([](ActivoForm& a) { a.vida_util_meses = "60.5"; }), "Vida Util (meses) invalida: use solo digitos."},
      {form([](ActivoForm& a) { a.vida_util_meses = "-12"; }), "Vida Util (meses) no puede ser negativa."},
      {form([](ActivoForm& a) { a.vida_util_meses = "0"; }), "Vida Util (meses) debe ser mayor a 0."},
      {form([](ActivoForm& a) { a.costo_historico = "1.500,00"; }),
       "Costo Historico Bs invalido: use numeros con punto decimal."},
      {form([](ActivoForm& a) { a.costo_historico = "-1"; }), "Costo Historico Bs no puede ser negativo."},
      {form([](ActivoForm& a) { a.depreciacion_acum = "inf"; }),
       "Depreciacion Acum. Bs invalida: use numeros con punto decimal."},
      {form([](ActivoForm& a) { a.depreciacion_acum = "-5"; }), "Depreciacion Acum. Bs no puede ser negativa."},
      {form([](ActivoForm& a) { a.inpc_origen = "abc"; }),
       "INPC Fecha Origen invalido: use numeros con punto decimal."},
      {form([](ActivoForm& a) { a.inpc_origen = "-100"; }), "INPC Fecha Origen no puede ser negativo."},
      {form([](ActivoForm& a) { a.fecha_origen = "2020-02-30"; }), kMsgFechaInvalida},
  };
  for (const auto& [a, mensaje] : casos) {
    EXPECT_EQ(testing::mensaje_de([&] { save_af(std::nullopt, a); }), mensaje) << mensaje;
    EXPECT_EQ(testing::mensaje_de([&] { save_af(id, a); }), mensaje) << mensaje;
  }
  EXPECT_EQ(testing::count_rows("activos_fijos"), 1);
  EXPECT_EQ(sel_af(id)->descripcion, "Prensa");

  // The edit of an asset removed after its form was filled stores nothing.
  EXPECT_EQ(testing::mensaje_de([&] { save_af(id + 1, form([](ActivoForm&) {})); }), kMsgRegistroNoExiste);
  EXPECT_EQ(testing::count_rows("activos_fijos"), 1);
}

TEST_F(Reajuste, AssetListOrderAndCut) {
  activo("Vehiculos", "Camion", "100", "40", "");
  activo("maquinaria", "Torno", "10", "", "");
  activo("Maquinaria", "Prensa Offset Heidelberg modelo GTO 52", "2500.5", "500", "");
  const std::vector<FilaActivo> filas = load_afs();
  ASSERT_EQ(filas.size(), 3u);
  EXPECT_EQ(filas[0].celdas, (std::vector<std::string>{std::to_string(filas[0].id), "Maquinaria",
                                                       "Prensa Offset Heidelberg ", "2,500.50", "500.00",
                                                       "2,000.50"}));
  EXPECT_EQ(filas[1].celdas.at(1), "Vehiculos");
  EXPECT_EQ(filas[2].celdas.at(1), "maquinaria");
  EXPECT_EQ(sel_af(filas[0].id)->descripcion, "Prensa Offset Heidelberg modelo GTO 52");
}

TEST_F(Reajuste, RestatementCases) {
  struct Activo {
    const char *rubro, *costo, *dep, *origen;
  };
  struct Caso {
    const char* nombre;
    const char* cierre;
    std::vector<Activo> activos;
    std::vector<Fila> esperadas;  // in rubro order
    double total;
  };
  const Caso casos[] = {
      {"200 over 100", "200", {{"Maquinaria", "100", "40", "100"}},
       {{"Maquinaria - A", 60, 2, 120, 60}}, 60},
      {"closing below origin", "80", {{"Maquinaria", "100", "40", "100"}},
       {{"Maquinaria - A", 60, 0.8, 48, -12}}, -12},
      {"depreciation above cost", "200", {{"Maquinaria", "100", "150", "100"}},
       {{"Maquinaria - A", -50, 2, -100, -50}}, -50},
      {"origin index empty or 0 is 1", "150", {{"A", "10", "", ""}, {"B", "10", "", "0"}},
       {{"A - A", 10, 150, 1500, 1490}, {"B - A", 10, 150, 1500, 1490}}, 2980},
      {"positive and negative", "200", {{"Maquinaria", "100", "40", "100"}, {"Vehiculos", "100", "150", "100"}},
       {{"Maquinaria - A", 60, 2, 120, 60}, {"Vehiculos - A", -50, 2, -100, -50}}, 10},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    TearDown();
    SetUp();
    periodo("2026-02");
    save_inpc({"2026", "2", c.cierre, ""});
    for (const Activo& a : c.activos) activo(a.rubro, "A", a.costo, a.dep, a.origen);
    const ReajusteEjercicio r = calc_reajuste_af("2026-02");
    ASSERT_EQ(r.estado, ReajusteEjercicio::Estado::calculado);
    EXPECT_TRUE(r.almacenado);
    EXPECT_NEAR(r.total, c.total, kEps);
    const std::vector<Fila> filas = filas_guardadas("2026-02");
    ASSERT_EQ(filas.size(), c.esperadas.size());
    for (std::size_t i = 0; i < filas.size(); ++i) {
      EXPECT_EQ(filas[i].descripcion, c.esperadas[i].descripcion);
      EXPECT_NEAR(filas[i].historico, c.esperadas[i].historico, kEps);
      EXPECT_NEAR(filas[i].factor, c.esperadas[i].factor, kEps);
      EXPECT_NEAR(filas[i].actualizado, c.esperadas[i].actualizado, kEps);
      EXPECT_NEAR(filas[i].neto, c.esperadas[i].neto, kEps);
      EXPECT_NEAR(r.activos[i].reajuste_neto, c.esperadas[i].neto, kEps);
    }
  }
}

TEST_F(Reajuste, SecondRunReplacesOnlyItsPeriod) {
  periodo("2026-02");
  periodo("2026-03");
  save_inpc({"2026", "2", "200", ""});
  save_inpc({"2026", "3", "220", ""});
  activo("Maquinaria", "Prensa", "100", "40", "100");
  calc_reajuste_af("2026-03");
  calc_reajuste_af("2026-02");
  activo("Vehiculos", "Camion", "50", "", "100");
  calc_reajuste_af("2026-02");
  EXPECT_EQ(filas_guardadas("2026-02").size(), 2u);
  EXPECT_EQ(filas_guardadas("2026-03").size(), 1u);
}

TEST_F(Reajuste, WhatStoresNothing) {
  periodo("2026-02");
  save_inpc({"2026", "2", "200", ""});
  {
    // Indices of 0 and below, stored before they were refused, are no index.
    SQLite::Database db = get_connection();
    db.exec("INSERT INTO inpc_indices (anio, mes, valor) VALUES (2026, 4, 0), (2026, 5, -150)");
  }
  // Without assets.
  EXPECT_EQ(calc_reajuste_af("2026-02").mensaje, kMsgSinActivos);
  activo("Maquinaria", "Prensa", "100", "40", "100");
  const std::pair<const char*, const char*> faltas[] = {
      {"2026-03", "Falta INPC para 2026-03. Registrelo en la pestana Indices."},
      {"2026-04", "Falta INPC para 2026-04. Registrelo en la pestana Indices."},
      {"2026-05", "Falta INPC para 2026-05. Registrelo en la pestana Indices."}};
  for (const auto& [p, msg] : faltas) {
    const ReajusteEjercicio r = calc_reajuste_af(p);
    EXPECT_EQ(r.estado, ReajusteEjercicio::Estado::falta_inpc);
    EXPECT_EQ(r.mensaje, msg);
  }
  for (const char* malo : {"febrero", "2026-13", "2026-02-xyz", "0-1"}) {
    EXPECT_EQ(testing::mensaje_de([&] { calc_reajuste_af(malo); }), kMsgPeriodoInvalido) << malo;
  }

  // A month with its index but no period: computed, shown, not stored.
  save_inpc({"2027", "1", "300", ""});
  const long long periodos = testing::count_rows("periodos");
  const ReajusteEjercicio r = calc_reajuste_af("2027-01");
  EXPECT_EQ(r.estado, ReajusteEjercicio::Estado::calculado);
  EXPECT_FALSE(r.almacenado);
  EXPECT_NEAR(r.total, 120, kEps);
  EXPECT_EQ(testing::count_rows("reajuste_ejercicio"), 0);
  EXPECT_EQ(testing::count_rows("periodos"), periodos);
}

TEST_F(Reajuste, AFailedRunLeavesTheEarlierRows) {
  periodo("2026-02");
  save_inpc({"2026", "2", "200", ""});
  activo("Maquinaria", "Prensa", "100", "40", "100");
  calc_reajuste_af("2026-02");
  activo("Vehiculos", "Rechazado", "50", "", "100");
  {
    SQLite::Database db = get_connection();
    db.exec("CREATE TRIGGER rechazo BEFORE INSERT ON reajuste_ejercicio WHEN NEW.descripcion LIKE '%Rechazado'"
            " BEGIN SELECT RAISE(ABORT, 'rechazado'); END");
  }
  EXPECT_THROW(calc_reajuste_af("2026-02"), SQLite::Exception);
  const std::vector<Fila> filas = filas_guardadas("2026-02");
  ASSERT_EQ(filas.size(), 1u);
  EXPECT_EQ(filas[0].descripcion, "Maquinaria - Prensa");
}

TEST_F(Reajuste, EquityItems) {
  periodo("2026-01");
  periodo("2026-02");
  save_pf({"2026-01", "Reserva Legal", "patrimonio", "1000", "750"});
  save_pf({"2026-02", " Capital Social ", "patrimonio", "100", "150"});
  Filas filas = load_pf();
  ASSERT_EQ(filas.size(), 2u);
  EXPECT_EQ(filas[0], (std::vector<std::string>{"Capital Social", "patrimonio", "100.00", "150.00", "50.00"}));
  EXPECT_EQ(filas[1].at(4), "-250.00");

  // Empty amounts are 0; accumulated losses and contra accounts are negative.
  save_pf({"2026-02", "Perdidas acumuladas", "patrimonio", "-300", ""});
  save_pf({"2026-02", "Depreciacion acumulada", "activo_no_monetario", "-40", "-60"});
  filas = load_pf();
  EXPECT_EQ(filas[1], (std::vector<std::string>{"Perdidas acumuladas", "patrimonio", "-300.00", "0.00", "300.00"}));
  EXPECT_EQ(filas[0].at(4), "-20.00");

  // Long concepts are cut in the list only; the list holds the 50 newest.
  save_pf({"2026-02", "Revalorizacion de inventarios", "activo_no_monetario", "1", "1"});
  for (int i = 0; i < 47; ++i) save_pf({"2026-01", "Item " + std::to_string(i), "pasivo_no_monetario", "1", "2"});
  filas = load_pf();
  ASSERT_EQ(filas.size(), 50u);
  EXPECT_EQ(filas[0].at(0), "Item 46");
  EXPECT_EQ(filas[47], (std::vector<std::string>{"Revalorizacion de in", "activo_no_monetario", "1.00", "1.00", "0.00"}));
  EXPECT_EQ(filas[49].at(0), "Perdidas acumuladas");
  EXPECT_EQ(testing::count_rows("patrimonio_fiscal"), 52);
}

// Every stop of an equity item is said in words, and writes nothing: a
// mistyped period or an amount of "1,5" once ended the save without a word
// or stored 0.
TEST_F(Reajuste, EquityRefusals) {
  periodo("2026-02");
  const long long periodos = testing::count_rows("periodos");
  const std::pair<PatrimonioForm, std::string> casos[] = {
      {{"2026", "X", "patrimonio", "1", "1"}, kMsgPeriodoInvalido},
      {{"2026-13", "X", "patrimonio", "1", "1"}, kMsgPeriodoInvalido},
      {{"2030-01", "X", "patrimonio", "1", "1"}, "Periodo no encontrado."},
      {{"2026-02", "  ", "patrimonio", "1", "1"}, kMsgConceptoRequerido},
      {{"2026-02", "X", "capital", "1", "1"},
       "Tipo no valido: capital. Use activo_no_monetario, pasivo_no_monetario o patrimonio."},
      {{"2026-02", "X", "patrimonio", "abc", "1"}, "Monto Historico Bs invalido: use numeros con punto decimal."},
      {{"2026-02", "X", "patrimonio", "1", "1,5"}, "Monto Actualizado Bs invalido: use numeros con punto decimal."},
      {{"2026-02", "X", "patrimonio", "-1e16", "1"}, "Monto Historico Bs invalido: use numeros con punto decimal."},
  };
  for (const auto& [f, mensaje] : casos) {
    EXPECT_EQ(testing::mensaje_de([&] { save_pf(f); }), mensaje) << f.periodo << " " << f.concepto;
  }
  EXPECT_EQ(testing::count_rows("patrimonio_fiscal"), 0);
  EXPECT_EQ(testing::count_rows("periodos"), periodos);
}

}  // namespace
}  // namespace tavik
