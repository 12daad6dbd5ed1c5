#include "utils/servidor.h"

#include <libpq-fe.h>

#include <charconv>
#include <cstdlib>
#include <utility>

namespace tavik {

namespace {

// The first line of libpq's message, without its trailing newline.
std::string primera_linea(const char* m) {
  std::string s = m ? m : "";
  if (const auto fin = s.find('\n'); fin != std::string::npos) s.erase(fin);
  return s;
}

void sin_avisos(void*, const char*) {}

}  // namespace

std::string descripcion_servidor(const DatosServidor& d) {
  std::string s = d.usuario + "@" + (d.host.empty() ? "localhost" : d.host);
  if (!d.puerto.empty()) s += ":" + d.puerto;
  return s + "/" + d.base;
}

ResultadoServidor::ResultadoServidor(pg_result* r) : r_(r) {}
ResultadoServidor::~ResultadoServidor() { PQclear(r_); }
ResultadoServidor::ResultadoServidor(ResultadoServidor&& o) noexcept : r_(std::exchange(o.r_, nullptr)) {}
ResultadoServidor& ResultadoServidor::operator=(ResultadoServidor&& o) noexcept {
  if (this != &o) {
    PQclear(r_);
    r_ = std::exchange(o.r_, nullptr);
  }
  return *this;
}
int ResultadoServidor::filas() const { return PQntuples(r_); }
int ResultadoServidor::columnas() const { return PQnfields(r_); }
long long ResultadoServidor::cambiadas() const {
  const char* n = PQcmdTuples(r_);
  return n && *n ? std::atoll(n) : 0;
}
bool ResultadoServidor::nulo(int fila, int columna) const { return PQgetisnull(r_, fila, columna) == 1; }
std::string ResultadoServidor::texto(int fila, int columna) const {
  // A row or column out of range reads as no value (libpq gives no pointer).
  const char* v = PQgetvalue(r_, fila, columna);
  return v ? std::string(v, static_cast<std::size_t>(PQgetlength(r_, fila, columna))) : std::string();
}
// Numbers come as the server writes them, always with a point: read without
// the locale's help (a desktop's Spanish locale would cut "1500.50" at the
// point).
template <class T>
T numero_en(pg_result* r, int fila, int columna) {
  T x{};
  const char* v = PQgetvalue(r, fila, columna);
  if (v && !PQgetisnull(r, fila, columna)) std::from_chars(v, v + PQgetlength(r, fila, columna), x);
  return x;
}
long long ResultadoServidor::entero(int fila, int columna) const { return numero_en<long long>(r_, fila, columna); }
double ResultadoServidor::decimal(int fila, int columna) const { return numero_en<double>(r_, fila, columna); }

Servidor::Servidor(const DatosServidor& d, const std::string& clave) : datos_(d) {
  // Keywords and values apart: nothing typed in a field can add a setting
  // to the connection, as it could in a connection string.
  std::vector<const char*> claves, valores;
  auto poner = [&](const char* k, const std::string& v) {
    if (v.empty()) return;
    claves.push_back(k);
    valores.push_back(v.c_str());
  };
  poner("host", d.host);
  poner("port", d.puerto);
  poner("dbname", d.base);
  poner("user", d.usuario);
  poner("password", clave);
  const std::string espera = "10", codificacion = "UTF8", programa = "Tavik Cost Suite";
  poner("connect_timeout", espera);
  poner("client_encoding", codificacion);
  poner("application_name", programa);
  claves.push_back(nullptr);
  valores.push_back(nullptr);
  c_ = PQconnectdbParams(claves.data(), valores.data(), 0);
  if (!c_) throw ErrorServidor(ErrorServidor::Tipo::conexion, "No se pudo conectar al servidor: sin memoria.");
  if (PQstatus(c_) != CONNECTION_OK) {
    const bool pide_clave = PQconnectionNeedsPassword(c_) == 1;
    const std::string detalle = primera_linea(PQerrorMessage(c_));
    PQfinish(c_);
    c_ = nullptr;
    if (pide_clave) {
      throw ErrorServidor(ErrorServidor::Tipo::clave_requerida,
                          "El servidor pide la clave del usuario " + d.usuario + ".");
    }
    throw ErrorServidor(ErrorServidor::Tipo::conexion,
                        "No se pudo conectar al servidor " + descripcion_servidor(d) + ": " + detalle);
  }
  PQsetNoticeProcessor(c_, sin_avisos, nullptr);
}

Servidor::~Servidor() { PQfinish(c_); }

ResultadoServidor Servidor::ejecutar(const std::string& sql, const std::vector<std::optional<std::string>>& valores) {
  std::vector<const char*> punteros;
  punteros.reserve(valores.size());
  for (const auto& v : valores) punteros.push_back(v ? v->c_str() : nullptr);
  pg_result* r = PQexecParams(c_, sql.c_str(), static_cast<int>(punteros.size()), nullptr, punteros.data(), nullptr,
                              nullptr, 0);
  const ExecStatusType estado = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
  if (estado == PGRES_COMMAND_OK || estado == PGRES_TUPLES_OK) return ResultadoServidor(r);
  const std::string sqlstate = r && PQresultErrorField(r, PG_DIAG_SQLSTATE) ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : "";
  const std::string detalle =
      primera_linea(r && PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY)
                                                                        : PQerrorMessage(c_));
  PQclear(r);
  // A link that broke mid-statement: the server undoes the open transaction.
  if (PQstatus(c_) != CONNECTION_OK) throw ErrorServidor(ErrorServidor::Tipo::conexion_perdida, kMsgConexionPerdida);
  using Tipo = ErrorServidor::Tipo;
  if (sqlstate == "23505") throw ErrorServidor(Tipo::duplicado, kMsgDuplicadoServidor, sqlstate);
  // A serialization failure or a deadlock: the write may simply be tried again.
  if (sqlstate == "40001" || sqlstate == "40P01") {
    throw ErrorServidor(Tipo::concurrencia, "Otro usuario cambio los mismos datos al mismo tiempo. Intente de nuevo.",
                        sqlstate);
  }
  throw ErrorServidor(Tipo::sentencia, "Error del servidor: " + detalle, sqlstate);
}

TransaccionServidor::TransaccionServidor(Servidor& s) : s_(s) { s_.ejecutar("BEGIN"); }

TransaccionServidor::~TransaccionServidor() {
  if (!abierta_) return;
  try {
    s_.ejecutar("ROLLBACK");
  } catch (const ErrorServidor&) {
    // A lost link has undone it already.
  }
}

void TransaccionServidor::confirmar() {
  s_.ejecutar("COMMIT");
  abierta_ = false;
}

}  // namespace tavik
