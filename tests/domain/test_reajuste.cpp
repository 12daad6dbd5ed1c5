// Inflation adjustment: the INPC table, the fixed asset register, the
// restatement of the assets at a period's close, and the fiscal equity items.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "costing/reajuste.h"
#include "ambos_motores.h"
#include "temp_store.h"
#include "utils/database.h"
#include "utils/format.h"

namespace tavik {
namespace {

constexpr double kEps = 1e-9;

class Reajuste : public testing::TempStore {
 protected:
  void periodo(const std::string& label) {
    Conexion db = get_connection();
    get_periodo_id(db, label, true);
  }
  // Bought within the year that closes in 2026-02 (after the 2025-02 close):
  // restated from its origin index, as in an asset's first year.
  long long activo(const std::string& rubro, const std::string& desc, const std::string& costo,
                   const std::string& dep, const std::string& origen, const std::string& fecha = "2025-06-15") {
    return save_af(std::nullopt, {rubro, desc, fecha, "60", costo, dep, origen});
  }
  void inpc(const std::string& periodo, const std::string& valor) {
    const AnioMes am = *parse_periodo(periodo);
    save_inpc({std::to_string(am.anio), std::to_string(am.mes), valor, ""});
  }
  struct Fila {
    std::string descripcion;
    double historico, factor, actualizado, neto;
  };
  std::vector<Fila> filas_guardadas(const std::string& label) {
    Conexion db = get_connection();
    Sentencia q(db,
                        "SELECT r.descripcion, r.valor_historico, r.factor, r.valor_actualizado,"
                        " r.reajuste_neto, r.tipo FROM reajuste_ejercicio r JOIN periodos p"
                        " ON p.id = r.periodo_id WHERE p.anio * 100 + p.mes = CAST(substr(?1, 1, 4) AS INTEGER) * 100 + CAST(substr(?1, 6, 2) AS INTEGER)"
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
  const std::vector<FilaInpc> filas = load_inpc();
  ASSERT_EQ(filas.size(), 3u);
  EXPECT_EQ(filas[0].celdas, (std::vector<std::string>{"2026", "3", "0.5000", "Otro", fecha_hoy()}));
  EXPECT_EQ(filas[1].celdas, (std::vector<std::string>{"2026", "2", "98.7000", "BCV", fecha_hoy()}));
  EXPECT_EQ(filas[1].periodo, "2026-02");
  EXPECT_EQ(pregunta_borrar_inpc(filas[1]), "Eliminar el INPC de 2026-02 (98.7000)?");
  EXPECT_EQ(filas[2].celdas.at(3), "BCV");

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

// A month has one index. A second registration is a correction: the page
// asks, and on yes the month's row takes the new value; a wrong index can be
// removed. Each step of the table runs on the books the earlier ones left.
TEST_F(Reajuste, OneIndexPerMonthReplacedOrDeleted) {
  periodo("2026-02");
  activo("Maquinaria", "Prensa", "100", "40", "100");
  const long long id = save_inpc({"2026", "2", "200", ""});
  const char* const kYaExiste = "Ya existe el INPC de 2026-02 (200.0000).";
  struct Paso {
    const char* que;
    std::function<void()> hacer;
    std::string mensaje;                 // "<aceptado>" when it is done
    std::optional<double> indice;        // February's index afterwards
    std::optional<std::string> fuente;   // its source afterwards
    const char* pregunta = nullptr;      // the question asked, "" for none; null: not a question
  };
  std::optional<std::string> pregunta;
  const Paso pasos[] = {
      {"the question names both values", [&] { pregunta = reemplazo_inpc({"2026", "02", "210", "Revision"}); },
       "<aceptado>", 200, "BCV", "Ya existe el INPC de 2026-02 (200.0000). Reemplazarlo por 210.0000?"},
      {"registered again without the answer", [] { save_inpc({"2026", "2", "210", "Revision"}); }, kYaExiste, 200,
       "BCV"},
      {"a form that would be refused is not asked about", [&] { reemplazo_inpc({"2026", "2", "0", ""}); },
       "Valor INPC debe ser mayor a 0.", 200, "BCV"},
      {"replaced on yes", [] { save_inpc({"2026", "2", "210", "Revision"}, true); }, "<aceptado>", 210,
       "Revision"},
      {"deleted", [&] { borrar_inpc(id); }, "<aceptado>", std::nullopt, std::nullopt},
      {"deleted twice", [&] { borrar_inpc(id); }, kMsgRegistroNoExiste, std::nullopt, std::nullopt},
      {"nothing to replace: no question", [&] { pregunta = reemplazo_inpc({"2026", "2", "205", ""}); },
       "<aceptado>", std::nullopt, std::nullopt, ""},
      {"registered anew", [] { save_inpc({"2026", "2", "205", ""}); }, "<aceptado>", 205, "BCV"},
  };
  for (const Paso& p : pasos) {
    SCOPED_TRACE(p.que);
    pregunta.reset();
    EXPECT_EQ(testing::mensaje_de(p.hacer), p.mensaje);
    Conexion db = get_connection();
    EXPECT_EQ(inpc_de(db, 2026, 2), p.indice);
    if (p.fuente) {
      EXPECT_EQ(load_inpc().at(0).celdas.at(3), *p.fuente);
    }
    EXPECT_EQ(testing::count_rows("inpc_indices"), p.indice ? 1 : 0);
    if (p.pregunta) {
      EXPECT_EQ(pregunta.value_or(""), p.pregunta);
    }
    // The restatement reads the month's one index.
    const ReajusteEjercicio r = calc_reajuste_af("2026-02");
    if (p.indice) {
      EXPECT_NEAR(r.indice_cierre, *p.indice, kEps);
    } else {
      EXPECT_EQ(r.estado, ReajusteEjercicio::Estado::falta_inpc);
    }
  }
  // The replacement kept the month's row: the store itself holds one per month.
  Conexion db = get_connection();
  EXPECT_TRUE(testing::rechazado_por_duplicado([&] { db.exec("INSERT INTO inpc_indices (anio, mes, valor) VALUES (2026, 2, 1)"); }));
}

TEST_F(Reajuste, EmptyAssetFieldsTakeTheirDefaults) {
  const long long id = save_af(std::nullopt, {" Maquinaria ", "Prensa", " 15/01/2020 ", "", " ", "", ""});
  Conexion db = get_connection();
  Sentencia q(db, "SELECT * FROM activos_fijos WHERE id = ?");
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
    const char *rubro, *costo, *dep, *origen, *fecha = "2025-06-15";
  };
  struct Caso {
    const char* nombre;
    const char* cierre;
    std::vector<Activo> activos;
    std::vector<Fila> esperadas;  // in rubro order
    double total;
    std::vector<std::pair<const char*, const char*>> indices = {};  // other months
  };
  const Caso casos[] = {
      // The first year of an asset, unchanged: from its origin to the close.
      {"200 over 100", "200", {{"Maquinaria", "100", "40", "100"}},
       {{"Maquinaria - A", 60, 2, 120, 60}}, 60},
      {"closing below origin", "80", {{"Maquinaria", "100", "40", "100"}},
       {{"Maquinaria - A", 60, 0.8, 48, -12}}, -12},
      {"depreciation above cost", "200", {{"Maquinaria", "100", "150", "100"}},
       {{"Maquinaria - A", -50, 2, -100, -50}}, -50},
      // No typed origin: the index of the acquisition month (June 2025: 120).
      {"origin index empty or 0 from the acquisition month", "150",
       {{"A", "10", "", ""}, {"B", "10", "", "0"}},
       {{"A - A", 10, 1.25, 12.5, 2.5}, {"B - A", 10, 1.25, 12.5, 2.5}}, 5, {{"2025-06", "120"}}},
      {"a typed origin index is used before the month's", "150", {{"A", "10", "", "100"}},
       {{"A - A", 10, 1.5, 15, 5}}, 5, {{"2025-06", "120"}}},
      {"positive and negative", "200", {{"Maquinaria", "100", "40", "100"}, {"Vehiculos", "100", "150", "100"}},
       {{"Maquinaria - A", 60, 2, 120, 60}, {"Vehiculos - A", -50, 2, -100, -50}}, 10},
      // Bought in the month of the previous close: restated from that close
      // (February 2025: 160), on the value restated then (60 x 160/100 = 96).
      {"bought in the previous close's month", "200", {{"Maquinaria", "100", "40", "100", "2025-02-10"}},
       {{"Maquinaria - A", 60, 1.25, 120, 24}}, 24, {{"2025-02", "160"}}},
      // Without a date: from the typed origin, whatever its age.
      {"no acquisition date", "200", {{"Maquinaria", "100", "40", "100", ""}},
       {{"Maquinaria - A", 60, 2, 120, 60}}, 60, {{"2025-02", "160"}}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    TearDown();
    SetUp();
    periodo("2026-02");
    inpc("2026-02", c.cierre);
    for (const auto& [mes, valor] : c.indices) inpc(mes, valor);
    for (const Activo& a : c.activos) activo(a.rubro, "A", a.costo, a.dep, a.origen, a.fecha);
    const ReajusteEjercicio r = calc_reajuste_af("2026-02");
    ASSERT_EQ(r.estado, ReajusteEjercicio::Estado::calculado) << r.mensaje;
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

// An asset bought three years before the last close, restated at each close
// in turn: each close counts only its own year's inflation, on the value the
// previous close restated, and the three years add up to the restatement from
// origin to the last close (60 x 210/100 - 60 = 66.00).
TEST_F(Reajuste, ThreeClosesEachTheirOwnYear) {
  for (const char* p : {"2023-12", "2024-12", "2025-12"}) periodo(p);
  inpc("2023-03", "100");  // the acquisition month: the origin index
  inpc("2023-12", "120");
  inpc("2024-12", "150");
  inpc("2025-12", "210");
  activo("Maquinaria", "Troqueladora", "100", "40", "", "2023-03-10");
  struct Cierre {
    const char* periodo;
    std::optional<double> anterior;  // restated at the previous close
    double factor, actualizado, neto;
    const char* factor_etiqueta;
  };
  const Cierre cierres[] = {
      {"2023-12", std::nullopt, 1.2, 72, 12, "Factor (INPC 120.00/100.00)"},  // bought within the year
      {"2024-12", 72, 1.25, 90, 18, "Factor (INPC 150.00/120.00)"},
      {"2025-12", 90, 1.4, 126, 36, "Factor (INPC 210.00/150.00)"},
  };
  double suma = 0;
  for (const Cierre& c : cierres) {
    SCOPED_TRACE(c.periodo);
    const ReajusteEjercicio r = calc_reajuste_af(c.periodo);
    ASSERT_EQ(r.estado, ReajusteEjercicio::Estado::calculado) << r.mensaje;
    ASSERT_EQ(r.activos.size(), 1u);
    const ReajusteActivo& a = r.activos[0];
    EXPECT_NEAR(a.inpc_origen, 100, kEps);
    EXPECT_NEAR(a.valor_historico, 60, kEps);
    EXPECT_EQ(a.valor_cierre_anterior.has_value(), c.anterior.has_value());
    if (c.anterior) {
      EXPECT_NEAR(*a.valor_cierre_anterior, *c.anterior, 1e-9);
    }
    EXPECT_NEAR(a.factor, c.factor, 1e-12);
    EXPECT_NEAR(a.valor_actualizado, c.actualizado, 1e-9);
    EXPECT_NEAR(a.reajuste_neto, c.neto, 1e-9);
    const std::vector<Fila> filas = filas_guardadas(c.periodo);
    ASSERT_EQ(filas.size(), 1u);
    EXPECT_NEAR(filas[0].neto, c.neto, 1e-9);
    EXPECT_NEAR(filas[0].actualizado, c.actualizado, 1e-9);
    const std::vector<LineaReporte> lineas = lineas_reajuste(r);
    EXPECT_TRUE(std::any_of(lineas.begin(), lineas.end(),
                            [&](const LineaReporte& l) { return l.etiqueta == c.factor_etiqueta; }));
    suma += a.reajuste_neto;
  }
  EXPECT_EQ(redondear_centimos(suma), redondear_centimos(60.0 * 210 / 100 - 60));
  EXPECT_EQ(fmt_bs(suma), "66.00 Bs");
}

// What the run lacks stops it whole, naming each asset and month: half a
// restatement stored would read as the whole one.
TEST_F(Reajuste, MissingIndicesRefuseTheRun) {
  const std::string kFaltaAnterior = "Falta INPC del cierre anterior (2025-02). Registrelo en la pestana Indices.";
  struct Activo {
    const char *rubro, *desc, *fecha, *origen;
  };
  struct Caso {
    const char* nombre;
    std::vector<Activo> activos;
    std::vector<std::pair<const char*, const char*>> indices;  // besides 2026-02 = 200
    std::string mensaje;
  };
  const Caso casos[] = {
      {"no origin index for the acquisition month",
       {{"Maquinaria", "Troqueladora", "2025-03-10", ""}}, {},
       "Falta INPC de origen para Maquinaria: Troqueladora (2025-03)."},
      {"an index of 0 from an older file is no index",
       {{"Maquinaria", "Troqueladora", "2025-03-10", "0"}}, {{"2025-03", "0"}},
       "Falta INPC de origen para Maquinaria: Troqueladora (2025-03)."},
      {"no origin index and no date",
       {{"Vehiculos", "Camion", "", ""}}, {},
       "Falta INPC de origen para Vehiculos: Camion (sin fecha de adquisicion)."},
      {"each asset named, in list order",
       {{"Vehiculos", "Camion", "2019-03-01", ""}, {"Maquinaria", "Troqueladora", "2025-03-10", ""},
        {"Maquinaria", "Prensa", "2025-06-01", "100"}}, {{"2025-02", "150"}},
       "Falta INPC de origen para Maquinaria: Troqueladora (2025-03).\n"
       "Falta INPC de origen para Vehiculos: Camion (2019-03)."},
      {"no previous close index", {{"Maquinaria", "Prensa", "2020-01-15", "100"}}, {}, kFaltaAnterior},
      {"both", {{"Maquinaria", "Prensa", "2020-01-15", "100"}, {"Vehiculos", "Camion", "2019-03-01", ""}}, {},
       "Falta INPC de origen para Vehiculos: Camion (2019-03).\n" + kFaltaAnterior},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    TearDown();
    SetUp();
    periodo("2026-02");
    inpc("2026-02", "200");
    {
      Conexion db = get_connection();
      for (const auto& [mes, valor] : c.indices) {
        const AnioMes am = *parse_periodo(mes);
        Sentencia w(db, "INSERT INTO inpc_indices (anio, mes, valor) VALUES (?, ?, ?)");
        w.bind(1, am.anio);
        w.bind(2, am.mes);
        w.bind(3, std::stod(valor));
        w.exec();
      }
      // An earlier run's rows, which a refused run leaves.
      db.exec("INSERT INTO reajuste_ejercicio (periodo_id, tipo, descripcion) SELECT id, 'activo_fijo', 'antes'"
              " FROM periodos WHERE anio = 2026 AND mes = 2");
    }
    for (const Activo& a : c.activos) save_af(std::nullopt, {a.rubro, a.desc, a.fecha, "60", "100", "40", a.origen});
    const ReajusteEjercicio r = calc_reajuste_af("2026-02");
    EXPECT_EQ(r.estado, ReajusteEjercicio::Estado::falta_inpc);
    EXPECT_EQ(r.mensaje, c.mensaje);
    EXPECT_TRUE(r.activos.empty());
    EXPECT_EQ(r.total, 0);
    const std::vector<Fila> filas = filas_guardadas("2026-02");
    ASSERT_EQ(filas.size(), 1u);
    EXPECT_EQ(filas[0].descripcion, "antes");
  }
}

// Assets bought after the close are not in its books; the report says how
// many were left out, and one without a date is marked for the user to
// complete.
TEST_F(Reajuste, AcquisitionDateInTheReport) {
  periodo("2026-02");
  inpc("2025-02", "160");
  inpc("2026-02", "200");
  activo("Maquinaria", "Prensa", "100", "40", "100", "2024-07-01");
  activo("Mobiliario", "Escritorio", "50", "", "100", "");
  activo("Vehiculos", "Camion nuevo", "80", "", "210", "2026-03-02");
  const ReajusteEjercicio r = calc_reajuste_af("2026-02");
  ASSERT_EQ(r.estado, ReajusteEjercicio::Estado::calculado) << r.mensaje;
  ASSERT_EQ(r.activos.size(), 2u);
  EXPECT_EQ(r.posteriores, 1);
  EXPECT_EQ(filas_guardadas("2026-02").size(), 2u);
  EXPECT_NEAR(r.total, 24 + 50, kEps);  // 96 x 1.25 - 96, 50 x 2 - 50

  std::vector<std::pair<std::string, std::string>> lineas;
  for (const LineaReporte& l : lineas_reajuste(r)) {
    if (l.tipo == TipoLinea::linea || l.tipo == TipoLinea::titulo) lineas.emplace_back(l.etiqueta, l.valor);
  }
  const std::vector<std::pair<std::string, std::string>> esperadas = {
      {"Reajuste al 2026-02 | INPC Cierre: 200.0000", ""},
      {"Cierre anterior 2025-02 | INPC: 160.0000", ""},
      {"Activos adquiridos despues del cierre (no se reajustan): 1", ""},
      {"Maquinaria: Prensa", ""},
      {"Fecha Adquisicion", "01/07/2024"},
      {"Costo Historico", "100.00 Bs"},
      {"Dep. Acumulada", "40.00 Bs"},
      {"Valor Neto Hist.", "60.00 Bs"},
      {"Ajustado al Cierre Anterior", "96.00 Bs"},
      {"Factor (INPC 200.00/160.00)", "1.250000"},
      {"Valor Neto Ajustado", "120.00 Bs"},
      {"REAJUSTE NETO", "24.00 Bs"},
      {"Mobiliario: Escritorio", ""},
      {"Fecha Adquisicion", "sin fecha de adquisicion"},
      {"Costo Historico", "50.00 Bs"},
      {"Dep. Acumulada", "0.00 Bs"},
      {"Valor Neto Hist.", "50.00 Bs"},
      {"Ajustado al Cierre Anterior", "-"},
      {"Factor (INPC 200.00/100.00)", "2.000000"},
      {"Valor Neto Ajustado", "100.00 Bs"},
      {"REAJUSTE NETO", "50.00 Bs"},
      {"TOTAL REAJUSTE ACTIVOS FIJOS", "74.00 Bs"},
  };
  EXPECT_EQ(lineas, esperadas);

  // Only assets bought after the close: nothing in its books.
  const ReajusteEjercicio antes = calc_reajuste_af("2024-06");
  EXPECT_EQ(antes.estado, ReajusteEjercicio::Estado::falta_inpc);  // no index for 2024-06 yet
  inpc("2024-06", "90");
  {
    Conexion db = get_connection();
    db.exec("UPDATE activos_fijos SET fecha_origen = '2024-07-01' WHERE descripcion = 'Escritorio'");
  }
  const ReajusteEjercicio vacio = calc_reajuste_af("2024-06");
  EXPECT_EQ(vacio.estado, ReajusteEjercicio::Estado::sin_activos);
  EXPECT_EQ(vacio.mensaje, "Sin activos fijos adquiridos hasta 2024-06.");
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

// A run on unchanged books leaves the stored rows as they are; anything that
// changes a row, in the register or in the stored rows themselves, writes the
// period's rows anew.
TEST_F(Reajuste, ARunAgainRewritesOnlyWhatChanged) {
  periodo("2026-02");
  save_inpc({"2026", "2", "200", ""});
  activo("Maquinaria", "Prensa", "100", "40", "100");
  activo("Vehiculos", "Camion", "50", "", "100");
  auto ids = [] {
    Conexion db = get_connection();
    Sentencia q(db, "SELECT id FROM reajuste_ejercicio ORDER BY id");
    std::string s;
    while (q.executeStep()) s += std::to_string(q.getColumn(0).getInt64()) + ",";
    return s;
  };
  calc_reajuste_af("2026-02");
  const std::string primeros = ids();
  EXPECT_TRUE(calc_reajuste_af("2026-02").almacenado);
  EXPECT_EQ(ids(), primeros);

  struct Caso {
    const char* cambio;
    const char* sql;
    double neto_prensa;  // 60 x 200/100 - 60 unless the change moves it
  };
  const Caso casos[] = {
      {"costo de un activo", "UPDATE activos_fijos SET costo_historico = 140 WHERE descripcion = 'Prensa'", 100},
      {"fila guardada alterada", "UPDATE reajuste_ejercicio SET factor = 9 WHERE descripcion LIKE '%Prensa'", 100},
      {"fila guardada de mas", "INSERT INTO reajuste_ejercicio (periodo_id, tipo, descripcion) SELECT periodo_id,"
                               " tipo, descripcion FROM reajuste_ejercicio LIMIT 1", 100},
      {"un activo menos", "DELETE FROM activos_fijos WHERE descripcion = 'Camion'", 100},
  };
  for (const Caso& c : casos) {
    const std::string antes = ids();
    {
      Conexion db = get_connection();
      db.exec(c.sql);
    }
    EXPECT_TRUE(calc_reajuste_af("2026-02").almacenado) << c.cambio;
    EXPECT_NE(ids(), antes) << c.cambio;
    const std::vector<Fila> filas = filas_guardadas("2026-02");
    ASSERT_FALSE(filas.empty()) << c.cambio;
    EXPECT_EQ(filas[0].descripcion, "Maquinaria - Prensa") << c.cambio;
    EXPECT_NEAR(filas[0].factor, 2, kEps) << c.cambio;
    EXPECT_NEAR(filas[0].neto, c.neto_prensa, kEps) << c.cambio;
    EXPECT_EQ(filas.size(), std::string(c.cambio) == "un activo menos" ? 1u : 2u) << c.cambio;
  }
}

TEST_F(Reajuste, WhatStoresNothing) {
  periodo("2026-02");
  save_inpc({"2026", "2", "200", ""});
  {
    // Indices of 0 and below, stored before they were refused, are no index.
    Conexion db = get_connection();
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

  // A month with its index but no period: computed, shown, not stored. The
  // asset was bought before the 2026-01 close: 60 x 250/100 = 150 then,
  // 150 x 300/250 = 180 now.
  save_inpc({"2027", "1", "300", ""});
  save_inpc({"2026", "1", "250", ""});
  const long long periodos = testing::count_rows("periodos");
  const ReajusteEjercicio r = calc_reajuste_af("2027-01");
  EXPECT_EQ(r.estado, ReajusteEjercicio::Estado::calculado);
  EXPECT_FALSE(r.almacenado);
  EXPECT_NEAR(r.total, 30, kEps);
  EXPECT_EQ(testing::count_rows("reajuste_ejercicio"), 0);
  EXPECT_EQ(testing::count_rows("periodos"), periodos);
}

TEST_F(Reajuste, AFailedRunLeavesTheEarlierRows) {
  periodo("2026-02");
  save_inpc({"2026", "2", "200", ""});
  activo("Maquinaria", "Prensa", "100", "40", "100");
  calc_reajuste_af("2026-02");
  activo("Vehiculos", "Rechazado", "50", "", "100");
  testing::rechazar_inserciones("reajuste_ejercicio", "NEW.descripcion LIKE '%Rechazado'");
  EXPECT_TRUE(testing::falla_en_el_motor([] { calc_reajuste_af("2026-02"); }));
  const std::vector<Fila> filas = filas_guardadas("2026-02");
  ASSERT_EQ(filas.size(), 1u);
  EXPECT_EQ(filas[0].descripcion, "Maquinaria - Prensa");
}

TEST_F(Reajuste, EquityItemsOfThePeriod) {
  periodo("2026-01");
  periodo("2026-02");
  save_pf({"2026-01", "Reserva Legal", "patrimonio", "1000", "750"});
  save_pf({"2026-02", " Capital Social ", "patrimonio", "100", "150"});
  PatrimonioPeriodo p = load_pf("2026-02");
  ASSERT_EQ(p.filas.size(), 1u);
  EXPECT_EQ(p.filas[0].celdas, (std::vector<std::string>{"Capital Social", "Patrimonio", "100.00", "150.00", "50.00"}));
  EXPECT_EQ(load_pf("2026-01").filas.at(0).celdas.at(4), "-250.00");
  // A period being typed, or one without items, lists nothing.
  for (const char* otro : {"2026-0", "2030-01", ""}) EXPECT_TRUE(load_pf(otro).filas.empty()) << otro;

  // Empty amounts are 0; accumulated losses and contra accounts are negative.
  save_pf({"2026-02", "Perdidas acumuladas", "patrimonio", "-300", ""});
  save_pf({"2026-02", "Depreciacion acumulada", "activo_no_monetario", "-40", "-60"});
  save_pf({"2026-02", "Revalorizacion de inventarios", "activo_no_monetario", "12000", "18000"});
  save_pf({"2026-02", "Anticipo recibido", "pasivo_no_monetario", "3000", "2750"});
  p = load_pf("2026-02");
  ASSERT_EQ(p.filas.size(), 5u);
  EXPECT_EQ(p.filas[0].celdas.at(0), "Anticipo recibido");  // newest first
  EXPECT_EQ(p.filas[1].celdas, (std::vector<std::string>{"Revalorizacion de in", "Activo no monetario",
                                                         "12,000.00", "18,000.00", "6,000.00"}));
  EXPECT_EQ(p.filas[1].concepto, "Revalorizacion de inventarios");  // cut in the list only
  EXPECT_EQ(p.filas[3].celdas, (std::vector<std::string>{"Perdidas acumuladas", "Patrimonio", "-300.00", "0.00", "300.00"}));

  // Totals per type and the net equity of the tab's formula:
  // non-monetary assets - non-monetary liabilities.
  const std::vector<std::vector<std::string>> totales = {
      {"Activos No Monetarios", "11,960.00", "17,940.00", "5,980.00"},
      {"Pasivos No Monetarios", "3,000.00", "2,750.00", "-250.00"},
      {"Partidas de Patrimonio", "-200.00", "150.00", "350.00"},
      {"Patrimonio Neto (Activos - Pasivos)", "8,960.00", "15,190.00", "6,230.00"},
  };
  EXPECT_EQ(p.celdas_totales(), totales);
  EXPECT_NEAR(p.neto.historico, 8960, kEps);
  EXPECT_NEAR(p.neto.actualizado, 15190, kEps);
  EXPECT_EQ(load_pf("2026-01").celdas_totales().back(),
            (std::vector<std::string>{"Patrimonio Neto (Activos - Pasivos)", "0.00", "0.00", "0.00"}));

  // A mistaken item removed: gone from the list and the totals; removing it
  // again is refused.
  const FilaPatrimonio anticipo = p.filas[0];
  EXPECT_EQ(pregunta_borrar_pf(anticipo), "Eliminar la partida Anticipo recibido?");
  borrar_pf(anticipo.id);
  p = load_pf("2026-02");
  EXPECT_EQ(p.filas.size(), 4u);
  EXPECT_EQ(p.celdas_totales().back(),
            (std::vector<std::string>{"Patrimonio Neto (Activos - Pasivos)", "11,960.00", "17,940.00", "5,980.00"}));
  EXPECT_EQ(testing::mensaje_de([&] { borrar_pf(anticipo.id); }), kMsgRegistroNoExiste);
  EXPECT_EQ(testing::count_rows("patrimonio_fiscal"), 5);

  // Every item of the period is listed and counted (no cut at 50).
  for (int i = 0; i < 60; ++i) save_pf({"2026-02", "Item " + std::to_string(i), "pasivo_no_monetario", "1", "2"});
  p = load_pf("2026-02");
  EXPECT_EQ(p.filas.size(), 64u);
  EXPECT_NEAR(p.pasivos.actualizado, 120, kEps);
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
