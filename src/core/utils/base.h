#pragma once
// The books as the domain sees them, whichever engine keeps them: the local
// SQLite file (the default) or a PostgreSQL server. A connection (Base), its
// statements (Sentencia, and Cursor for long loops), their columns and
// transactions read the same on both. The domain writes one SQL, SQLite's
// spelling of the common subset; on the server each statement is translated
// once when it is first prepared on a connection (placeholders to $N, the few
// functions and operators spelled otherwise) and the server's schema provides
// SQLite's functions the domain calls by name (utils/esquema_servidor.h).
#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavik {

class ConexionServidor;
class SentenciaServidor;
class ResultadoServidor;

enum class Motor { sqlite, servidor };

// A value read by Base::execAndGet: the first column of the first row.
class Dato {
 public:
  Dato() = default;
  bool isNull() const { return nulo_; }
  long long getInt64() const;
  int getInt() const { return static_cast<int>(getInt64()); }
  double getDouble() const;
  std::string getString() const { return texto_; }
  const char* getText() const { return texto_.c_str(); }
  int getType() const { return nulo_ ? 5 : entero_ ? 1 : decimal_ ? 2 : 3; }  // SQLite's codes

 private:
  friend class Base;
  bool nulo_ = true;
  bool entero_ = false, decimal_ = false;
  long long i_ = 0;
  double d_ = 0;
  std::string texto_;
};

// One connection to the books.
class Base {
 public:
  Base(const Base&) = delete;
  Base& operator=(const Base&) = delete;
  virtual ~Base() = default;

  Motor motor() const { return lite_ ? Motor::sqlite : Motor::servidor; }
  bool en_servidor() const { return pg_ != nullptr; }
  // The engine underneath, for the store's own work (schema, backups).
  // Asking for the one it is not is a fault of the program (logic_error).
  SQLite::Database& sqlite() const;
  ConexionServidor& servidor() const;

  // Runs statements without values; gives the rows the last one changed.
  int exec(const std::string& sql);
  int exec(const char* sql) { return exec(std::string(sql)); }
  // The first column of the first row of a statement without values.
  Dato execAndGet(const std::string& sql);
  // Whether a transaction is open on this connection.
  bool en_transaccion() const;
  // The id the last INSERT on this connection gave its row.
  long long getLastInsertRowid();
  // Who writes through this connection, as records are signed: the server's
  // login for the session; on the file, the system user running the program.
  std::string usuario() const;

 protected:
  Base() = default;
  SQLite::Database* lite_ = nullptr;
  ConexionServidor* pg_ = nullptr;
};

// A SQLite connection the caller opened itself (a file named by path, an
// import's source) seen as the domain's Base; it does not own it.
class BaseSqlite : public Base {
 public:
  explicit BaseSqlite(SQLite::Database& db) { lite_ = &db; }
};

// A column of the row a statement is on. Valid until the statement moves on.
class ValorColumna {
 public:
  bool isNull() const;
  long long getInt64() const;
  int getInt() const { return static_cast<int>(getInt64()); }
  double getDouble() const;
  std::string getString() const;
  const char* getText() const;
  // The text without a copy, valid while getText's is.
  std::string_view getView() const;
  // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL,
  // the server's types mapped to these.
  int getType() const;
  operator long long() const { return getInt64(); }
  operator double() const { return getDouble(); }
  operator std::string() const { return getString(); }

 private:
  friend class Sentencia;
  ValorColumna(sqlite3_stmt* s, const ResultadoServidor* r, int fila, int i) : s_(s), r_(r), fila_(fila), i_(i) {}
  sqlite3_stmt* s_;
  const ResultadoServidor* r_;
  int fila_, i_;
};

// A statement of the program's own SQL. On a connection get_connection gave
// this thread it is prepared once and kept (reset, its values unbound, after
// each use) for the next one with the same text; on any other connection, or
// while the kept one is still in use further up the stack, it is prepared
// anew. Values are bound by position (from 1) or by name (":name").
class Sentencia {
 public:
  Sentencia(Base& db, const std::string& sql);
  ~Sentencia();
  Sentencia(const Sentencia&) = delete;
  Sentencia& operator=(const Sentencia&) = delete;

  void bind(int i, int v) { bind(i, static_cast<long long>(v)); }
  void bind(int i, long v) { bind(i, static_cast<long long>(v)); }
  void bind(int i, long long v);
  void bind(int i, unsigned v) { bind(i, static_cast<long long>(v)); }
  void bind(int i, unsigned long v) { bind(i, static_cast<long long>(v)); }
  void bind(int i, unsigned long long v) { bind(i, static_cast<long long>(v)); }
  void bind(int i, double v);
  void bind(int i, const std::string& v);
  void bind(int i, const char* v) { bind(i, std::string(v)); }
  void bind(int i);  // NULL
  template <class T>
  void bind(const char* nombre, T&& v) {
    bind(indice(nombre), std::forward<T>(v));
  }
  void bind(const char* nombre) { bind(indice(nombre)); }

  // The next row; false past the last.
  bool executeStep();
  // Runs a statement that gives no rows; the rows it changed.
  int exec();
  ValorColumna getColumn(int i) const;
  ValorColumna getColumn(const char* nombre) const;
  bool isColumnNull(int i) const { return getColumn(i).isNull(); }
  bool isColumnNull(const char* nombre) const { return getColumn(nombre).isNull(); }
  int getColumnCount() const;
  std::string getColumnName(int i) const;
  // Back to the start, its values kept.
  void reset();
  void clearBindings();
  // The engine's statement on a file (null on the server), for the store's tests.
  sqlite3_stmt* crudo() const { return s_; }

 private:
  int indice(const char* nombre) const;
  int columna(const char* nombre) const;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* s_ = nullptr;
  void* guardada_ = nullptr;  // the connection's kept statement, when it is one
  bool fila_ = false, hecha_ = false;
  std::unique_ptr<SentenciaServidor> pg_;
};

// A statement of the program's own SQL for a loop over many rows: each bind
// starts it anew, and each column is read straight off the current row. The
// same kept statement as a Sentencia of its text.
class Cursor {
 public:
  Cursor(Base& db, const std::string& sql) : q_(db, sql) {}

  // Each bind starts the statement anew.
  void texto(int i, const std::string& v) {
    q_.reset();
    q_.bind(i, v);
  }
  void entero(int i, long long v) {
    q_.reset();
    q_.bind(i, v);
  }
  bool paso() { return q_.executeStep(); }
  // Reads of the current row, from column 0.
  bool es_texto(int i) const { return q_.getColumn(i).getType() == 3; }  // SQLITE_TEXT
  std::string_view texto_en(int i) const { return q_.getColumn(i).getView(); }
  double decimal(int i) const { return q_.getColumn(i).getDouble(); }
  long long entero_en(int i) const { return q_.getColumn(i).getInt64(); }
  sqlite3_stmt* crudo() const { return q_.crudo(); }  // null on the server

 private:
  Sentencia q_;
};

// A transaction that is undone unless committed. `escritura` takes the
// write lock at its start (SQLite: BEGIN IMMEDIATE; the server: the books'
// writers' lock, so writers go one at a time as on the file and a write never
// reads what another is changing), for a write that reads before it writes.
class Transaccion {
 public:
  explicit Transaccion(Base& db, bool escritura = false);
  ~Transaccion();
  Transaccion(const Transaccion&) = delete;
  Transaccion& operator=(const Transaccion&) = delete;
  void commit();

 private:
  Base& db_;
  bool abierta_ = true;
};

}  // namespace tavik
