#pragma once
// The store: where the database file lives, how connections are opened, the
// schema with its seeds and migration, backups and the small shared accessors.
#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "utils/base.h"
#include "utils/servidor.h"
#include "utils/entrada.h"
#include "utils/format.h"
#include "utils/value.h"

namespace tavik {

// Root folder of the application. By default the folder of the running
// executable; tests point it at a temporary folder (the data folder is then
// <root>/data). The program never calls it.
void set_app_root(const std::filesystem::path& root);
std::filesystem::path get_app_root();

// The data folder the program opened (choose_data_dir in utils/arranque.h),
// set once at start before anything touches the store. The database, its
// lock and the backups all live in it.
void set_data_dir(const std::filesystem::path& dir);

std::filesystem::path get_db_dir();      // the data folder (<root>/data unless set)
std::filesystem::path get_db_path();     // <data>/tavik_cost.db
std::filesystem::path get_backup_dir();  // <data>/backups

// How long a connection waits for another writer before giving up (busy).
inline constexpr int kEsperaOcupadoMs = 5000;
// Tests shorten the wait; the program never calls it.
void set_espera_ocupado_ms(int ms);

// A connection to the books: the database file (with the data folder
// created, WAL journal mode and foreign keys on; throws SQLite::Exception on
// failure), or the server when the program was opened on one (usar_servidor).
//
// Opening a connection reads the whole schema, which a page that asks the
// store a dozen things while it is built would pay a dozen times. So a
// Conexion that goes out of scope idle (no transaction, no statement open) is
// kept for the next get_connection of the same thread, which takes it back
// when nothing touched the file while it sat idle (SQLite sees other
// connections' commits, but not a file replaced or overwritten behind its
// back) and nothing that shapes a connection changed meanwhile (the data
// folder, the busy wait, the SQL observer). A caller that changes the
// connection's settings (journal, synchronous, foreign keys) takes it over
// with soltar(), and it is closed at its end.
//
// A Conexion also keeps the statements Sentencia and Cursor prepared on it,
// which go with it to the idle ones and back.
class Conexion : public Base {
 public:
  // What the connection was opened under and the file as it last saw it.
  struct Origen {
    std::uint64_t generacion = 0;
    std::uint64_t dispositivo = 0, nodo = 0, tamano = 0, nodo_shm = 0;
    std::int64_t modificado_ns = 0;
    bool operator==(const Origen&) const = default;
  };
  struct FinalizarCrudo {
    void operator()(sqlite3_stmt* s) const;
  };
  // A kept statement: a Sentencia's or a Cursor's.
  struct Guardada {
    bool en_uso = false;
    std::unique_ptr<sqlite3_stmt, FinalizarCrudo> crudo;
  };
  using Guardadas = std::unordered_map<std::string, Guardada>;

  Conexion(SQLite::Database&& db, Origen origen, Guardadas guardadas = {});
  explicit Conexion(std::unique_ptr<ConexionServidor> servidor);
  Conexion(Conexion&& o) noexcept;
  Conexion(const Conexion&) = delete;
  Conexion& operator=(const Conexion&) = delete;
  ~Conexion() override;

  // The SQLite connection, taken over: it is not kept when it ends.
  SQLite::Database soltar();

 private:
  friend Conexion get_connection();
  std::optional<SQLite::Database> db_;
  Origen origen_;
  Guardadas guardadas_;  // destroyed before the connection closes
  sqlite3* registrada_ = nullptr;  // the handle it was made with
  std::unique_ptr<ConexionServidor> servidor_;
};
Conexion get_connection();

// Keeps the books on a server from now on (nothing: back to the data
// folder's file). Connections opened before are not taken again. A typed
// password is held in this process's memory only, for the connections it
// opens; without one libpq reads the user's password file.
void usar_servidor(std::optional<DatosServidor> datos, std::string clave = {});
// A copy of the books on the server in use (pg_dump; utils/traslado.h).
std::string respaldar_servidor_en_uso();
// The server the books are on, when they are.
std::optional<DatosServidor> servidor_en_uso();
// "Servidor usuario@host:puerto/base" or the file's path: which books are open.
std::string libros_abiertos();

// Closes this thread's idle connections (the program never needs it: a
// replaced file or a changed setting is noticed on its own).
void cerrar_conexiones_ociosas();

// Hands the SQL text of every statement run on a connection that
// get_connection opens while an observer is set, with the bound values
// written in; the query plan check reads the domain's queries this way. On
// the server too, in the same words: the program's text before its
// translation (ConexionServidor::observar). An empty function removes it;
// connections opened without one pay nothing. The observer must not throw.
void set_sql_observer(std::function<void(const std::string&)> observer);

// Holds the data folder for this process: one program per file.
class BloqueoInstancia {
 public:
  BloqueoInstancia(BloqueoInstancia&& o) noexcept;
  BloqueoInstancia& operator=(BloqueoInstancia&& o) noexcept;
  ~BloqueoInstancia();

 private:
  BloqueoInstancia() = default;
  friend std::optional<BloqueoInstancia> bloquear_instancia();
  int fd_ = -1;
};
// Takes the data folder's lock; nothing when another running program holds it.
std::optional<BloqueoInstancia> bloquear_instancia();

// Creates the missing tables, seeds the defaults, migrates older files (once
// per file, marked by PRAGMA user_version) and creates the lookup indexes, in
// one transaction. Throws on a store that cannot be opened, on a file that
// lost a table it must have (naming them), and on a file that holds none of
// this program's tables (kMsgBaseAjena), leaving that file untouched. Then
// sets the process's habit for figures from the company's setting.
// PRAGMA user_version of a file whose migration has run.
inline constexpr int kVersionEsquema = 5;
inline constexpr const char* kMsgBaseAjena =
    "El archivo no es una base de datos de Tavik Cost Suite.";
void init_db();
// Sets the process's habit for figures (format.h) from the company row.
void leer_formato_numeros(Base& db);

// Sets every kept count (contadores: movements, active materials, active
// workers), the kept inventory closes (cierres_inventario) and month sums
// (sumas_mes) to what the tables hold. For a bulk load that wrote its rows with the counting and
// closing triggers set aside; every other write keeps them itself.
void recontar(Base& db);

// The materials inventory at the close of each month asked ("YYYY-MM"): the
// sum over every material of the balance of its kardex line with the greatest
// (month, id) at or before that month, 0 for a material without one. Read from
// the closes the kardex triggers keep: a few rows, not a step per material.
std::map<std::string, double> inventario_al_cierre(Base& db, const std::set<std::string>& meses);

// The month sums the statement of costs and the cost structure read, kept by
// triggers as movements and orders are written (sumas_mes): of the movements
// whose date begins with `mes` ("YYYY-MM"), the costs of receipts less
// returns to the supplier, of opening balances, and of issues less returns
// from production of the materials flagged indirect now; of these, also the
// part whose order note names no order (no cost sheet charges it). Exact far
// below the cent; 0 for a month without any.
struct SumasMes {
  double compras = 0;
  double saldos_iniciales = 0;
  double indirectos = 0;
  double indirectos_sin_orden = 0;
};
SumasMes sumas_mes(Base& db, const std::string& mes);

// A legal parameter as the first start seeds it.
struct ParametroSemilla {
  const char* clave;
  double valor;
  const char* descripcion;
  const char* base_legal;
};
// The seeded parameters, in their seeded (id) order.
std::span<const ParametroSemilla> parametros_semilla();

// Copies the database into the backup folder through the engine's online
// backup and checks the copy (quick_check) before it takes its name
// (tavik_cost_YYYYMMDD_HHMMSS.db, with _2, _3, ... after a name taken within
// the same second); gives the copy's full path, or nothing when there is no
// database file. Removes the partial copies an interrupted backup left.
// Throws on failure, leaving no file under a backup name: std::system_error
// when the backup folder cannot be written, SQLite::Exception when the
// database cannot be read or the copy cannot be written.
std::optional<std::string> backup_db();

// The value of a legal parameter, or 0 when the key has no row.
double get_param(Base& db, const std::string& clave);
double get_param(const std::string& clave);

// The books' schema at this version in an empty server database, inside the
// caller's transaction; and whether the server database holds no table.
void crear_esquema_servidor(Base& db);
bool servidor_vacio(Base& db);

// A row as a mapping from column name to value.
using Record = std::map<std::string, Value>;

// Every column of the first company row; empty when the table has no row.
Record get_empresa();

// The company as reports and the window name it: the one place its name is
// read. Empty texts when the table has no row.
struct DatosEmpresa {
  std::string razon_social;
  std::string rif;
};
DatosEmpresa datos_empresa(Base& db);
DatosEmpresa datos_empresa();

// Sets the named columns of the company row with id 1 and its updated_at.
// Only the company's own columns are accepted (std::invalid_argument otherwise).
void update_empresa(Base& db, const std::vector<std::pair<std::string, Value>>& fields);
void update_empresa(const std::vector<std::pair<std::string, Value>>& fields);

// Period labels ("2026-02"), newest first; {"2026-02"} when there is none.
std::vector<std::string> get_periodos();

// The periodos id of a period text, read by parse_periodo, on the caller's
// connection: a text that is not a period is refused (EntradaInvalida,
// kMsgPeriodoInvalido); nothing when the period has no row. With `crear` a
// missing period is inserted first, so the answer is always an id.
std::optional<long long> get_periodo_id(Base& db, const std::string& label, bool crear);

// ---- engine failures in the user's words -------------------------------------
// The user's words for a store failure (busy, full, read-only, cannot open,
// damaged, a constraint, ...), in Spanish, with the engine's own text after
// it in parentheses for support. `duplicado` is said for a repeated key.
inline constexpr const char* kMsgDuplicado = "Ya existe un registro con ese codigo.";
std::string mensaje_store(const SQLite::Exception& e, const std::string& duplicado = kMsgDuplicado);
// The same for a failure of either engine: a rule of the books the server
// refused (es_rechazo_de_regla) in the file's words, with the server's own
// after them in parentheses; the server's other refusals and any other
// failure by their own text (already the user's words).
std::string mensaje_store(const std::exception& e, const std::string& duplicado = kMsgDuplicado);
// Whether the store refused a row by a rule of the books (a repeated key, a
// reference, a check: SQLite's constraint, the server's class 23), on either
// engine: that row's fault alone. Any other failure (busy, full, a lost link,
// another user's lock) is the engine's, and no row's.
bool es_rechazo_de_regla(const std::exception& e);
// Whether the failure is a refused repeated key (UNIQUE or PRIMARY KEY), on
// either engine: the file's SQLite::Exception or the server's ErrorServidor.
bool es_duplicado(const std::exception& e);

// ---- reading rows by column name -------------------------------------------
Value column_value(const ValorColumna& col);
Value column_value(const Dato& d);
Record row_record(const Sentencia& stmt);
double col_double(const Sentencia& stmt, const char* name);   // null gives 0
long long col_int(const Sentencia& stmt, const char* name);   // null gives 0
std::string col_text(const Sentencia& stmt, const char* name);  // null gives ""

// Binds a Value (null, number or text) at a 1-based index.
void bind_value(Sentencia& stmt, int index, const Value& v);
// Binds a row id at a 1-based index.
inline void bind_id(Sentencia& stmt, int index, long long id) {
  stmt.bind(index, static_cast<int64_t>(id));
}

}  // namespace tavik
