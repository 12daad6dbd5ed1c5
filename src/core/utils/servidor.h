#pragma once
// The books on a PostgreSQL server, through libpq: one connection, its
// statements with every value bound as a parameter ($1, $2, ...), its
// transactions, and the server's refusals in the program's own words. The
// password is never held here beyond the connection attempt: libpq reads the
// user's password file (~/.pgpass) when none is given, and a login dialog
// passes the one typed.

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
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
// server's five-character code when it gave one.
class ErrorServidor : public std::runtime_error {
 public:
  enum class Tipo { conexion, clave_requerida, conexion_perdida, duplicado, concurrencia, sentencia };
  ErrorServidor(Tipo tipo, const std::string& mensaje, std::string sqlstate = {})
      : std::runtime_error(mensaje), tipo_(tipo), sqlstate_(std::move(sqlstate)) {}
  Tipo tipo() const { return tipo_; }
  const std::string& sqlstate() const { return sqlstate_; }

 private:
  Tipo tipo_;
  std::string sqlstate_;
};

inline constexpr const char* kMsgConexionPerdida =
    "Se perdio la conexion con el servidor. La operacion no quedo guardada.";
inline constexpr const char* kMsgDuplicadoServidor = "Ya existe un registro con esa clave.";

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
  long long entero(int fila, int columna) const;
  double decimal(int fila, int columna) const;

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
  const DatosServidor& datos() const { return datos_; }

 private:
  pg_conn* c_ = nullptr;
  DatosServidor datos_;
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
