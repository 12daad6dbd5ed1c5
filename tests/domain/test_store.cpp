// The database file: schema, seeds, migration of older files, accessors, backups.
#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <regex>
#include <functional>
#include <thread>

#include "temp_store.h"
#include "utils/database.h"

namespace tavik::testing {
namespace {

std::vector<std::string> table_names(Base& db) {
  Sentencia q(db, "SELECT name FROM sqlite_master WHERE type = 'table' "
                          "AND name <> 'sqlite_sequence' ORDER BY rowid");
  std::vector<std::string> out;
  while (q.executeStep()) out.push_back(col_text(q, "name"));
  return out;
}

std::vector<std::string> column_names(Base& db, const std::string& table) {
  Sentencia q(db, "SELECT name FROM pragma_table_info(?) ORDER BY cid");
  q.bind(1, table);
  std::vector<std::string> out;
  while (q.executeStep()) out.push_back(col_text(q, "name"));
  return out;
}

long long count(Base& db, const std::string& table) {
  return db.execAndGet("SELECT COUNT(*) FROM " + table).getInt64();
}

std::string current_label() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return periodo_label(local.tm_year + 1900, local.tm_mon + 1);
}

using StoreTest = TempStore;

// The file's own make-up: its tables in the order made, their columns, and
// the engine settings of every connection.
TEST_F(StoreTest, FirstStartCreatesTheFileSchema) {
  SOLO_ARCHIVO();
  ASSERT_TRUE(std::filesystem::exists(root_ / "data" / "tavik_cost.db"));
  Conexion db = get_connection();

  const std::vector<std::string> expected_tables = {
      "empresa",       "parametros_legales", "periodos",         "tasas_bcv",
      "usuarios",      "categorias_material", "materiales",      "movimientos_inventario",
      "kardex",        "departamentos",      "trabajadores",     "nomina_costos",
      "boletas_trabajo", "cif_catalogo",     "cif_presupuesto",  "cif_reales",
      "productos_terminados", "bom",         "ordenes_produccion", "inpc_indices",
      "activos_fijos", "reajuste_ejercicio", "patrimonio_fiscal",
      // added in version 3
      "ordenes_terminadas", "despachos", "kardex_pt", "estructuras_generadas",
      "estructuras_generadas_lineas",
      // added in version 4
      "contadores",
      // derived from the kardex, built on any file that lacks it
      "cierres_inventario", "sumas_mes"};
  EXPECT_EQ(table_names(db), expected_tables);

  EXPECT_EQ(column_names(db, "departamentos"),
            (std::vector<std::string>{"id", "nombre", "tipo", "capacidad_normal",
                                      "es_centro_costos", "recibe_costos_fijos", "orden_proceso",
                                      "orden_secuencia", "capacidad_normal_hrs", "activo"}));
  EXPECT_EQ(column_names(db, "productos_terminados").back(), "unidad_medida");
  EXPECT_EQ(column_names(db, "bom").back(), "cantidad_estandar");
  // Each version's columns at the end, in order: origen_id (3), registrado_por (5).
  const std::vector<std::string> mov = column_names(db, "movimientos_inventario");
  ASSERT_GE(mov.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(mov.end() - 2, mov.end()),
            (std::vector<std::string>{"origen_id", "registrado_por"}));

  EXPECT_EQ(db.execAndGet("PRAGMA journal_mode").getString(), "wal");
  EXPECT_EQ(db.execAndGet("PRAGMA foreign_keys").getInt(), 1);
}

TEST_F(StoreTest, FirstStartSeedsTheDefaults) {
  Conexion db = get_connection();

  // One company row: the seed's name, both stamps at the local time of the start.
  ASSERT_EQ(count(db, "empresa"), 1);
  Record emp = get_empresa();
  EXPECT_EQ(std::get<long long>(emp["id"]), 1);
  EXPECT_EQ(std::get<std::string>(emp["razon_social"]), "Mi Empresa C.A.");
  EXPECT_EQ(std::get<std::string>(emp["moneda_base"]), "Bs");
  EXPECT_DOUBLE_EQ(std::get<double>(emp["horas_semanales"]), 44.0);
  const std::string created = std::get<std::string>(emp["created_at"]);
  EXPECT_TRUE(std::regex_match(created, std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})")));
  EXPECT_EQ(created, std::get<std::string>(emp["updated_at"]));
  EXPECT_EQ(created.substr(0, 7), current_label());

  // Fifteen parameters, ids 1..15 in order, values read back as floating
  // numbers. The one place the legal defaults are written out in a test.
  Sentencia p(db, "SELECT id, clave, valor FROM parametros_legales ORDER BY id");
  const std::vector<std::pair<std::string, double>> params = {
      {"sso_minimo", 9},  {"sso_medio", 10},         {"sso_maximo", 11},
      {"paro_forzoso", 2}, {"faov", 2},              {"inces", 2},
      {"cepp", 9},        {"dias_utilidades_min", 30}, {"dias_bono_vac_base", 15},
      {"margen_max_lopj", 30}, {"tope_sso_sm", 5},   {"horas_semanales", 44},
      {"metodo_inventario", 1}, {"salario_minimo", 130}, {"tope_gastos_adm_ventas", 12.5}};
  for (std::size_t i = 0; i < params.size(); ++i) {
    ASSERT_TRUE(p.executeStep());
    EXPECT_EQ(col_int(p, "id"), static_cast<long long>(i + 1));
    EXPECT_EQ(col_text(p, "clave"), params[i].first);
    EXPECT_EQ(p.getColumn("valor").getType(), SQLITE_FLOAT);
    EXPECT_DOUBLE_EQ(col_double(p, "valor"), params[i].second);
  }
  EXPECT_FALSE(p.executeStep());
  ASSERT_EQ(parametros_semilla().size(), params.size());
  EXPECT_EQ(db.execAndGet("SELECT descripcion FROM parametros_legales WHERE clave='metodo_inventario'")
                .getString(),
            "Metodo Valuacion (1=PEPS, 2=CPP)");

  Sentencia c(db, "SELECT nombre FROM categorias_material ORDER BY id");
  std::vector<std::string> cats;
  while (c.executeStep()) cats.push_back(col_text(c, "nombre"));
  EXPECT_EQ(cats, (std::vector<std::string>{"Materia Prima", "Esmaltes y Recubrimientos", "Tintas",
                                            "Barnices", "Material de Empaque", "Insumos Varios"}));

  EXPECT_EQ(get_periodos(), std::vector<std::string>{current_label()});
  EXPECT_EQ(db.execAndGet("SELECT estado FROM periodos").getString(), "abierto");
}

TEST_F(StoreTest, LaterStartsAddNothingButTheNewMonth) {
  {
    Conexion db = get_connection();
    db.exec("UPDATE parametros_legales SET valor = 2 WHERE clave = 'metodo_inventario'");
    db.exec("UPDATE empresa SET razon_social = 'Ceramicas Lara C.A.'");
  }
  init_db();  // second start in the same month
  {
    Conexion db = get_connection();
    EXPECT_EQ(count(db, "empresa"), 1);
    EXPECT_EQ(count(db, "parametros_legales"), 15);
    EXPECT_EQ(count(db, "categorias_material"), 6);
    EXPECT_EQ(count(db, "periodos"), 1);
    EXPECT_DOUBLE_EQ(get_param("metodo_inventario"), 2.0);
    EXPECT_EQ(std::get<std::string>(get_empresa()["razon_social"]), "Ceramicas Lara C.A.");
    // A file last opened in an earlier month: only that month's period exists.
    db.exec("DELETE FROM periodos");
    db.exec("INSERT INTO periodos (anio, mes) VALUES (2024, 12)");
  }
  init_db();
  EXPECT_EQ(get_periodos(), (std::vector<std::string>{current_label(), "2024-12"}));
}

// A file written before the migration columns existed.
class OlderFileTest : public TempStore {
 protected:
  bool init_on_setup() const override { return false; }
};

// An older file: made by a version whose three production tables lacked the
// migration columns, and which never marked its schema version.
void make_older_file() {
  init_db();
  Conexion db = get_connection();
  db.exec("DROP TABLE bom");
  db.exec("DROP TABLE departamentos");
  db.exec("DROP TABLE productos_terminados");
  db.exec("PRAGMA user_version = 0");
}

std::string file_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(OlderFileTest, MigrationAppendsColumnsAndCopiesOldValues) {
  make_older_file();
  {
    Conexion db = get_connection();
    db.exec("DROP TABLE ordenes_produccion");  // a table older versions may lack
    db.exec(R"(CREATE TABLE departamentos (id INTEGER PRIMARY KEY AUTOINCREMENT,
      nombre TEXT NOT NULL UNIQUE, tipo TEXT DEFAULT 'produccion', capacidad_normal REAL DEFAULT 0,
      es_centro_costos INTEGER DEFAULT 1, recibe_costos_fijos INTEGER DEFAULT 0,
      orden_proceso INTEGER DEFAULT 0))");
    db.exec(R"(CREATE TABLE productos_terminados (id INTEGER PRIMARY KEY AUTOINCREMENT,
      codigo TEXT NOT NULL UNIQUE, descripcion TEXT NOT NULL, unidad TEXT DEFAULT 'Und',
      costo_unitario_actual REAL DEFAULT 0, stock REAL DEFAULT 0, precio_justo REAL DEFAULT 0,
      margen_aplicado REAL DEFAULT 0, activo INTEGER DEFAULT 1, created_at TEXT))");
    db.exec(R"(CREATE TABLE bom (id INTEGER PRIMARY KEY AUTOINCREMENT, producto_id INTEGER NOT NULL,
      material_id INTEGER NOT NULL, cantidad_requerida REAL NOT NULL, unidad TEXT DEFAULT '',
      operacion TEXT DEFAULT '', horas_mo REAL DEFAULT 0, horas_maquina REAL DEFAULT 0))");
    db.exec("INSERT INTO departamentos (nombre, capacidad_normal, orden_proceso) VALUES "
            "('Moldeo', 160, 3), ('Horno', 0, 0)");
    db.exec("INSERT INTO productos_terminados (codigo, descripcion, unidad) VALUES "
            "('P1', 'Taza', 'Caja'), ('P2', 'Plato', 'Und'), ('P3', 'Jarra', '')");
    db.exec("INSERT INTO bom (producto_id, material_id, cantidad_requerida) VALUES (1, 1, 2.5)");
  }
  init_db();

  Conexion db = get_connection();
  EXPECT_EQ(count(db, "ordenes_produccion"), 0);  // completed as before
  EXPECT_EQ(column_names(db, "bom").back(), "cantidad_estandar");
  EXPECT_EQ(column_names(db, "departamentos").size(), 10u);

  Sentencia d(db, "SELECT orden_secuencia, capacidad_normal_hrs, activo FROM departamentos ORDER BY id");
  ASSERT_TRUE(d.executeStep());
  EXPECT_EQ(col_int(d, "orden_secuencia"), 3);
  EXPECT_DOUBLE_EQ(col_double(d, "capacidad_normal_hrs"), 160.0);
  EXPECT_EQ(col_int(d, "activo"), 1);
  ASSERT_TRUE(d.executeStep());
  EXPECT_EQ(col_int(d, "orden_secuencia"), 0);
  EXPECT_DOUBLE_EQ(col_double(d, "capacidad_normal_hrs"), 176.0);
  d.reset();  // an unfinished statement would pin this connection's snapshot

  Sentencia p(db, "SELECT unidad_medida FROM productos_terminados ORDER BY id");
  std::vector<std::string> units;
  while (p.executeStep()) units.push_back(col_text(p, "unidad_medida"));
  EXPECT_EQ(units, (std::vector<std::string>{"Caja", "Und", "Und"}));
  p.reset();
  EXPECT_DOUBLE_EQ(db.execAndGet("SELECT cantidad_estandar FROM bom").getDouble(), 2.5);

  // The copy-overs ran once: a user's later edits to exactly the values they
  // look for survive the next starts.
  db.exec("UPDATE departamentos SET capacidad_normal_hrs = 176, orden_secuencia = 0 WHERE nombre = 'Moldeo'");
  init_db();
  init_db();
  EXPECT_DOUBLE_EQ(
      db.execAndGet("SELECT capacidad_normal_hrs FROM departamentos WHERE nombre='Moldeo'").getDouble(),
      176.0);
  EXPECT_EQ(db.execAndGet("SELECT orden_secuencia FROM departamentos WHERE nombre='Moldeo'").getInt(), 0);
  EXPECT_EQ(db.execAndGet("PRAGMA user_version").getInt(), kVersionEsquema);
}

// A file of the version that let a month be registered twice: the first
// index of each month stays (the one the restatement read), the later ones
// go, once; from then on the store keeps one index per month.
TEST_F(OlderFileTest, DuplicatedIndicesKeepTheFirstOfEachMonth) {
  init_db();
  {
    Conexion db = get_connection();
    db.exec("DROP INDEX idx_inpc_mes_unico");
    db.exec("CREATE INDEX idx_inpc_anio_mes ON inpc_indices (anio, mes)");
    db.exec("PRAGMA user_version = 1");
    db.exec("INSERT INTO inpc_indices (anio, mes, valor, fuente) VALUES "
            "(2026, 2, 200, 'BCV'), (2026, 1, 180, 'BCV'), (2026, 2, 210, 'Revision'), (2026, 2, 0, 'X'),"
            " (2025, 12, 170, 'BCV'), (2026, 1, 181, 'Otra')");
  }
  init_db();
  Conexion db = get_connection();
  Sentencia q(db, "SELECT id, anio, mes, valor, fuente FROM inpc_indices ORDER BY id");
  std::vector<std::string> filas;
  while (q.executeStep()) {
    filas.push_back(std::to_string(col_int(q, "id")) + " " + periodo_label(col_int(q, "anio"), col_int(q, "mes")) +
                    " " + plain_text(col_double(q, "valor")) + " " + col_text(q, "fuente"));
  }
  q.reset();
  EXPECT_EQ(filas, (std::vector<std::string>{"1 2026-02 200.0 BCV", "2 2026-01 180.0 BCV", "5 2025-12 170.0 BCV"}));
  EXPECT_EQ(db.execAndGet("PRAGMA user_version").getInt(), kVersionEsquema);
  EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM sqlite_master WHERE name = 'idx_inpc_anio_mes'").getInt(), 0);
  EXPECT_THROW(db.exec("INSERT INTO inpc_indices (anio, mes, valor) VALUES (2026, 1, 1)"), SQLite::Exception);
  // Once: the later starts find nothing to drop.
  init_db();
  EXPECT_EQ(count(db, "inpc_indices"), 3);
}

// A file that lost a table it must have is not silently completed with an
// empty one: the start stops, names the tables, and leaves the file as it was.
TEST_F(OlderFileTest, FileMissingACoreTableIsRefusedUntouched) {
  const struct {
    bool older;
    const char* drop;
    const char* named;
  } cases[] = {{true, "kardex", "kardex"},
               {true, "materiales", "materiales"},
               {false, "kardex", "kardex"},
               // A completed file must have every table.
               {false, "inpc_indices", "inpc_indices"}};
  for (const auto& c : cases) {
    std::filesystem::remove_all(get_db_dir());
    if (c.older) make_older_file();
    else init_db();
    {
      Conexion db = get_connection();
      db.exec("PRAGMA foreign_keys=OFF");
      db.exec(std::string("DROP TABLE ") + c.drop);
      db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    const std::string before = file_bytes(get_db_path());
    try {
      init_db();
      ADD_FAILURE() << c.drop << " was recreated";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
    }
    EXPECT_EQ(file_bytes(get_db_path()), before) << c.drop;
  }
}

TEST_F(StoreTest, IdsAreNeverReusedAndRealsReadBackAsFloats) {
  Conexion db = get_connection();
  db.exec("INSERT INTO tasas_bcv (fecha, tasa_usd) VALUES ('2026-02-01', 36)");
  db.exec("INSERT INTO tasas_bcv (fecha, tasa_usd) VALUES ('2026-02-02', 37)");
  db.exec("DELETE FROM tasas_bcv WHERE id = 2");
  db.exec("INSERT INTO tasas_bcv (fecha, tasa_usd) VALUES ('2026-02-03', 38)");
  EXPECT_EQ(db.execAndGet("SELECT MAX(id) FROM tasas_bcv").getInt64(), 3);

  auto v = db.execAndGet("SELECT tasa_usd FROM tasas_bcv WHERE id = 1");
  EXPECT_EQ(v.getType(), SQLITE_FLOAT);
  EXPECT_TRUE(std::holds_alternative<double>(column_value(v)));
}

TEST_F(StoreTest, ForeignKeysAreEnforced) {
  Conexion db = get_connection();
  // The engine's refusal: SQLite::Exception on the file, ErrorServidor on the server.
  EXPECT_THROW(db.exec("INSERT INTO kardex (material_id, movimiento_id, fecha, tipo) "
                       "VALUES (99, 99, '2026-02-01', 'entrada')"),
               std::runtime_error);
  EXPECT_EQ(count(db, "kardex"), 0);
}

TEST_F(StoreTest, PeriodListIsNewestFirstWithFallback) {
  Conexion db = get_connection();
  db.exec("DELETE FROM periodos");
  EXPECT_EQ(get_periodos(), std::vector<std::string>{"2026-02"});
  EXPECT_EQ(get_periodo_id(db, "2026-02", false), std::nullopt);

  db.exec("INSERT INTO periodos (anio, mes) VALUES (2024, 12), (2026, 1), (2026, 10)");
  EXPECT_EQ(get_periodos(), (std::vector<std::string>{"2026-10", "2026-01", "2024-12"}));
}

TEST_F(StoreTest, PeriodResolutionOutcomes) {
  Conexion db = get_connection();
  db.exec("INSERT INTO periodos (anio, mes) VALUES (2026, 2)");
  const long long feb = db.execAndGet("SELECT id FROM periodos WHERE anio=2026 AND mes=2").getInt64();

  // Found, missing, or refused in words: nothing else.
  for (const char* label : {"2026-02", "2026-2", " 2026-02 "}) {
    EXPECT_EQ(get_periodo_id(db, label, false), feb) << label;
  }
  EXPECT_EQ(get_periodo_id(db, "2025-07", false), std::nullopt);
  for (const char* label : {"2026", "abc-02", "2026-x", "", "2026-13", "2026-00", "2026-02-15",
                            "2026-01-xyz", "0-1", "1899-12", "2101-01", "20261-02", "-2026-02"}) {
    long long before = count(db, "periodos");
    try {
      get_periodo_id(db, label, true);
      ADD_FAILURE() << label << " was read as a period";
    } catch (const EntradaInvalida& e) {
      EXPECT_STREQ(e.what(), "Periodo invalido.") << label;
    }
    EXPECT_EQ(count(db, "periodos"), before) << label;
  }

  const long long before = count(db, "periodos");
  const auto created = get_periodo_id(db, "2025-07", true);
  ASSERT_TRUE(created.has_value());
  EXPECT_EQ(count(db, "periodos"), before + 1);
  EXPECT_EQ(get_periodo_id(db, "2025-07", false), created);
}

TEST_F(StoreTest, ParamsAndCompanyAccessors) {
  EXPECT_DOUBLE_EQ(get_param("margen_max_lopj"), 30.0);
  EXPECT_DOUBLE_EQ(get_param("no_existe"), 0.0);

  update_empresa({{"razon_social", std::string("Vidrios del Sur C.A.")},
                  {"horas_semanales", 40.0}});
  Record emp = get_empresa();
  EXPECT_EQ(std::get<std::string>(emp["razon_social"]), "Vidrios del Sur C.A.");
  EXPECT_DOUBLE_EQ(std::get<double>(emp["horas_semanales"]), 40.0);
  // Column names are the program's own; anything else is refused before any SQL.
  EXPECT_THROW(update_empresa({{"razon_social = 'x', rif", std::string("y")}}),
               std::invalid_argument);

  Conexion db = get_connection();
  db.exec("DELETE FROM empresa");
  EXPECT_TRUE(get_empresa().empty());
  EXPECT_NO_THROW(update_empresa({{"rif", std::string("J-1")}}));  // no row 1: nothing happens
}

TEST_F(StoreTest, BackupCopiesEveryCommittedChangeWithMetadata) {
  SOLO_ARCHIVO();  // a copy of the file
  // A connection left open keeps recent commits in the write-ahead log only.
  Conexion open_db = get_connection();
  open_db.exec("INSERT INTO tasas_bcv (fecha, tasa_usd) VALUES ('2026-02-01', 36.5)");
  ASSERT_EQ(::chmod(get_db_path().c_str(), 0640), 0);

  const auto path = backup_db();
  ASSERT_TRUE(path.has_value());
  const std::filesystem::path copy(*path);
  EXPECT_EQ(copy.parent_path(), root_ / "data" / "backups");
  EXPECT_TRUE(std::regex_match(copy.filename().string(),
                               std::regex(R"(tavik_cost_\d{8}_\d{6}\.db)")));


  struct stat src {}, dst {};
  ASSERT_EQ(::stat(get_db_path().c_str(), &src), 0);
  ASSERT_EQ(::stat(copy.c_str(), &dst), 0);
  EXPECT_EQ(dst.st_mode & 07777, 0640u);
  EXPECT_EQ(dst.st_mtim.tv_sec, src.st_mtim.tv_sec);
  EXPECT_EQ(dst.st_mtim.tv_nsec, src.st_mtim.tv_nsec);

  // Only the finished copy is left in the folder.
  std::size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(copy.parent_path())) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 1u);

  SQLite::Database b(copy);
  EXPECT_DOUBLE_EQ(b.execAndGet("SELECT tasa_usd FROM tasas_bcv").getDouble(), 36.5);
}

TEST_F(StoreTest, BackupWithoutDatabaseGivesNothing) {
  SOLO_ARCHIVO();  // a copy of the file
  std::filesystem::remove(get_db_path());
  std::filesystem::remove(get_db_path().string() + "-wal");
  std::filesystem::remove(get_db_path().string() + "-shm");
  EXPECT_FALSE(backup_db().has_value());
  EXPECT_TRUE(std::filesystem::is_directory(root_ / "data" / "backups"));
}

long long tasas(Base& db) { return count(db, "tasas_bcv"); }

// An idle connection is taken again, and only while it can be: what a caller
// left unfinished goes with its connection, and a file put in the books'
// place or written over is read as it now is, never written back over.
TEST_F(StoreTest, IdleConnectionsAreTakenAgainOnlyForTheSameFile) {
  SOLO_ARCHIVO();  // the file's connections and files put in its place
  sqlite3* primera = nullptr;
  {
    Conexion db = get_connection();
    primera = db.sqlite().getHandle();
  }
  {
    Conexion db = get_connection();
    EXPECT_EQ(db.sqlite().getHandle(), primera);
    // Left inside a transaction: closed, its write undone, the lock let go.
    db.exec("BEGIN IMMEDIATE");
    db.exec("INSERT INTO tasas_bcv (fecha, tasa_usd) VALUES ('2026-02-01', 36.5)");
  }
  {
    Conexion db = get_connection();
    EXPECT_EQ(tasas(db), 0);
    db.exec("BEGIN IMMEDIATE");
    db.exec("INSERT INTO tasas_bcv (fecha, tasa_usd) VALUES ('2026-02-02', 36.6)");
    db.exec("COMMIT");
  }

  // Another file put in the books' place, with the old log cleared away.
  const auto copia = backup_db();
  ASSERT_TRUE(copia.has_value());
  {
    Conexion db = get_connection();
    db.exec("INSERT INTO tasas_bcv (fecha, tasa_usd) VALUES ('2026-02-03', 36.7)");
    EXPECT_EQ(tasas(db), 2);
  }
  std::filesystem::remove(get_db_path().string() + "-wal");
  std::filesystem::remove(get_db_path().string() + "-shm");
  std::filesystem::rename(*copia, get_db_path());
  {
    Conexion db = get_connection();
    EXPECT_EQ(tasas(db), 1);
  }

  // Written over in place, its log gone: the engine's refusal, and the bytes
  // stay as written once the idle connections are closed.
  {
    Conexion db = get_connection();
    db.exec("INSERT INTO tasas_bcv (fecha, tasa_usd) VALUES ('2026-02-04', 36.8)");
  }
  std::filesystem::remove(get_db_path().string() + "-wal");
  std::filesystem::remove(get_db_path().string() + "-shm");
  const std::string basura(4096, 'x');
  { std::ofstream(get_db_path(), std::ios::binary | std::ios::trunc) << basura; }
  EXPECT_THROW(
      {
        Conexion db = get_connection();
        tasas(db);
      },
      SQLite::Exception);
  cerrar_conexiones_ociosas();
  std::ifstream f(get_db_path(), std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>()), basura);
}

// On either engine a connection given back inside a transaction is not kept:
// its write is undone and the writers' lock let go for the next one.
TEST_F(StoreTest, AConnectionLeftInATransactionTakesItsWriteAway) {
  {
    Conexion db = get_connection();
    db.exec("BEGIN IMMEDIATE");
    db.exec("INSERT INTO tasas_bcv (fecha, tasa_usd) VALUES ('2026-02-01', 36.5)");
  }
  Conexion db = get_connection();
  EXPECT_EQ(tasas(db), 0);
  db.exec("BEGIN IMMEDIATE");
  db.exec("INSERT INTO tasas_bcv (fecha, tasa_usd) VALUES ('2026-02-02', 36.6)");
  db.exec("COMMIT");
  EXPECT_EQ(tasas(db), 1);
}

// A statement is prepared once per connection and comes back as new: its
// values unbound, its rows from the start; the same text used again further
// up the stack gets a statement of its own; the kept ones go with the
// connection to the idle ones and back; a plain connection prepares anew.
// Which engine statement runs shows on the file only (the server keeps its
// prepared ones on its side); what the statements read holds on both.
TEST_F(StoreTest, StatementsAreKeptPerConnectionAndComeBackClean) {
  const bool archivo = !prueba_en_servidor();
  const std::string sql = "SELECT ?1, (SELECT COUNT(*) FROM periodos)";
  sqlite3_stmt* primera = nullptr;
  sqlite3* handle = nullptr;
  {
    Conexion db = get_connection();
    if (archivo) handle = db.sqlite().getHandle();
    {
      Sentencia q(db, sql);
      primera = q.crudo();
      q.bind(1, 7);
      ASSERT_TRUE(q.executeStep());
      EXPECT_EQ(q.getColumn(0).getInt(), 7);
      // Used again while the first still holds a row: its own statement.
      Sentencia otra(db, sql);
      if (archivo) EXPECT_NE(otra.crudo(), primera);
      ASSERT_TRUE(otra.executeStep());
      EXPECT_TRUE(otra.isColumnNull(0));
      EXPECT_EQ(q.getColumn(0).getInt(), 7);
    }
    Sentencia q(db, sql);
    if (archivo) EXPECT_EQ(q.crudo(), primera);
    ASSERT_TRUE(q.executeStep());
    EXPECT_TRUE(q.isColumnNull(0));  // the 7 went with the last use
  }
  {
    Conexion db = get_connection();
    if (archivo) {
      ASSERT_EQ(db.sqlite().getHandle(), handle);
      Sentencia q(db, sql);
      EXPECT_EQ(q.crudo(), primera);
    }
  }
  Conexion suelta = get_connection();
  Sentencia q(suelta, sql);
  q.bind(1, 3);
  ASSERT_TRUE(q.executeStep());
  EXPECT_EQ(q.getColumn(0).getInt(), 3);
}

// A bare cursor is kept the same way, apart from a Sentencia of its text.
// Its first column tells a value left unbound (1) from one bound (0).
TEST_F(StoreTest, CursorsAreKeptLikeStatements) {
  const bool archivo = !prueba_en_servidor();
  const std::string sql = "SELECT ?1 IS NULL, ?1, (SELECT COUNT(*) FROM periodos)";
  Conexion db = get_connection();
  sqlite3_stmt* primero = nullptr;
  {
    Cursor c(db, sql);
    primero = c.crudo();
    c.entero(1, 7);
    ASSERT_TRUE(c.paso());
    EXPECT_EQ(c.entero_en(0), 0);
    EXPECT_EQ(c.entero_en(1), 7);
    Cursor otro(db, sql);  // the first still holds a row
    if (archivo) EXPECT_NE(otro.crudo(), primero);
    ASSERT_TRUE(otro.paso());
    EXPECT_EQ(otro.entero_en(0), 1);
    Sentencia misma_sql(db, sql);
    misma_sql.bind(1, 5);
    ASSERT_TRUE(misma_sql.executeStep());
    EXPECT_EQ(misma_sql.getColumn(1).getInt(), 5);
    EXPECT_EQ(c.entero_en(1), 7);
  }
  Cursor c(db, sql);
  if (archivo) EXPECT_EQ(c.crudo(), primero);
  ASSERT_TRUE(c.paso());
  EXPECT_EQ(c.entero_en(0), 1);  // the 7 went with the last use
  c.texto(1, "x");
  ASSERT_TRUE(c.paso());
  EXPECT_EQ(c.texto_en(1), "x");
  // The engine's refusal: when the file prepares it, when the server runs it.
  EXPECT_THROW(
      {
        Cursor malo(db, "SELECT * FROM no_existe");
        malo.paso();
      },
      std::runtime_error);
}

TEST_F(StoreTest, StartOnAFileThatIsNotADatabaseFailsAndKeepsIt) {
  SOLO_ARCHIVO();  // the bytes of the file
  std::filesystem::remove_all(root_ / "data");
  std::filesystem::create_directories(root_ / "data");
  const std::string garbage(4096, 'x');
  {
    std::ofstream f(get_db_path(), std::ios::binary);
    f << garbage;
  }
  EXPECT_THROW(init_db(), SQLite::Exception);
  std::ifstream f(get_db_path(), std::ios::binary);
  std::string after((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_EQ(after, garbage);
}

std::string bytes_of(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

TEST_F(StoreTest, AnotherProgramsDatabaseIsRefusedByteForByte) {
  SOLO_ARCHIVO();  // the bytes of the file
  std::filesystem::remove_all(root_ / "data");
  std::filesystem::create_directories(root_ / "data");
  {
    SQLite::Database otra(get_db_path(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    otra.exec("CREATE TABLE clientes (id INTEGER PRIMARY KEY, nombre TEXT)");
    otra.exec("INSERT INTO clientes (nombre) VALUES ('Ana')");
  }
  const std::string antes = bytes_of(get_db_path());
  try {
    init_db();
    ADD_FAILURE() << "another program's database was taken over";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), kMsgBaseAjena);
  }
  EXPECT_EQ(bytes_of(get_db_path()), antes);
  EXPECT_FALSE(std::filesystem::exists(get_db_path().string() + "-wal"));

  // A zero-length file, like an absent one, becomes a new set of books.
  std::filesystem::remove(get_db_path());
  std::ofstream(get_db_path()).close();
  EXPECT_NO_THROW(init_db());
  Conexion db = get_connection();
  EXPECT_EQ(count(db, "empresa"), 1);
}

// What the user reads for each failure of the engine they can meet: Spanish
// words first, the engine's own text after them for support.
TEST_F(StoreTest, EngineFailuresReadInSpanishWithTheEnginesText) {
  SOLO_ARCHIVO();  // SQLite's own failure codes and texts
  Conexion db = get_connection();
  auto fallo = [&](const std::function<void()>& f) -> std::string {
    try {
      f();
    } catch (const SQLite::Exception& e) {
      return mensaje_store(e);
    }
    return "<sin fallo>";
  };
  const std::string duplicado = fallo([&] {
    db.exec("INSERT INTO categorias_material (nombre) VALUES ('Dup'), ('Dup')");
  });
  EXPECT_EQ(duplicado, "Ya existe un registro con ese codigo.\n(UNIQUE constraint failed: "
                       "categorias_material.nombre)");
  const std::string foranea = fallo([&] {
    db.exec("INSERT INTO cif_presupuesto (periodo_id, cif_id) VALUES (999, 999)");
  });
  EXPECT_EQ(foranea.rfind("El registro esta en uso por otros datos o se refiere a uno que no existe.\n(", 0), 0u)
      << foranea;
  SQLite::Database lectura(get_db_path(), SQLite::OPEN_READONLY);
  const std::string solo_lectura = fallo([&] { lectura.exec("DELETE FROM tasas_bcv"); });
  EXPECT_EQ(solo_lectura.rfind("La base de datos es de solo lectura", 0), 0u) << solo_lectura;

  const struct {
    int codigo;
    const char* texto;
    const char* dicho;
  } construidos[] = {
      {SQLITE_BUSY, "database is locked", "La base de datos esta ocupada por otro proceso. Intente de nuevo."},
      {SQLITE_FULL, "database or disk is full", "No hay espacio suficiente en el disco: no se guardo nada."},
      {SQLITE_CANTOPEN, "unable to open database file", "No se pudo abrir el archivo de la base de datos."},
      {SQLITE_NOTADB, "file is not a database",
       "La base de datos esta danada o no es una base de datos. Restaure un respaldo."},
  };
  for (const auto& c : construidos) {
    EXPECT_EQ(mensaje_store(SQLite::Exception(c.texto, c.codigo)),
              std::string(c.dicho) + "\n(" + c.texto + ")");
  }
}

// A file of version 2 predates the kept cost structures: it opens and gains
// their tables, empty, and keeps a structure from then on.
TEST_F(OlderFileTest, VersionTwoFileGainsTheStructureHistory) {
  init_db();
  {
    Conexion db = get_connection();
    db.exec("DROP TABLE estructuras_generadas_lineas");
    db.exec("DROP TABLE estructuras_generadas");
    db.exec("PRAGMA user_version = 2");
  }
  init_db();
  Conexion db = get_connection();
  EXPECT_EQ(db.execAndGet("PRAGMA user_version").getInt(), kVersionEsquema);
  EXPECT_EQ(count(db, "estructuras_generadas"), 0);
  EXPECT_EQ(count(db, "estructuras_generadas_lineas"), 0);
  EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM sqlite_master WHERE name = 'idx_estructuras_producto'").getInt(), 1);
}

// A file of version 3 predates the company's number format: it opens, gains
// the column with today's habit, and the process shows figures in it; a file
// whose company chose the comma habit opens in that habit.
TEST_F(OlderFileTest, VersionThreeFileGainsTheNumberFormat) {
  init_db();
  {
    Conexion db = get_connection();
    db.exec("ALTER TABLE empresa DROP COLUMN formato_numeros");
    db.exec("PRAGMA user_version = 3");
  }
  fijar_formato_numeros(FormatoNumeros::coma_decimal);
  init_db();
  {
    Conexion db = get_connection();
    EXPECT_EQ(db.execAndGet("PRAGMA user_version").getInt(), kVersionEsquema);
    EXPECT_EQ(db.execAndGet("SELECT formato_numeros FROM empresa").getString(), "1,234.56");
    EXPECT_EQ(formato_numeros(), FormatoNumeros::punto_decimal);
    db.exec("UPDATE empresa SET formato_numeros = '1.234,56'");
  }
  init_db();
  EXPECT_EQ(formato_numeros(), FormatoNumeros::coma_decimal);
  EXPECT_EQ(fmt_bs(1234.5), "1.234,50 Bs");
  fijar_formato_numeros(FormatoNumeros::punto_decimal);
}

}  // namespace
}  // namespace tavik::testing
