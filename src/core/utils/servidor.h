#pragma once
// The books on a PostgreSQL server, through libpq: one connection, its
// statements with every value bound as a parameter ($1, $2, ...), its
// transactions, and the server's refusals in the program's own words. The
// password is never held here beyond the connection attempt: libpq reads the
// user's password file (~/.pgpass) when none is given, and a login dialog
// passes the one typed.

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

struct pg_conn;
struct pg_result;

namespace tavik {

// Where the books are: what the "Conectar a Servidor" dialog asks for.
struct DatosServidor {
  std::string host;    // a name, an address, or the folder of a local socket
  std::string puerto;  // empty: libpq's default (5432)
  std::string base;
  std::string usuario;
};

// "usuario@host:puerto/base", for the status bar. Never the password.
std::string descripcion_servidor(const DatosServidor& d);

// A refusal of the server or of the connection, in Spanish. `sqlstate` is the
// server's five-character code when it gave one, `detalle` the server's own
// words for it (for support; empty when the server said nothing). `concurrencia`
// is another user's write in the way (a conflict, or its lock held past the
// busy wait): tried again, the write may go through.
class ErrorServidor : public std::runtime_error {
 public:
  enum class Tipo { conexion, clave_requerida, conexion_perdida, duplicado, concurrencia, permiso, sentencia };
  ErrorServidor(Tipo tipo, const std::string& mensaje, std::string sqlstate = {}, std::string detalle = {})
      : std::runtime_error(mensaje), tipo_(tipo), sqlstate_(std::move(sqlstate)), detalle_(std::move(detalle)) {}
  Tipo tipo() const { return tipo_; }
  const std::string& sqlstate() const { return sqlstate_; }
  const std::string& detalle() const { return detalle_; }
  // A rule of the books refused the row (the server's class 23: a repeated
  // key, a missing or still used reference, a check): that row's alone.
  bool regla() const { return sqlstate_.rfind("23", 0) == 0; }

 private:
  Tipo tipo_;
  std::string sqlstate_;
  std::string detalle_;
};

inline constexpr const char* kMsgConexionPerdida =
    "Se perdio la conexion con el servidor. La operacion no quedo guardada.";
inline constexpr const char* kMsgDuplicadoServidor = "Ya existe un registro con esa clave.";
inline constexpr const char* kMsgSinPermiso =
    "Su usuario no tiene permiso para esta operacion en el servidor. Pida al administrador el area que la permite.";

// The rows a statement gave, read by row and column (from 0).
class ResultadoServidor {
 public:
  explicit ResultadoServidor(pg_result* r);
  ~ResultadoServidor();
  ResultadoServidor(ResultadoServidor&& o) noexcept;
  ResultadoServidor& operator=(ResultadoServidor&& o) noexcept;
  ResultadoServidor(const ResultadoServidor&) = delete;
  ResultadoServidor& operator=(const ResultadoServidor&) = delete;

  int filas() const;
  int columnas() const;
  // Rows an INSERT, UPDATE or DELETE touched.
  long long cambiadas() const;
  bool nulo(int fila, int columna) const;
  std::string texto(int fila, int columna) const;
  long long entero(int fila, int columna) const;  // a boolean reads 1 or 0
  double decimal(int fila, int columna) const;
  // The value as the server wrote it ("" for NULL), valid while this lives.
  const char* crudo(int fila, int columna) const;
  std::size_t longitud(int fila, int columna) const;
  // SQLite's type code for the column's type (SQLITE_INTEGER, SQLITE_FLOAT,
  // SQLITE_TEXT), SQLITE_NULL for a NULL.
  int tipo_sqlite(int fila, int columna) const;
  std::string nombre(int columna) const;

 private:
  pg_result* r_;
};

class Servidor {
 public:
  // Connects, or throws ErrorServidor (clave_requerida when the server asks
  // for a password neither given nor in the password file).
  explicit Servidor(const DatosServidor& d, const std::string& clave = {});
  ~Servidor();
  Servidor(const Servidor&) = delete;
  Servidor& operator=(const Servidor&) = delete;

  // Runs one statement with its values bound ($1 is valores[0]); nullopt is
  // NULL. Throws ErrorServidor on any refusal.
  ResultadoServidor ejecutar(const std::string& sql, const std::vector<std::optional<std::string>>& valores = {});
  // Prepares `sql` under `nombre` with the given parameter types (0: the
  // server infers it) and runs a prepared one.
  void preparar(const std::string& nombre, const std::string& sql, const std::vector<unsigned>& tipos);
  ResultadoServidor ejecutar_preparada(const std::string& nombre, const std::vector<std::optional<std::string>>& valores);
  // Statements without values, several at once (schema scripts).
  ResultadoServidor ejecutar_script(const std::string& sql);
  const DatosServidor& datos() const { return datos_; }
  // A name (a role) and a value quoted for the few statements that take no
  // parameters (CREATE ROLE, GRANT), by libpq's own escaping.
  std::string identificador(const std::string& nombre);
  std::string literal(const std::string& valor);
  // A password as the server stores it (SCRAM), hashed here: the clear text
  // never travels nor reaches the server's log.
  std::string clave_cifrada(const std::string& clave, const std::string& usuario);
  // Whether the link to the server still stands.
  bool viva() const;
  // Connects again on the same settings (a link the server or the network
  // cut); throws ErrorServidor when it cannot.
  void reconectar();

 private:
  ResultadoServidor comprobado(pg_result* r);
  pg_conn* c_ = nullptr;
  DatosServidor datos_;
};

// A statement of the program's SQL (SQLite's spelling) as the server reads
// it: placeholders ?, ?N and :name as $N (a name keeps its number), and the
// few words spelled otherwise: ifnull as coalesce, LIKE as ILIKE (SQLite's
// LIKE ignores ASCII case), `x COLLATE NOCASE` as lower(x) (text columns are
// of the "C" collation, so lower folds ASCII only, as NOCASE does; in
// `col = ? COLLATE NOCASE` both sides), a
// negative LIMIT as none, CAST AS REAL/INTEGER as double precision/bigint.
// String literals and quoted names pass untouched.
struct SqlServidor {
  std::string sql;
  int parametros = 0;
  std::vector<std::pair<std::string, int>> nombres;  // ":name" -> its number
  // Where each placeholder stands in the program's text, and its number.
  struct Marca {
    std::size_t inicio, largo;
    int numero;
  };
  std::vector<Marca> marcas;
};
SqlServidor traducir_a_servidor(const std::string& sql);

// The program's text of a statement with its values written in where their
// placeholders stand, as SQLite writes a statement it traces
// (sqlite3_expanded_sql): a whole number as is, a decimal with 15 figures
// and always a point, a text quoted, NULL. `tipos` gives each value's kind
// ('i', 'd', 't', 'n' as ConexionServidor::nombre_para).
std::string sql_con_valores(const std::string& sql, const SqlServidor& t,
                            const std::vector<std::optional<std::string>>& valores, const std::string& tipos);

// One connection to the books on the server, as the store keeps it: its
// statements prepared once each (by text and by the kinds of values bound),
// the id of the last row inserted, and the writers' lock.
class ConexionServidor {
 public:
  explicit ConexionServidor(const DatosServidor& d, const std::string& clave = {});
  Servidor& servidor() { return s_; }
  // The session's login on the server (session_user).
  const std::string& usuario() const { return usuario_; }
  // Hands `f` the program's text of every statement run on this connection
  // from now on (its values written in, sql_con_valores): what the domain
  // and the store wrote, before its translation, and BEGIN, COMMIT and
  // ROLLBACK as the file spells them. The connection's own upkeep (its
  // settings, savepoints around a preparation, the id of the last row, the
  // writers' lock) is not the program's statement and is not told. An empty
  // function stops it.
  void observar(std::function<void(const std::string&)> f) { observador_ = std::move(f); }
  bool observada() const { return static_cast<bool>(observador_); }
  void avisar(const std::string& sql) const {
    if (observador_) observador_(sql);
  }
  int exec(const std::string& sql);
  long long ultimo_id();
  // BEGIN; a write also takes the books' writers' lock, so writes run one
  // at a time and each reads what the last one left.
  void empezar(bool escritura);
  void confirmar();
  void deshacer();
  bool en_transaccion() const { return en_transaccion_; }

  // Runs `f` on the link; a link found cut outside a transaction (a kept
  // connection the server closed while it sat idle) is made again and `f`
  // run once more: nothing was begun on it, so nothing is lost. Inside a
  // transaction the loss is said (kMsgConexionPerdida): the server undid it.
  template <class F>
  auto con_enlace(F&& f) {
    try {
      return f();
    } catch (const ErrorServidor& e) {
      if (e.tipo() != ErrorServidor::Tipo::conexion_perdida) throw;
      if (en_transaccion_) {
        en_transaccion_ = false;  // the server undid it with the link
        throw;
      }
    }
    restablecer();
    return f();
  }

  struct Preparada {
    SqlServidor t;
    std::unordered_map<std::string, std::string> por_firma;  // kinds of values -> statement name
    const std::string* texto;  // the program's text (the key it is kept under)
    bool inserta = false;      // an INSERT
    bool devuelve_id = false;  // an INSERT into a table with an id, given RETURNING id
  };
  Preparada& preparada(const std::string& sql);
  // The name of `p` prepared for values of these kinds ('i' whole, 'd'
  // decimal, 't' text, 'n' null), prepared now if it was not yet.
  const std::string& nombre_para(Preparada& p, const std::string& firma);

 private:
  void restablecer();
  // Whether the table has an id column (an INSERT into it gives RETURNING id).
  bool tiene_id(const std::string& tabla);
  friend class SentenciaServidor;
  Servidor s_;
  std::string usuario_;
  // The id the last INSERT gave its row, when its RETURNING said it: asking
  // lastval() then costs no round trip.
  std::optional<long long> ultimo_id_;
  std::unordered_map<std::string, bool> con_id_;
  std::function<void(const std::string&)> observador_;
  std::unordered_map<std::string, Preparada> preparadas_;
  int siguiente_ = 0;
  bool en_transaccion_ = false;
};

// A statement being run on a ConexionServidor: the face of Sentencia there.
class SentenciaServidor {
 public:
  SentenciaServidor(ConexionServidor& c, const std::string& sql);
  int indice(const char* nombre) const;
  void entero(int i, long long v);
  void decimal(int i, double v);
  void texto(int i, const std::string& v);
  void nulo(int i);
  bool paso();
  int exec();
  // The result the current row is in; throws when there is no row.
  const ResultadoServidor* resultado(int columna) const;
  int fila() const { return fila_; }
  int columnas();
  std::string nombre_columna(int i);
  void reiniciar();
  void limpiar();

 private:
  void ejecutar();
  void poner(int i, std::optional<std::string> v, char tipo);
  ConexionServidor& c_;
  ConexionServidor::Preparada* p_;
  std::vector<std::optional<std::string>> valores_;
  std::string firma_;
  std::optional<ResultadoServidor> r_;
  int fila_ = -1;
};

// A transaction that is undone unless confirmed: an exception on the way
// leaves nothing half-written on the server.
class TransaccionServidor {
 public:
  explicit TransaccionServidor(Servidor& s);
  ~TransaccionServidor();
  TransaccionServidor(const TransaccionServidor&) = delete;
  TransaccionServidor& operator=(const TransaccionServidor&) = delete;
  void confirmar();

 private:
  Servidor& s_;
  bool abierta_ = true;
};

}  // namespace tavik
