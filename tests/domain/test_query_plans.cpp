// The list and report queries stay fast as the books grow: each one, reached
// through the domain function that runs it, is planned by SQLite and must not
// walk a growing table end to end nor sort its rows in a temporary B-tree.
// Plans do not depend on the data here (no ANALYZE statistics), so a small
// database shows the plan the large one gets.
//
// A module adds its functions to kConsultas, one line each.
#include <gtest/gtest.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "costing/busqueda.h"
#include "costing/config.h"
#include "costing/dominio.h"
#include "costing/inicio.h"
#include "costing/inventory.h"
#include "costing/job_cost.h"
#include "costing/labor.h"
#include "costing/overhead.h"
#include "costing/payroll.h"
#include "costing/production.h"
#include "costing/reports.h"
#include "costing/reajuste.h"
#include "costing/sundde.h"
#include "costing/terminados.h"
#include "fill_lib.h"
#include "temp_store.h"
#include "utils/database.h"

namespace tavik {
namespace {

// Tables that gain rows every day of use.
const std::set<std::string> kCrecientes = {
    "movimientos_inventario", "kardex",           "nomina_costos", "boletas_trabajo",
    "ordenes_produccion",     "tasas_bcv",        "despachos",     "kardex_pt",
};

// Records of the small database the calls refer to.
struct Datos {
  long long material = 0;  // one with stock
};

struct Consulta {
  const char* nombre;
  std::function<void(const Datos&)> llamar;
  // Plan lines accepted for this call only, each with its reason beside it.
  std::vector<std::string> aceptado = {};
};

const std::vector<Consulta> kConsultas = {
    {"listar_materiales", [](const Datos&) { listar_materiales(); }},
    {"get_mat_list", [](const Datos&) { get_mat_list(); }},
    {"get_categorias", [](const Datos&) { get_categorias(); }},
    {"get_material", [](const Datos& d) { get_material(d.material); }},
    {"get_mat_id_from_combo", [](const Datos&) { get_mat_id_from_combo("MP-00001 - x"); }},
    {"ultimas_entradas", [](const Datos&) { ultimas_entradas(); }},
    {"ultimas_salidas", [](const Datos&) { ultimas_salidas(); }},
    // A filter reads each matching material's newest movements, and the
    // invoice or the order through their own indexes.
    {"ultimas_entradas filtradas", [](const Datos&) { ultimas_entradas({"MP-00001", 30}); }},
    {"ultimas_salidas filtradas", [](const Datos&) { ultimas_salidas({"ord-000001", 30}); }},
    {"ultimas_devoluciones filtradas",
     [](const Datos&) {
       ultimas_devoluciones_proveedor({"harina", 30});
       ultimas_devoluciones_almacen({"harina", 30});
     }},
    {"get_kardex", [](const Datos& d) { get_kardex(d.material); }},
    {"KardexPorTramos",
     [](const Datos& d) {
       KardexPorTramos k(d.material);
       k.tramo(0, 5);
       k.tramo(5, 5);
       k.tramo(k.lineas() - 1, 5);
       k.todas();
     }},
    // Ordering by a column reads the one material's lines, then their window by id.
    {"KardexPorTramos ordenado",
     [](const Datos& d) {
       KardexPorTramos k(d.material);
       k.ordenar(1, false);
       k.tramo(0, 5);
     }},
    {"registrar_entrada",
     [](const Datos& d) { registrar_entrada({d.material, 5, 2.5, "F-1", "", "2026-01-05", ""}); }},
    {"registrar_salida PEPS", [](const Datos& d) { registrar_salida({d.material, 1, "2026-01-06", "ORD-000001"}); }},
    {"registrar_salida CPP",
     [](const Datos& d) {
       save_parametros({{"metodo_inventario", "2"}});
       registrar_salida({d.material, 1, "2026-01-06", ""});
     }},
    {"list_parametros", [](const Datos&) { list_parametros(); }},
    {"list_tasas", [](const Datos&) { list_tasas(); }},
    {"list_tasas filtradas", [](const Datos&) { list_tasas({"2025", 50}); }},
    {"list_periodos", [](const Datos&) { list_periodos(); }},
    {"get_periodos", [](const Datos&) { get_periodos(); }},
    {"get_empresa", [](const Datos&) { get_empresa(); }},
    {"get_param", [](const Datos&) { get_param("metodo_inventario"); }},
    {"get_periodo_id",
     [](const Datos&) {
       Conexion db = get_connection();
       get_periodo_id(db, "2025-12", false);
     }},
    {"resolver_etiqueta materiales",
     [](const Datos&) {
       Conexion db = get_connection();
       resolver_etiqueta(db, {"materiales", "codigo", "descripcion"}, "MP-00001 - Harina - de trigo");
     }},
    {"listar_departamentos", [](const Datos&) { listar_departamentos(); }},
    {"get_dep_nombres", [](const Datos&) { get_dep_nombres(); }},
    {"listar_productos", [](const Datos&) { listar_productos(); }},
    {"get_prod_list", [](const Datos&) { get_prod_list(); }},
    {"listar_bom", [](const Datos&) { listar_bom(1); }},
    // The newest 50 by id: the table's own order read backwards, stopped by LIMIT.
    {"listar_ordenes", [](const Datos&) { listar_ordenes(); }, {"SCAN t"}},
    // Every order, newest first: no page reads it whole (its choosers search,
    // buscar_etiquetas below).
    // Sorts the matches of one product, one number or one period.
    {"listar_ordenes filtradas",
     [](const Datos&) {
       listar_ordenes({"PT-00001", 50});
       listar_ordenes({"2025-12", 50});
     },
     {"USE TEMP B-TREE FOR ORDER BY"}},
    {"get_ord_list", [](const Datos&) { get_ord_list(); }, {"SCAN o"}},
    {"get_orden", [](const Datos&) { get_orden(1); }},
    {"guardar_orden",
     [](const Datos&) { guardar_orden(std::nullopt, {"OP-PLAN", "PT-00001", "5", "", "2025-12", "abierta"}); }},
    {"load_trabs", [](const Datos&) { load_trabs(); }},
    {"get_trab_list", [](const Datos&) { get_trab_list(); }},
    {"load_bols", [](const Datos&) { load_bols(); }, {"SCAN t"}},  // newest 50 by id, as above
    // Sorts the tickets of the one order named.
    {"load_bols filtradas", [](const Datos&) { load_bols({"V-1", 50}); load_bols({"ORD-000001", 50}); },
     {"USE TEMP B-TREE FOR ORDER BY"}},
    {"load_trabs filtrados", [](const Datos&) { load_trabs({"a", 200}); }},
    {"save_bol", [](const Datos&) { save_bol({"V-10000000", "2025-12-10", "8", "ORD-000001"}); }},
    {"calc_nomina", [](const Datos&) { calc_nomina("2025-12"); }},
    {"detalle_trab", [](const Datos&) { detalle_trab("2025-12", 1); }},
    // Sorts the rows of one period only: as many as there are workers.
    {"gen_res", [](const Datos&) { gen_res("2025-12"); }, {"USE TEMP B-TREE FOR ORDER BY"}},
    {"load_cats", [](const Datos&) { load_cats(); }},
    {"get_cif_list", [](const Datos&) { get_cif_list(); }},
    {"load_pres", [](const Datos&) { load_pres(); }},
    {"load_reales", [](const Datos&) { load_reales(); }},
    {"listas de CIF filtradas",
     [](const Datos&) {
       load_cats({"luz", 200});
       load_pres({"2025", 200});
       load_reales({"2025", 50});
     }},
    {"calc_var", [](const Datos&) { calc_var("2025-12"); }},
    // Sorts one order's issues and tickets by date: a handful of rows.
    {"calc_hoja", [](const Datos&) { calc_hoja("ORD-000001"); }, {"USE TEMP B-TREE FOR ORDER BY"}},
    {"gen_estado", [](const Datos&) { gen_estado("2025-12"); }},
    // A finished order makes the statement value work in process and finished goods.
    {"gen_estado con productos en proceso",
     [](const Datos&) {
       terminar_orden(TerminacionForm{"ORD-000001", "2030-01-01"});
       registrar_despacho(DespachoForm{"PT-00001", "1", "2030-01-02", "", ""});
       gen_estado("2025-12");
       gen_comp();
     },
     // The partial index holds only the orders still in process.
     {"SCAN ordenes_produccion USING INDEX idx_ordenes_en_curso"}},
    {"ultimos_despachos",
     [](const Datos&) {
       terminar_orden(TerminacionForm{"ORD-000001", "2030-01-01"});
       registrar_despacho(DespachoForm{"PT-00001", "1", "2030-01-02", "FAC-1", ""});
       ultimos_despachos();
       ultimos_despachos({"pt-00001", 30});
       ultimos_despachos({"fac-1", 30});
     },
     {"SCAN t"}},  // the newest 30 by id, as the orders
    {"gen_dash", [](const Datos&) { gen_dash("2025-12"); }},
    {"gen_comp", [](const Datos&) { gen_comp(); }},
    {"get_productos_sundde", [](const Datos&) { get_productos_sundde(); }},
    {"gen_estructura con orden", [](const Datos&) { gen_estructura("2025-12", "PT-00001"); }},
    {"gen_estructura sin orden",
     [](const Datos&) {
       guardar_producto(std::nullopt, {"PT-PLAN", "Sin ordenes", "Und"});
       gen_estructura("2025-12", "PT-PLAN");
     }},
    {"verificar_pj", [](const Datos&) { verificar_pj("100", "130"); }},
    {"load_inpc", [](const Datos&) { load_inpc(); }},
    {"save_inpc", [](const Datos&) { save_inpc({"2026", "2", "98.7", ""}); }},
    {"save_inpc reemplazo", [](const Datos&) { save_inpc({"2025", "12", "98.7", ""}, true); }},
    {"borrar_inpc", [](const Datos&) { borrar_inpc(1); }},
    {"load_afs", [](const Datos&) { load_afs(); }},
    {"sel_af", [](const Datos&) { sel_af(1); }},
    {"save_af", [](const Datos&) { save_af(1, {"Maquinaria", "Prensa", "", "60", "100", "40", "90"}); }},
    {"calc_reajuste_af", [](const Datos&) { calc_reajuste_af("2025-12"); }},
    {"save_pf", [](const Datos&) { save_pf({"2025-12", "Capital", "patrimonio", "100", "150"}); }},
    {"load_pf", [](const Datos&) { load_pf("2025-12"); }},
    {"borrar_pf", [](const Datos&) { borrar_pf(1); }},
    {"resumen_inicio", [](const Datos&) { resumen_inicio(); }},
    // What each chooser lists as the user types: empty, a key prefix, part of
    // a name, a whole label.
    // The newest 50 by id, as listar_ordenes.
    {"buscar_etiquetas ordenes sin texto", [](const Datos&) { buscar_etiquetas(Catalogo::orden, ""); }, {"SCAN o"}},
    {"buscar_etiquetas ordenes",
     [](const Datos&) {
       for (const char* t : {"ord-0000", "terminado", "ORD-000001 - x", "zz"}) buscar_etiquetas(Catalogo::orden, t);
     }},
    {"buscar_etiquetas materiales",
     [](const Datos&) {
       for (const char* t : {"", "mp-0", "harina", "MP-00001 - x"}) buscar_etiquetas(Catalogo::material, t);
     }},
    {"buscar_etiquetas trabajadores",
     [](const Datos&) {
       for (const char* t : {"", "v-1", "ana"}) buscar_etiquetas(Catalogo::trabajador, t);
     }},
    {"buscar_etiquetas productos",
     [](const Datos&) {
       for (const char* t : {"", "pt-0", "caja"}) buscar_etiquetas(Catalogo::producto, t);
     }},
    {"buscar_etiquetas conceptos",
     [](const Datos&) {
       for (const char* t : {"", "1", "luz"}) buscar_etiquetas(Catalogo::concepto, t);
     }},
};

// Test names and failure lines show the call's name, not its bytes.
void PrintTo(const Consulta& c, std::ostream* os) { *os << c.nombre; }

std::string mayusculas(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
  return s;
}

// Statements worth planning: reads and writes that look rows up.
bool planificable(const std::string& sql) {
  const std::string s = mayusculas(sql.substr(sql.find_first_not_of(" \t\n"), 8));
  for (const char* verbo : {"SELECT", "WITH", "UPDATE", "DELETE", "INSERT"}) {
    if (s.rfind(verbo, 0) == 0) return true;
  }
  return false;
}

// What is wrong with the plan of one statement; empty when nothing is.
std::vector<std::string> fallas_del_plan(Base& db, const std::string& sql,
                                         const std::vector<std::string>& aceptado) {
  std::set<std::string> tablas;
  {
    Sentencia q(db, "SELECT name FROM sqlite_schema WHERE type = 'table'");
    while (q.executeStep()) tablas.insert(q.getColumn(0).getString());
  }
  // Plans name a table by its alias when it has one.
  std::map<std::string, std::string> alias;
  static const std::regex de(R"(\b(?:FROM|JOIN)\s+(\w+)\s+(?:AS\s+)?(\w+))", std::regex::icase);
  for (std::sregex_iterator it(sql.begin(), sql.end(), de), fin; it != fin; ++it) {
    if (tablas.count((*it)[1])) alias[(*it)[2]] = (*it)[1];
  }
  auto tabla_de = [&](const std::string& nombre) {
    auto a = alias.find(nombre);
    return a != alias.end() ? a->second : nombre;
  };

  std::vector<std::string> detalles;
  Sentencia plan(db, "EXPLAIN QUERY PLAN " + sql);
  while (plan.executeStep()) detalles.push_back(plan.getColumn("detail").getString());

  static const std::regex lectura(R"(^(SCAN|SEARCH) (\w+))");
  bool lee_creciente = false, ordena = false;
  for (const std::string& d : detalles) {
    std::smatch m;
    if (std::regex_search(d, m, lectura) && kCrecientes.count(tabla_de(m[2]))) lee_creciente = true;
    if (d.find("USE TEMP B-TREE") != std::string::npos) ordena = true;
  }
  const bool con_limite = std::regex_search(sql, std::regex(R"(\bLIMIT\b)", std::regex::icase));

  std::vector<std::string> fallas;
  for (const std::string& d : detalles) {
    const bool es_aceptado = std::any_of(aceptado.begin(), aceptado.end(), [&](const std::string& a) {
      return d.rfind(a, 0) == 0;
    });
    if (es_aceptado) continue;
    std::smatch m;
    if (std::regex_search(d, m, lectura) && m[1] == "SCAN" && kCrecientes.count(tabla_de(m[2]))) {
      // Walking an index in the order asked for and stopping at the limit
      // reads only the rows it returns.
      const bool en_orden = d.find("USING INDEX") != std::string::npos ||
                            d.find("USING COVERING INDEX") != std::string::npos;
      if (!(en_orden && con_limite && !ordena)) fallas.push_back(d);
    }
    if (d.find("USE TEMP B-TREE") != std::string::npos && lee_creciente) fallas.push_back(d);
    // A search keyed only on the kind of movement (receipt or issue) reads
    // about half of all movements ever made: a scan by another name.
    static const std::regex solo_tipo(R"(^SEARCH (\w+) USING (?:COVERING )?INDEX \w+ \(tipo=\?\)$)");
    if (std::regex_search(d, m, solo_tipo) && kCrecientes.count(tabla_de(m[1])) && !con_limite) {
      fallas.push_back(d);
    }
  }
  return fallas;
}

std::string informe(const std::string& sql, const std::vector<std::string>& fallas) {
  std::string s = "  " + sql + "\n";
  for (const auto& f : fallas) s += "    plan: " + f + "\n";
  return s;
}

class QueryPlans : public testing::TempStore, public ::testing::WithParamInterface<Consulta> {
 protected:
  void SetUp() override {
    SOLO_ARCHIVO();  // SQLite's plans, over a file the filler writes
    testing::TempStore::SetUp();
    fill::llenar({0.001, 7});
    Conexion db = get_connection();
    datos_.material = db.execAndGet("SELECT id FROM materiales WHERE stock_actual >= 2 ORDER BY id LIMIT 1")
                          .getInt64();
  }
  void TearDown() override {
    set_sql_observer({});
    testing::TempStore::TearDown();
  }
  Datos datos_;
};

TEST_P(QueryPlans, NoRecorreNiOrdenaTablasQueCrecen) {
  const Consulta& c = GetParam();
  std::vector<std::string> sentencias;
  set_sql_observer([&](const std::string& sql) {
    if (planificable(sql)) sentencias.push_back(sql);
  });
  c.llamar(datos_);
  set_sql_observer({});
  ASSERT_FALSE(sentencias.empty()) << c.nombre << " ran no statement through get_connection";

  SQLite::Database lectura(get_db_path(), SQLite::OPEN_READONLY);
  BaseSqlite db(lectura);
  std::string malas;
  for (const std::string& sql : sentencias) {
    const auto fallas = fallas_del_plan(db, sql, c.aceptado);
    if (!fallas.empty()) malas += informe(sql, fallas);
  }
  EXPECT_TRUE(malas.empty()) << c.nombre << " plans a growing table badly:\n" << malas;
}

std::string nombre_de_caso(const ::testing::TestParamInfo<Consulta>& info) {
  std::string s = info.param.nombre;
  for (char& ch : s) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return s;
}

INSTANTIATE_TEST_SUITE_P(Dominio, QueryPlans, ::testing::ValuesIn(kConsultas), nombre_de_caso);

// The check itself: the plans it must refuse and those it must let through.
// SQLite's plans.
class QueryPlanCheck : public testing::TempStore {
 protected:
  void SetUp() override {
    SOLO_ARCHIVO();
    testing::TempStore::SetUp();
  }
};

TEST_F(QueryPlanCheck, DistingueRecorridosYOrdenamientos) {
  Conexion db = get_connection();
  struct Caso {
    const char* sql;
    bool mala;
  };
  const Caso casos[] = {
      {"SELECT * FROM kardex WHERE fecha >= '2026-01-01'", true},                       // full scan
      {"SELECT * FROM kardex k WHERE k.material_id = 1 ORDER BY k.fecha", true},        // sort
      {"SELECT mv.id FROM movimientos_inventario mv JOIN materiales m ON m.id = mv.material_id"
       " WHERE m.codigo = 'X' ORDER BY mv.fecha DESC LIMIT 5", true},                   // via alias
      {"SELECT COUNT(*) FROM boletas_trabajo", true},
      {"SELECT * FROM kardex WHERE material_id = 1 ORDER BY id DESC LIMIT 1", false},
      {"SELECT fecha FROM tasas_bcv ORDER BY fecha DESC LIMIT 50", false},              // index walk, limited
      {"SELECT * FROM materiales ORDER BY descripcion", false},                         // not a growing table
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(!fallas_del_plan(db, c.sql, {}).empty(), c.mala) << c.sql;
  }
}

// The statement observer, on either engine: the program's own text of each
// statement with its values written in as SQLite writes them, the
// transaction's words as the file spells them, and silence without it.
class Observador : public testing::TempStore {
 protected:
  void TearDown() override {
    set_sql_observer({});
    testing::TempStore::TearDown();
  }
};

TEST_F(Observador, VeLosValoresYCallaSinEl) {
  std::vector<std::string> vistas;
  set_sql_observer([&](const std::string& sql) { vistas.push_back(sql); });
  get_param("metodo_inventario");
  set_sql_observer({});
  get_param("faov");
  EXPECT_NE(std::find(vistas.begin(), vistas.end(),
                      "SELECT valor FROM parametros_legales WHERE clave = 'metodo_inventario'"),
            vistas.end());
  for (const auto& s : vistas) EXPECT_EQ(s.find("faov"), std::string::npos) << s;
}

TEST_F(Observador, VeLasMismasSentenciasEnAmbosMotores) {
  std::vector<std::string> vistas;
  set_sql_observer([&](const std::string& sql) {
    if (sql.rfind("PRAGMA", 0) != 0) vistas.push_back(sql);  // the file's settings as it opens
  });
  {
    Conexion db = get_connection();
    {
      Transaccion tx(db, true);
      Sentencia q(db, "UPDATE parametros_legales SET descripcion = ?, valor = ? WHERE clave = :clave AND valor <> ?"
                      " AND base_legal = ?");
      q.bind(1, std::string("el 'nuevo' valor"));
      q.bind(2, 2.5);
      q.bind(":clave", std::string("faov"));
      q.bind(4, 7LL);
      q.bind(5);
      q.exec();
      tx.commit();
    }
    {
      Transaccion tx(db);
      db.exec("DELETE FROM tasas_bcv");
    }  // undone
    Sentencia q(db, "SELECT count(*) FROM tasas_bcv WHERE tasa_usd IN (?, ?, ?, ?)");
    const double cifras[] = {5.0, 0.1 + 0.2, 1e20, 36.55};
    for (int i = 0; i < 4; ++i) q.bind(i + 1, cifras[i]);
    ASSERT_TRUE(q.executeStep());
  }
  set_sql_observer({});
  const std::vector<std::string> esperadas = {
      "BEGIN IMMEDIATE",
      "UPDATE parametros_legales SET descripcion = 'el ''nuevo'' valor', valor = 2.5 WHERE clave = 'faov'"
      " AND valor <> 7 AND base_legal = NULL",
      "COMMIT",
      "BEGIN",
      "DELETE FROM tasas_bcv",
      "ROLLBACK",
      "SELECT count(*) FROM tasas_bcv WHERE tasa_usd IN (5.0, 0.3, 1.0e+20, 36.55)",
  };
  EXPECT_EQ(vistas, esperadas);
}
}  // namespace
}  // namespace tavik
