// The books' schema on the server (utils/esquema_servidor.h) against the
// SQLite file init_db makes: the same tables, columns, indexes and triggers;
// the kept tables (contadores, cierres_inventario, sumas_mes) written double
// for double as SQLite's triggers write them; SQLite's functions the program
// calls answering as SQLite does. Against the throwaway server `make test`
// starts (scripts/servidor_de_prueba.sh); without it these tests skip.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "temp_store.h"
#include "utils/database.h"
#include "utils/esquema_servidor.h"
#include "utils/servidor.h"

namespace tavik::testing {
namespace {

// A value bound to a statement on either engine.
struct Valor {
  // The tag says which of the fields below holds the value; the others keep their zero or empty
  // defaults. Read a field only after checking the tag, as texto_servidor and enlazar do.
  enum class Tipo { nulo, entero, real, texto } tipo = Tipo::nulo;
  long long i = 0;
  double d = 0;
  std::string s;
  // The constructors are left implicit so that a braced list such as {1, "MP-1", nullptr} becomes
  // a vector of Valor directly. The one from const char* is needed for that: a literal turned into
  // std::string and then into Valor would take two user conversions, which the language does not
  // chain.
  Valor(std::nullptr_t) {}
  Valor(int v) : tipo(Tipo::entero), i(v) {}
  Valor(long long v) : tipo(Tipo::entero), i(v) {}
  Valor(double v) : tipo(Tipo::real), d(v) {}
  Valor(const char* v) : tipo(Tipo::texto), s(v) {}
  Valor(std::string v) : tipo(Tipo::texto), s(std::move(v)) {}
};

// The server takes values as text: a double in its shortest exact form.
std::optional<std::string> texto_servidor(const Valor& v) {
  switch (v.tipo) {
    case Valor::Tipo::nulo:
      return std::nullopt;
    case Valor::Tipo::entero:
      return std::to_string(v.i);
    case Valor::Tipo::real: {
      char buf[64];
      // Without a precision, to_chars writes the fewest digits that read back as the same double,
      // so 0.1 + 0.2 goes as 0.30000000000000004 and loses no bit on the way. That form fits well
      // within 64 bytes, so the error code is not consulted.
      const auto r = std::to_chars(buf, buf + sizeof buf, v.d);
      // to_chars writes no terminating zero, so the string is cut at the end pointer it returns.
      return std::string(buf, r.ptr);
    }
    case Valor::Tipo::texto:
      return v.s;
  }
  // Reached only with a tag outside the enumeration, since the switch covers its four kinds; it
  // gives the function a result on every path.
  return std::nullopt;
}

// Binds by position, counting from 1 as SQLite does. The list must follow the order of the ?
// marks, the same order in which con_dolares numbers them for the server.
void enlazar(SQLite::Statement& q, const std::vector<Valor>& valores) {
  int n = 0;
  for (const Valor& v : valores) {
    ++n;
    switch (v.tipo) {
      case Valor::Tipo::nulo:
        q.bind(n);
        break;
      case Valor::Tipo::entero:
        // Where int64_t is long, long long is a type of its own and matches no bind overload
        // exactly, so the cast settles which one is called.
        q.bind(n, static_cast<int64_t>(v.i));
        break;
      case Valor::Tipo::real:
        q.bind(n, v.d);
        break;
      case Valor::Tipo::texto:
        q.bind(n, v.s);
        break;
    }
  }
}

// The statement for the server: each ? becomes $1, $2, ... in order (the
// statements here hold no ? inside a quoted text).
std::string con_dolares(const std::string& sql) {
  // For example "SET tipo = ? WHERE id = ?" comes out as "SET tipo = $1 WHERE id = $2", so one
  // list of values serves both engines in the same order.
  std::string out;
  int n = 0;
  for (char c : sql) {
    if (c == '?')
      out += "$" + std::to_string(++n);
    else
      out += c;
  }
  return out;
}

std::string sin_espacios(std::string s) {
  // The parameter is unsigned char because isspace is undefined for negative values, which the
  // bytes of an accented letter give where char is signed.
  std::erase_if(s, [](unsigned char c) { return std::isspace(c); });
  return s;
}

std::string cifra(double v) {
  char buf[80];
  // Seventeen significant digits tell any two different finite doubles apart, and the bits in
  // hexadecimal show at once whether the difference is in the last place.
  std::snprintf(buf, sizeof buf, "%.17g (%016llx)", v,
                static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(v)));
  return buf;
}

// A write run on both engines, described for a failure message.
struct Escritura {
  std::string que;
  // Written with ? marks in the SQL both engines accept; escribir rewrites the marks for the
  // server.
  std::string sql;
  // One value for each ? in sql, in order.
  std::vector<Valor> valores;
};

// Rows of a kept table: a key and its figures.
using Filas = std::vector<std::pair<std::string, std::vector<double>>>;

// What the kept tables hold, read the same way from either engine.
const char* const kTablasGuardadas[] = {
    "SELECT nombre, valor FROM contadores ORDER BY nombre",
    "SELECT mes, variacion, resto FROM cierres_inventario ORDER BY mes",
    "SELECT mes || '/' || clave, variacion, resto FROM sumas_mes ORDER BY mes, clave",
};

// Gives each test a pair of empty books: the SQLite file TempStore makes and a new database on the
// server with the same schema. escribir puts one write through both, and desacuerdo then compares
// what their triggers left in the kept tables. Tests that only read the schema or call functions
// use lite_ and pg_ directly.
class EsquemaServidor : public TempStore {
 protected:
  void SetUp() override {
    TempStore::SetUp();
    SOLO_ARCHIVO();  // it sets the file beside a database of its own
    // The folder must be set and not empty, while the user need only be set. The skip returns from
    // SetUp at once, and googletest still calls TearDown, which therefore has to cope with
    // connections that were not opened.
    const char* carpeta = std::getenv("TAVIK_PG_PRUEBA");
    const char* usuario = std::getenv("TAVIK_PG_PRUEBA_USUARIO");
    if (!carpeta || !*carpeta || !usuario) GTEST_SKIP() << "sin servidor de prueba (make test lo inicia)";
    // The fixture takes over the connection soltar() gives up and keeps it in lite_, so TearDown
    // must close it before TempStore clears up.
    lite_ = std::make_unique<SQLite::Database>(get_connection().soltar());
    // A new database has to be created from a connection to an existing one, and PostgreSQL
    // refuses to drop the database a session is connected to. This second connection, to
    // "postgres", does both jobs.
    admin_ = std::make_unique<Servidor>(DatosServidor{carpeta, "", "postgres", usuario});
    std::random_device rd;
    // Two random numbers keep the databases of tests running at the same time apart. The name has
    // at most 14 + 10 + 1 + 10 = 35 characters, under PostgreSQL's limit of 63 bytes, and its
    // lower case letters, digits and underscores need no quoting.
    base_esquema_ = "tavik_esquema_" + std::to_string(rd()) + "_" + std::to_string(rd());
    // PostgreSQL does not allow CREATE DATABASE inside a transaction, so it runs on its own,
    // before the transaction below begins on the other connection.
    admin_->ejecutar("CREATE DATABASE " + base_esquema_);
    pg_ = std::make_unique<Servidor>(DatosServidor{carpeta, "", base_esquema_, usuario});
    // PostgreSQL can roll back table definitions, so the schema and the rows of contadores are
    // committed together by confirmar() or not at all.
    TransaccionServidor tx(*pg_);
    for (const std::string& sql : esquema_servidor()) pg_->ejecutar(sql);
    // The counts' rows, as the program's seeding writes them into a new file.
    for (const char* nombre : {"movimientos", "materiales_activos", "trabajadores_activos"}) {
      // Without these rows the first comparison would already fail, reporting the counts as held
      // only in SQLite.
      pg_->ejecutar("INSERT INTO contadores (nombre, valor) VALUES ($1, 0)", {nombre});
    }
    tx.confirmar();
  }

  void TearDown() override {
    // The test's own connection closes first, because the database cannot be dropped while
    // sessions use it; FORCE ends any that are left.
    pg_.reset();
    // admin_ is null after a skipped SetUp. The name is set just before the database is created,
    // so IF EXISTS covers a creation that failed.
    if (admin_ && !base_esquema_.empty()) admin_->ejecutar("DROP DATABASE IF EXISTS " + base_esquema_ + " WITH (FORCE)");
    admin_.reset();
    lite_.reset();
    TempStore::TearDown();
  }

  // Runs `e` on both engines: both must write it or both refuse it.
  // Whether it was written; a disagreement fails the test.
  bool escribir(const Escritura& e) {
    // Each engine gets its own flag and its own try block, so the server is tried even when SQLite
    // refuses; otherwise a write that only one of them accepts would go unnoticed.
    bool en_lite = true, en_pg = true;
    std::string por_que;
    try {
      SQLite::Statement q(*lite_, e.sql);
      enlazar(q, e.valores);
      q.exec();
    } catch (const SQLite::Exception& x) {
      en_lite = false;
      por_que = x.what();
    }
    std::vector<std::optional<std::string>> textos;
    for (const Valor& v : e.valores) textos.push_back(texto_servidor(v));
    try {
      // No transaction is open here, so the statement commits by itself. A refused one therefore
      // leaves the connection usable for the next write, where inside a transaction PostgreSQL
      // would reject everything until a rollback.
      pg_->ejecutar(con_dolares(e.sql), textos);
    } catch (const ErrorServidor& x) {
      en_pg = false;
      por_que += std::string(" / ") + x.what();
    }
    // A disagreement is recorded without stopping the caller. por_que holds the message of
    // whichever engine refused, with the server's after a slash.
    EXPECT_EQ(en_lite, en_pg) << e.que << ": " << por_que;
    return en_lite && en_pg;
  }

  // The query must give the key as its first column and figures in the rest. Whole counts are read
  // as doubles too, which is exact up to 2 to the 53rd.
  Filas leer_lite(const char* sql) {
    SQLite::Statement q(*lite_, sql);
    Filas out;
    while (q.executeStep()) {
      out.emplace_back(q.getColumn(0).getString(), std::vector<double>{});
      for (int c = 1; c < q.getColumnCount(); ++c) out.back().second.push_back(q.getColumn(c).getDouble());
    }
    return out;
  }

  // Must build the same shape as leer_lite, since desacuerdo pairs the two results by row and
  // column position.
  Filas leer_pg(const char* sql) {
    const ResultadoServidor r = pg_->ejecutar(sql);
    Filas out;
    for (int f = 0; f < r.filas(); ++f) {
      out.emplace_back(r.texto(f, 0), std::vector<double>{});
      for (int c = 1; c < r.columnas(); ++c) out.back().second.push_back(r.decimal(f, c));
    }
    return out;
  }

  // The first row of a kept table where the engines differ (a figure's bits
  // included), or "" when they hold the same.
  std::string desacuerdo() {
    // Rows are paired by position, which works because each query sorts by its key and both
    // engines compare texts byte by byte. Stops at the first difference, so the message points to
    // one row.
    for (const char* sql : kTablasGuardadas) {
      const Filas lite = leer_lite(sql), pg = leer_pg(sql);
      // Runs to the length of the longer list, so extra rows at the end of either are reported.
      // One missing in the middle shows as two different keys: with 2026-01 and 2026-03 in SQLite
      // and 2026-02 between them on the server, the second row reads "2026-03 vs 2026-02".
      for (std::size_t i = 0; i < std::max(lite.size(), pg.size()); ++i) {
        if (i >= lite.size()) return std::string(sql) + ": only on the server: " + pg[i].first;
        if (i >= pg.size()) return std::string(sql) + ": only in SQLite: " + lite[i].first;
        if (lite[i].first != pg[i].first) return std::string(sql) + ": " + lite[i].first + " vs " + pg[i].first;
        for (std::size_t c = 0; c < lite[i].second.size(); ++c) {
          const double a = lite[i].second[c], b = pg[i].second[c];
          // Comparing bits is stricter than ==, which takes 0.0 and -0.0 as equal. The sums must
          // agree even in the sign of a zero.
          if (std::bit_cast<std::uint64_t>(a) != std::bit_cast<std::uint64_t>(b)) {
            return std::string(sql) + ": " + lite[i].first + " column " + std::to_string(c + 1) + ": SQLite " +
                   cifra(a) + ", server " + cifra(b);
          }
        }
      }
    }
    return "";
  }

  // Each write on both engines, the kept tables compared after each.
  void escribir_y_comparar(const std::vector<Escritura>& escrituras) {
    for (const Escritura& e : escrituras) {
      // The result is not needed here: a write both engines refuse is a valid step, and the
      // comparison that follows shows that the refusal left the kept tables alike.
      escribir(e);
      const std::string d = desacuerdo();
      // Stopping at the first difference makes the message name the write that caused it; later
      // writes would only build on figures already apart.
      ASSERT_EQ(d, "") << "after: " << e.que;
    }
  }

  std::unique_ptr<SQLite::Database> lite_;
  // admin_ is connected to "postgres" and only creates and drops; pg_ is connected to the test's
  // database and runs the statements under test.
  std::unique_ptr<Servidor> admin_, pg_;
  std::string base_esquema_;
};

// ---- the same tables, columns, indexes and triggers ------------------------------------

// An index's key columns as written after "ON table (", split at the top level.
std::vector<std::string> columnas_de_indice(const std::string& sql) {
  std::vector<std::string> out;
  // Looks for the parenthesis after " ON ", so it finds the start of the column list and not
  // something earlier in the statement.
  std::size_t i = sql.find('(', sql.find(" ON "));
  int nivel = 0;
  std::string actual;
  for (++i; i < sql.size(); ++i) {
    const char c = sql[i];
    if (c == '(') ++nivel;
    // The level drops only when the character is a closing parenthesis, because && evaluates the
    // second half only then. Inside lower(codigo) the level goes from 1 to 0 and the loop
    // continues; at level 0 the parenthesis closes the column list, and a WHERE clause after it is
    // left out.
    if (c == ')' && nivel-- == 0) break;
    // A comma deeper than the top level belongs to a function's arguments, so a key such as
    // coalesce(a, 0) stays in one piece.
    if (c == ',' && nivel == 0) {
      out.push_back(actual);
      actual.clear();
    } else {
      actual += c;
    }
  }
  // The last column has no comma after it, so it is still waiting when the loop ends.
  out.push_back(actual);
  return out;
}

// A key SQLite indexes COLLATE NOCASE is indexed on lower(key) on the server.
std::string clave_en_servidor(std::string columna) {
  const std::string nocase = " COLLATE NOCASE";
  if (const auto p = columna.find(nocase); p != std::string::npos) {
    // "codigo COLLATE NOCASE" becomes "lower(codigo)". A space left by the split at the comma ends
    // up inside the parentheses and goes with the others below.
    columna = "lower(" + columna.substr(0, p) + ")";
  }
  return sin_espacios(columna);
}

// A default as written, without the casts the server adds and SQLite's
// parentheses; NULL is no default.
std::string defecto(std::optional<std::string> d) {
  // An absent default and a written NULL both give the empty string, so a column declared DEFAULT
  // NULL on one side matches one without a default on the other.
  if (!d || *d == "NULL") return "";
  std::string s = sin_espacios(*d);
  for (const char* cast : {"::text", "::doubleprecision", "::bigint"}) {
    // Searches again after each erasure, since an expression may carry the same cast more than
    // once. For instance 'x'::text is reduced to 'x'.
    for (std::size_t p; (p = s.find(cast)) != std::string::npos;) s.erase(p, std::string(cast).size());
  }
  if (s.size() > 1 && s.front() == '(' && s.back() == ')') s = s.substr(1, s.size() - 2);
  return s;
}

TEST_F(EsquemaServidor, HasEveryTableColumnIndexAndTriggerOfTheFile) {
  // Names beginning with sqlite_ are SQLite's own, such as the indexes it makes for UNIQUE
  // constraints, and have no namesake on the server. The underscore is escaped because LIKE would
  // otherwise take it for any character.
  SQLite::Statement objetos(*lite_,
                            "SELECT type, name, tbl_name, sql FROM sqlite_master"
                            " WHERE type IN ('table', 'index', 'trigger') AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"
                            " ORDER BY type, name");
  int tablas = 0, indices = 0, disparadores = 0;
  while (objetos.executeStep()) {
    const std::string tipo = objetos.getColumn(0).getString(), nombre = objetos.getColumn(1).getString();
    const std::string tabla = objetos.getColumn(2).getString(), sql = objetos.getColumn(3).getString();
    SCOPED_TRACE(tipo + " " + nombre);
    if (tipo == "table") {
      ++tablas;
      // Ordered by position, because the loop below pairs the columns by number: their order is
      // checked along with their names.
      const ResultadoServidor pg = pg_->ejecutar(
          "SELECT column_name, data_type, is_nullable, column_default, is_identity, coalesce(collation_name, '')"
          " FROM information_schema.columns WHERE table_schema = 'public' AND table_name = $1"
          " ORDER BY ordinal_position",
          {nombre});
      // In this listing pk is the column's place in the primary key counted from 1, or 0 when it
      // is not part of it.
      SQLite::Statement cols(*lite_, "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)");
      cols.bind(1, nombre);
      int pks = 0;
      {
        // The key's columns are counted beforehand because the loop needs to know, at the first of
        // them, whether the key is a single column.
        SQLite::Statement n(*lite_, "SELECT count(*) FROM pragma_table_info(?) WHERE pk > 0");
        n.bind(1, nombre);
        n.executeStep();
        pks = n.getColumn(0).getInt();
      }
      int f = 0;
      for (; cols.executeStep(); ++f) {
        const std::string col = cols.getColumn(0).getString(), tipo_col = cols.getColumn(1).getString();
        // Must stop here, since the checks below read row f of the server's answer.
        ASSERT_LT(f, pg.filas()) << "missing column " << col;
        EXPECT_EQ(pg.texto(f, 0), col);
        const bool texto = tipo_col == "TEXT";
        EXPECT_EQ(pg.texto(f, 1), tipo_col == "INTEGER" ? "bigint"
                                  : tipo_col == "REAL"  ? "double precision"
                                                        : "text")
            << col;
        // The catalogue gives a null collation for a number and also for a text left at the
        // database's default, and the query turns it into "". A text column declared without "C"
        // therefore fails here.
        EXPECT_EQ(pg.texto(f, 5), texto ? "C" : "") << col << ": texts compare bytewise";
        const bool pk = cols.getColumn(4).getInt() > 0;
        // SQLite does not report a primary key column as NOT NULL unless it is declared so, while
        // PostgreSQL makes every one NOT NULL. The key is therefore counted as not nullable on
        // SQLite's side.
        EXPECT_EQ(pg.texto(f, 2), cols.getColumn(2).getInt() || pk ? "NO" : "YES") << col;
        // A lone INTEGER primary key is SQLite's rowid, which it fills in when an insert omits it.
        // On the server an identity column does that; a key of several columns or of text needs
        // none.
        const bool identidad = pk && pks == 1 && tipo_col == "INTEGER";
        EXPECT_EQ(pg.texto(f, 4), identidad ? "YES" : "NO") << col;
        const std::optional<std::string> d_lite =
            cols.getColumn(3).isNull() ? std::nullopt : std::optional(cols.getColumn(3).getString());
        const std::optional<std::string> d_pg = pg.nulo(f, 3) ? std::nullopt : std::optional(pg.texto(f, 3));
        EXPECT_EQ(defecto(d_pg), defecto(d_lite)) << col;
      }
      // f has ended as the number of columns in the file, so a column found only on the server
      // shows up here.
      EXPECT_EQ(f, pg.filas()) << "the server has more columns";
    } else if (tipo == "index") {
      ++indices;
      // pg_get_indexdef with a column number gives that key alone, as a name or an expression.
      // indnkeyatts counts the key columns and leaves out those merely included in the index.
      const ResultadoServidor pg = pg_->ejecutar(
          "SELECT t.relname, i.indisunique, i.indpred IS NOT NULL,"
          " (SELECT string_agg(pg_get_indexdef(i.indexrelid, k, true), ',' ORDER BY k)"
          "  FROM generate_series(1, i.indnkeyatts) AS k)"
          " FROM pg_index i JOIN pg_class c ON c.oid = i.indexrelid JOIN pg_class t ON t.oid = i.indrelid"
          " WHERE c.relname = $1",
          {nombre});
      ASSERT_EQ(pg.filas(), 1) << "missing on the server";
      EXPECT_EQ(pg.texto(0, 0), tabla);
      // The server sends booleans as the texts "t" and "f". Searching backwards from position 0
      // can match only at the start, so this asks whether the SQL begins with CREATE UNIQUE.
      EXPECT_EQ(pg.texto(0, 1) == "t", sql.rfind("CREATE UNIQUE", 0) == 0);
      // Compares whether both indexes are partial, not the text of their conditions, which each
      // engine writes in its own way.
      EXPECT_EQ(pg.texto(0, 2) == "t", sql.find(" WHERE ") != std::string::npos);
      std::string claves;
      // Joined with bare commas, as string_agg joins them on the server; both sides are then
      // compared without spaces.
      for (const std::string& c : columnas_de_indice(sql)) claves += (claves.empty() ? "" : ",") + clave_en_servidor(c);
      EXPECT_EQ(sin_espacios(pg.texto(0, 3)), claves);
    } else {
      ++disparadores;
      // The name and the table are compared here, and what the triggers do is left to the tests of
      // the kept tables. Internal triggers are those PostgreSQL makes itself for constraints such
      // as foreign keys.
      const ResultadoServidor pg = pg_->ejecutar(
          "SELECT c.relname FROM pg_trigger g JOIN pg_class c ON c.oid = g.tgrelid"
          " WHERE g.tgname = $1 AND NOT g.tgisinternal",
          {nombre});
      ASSERT_EQ(pg.filas(), 1) << "missing on the server";
      EXPECT_EQ(pg.texto(0, 0), tabla);
    }
  }
  // The file is this program's: its tables, indexes and triggers were all read.
  EXPECT_GE(tablas, 31);
  // Minimums, not exact counts: an empty or cut listing fails, while adding an index or a trigger
  // needs no change here.
  EXPECT_GE(indices, 39);
  EXPECT_GE(disparadores, 20);
}

// ---- the kept tables, double for double ----------------------------------------------------

constexpr const char* kMaterial =
    "INSERT INTO materiales (id, codigo, descripcion, tipo, activo) VALUES (?, ?, ?, ?, ?)";
// Values go in as id, material, kind, cost, date and note; the quantity is fixed at 1 because the
// kept sums do not follow it. Ids are given explicitly here and in the other inserts, so that both
// engines hold the same ones and later writes can name them.
constexpr const char* kMovimiento =
    "INSERT INTO movimientos_inventario (id, material_id, tipo, cantidad, costo_total, fecha, nota_orden)"
    " VALUES (?, ?, ?, 1, ?, ?, ?)";
constexpr const char* kOrden = "INSERT INTO ordenes_produccion (id, numero) VALUES (?, ?)";
// Values go in as id, material, movement, date and balance. The movement named must already exist,
// which is why the tests insert movements first.
constexpr const char* kLinea =
    "INSERT INTO kardex (id, material_id, movimiento_id, fecha, tipo, total_saldo) VALUES (?, ?, ?, ?, 'ENT', ?)";
constexpr const char* kTrabajador = "INSERT INTO trabajadores (id, cedula, nombre, activo) VALUES (?, ?, ?, ?)";

// Writes whose sums land on shared month rows in an order that shows in the
// last bits: an order or a material flag moving several issues of one month
// must take them in SQLite's order, and zero costs must not leave a negative
// zero where SQLite keeps none.
TEST_F(EsquemaServidor, KeptTablesMatchSqliteBitForBit) {
  // One script, not separate cases: each write acts on what the earlier ones left, so moving or
  // removing one changes the meaning of those after it. Amounts such as 0.1, 0.2 and 0.3 have no
  // exact binary form: added left to right they give 0.6000000000000001, but 0.1 added to 0.2 +
  // 0.3 gives 0.6, so a different order of summing shows in the bits.
  const std::vector<Escritura> escrituras = {
      {"direct material", kMaterial, {1, "MP-1", "Harina", "directo", 1}},
      {"indirect material", kMaterial, {2, "MP-2", "Aceite", "indirecto", 1}},
      {"inactive indirect material", kMaterial, {3, "MP-3", "Cajas", "indirecto", 0}},
      {"receipt", kMovimiento, {10, 1, "entrada", 0.1, "2026-01-15", ""}},
      {"earlier receipt", kMovimiento, {11, 1, "entrada", 0.2, "2026-01-03", ""}},
      {"receipt of the indirect", kMovimiento, {12, 2, "entrada", 0.3, "2026-01-10", ""}},
      {"opening balance", kMovimiento, {13, 2, "saldo_inicial", 1000.0 / 3, "2026-01-01", ""}},
      {"issue noted with an order not yet created", kMovimiento, {14, 2, "salida", 0.7, "2026-01-20", "OP-1"}},
      {"issue", kMovimiento, {15, 2, "salida", 0.1, "2026-01-05", "OP-1"}},
      {"return from production", kMovimiento, {16, 2, "devolucion_almacen", 0.2, "2026-01-05", "OP-1"}},
      {"issue same day", kMovimiento, {17, 2, "salida", 0.3, "2026-01-05", "OP-1"}},
      {"cheaper issue same day, later id", kMovimiento, {26, 2, "salida", 0.05, "2026-01-05", "OP-1"}},
      {"direct issue", kMovimiento, {18, 1, "salida", 45.312, "2026-01-25", "OP-1"}},
      {"direct issue without cost", kMovimiento, {22, 1, "salida", nullptr, "2026-01-07", "OP-1"}},
      {"earlier direct issue", kMovimiento, {25, 1, "salida", 30.261, "2026-01-02", "OP-1"}},
      {"direct return from production", kMovimiento, {27, 1, "devolucion_almacen", 3.585, "2026-01-30", "OP-1"}},
      {"return to supplier", kMovimiento, {19, 2, "devolucion_proveedor", 0.05, "2026-02-01", ""}},
      {"free issue in a new month", kMovimiento, {20, 2, "salida", 0.0, "2026-03-01", ""}},
      {"free return in a new month", kMovimiento, {21, 2, "devolucion_almacen", 0.0, "2026-04-01", ""}},
      {"free return to supplier in a new month", kMovimiento, {23, 1, "devolucion_proveedor", 0.0, "2026-05-02", ""}},
      {"adjustment, summed nowhere", kMovimiento, {24, 2, "ajuste", 5.5, "2026-01-09", ""}},
      {"order created after issues noted with its number", kOrden, {1, "OP-1"}},
      {"material becomes indirect", "UPDATE materiales SET tipo = ? WHERE id = ?", {"indirecto", 1}},
      {"order renumbered", "UPDATE ordenes_produccion SET numero = ? WHERE id = ?", {"OP-1B", 1}},
      {"issue noted again", "UPDATE movimientos_inventario SET nota_orden = ? WHERE id = ?", {"OP-1B", 14}},
      {"issue moved to another month at another cost",
       "UPDATE movimientos_inventario SET costo_total = ?, fecha = ? WHERE id = ?",
       {0.35, "2026-02-11", 15}},
      {"return turned into an issue", "UPDATE movimientos_inventario SET tipo = ? WHERE id = ?", {"salida", 16}},
      {"issue moved to another material", "UPDATE movimientos_inventario SET material_id = ? WHERE id = ?", {1, 17}},
      {"material becomes direct", "UPDATE materiales SET tipo = ? WHERE id = ?", {"directo", 2}},
      {"change outside the summed columns", "UPDATE movimientos_inventario SET cantidad = ? WHERE id = ?", {3, 14}},
      {"material indirect again", "UPDATE materiales SET tipo = ? WHERE id = ?", {"indirecto", 2}},
      {"order removed", "DELETE FROM ordenes_produccion WHERE id = ?", {1}},
      {"another order with the old number", kOrden, {2, "OP-1"}},
      {"issue removed", "DELETE FROM movimientos_inventario WHERE id = ?", {17}},
      {"order renumbered to a number never noted",
       "UPDATE ordenes_produccion SET numero = ? WHERE id = ?",
       {"OP-7", 2}},
      {"repeated order number refused", kOrden, {3, "OP-1B"}},
      {"material without movements gets another id", "UPDATE materiales SET id = ? WHERE id = ?", {30, 3}},
      {"material without movements removed", "DELETE FROM materiales WHERE id = ?", {30}},
      {"material with movements refused removal", "DELETE FROM materiales WHERE id = ?", {1}},
      {"material deactivated", "UPDATE materiales SET activo = ? WHERE id = ?", {0, 1}},
      {"flag emptied", "UPDATE materiales SET activo = ? WHERE id = ?", {nullptr, 2}},
      {"flag set again", "UPDATE materiales SET activo = ? WHERE id = ?", {1, 2}},
      {"worker", kTrabajador, {1, "V-1", "Ana", 1}},
      {"inactive worker", kTrabajador, {2, "V-2", "Luis", 0}},
      {"worker deactivated", "UPDATE trabajadores SET activo = ? WHERE id = ?", {0, 1}},
      {"worker activated", "UPDATE trabajadores SET activo = ? WHERE id = ?", {1, 2}},
      {"flag rewritten unchanged", "UPDATE trabajadores SET activo = ? WHERE id = ?", {1, 2}},
      {"worker removed", "DELETE FROM trabajadores WHERE id = ?", {2}},
      {"kardex line", kLinea, {100, 1, 10, "2026-01-15", 0.1}},
      {"later line of the month", kLinea, {101, 1, 11, "2026-01-20", 0.1 + 0.2}},
      {"line of another material", kLinea, {102, 2, 12, "2026-01-10", 0.3}},
      {"line two months on", kLinea, {103, 1, 10, "2026-03-02", 0.7}},
      {"line with a lower id, not the month's last", kLinea, {99, 1, 10, "2026-01-25", 1.0 / 3}},
      {"line between two months", kLinea, {104, 1, 11, "2026-02-14", 0.2}},
      {"month's last line of the other material", kLinea, {105, 2, 13, "2026-01-31", 1000.0 / 3 + 0.3}},
      {"line without balance", kLinea, {106, 2, 12, "2026-04-01", nullptr}},
      {"repeated line refused", kLinea, {104, 1, 11, "2026-02-14", 0.2}},
      {"line moved to another month", "UPDATE kardex SET fecha = ? WHERE id = ?", {"2026-02-01", 101}},
      {"balance corrected", "UPDATE kardex SET total_saldo = ? WHERE id = ?", {0.25, 104}},
      {"line moved to another material", "UPDATE kardex SET material_id = ? WHERE id = ?", {2, 103}},
      {"line given another id", "UPDATE kardex SET id = ? WHERE id = ?", {107, 100}},
      {"change outside the close's columns", "UPDATE kardex SET cantidad_saldo = ? WHERE id = ?", {4, 104}},
      {"line removed", "DELETE FROM kardex WHERE id = ?", {102}},
      {"earlier line removed", "DELETE FROM kardex WHERE id = ?", {99}},
      {"month's last line removed", "DELETE FROM kardex WHERE id = ?", {105}},
  };
  escribir_y_comparar(escrituras);
}

// A statement writing several rows: each row's trigger must see the rows
// written before it and not those after, as SQLite runs them. Whole balances,
// so the figures do not depend on the order the engine visits the rows in.
TEST_F(EsquemaServidor, StatementsWritingSeveralRowsKeepTheSameFigures) {
  const std::vector<Escritura> escrituras = {
      {"material", kMaterial, {1, "MP-1", "Harina", "directo", 1}},
      {"indirect material", kMaterial, {2, "MP-2", "Aceite", "indirecto", 1}},
      {"receipt", kMovimiento, {1, 1, "entrada", 10.0, "2026-01-02", ""}},
      {"issues",
       "INSERT INTO movimientos_inventario (id, material_id, tipo, cantidad, costo_total, fecha, nota_orden)"
       " VALUES (?, ?, ?, 1, ?, ?, ?), (?, ?, ?, 1, ?, ?, ?), (?, ?, ?, 1, ?, ?, ?)",
       {2, 2, "salida", 4.0, "2026-01-03", "OP-1", 3, 2, "salida", 8.0, "2026-02-03", "OP-1", 4, 2,
        "devolucion_almacen", 2.0, "2026-02-04", "OP-2"}},
      {"several lines at once",
       "INSERT INTO kardex (id, material_id, movimiento_id, fecha, tipo, total_saldo)"
       " VALUES (?, ?, 1, ?, 'ENT', ?), (?, ?, 1, ?, 'ENT', ?), (?, ?, 1, ?, 'ENT', ?), (?, ?, 1, ?, 'ENT', ?),"
       " (?, ?, 1, ?, 'ENT', ?)",
       {1, 1, "2026-01-05", 10.0, 2, 1, "2026-01-09", 25.0, 3, 1, "2026-02-01", 40.0,
        4, 2, "2026-01-07", 7.0,  5, 1, "2026-03-01", 55.0}},
      {"a material's lines into one month", "UPDATE kardex SET fecha = ? WHERE material_id = ?", {"2026-02-15", 1}},
      {"a material's balances raised",
       "UPDATE kardex SET total_saldo = total_saldo + ? WHERE material_id = ?",
       {3.0, 1}},
      {"lines spread over months",
       "UPDATE kardex SET fecha = CASE WHEN id % 2 = 0 THEN ? ELSE ? END",
       {"2026-01-20", "2026-03-20"}},
      {"orders for the noted issues",
       "INSERT INTO ordenes_produccion (id, numero) VALUES (?, ?), (?, ?)",
       {1, "OP-1", 2, "OP-2"}},
      {"issues noted otherwise", "UPDATE movimientos_inventario SET nota_orden = ? WHERE material_id = ?", {"OP-2", 2}},
      {"every material's flag", "UPDATE materiales SET tipo = ?", {"indirecto"}},
      {"a material's lines removed", "DELETE FROM kardex WHERE material_id = ?", {1}},
      {"every order removed", "DELETE FROM ordenes_produccion", {}},
  };
  escribir_y_comparar(escrituras);
}

// Random raw writes of every kind the kept tables follow, on full-precision
// costs and balances over a few months, refused ones included (both engines
// must refuse them).
class EscriturasCrudas {
 public:
  // The seed fixes the sequence, so a failure can be repeated with the same build. The standard
  // leaves the distributions' algorithm open, so another standard library may draw other writes
  // from the same seed.
  explicit EscriturasCrudas(unsigned semilla) : rng_(semilla) {}

  // Draws the next write knowing only the ids it has handed out, not what the engines accepted. An
  // update or a delete may therefore name a row that was refused or already removed; it then
  // changes nothing, which both engines must also agree on. Kinds with several case labels come up
  // more often: three draws in eighteen insert a movement.
  Escritura una() {
    switch (entre(0, 17)) {
      case 0:
      case 1:
      case 2:
        // The elements of a braced list are evaluated left to right, so the new id is taken first
        // and the random draws keep a fixed order. As arguments of an ordinary call their order
        // would be open and the sequence could change between compilers.
        return {"movement",
                kMovimiento,
                {++movimientos_, entre(1, materiales_),
                 de({"entrada", "salida", "salida", "devolucion_almacen", "devolucion_proveedor", "saldo_inicial",
                     "ajuste"}),
                 costo(), fecha(), nota()}};
      case 3:
        return {"movement's cost and date",
                "UPDATE movimientos_inventario SET costo_total = ?, fecha = ? WHERE id = ?",
                {costo(), fecha(), entre(1, movimientos_)}};
      case 4:
        return {"movement's kind",
                "UPDATE movimientos_inventario SET tipo = ? WHERE id = ?",
                {de({"entrada", "salida", "devolucion_almacen", "ajuste"}), entre(1, movimientos_)}};
      case 5:
        return {"movement's note and material",
                "UPDATE movimientos_inventario SET nota_orden = ?, material_id = ? WHERE id = ?",
                {nota(), entre(1, materiales_), entre(1, movimientos_)}};
      case 6:
        // Starts at 2 because the kardex lines name movement 1, which has to stay. The max keeps
        // the range valid while movement 1 is the only one: it becomes 2 to 2, and the delete
        // finds no row.
        return {"movement removed",
                "DELETE FROM movimientos_inventario WHERE id = ?",
                {entre(2, std::max(2, movimientos_))}};
      case 7:
        return {"material's flag",
                "UPDATE materiales SET tipo = ? WHERE id = ?",
                {de({"directo", "indirecto"}), entre(1, materiales_)}};
      case 8:
        // One time in four the flag becomes null, which is neither active nor inactive, so the
        // count of active materials has to cope with it.
        return {"material's active flag",
                "UPDATE materiales SET activo = ? WHERE id = ?",
                {entre(0, 3) == 0 ? Valor(nullptr) : Valor(entre(0, 1)), entre(1, materiales_)}};
      case 9:
        // A few materials, so that flag changes move several issues of a month.
        if (materiales_ >= 5)
          return {"material's flag",
                  "UPDATE materiales SET tipo = ? WHERE id = ?",
                  {de({"directo", "indirecto"}), entre(1, materiales_)}};
        // Counts from the two materials of the prelude and stops at five; after that this case
        // changes a flag instead.
        ++materiales_;
        return {
            "material",
            kMaterial,
            {materiales_, "MP-" + std::to_string(materiales_), "Material", de({"directo", "indirecto"}), entre(0, 1)}};
      case 10:
        // New ids share three numbers, so numbers come round again, and often after movements
        // already noted with them.
        return {"order", kOrden, {++ordenes_, de({"OP-1", "OP-2", "OP-3"})}};
      case 11:
        // Reaches one past the last order, which keeps the range valid before any exists and now
        // and then names an order that is not there.
        return {"order renumbered",
                "UPDATE ordenes_produccion SET numero = ? WHERE id = ?",
                {de({"OP-1", "OP-2", "OP-3", "OP-4"}), entre(1, ordenes_ + 1)}};
      case 12:
        return {"order removed", "DELETE FROM ordenes_produccion WHERE id = ?", {entre(1, ordenes_ + 1)}};
      case 13:
      case 14: {
        // Ids are drawn at random and not counted up, so lines arrive out of order and an id may
        // come twice. That tests how a month's close picks its line when a later write carries a
        // lower id.
        const int id = entre(1, 400);
        lineas_.push_back(id);
        return {"kardex line", kLinea, {id, entre(1, materiales_), 1, fecha(), saldo()}};
      }
      case 15: {
        const int id = linea();
        switch (entre(0, 3)) {
          case 0:
            return {"line's date", "UPDATE kardex SET fecha = ? WHERE id = ?", {fecha(), id}};
          case 1:
            return {"line's balance", "UPDATE kardex SET total_saldo = ? WHERE id = ?", {saldo(), id}};
          case 2:
            return {"line's material", "UPDATE kardex SET material_id = ? WHERE id = ?", {entre(1, materiales_), id}};
          default: {
            const int nuevo = entre(1, 400);
            // The old id stays in the list as well, since the change may be refused or touch no
            // row; either id may be drawn later.
            lineas_.push_back(nuevo);
            return {"line's id", "UPDATE kardex SET id = ? WHERE id = ?", {nuevo, id}};
          }
        }
      }
      case 16:
        // The id is not taken off the list, so it may be drawn again for a line that is gone.
        return {"line removed", "DELETE FROM kardex WHERE id = ?", {linea()}};
      default:
        switch (entre(0, 2)) {
          case 0:
            ++trabajadores_;
            return {"worker", kTrabajador, {trabajadores_, "V-" + std::to_string(trabajadores_), "Ana", entre(0, 1)}};
          case 1:
            return {"worker's flag",
                    "UPDATE trabajadores SET activo = ? WHERE id = ?",
                    {entre(0, 1), entre(1, trabajadores_ + 1)}};
          default:
            return {"worker removed", "DELETE FROM trabajadores WHERE id = ?", {entre(1, trabajadores_ + 1)}};
        }
    }
  }

 private:
  // Both ends are included, and a must not be greater than b.
  int entre(int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng_); }
  // The list must not be empty. The pointer returned stays valid after the list is gone, because
  // it points to a string literal.
  const char* de(std::initializer_list<const char*> v) { return v.begin()[entre(0, static_cast<int>(v.size()) - 1)]; }
  // Few days, so that one day holds several issues of an order.
  std::string fecha() { return "2026-0" + std::to_string(entre(1, 3)) + "-0" + std::to_string(entre(1, 4)); }
  // Costs of every magnitude with full mantissas, and now and then none or nothing.
  Valor costo() {
    switch (entre(0, 9)) {
      case 0:
        return 0.0;
      case 1:
        return nullptr;
      default:
        // A fraction below 1 times a power of ten from 0.01 to 10,000,000. Adding amounts of such
        // different sizes rounds at almost every step, so a sum taken in another order is likely
        // to differ.
        return std::uniform_real_distribution<double>(0, 1)(rng_) * std::pow(10.0, entre(-2, 7));
    }
  }
  // Null about one time in thirteen by its own draw, and also whenever costo() gives null.
  Valor saldo() { return entre(0, 12) == 0 ? Valor(nullptr) : costo(); }
  // OP-4 is not among the numbers new orders get but can come from renumbering, so a movement may
  // be noted with it long before an order carries it.
  Valor nota() { return entre(0, 9) == 0 ? Valor(nullptr) : Valor(de({"", "OP-1", "OP-2", "OP-3", "OP-4"})); }
  // With no line drawn yet it gives 1, an id that matches no row at that point, so the write is
  // harmless.
  int linea() { return lineas_.empty() ? 1 : lineas_[entre(0, static_cast<int>(lineas_.size()) - 1)]; }

  std::mt19937 rng_;
  // The prelude's two materials and the movement the kardex lines name.
  int materiales_ = 2, movimientos_ = 1, ordenes_ = 0, trabajadores_ = 0;
  // Every id given to a line so far, repeats included; it is a pool to draw from, not a record of
  // the lines that exist.
  std::vector<int> lineas_;
};

TEST_F(EsquemaServidor, KeptTablesMatchSqliteOverRandomWrites) {
  // Must agree with the generator's starting counters: two materials and one movement, with ids
  // from 1. Without them its first writes would name rows that do not exist.
  std::vector<Escritura> escrituras = {
      {"material", kMaterial, {1, "MP-1", "Harina", "directo", 1}},
      {"indirect material", kMaterial, {2, "MP-2", "Aceite", "indirecto", 1}},
      {"movement the kardex lines name", kMovimiento, {1, 1, "entrada", 1.0, "2026-01-01", ""}},
  };
  EscriturasCrudas azar(20260216);
  for (int i = 0; i < 600; ++i) escrituras.push_back(azar.una());
  escribir_y_comparar(escrituras);
}

// ---- SQLite's functions --------------------------------------------------------------------

TEST_F(EsquemaServidor, SqliteFunctionsAnswerAsInSqlite) {
  struct Caso {
    const char* expresion;  // SELECT <expresion>, the same on both engines
    std::vector<Valor> valores;
    // Its kind also decides how the answers are read: as null, integer, double or text.
    Valor esperado;
  };
  // The expected values follow from SQLite's rules and the three rows of contadores, still at
  // zero. total(valor + 2) is three times 2, and the names have 11, 18 and 20 letters, 49
  // together, so two of the lengths are in [11,20,99]. total gives 0.0 and not null when there is
  // nothing to add. strftime accepts 30 February, as SQLite checks days only up to 31, but gives
  // null for month 13 or for figures without their leading zero.
  const Caso casos[] = {
      {"total(x) FROM (SELECT 1 AS x UNION ALL SELECT 2 UNION ALL SELECT NULL) AS t", {}, 3.0},
      {"total(x) FROM (SELECT 1.5 AS x) AS t WHERE x > 2", {}, 0.0},
      {"total(valor + 2) FROM contadores", {}, 6.0},
      {"total(length(nombre)) FROM contadores", {}, 49.0},
      {"total(?)", {2.5}, 2.5},
      {"total(?)", {nullptr}, 0.0},
      {"total(x) FROM (SELECT 0.1 AS x UNION ALL SELECT 0.2) AS t", {}, 0.1 + 0.2},
      {"printf('%04d-%02d', ?, ?)", {2026, 3}, "2026-03"},
      {"printf('%04d-%02d', ?, ?)", {987, 12}, "0987-12"},
      {"printf('%04d-%02d', ?, ?)", {nullptr, 7}, "0000-07"},
      {"strftime('%d/%m/%Y', ?)", {"2026-02-05"}, "05/02/2026"},
      {"strftime('%d/%m/%Y', ?)", {"2026-02-30"}, "30/02/2026"},
      {"strftime('%d/%m/%Y', ?)", {"2026-02-05 10:11:12"}, "05/02/2026"},
      {"strftime('%d/%m/%Y', ?)", {"2026-02-05T10:11"}, "05/02/2026"},
      {"strftime('%d/%m/%Y', ?)", {"2026-13-01"}, nullptr},
      {"strftime('%d/%m/%Y', ?)", {"2026-2-5"}, nullptr},
      {"strftime('%d/%m/%Y', ?)", {"2026-02-05 10:60"}, nullptr},
      {"strftime('%d/%m/%Y', ?)", {"05/02/2026"}, nullptr},
      {"strftime('%d/%m/%Y', ?)", {""}, nullptr},
      {"strftime('%d/%m/%Y', ?)", {nullptr}, nullptr},
      {"strftime('%Y-%m', ?)", {"2026-02-05"}, "2026-02"},
      {"total(value) FROM json_each(?)", {"[1,2,3]"}, 6.0},
      {"count(*) FROM json_each(?)", {"[]"}, 0},
      {"count(*) FROM json_each(?)", {nullptr}, 0},
      {"count(*) FROM contadores WHERE length(nombre) IN (SELECT value FROM json_each(?))", {"[11,20,99]"}, 2},
      {"length(datetime('now', 'localtime'))", {}, 19},
      {"substr(datetime('now', 'localtime'), 11, 1) || substr(datetime('now', 'localtime'), 14, 1)", {}, " :"},
  };
  for (const Caso& c : casos) {
    const std::string sql = std::string("SELECT ") + c.expresion;
    SCOPED_TRACE(sql);
    // SQLite is asked too, not only compared in principle: a wrong expectation in the table fails
    // on its side and is not taken for an error of the server's functions.
    SQLite::Statement q(*lite_, sql);
    enlazar(q, c.valores);
    ASSERT_TRUE(q.executeStep());
    std::vector<std::optional<std::string>> textos;
    for (const Valor& v : c.valores) textos.push_back(texto_servidor(v));
    const ResultadoServidor r = pg_->ejecutar(con_dolares(sql), textos);
    ASSERT_EQ(r.filas(), 1);
    switch (c.esperado.tipo) {
      case Valor::Tipo::nulo:
        EXPECT_TRUE(q.getColumn(0).isNull());
        EXPECT_TRUE(r.nulo(0, 0));
        break;
      case Valor::Tipo::entero:
        EXPECT_EQ(q.getColumn(0).getInt64(), c.esperado.i);
        EXPECT_EQ(r.entero(0, 0), c.esperado.i);
        break;
      case Valor::Tipo::real:
        // An exact comparison with no tolerance, because these functions feed figures that must
        // match to the last bit.
        EXPECT_EQ(q.getColumn(0).getDouble(), c.esperado.d);
        EXPECT_EQ(r.decimal(0, 0), c.esperado.d);
        break;
      case Valor::Tipo::texto:
        EXPECT_EQ(q.getColumn(0).getString(), c.esperado.s);
        // Checked apart so that a null is not mistaken for an empty text.
        EXPECT_FALSE(r.nulo(0, 0));
        EXPECT_EQ(r.texto(0, 0), c.esperado.s);
        break;
    }
  }
  // A form the program does not use is refused, never answered differently.
  for (const char* sql :
       {"SELECT printf('%d', 1, 2)", "SELECT strftime('%s', '2026-01-01')", "SELECT datetime('now', 'utc')"}) {
    EXPECT_THROW(pg_->ejecutar(sql), ErrorServidor) << sql;
  }
}

// ---- keys ----------------------------------------------------------------------------------

// Keys are unique as in the file: byte for byte, so 'mp-1' beside 'MP-1' is
// as accepted as SQLite accepts it; the letter-case-blind lookups find both
// through lower(), folding ASCII letters only, as NOCASE does.
TEST_F(EsquemaServidor, KeysAreUniqueAsInSqliteAndFoundLetterCaseAside) {
  struct Caso {
    const char* primero;
    const char* segundo;
    bool aceptado;
  };
  // The third pair shows the limit of the folding: Ñ and ñ are outside ASCII, so a lookup of ñ-3
  // finds one row, while mp-2 finds two.
  const Caso casos[] = {
      {"MP-1", "MP-1", false},
      {"MP-2", "mp-2", true},
      {"Ñ-3", "ñ-3", true},
  };
  // Runs on through all the cases, so no id is used twice and a refusal can come only from the
  // codigo.
  int id = 0;
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(c.primero) + " then " + c.segundo);
    ASSERT_TRUE(escribir({"first", kMaterial, {++id, c.primero, "x", "directo", 1}}));
    const Escritura segundo{"second", kMaterial, {++id, c.segundo, "x", "directo", 1}};
    // escribir already checks that the engines agree; this checks that what they agree on is what
    // the table expects.
    EXPECT_EQ(escribir(segundo), c.aceptado);
    if (!c.aceptado) {
      try {
        // Sent again because escribir keeps the message but not the code. The new id matters: a
        // repeated one would break the primary key, which gives the same code, and the check would
        // pass for the wrong reason.
        pg_->ejecutar(con_dolares(segundo.sql), {std::to_string(++id), c.segundo, "x", "directo", "1"});
        ADD_FAILURE() << "repeated key accepted";
      } catch (const ErrorServidor& e) {
        // 23505 is PostgreSQL's code for a unique violation, so a refusal for another cause does
        // not count.
        EXPECT_EQ(e.sqlstate(), "23505");
      }
    }
    SQLite::Statement q(*lite_, "SELECT count(*) FROM materiales WHERE codigo = ? COLLATE NOCASE");
    q.bind(1, c.segundo);
    ASSERT_TRUE(q.executeStep());
    // The expected count comes from SQLite's own NOCASE lookup. Collation "C" on the parameter
    // makes lower() fold ASCII letters alone, and gives it the same collation as the column.
    const ResultadoServidor r = pg_->ejecutar(
        "SELECT count(*) FROM materiales WHERE lower(codigo) = lower($1::text COLLATE \"C\")", {c.segundo});
    EXPECT_EQ(r.entero(0, 0), q.getColumn(0).getInt64());
  }
  // Those lookups can be answered from the lower(codigo) index.
  pg_->ejecutar("SET enable_seqscan = off");
  // A search by prefix written as a range: the dot is the byte right after the hyphen, so from
  // "mp-" up to but not including "mp." lie exactly the keys that begin with "mp-".
  const ResultadoServidor plan = pg_->ejecutar(
      "EXPLAIN SELECT id FROM materiales WHERE lower(codigo) >= lower($1::text COLLATE \"C\")"
      " AND lower(codigo) < lower($2::text COLLATE \"C\") ORDER BY lower(codigo)",
      {"mp-", "mp."});
  std::string texto;
  // EXPLAIN answers with one row per line of the plan, and the index may be named on any of them.
  for (int f = 0; f < plan.filas(); ++f) texto += plan.texto(f, 0) + "\n";
  EXPECT_NE(texto.find("idx_materiales_codigo_nc"), std::string::npos) << texto;
}

// ---- ids of inserted rows ----------------------------------------------------------------

// The store reads an inserted row's id with lastval(): no trigger may take a
// sequence value after it. Each table's ids start apart (as after a copied
// file's ids are carried over), so an id of another sequence would show.
TEST_F(EsquemaServidor, LastvalIsTheInsertedRowsOwnIdAfterItsTriggers) {
  struct Caso {
    const char* tabla;
    // The sequence is set as if this id had just been used, so the next insert gets the one after
    // it.
    int desde;
    const char* sql;
  };
  const Caso casos[] = {
      {"materiales", 100, "INSERT INTO materiales (codigo, descripcion, tipo) VALUES (?, ?, ?)"},
      {"movimientos_inventario", 200,
       "INSERT INTO movimientos_inventario (material_id, tipo, cantidad, costo_total, fecha, nota_orden)"
       " VALUES (?, ?, ?, ?, ?, ?)"},
      {"kardex", 300,
       "INSERT INTO kardex (material_id, movimiento_id, fecha, tipo, total_saldo) VALUES (?, ?, ?, ?, ?)"},
      {"ordenes_produccion", 400, "INSERT INTO ordenes_produccion (numero) VALUES (?)"},
      {"trabajadores", 500, "INSERT INTO trabajadores (cedula, nombre) VALUES (?, ?)"},
  };
  // Paired with casos by position. The ids inside rely on those starts: 101 is the material
  // inserted first and 201 the movement after it, so the order of both lists matters.
  const std::vector<std::optional<std::string>> valores[] = {
      {"MP-1", "Aceite", "indirecto"},
      {"101", "salida", "1", "2.5", "2026-01-02", "OP-1"},
      {"101", "201", "2026-01-02", "SAL", "3"},
      {"OP-1"},
      {"V-1", "Ana"},
  };
  for (const Caso& c : casos) {
    // All the sequences are set before the first insert, so a value taken from another table's
    // sequence would fall in that table's own hundred and stand out.
    pg_->ejecutar("SELECT setval(pg_get_serial_sequence($1, 'id'), $2)", {c.tabla, std::to_string(c.desde)});
  }
  for (std::size_t i = 0; i < std::size(casos); ++i) {
    SCOPED_TRACE(casos[i].tabla);
    pg_->ejecutar(con_dolares(casos[i].sql), valores[i]);
    // For the movement this expects 201. If a trigger had drawn from another sequence after the
    // insert, lastval() would give that value, since it reports the last one drawn in the session
    // from any sequence.
    EXPECT_EQ(pg_->ejecutar("SELECT lastval()").entero(0, 0), casos[i].desde + 1);
  }
  // The triggers did run.
  EXPECT_EQ(pg_->ejecutar("SELECT valor FROM contadores WHERE nombre = 'movimientos'").entero(0, 0), 1);
  // The material is indirect and its one issue is noted with OP-1, the order inserted later, so a
  // single month gets a single row.
  EXPECT_EQ(pg_->ejecutar("SELECT count(*) FROM sumas_mes WHERE clave = 'indirectos_con_orden'").entero(0, 0), 1);
}

}  // namespace
}  // namespace tavik::testing
