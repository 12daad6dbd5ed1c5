#include "utils/servidor.h"

#include <libpq-fe.h>

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <charconv>
#include <cstdlib>
#include <regex>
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
long long ResultadoServidor::entero(int fila, int columna) const {
  if (PQftype(r_, columna) == 16) return PQgetvalue(r_, fila, columna)[0] == 't' ? 1 : 0;  // boolean
  if (PQftype(r_, columna) == 1700 || PQftype(r_, columna) == 701) return static_cast<long long>(decimal(fila, columna));
  return numero_en<long long>(r_, fila, columna);
}
double ResultadoServidor::decimal(int fila, int columna) const {
  if (PQftype(r_, columna) == 16) return PQgetvalue(r_, fila, columna)[0] == 't' ? 1 : 0;  // boolean
  return numero_en<double>(r_, fila, columna);
}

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

bool Servidor::viva() const { return c_ && PQstatus(c_) == CONNECTION_OK; }

void Servidor::reconectar() {
  PQreset(c_);
  if (PQstatus(c_) != CONNECTION_OK) {
    throw ErrorServidor(ErrorServidor::Tipo::conexion,
                        "No se pudo conectar al servidor " + descripcion_servidor(datos_) + ": " +
                            primera_linea(PQerrorMessage(c_)));
  }
}

ResultadoServidor Servidor::ejecutar(const std::string& sql, const std::vector<std::optional<std::string>>& valores) {
  std::vector<const char*> punteros;
  punteros.reserve(valores.size());
  for (const auto& v : valores) punteros.push_back(v ? v->c_str() : nullptr);
  return comprobado(PQexecParams(c_, sql.c_str(), static_cast<int>(punteros.size()), nullptr, punteros.data(), nullptr,
                                 nullptr, 0));
}

void Servidor::preparar(const std::string& nombre, const std::string& sql, const std::vector<unsigned>& tipos) {
  comprobado(PQprepare(c_, nombre.c_str(), sql.c_str(), static_cast<int>(tipos.size()), tipos.data()));
}

ResultadoServidor Servidor::ejecutar_preparada(const std::string& nombre,
                                               const std::vector<std::optional<std::string>>& valores) {
  std::vector<const char*> punteros;
  punteros.reserve(valores.size());
  for (const auto& v : valores) punteros.push_back(v ? v->c_str() : nullptr);
  return comprobado(
      PQexecPrepared(c_, nombre.c_str(), static_cast<int>(punteros.size()), punteros.data(), nullptr, nullptr, 0));
}

ResultadoServidor Servidor::ejecutar_script(const std::string& sql) { return comprobado(PQexec(c_, sql.c_str())); }

ResultadoServidor Servidor::comprobado(pg_result* r) {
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
  if (sqlstate == "23505") throw ErrorServidor(Tipo::duplicado, kMsgDuplicadoServidor, sqlstate, detalle);
  // Another user's write held its lock past the wait: tried again later, it goes through.
  // A grant the user lacks: the server's own check of the user's area.
  if (sqlstate == "42501") throw ErrorServidor(Tipo::permiso, kMsgSinPermiso, sqlstate, detalle);
  if (sqlstate == "55P03") {
    throw ErrorServidor(Tipo::concurrencia, "Los libros estan ocupados por otro usuario. Intente de nuevo.", sqlstate,
                        detalle);
  }
  // A serialization failure or a deadlock: the write may simply be tried again.
  if (sqlstate == "40001" || sqlstate == "40P01") {
    throw ErrorServidor(Tipo::concurrencia, "Otro usuario cambio los mismos datos al mismo tiempo. Intente de nuevo.",
                        sqlstate, detalle);
  }
  throw ErrorServidor(Tipo::sentencia, "Error del servidor: " + detalle, sqlstate, detalle);
}

std::string Servidor::identificador(const std::string& nombre) {
  char* q = PQescapeIdentifier(c_, nombre.data(), nombre.size());
  if (!q) throw ErrorServidor(ErrorServidor::Tipo::sentencia, "Error del servidor: " + primera_linea(PQerrorMessage(c_)));
  std::string out(q);
  PQfreemem(q);
  return out;
}

std::string Servidor::literal(const std::string& valor) {
  char* q = PQescapeLiteral(c_, valor.data(), valor.size());
  if (!q) throw ErrorServidor(ErrorServidor::Tipo::sentencia, "Error del servidor: " + primera_linea(PQerrorMessage(c_)));
  std::string out(q);
  PQfreemem(q);
  return out;
}

std::string Servidor::clave_cifrada(const std::string& clave, const std::string& usuario) {
  char* h = PQencryptPasswordConn(c_, clave.c_str(), usuario.c_str(), "scram-sha-256");
  if (!h) throw ErrorServidor(ErrorServidor::Tipo::sentencia, "Error del servidor: " + primera_linea(PQerrorMessage(c_)));
  std::string out(h);
  PQfreemem(h);
  return out;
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


// ---- the program's SQL on the server ----------------------------------------

namespace {

bool palabra(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The rewrites of one stretch of SQL outside literals, placeholders already $N.
std::string reescribir(std::string s) {
  static const std::regex nocase(R"(((?:[A-Za-z_][A-Za-z0-9_]*\.)?[A-Za-z_][A-Za-z0-9_]*)\s+COLLATE\s+NOCASE)",
                                 std::regex::icase);
  // A value compared letter-case-blind folds ASCII only, as the columns do.
  static const std::regex nocase_valor(R"((\$[0-9]+)\s+COLLATE\s+NOCASE)", std::regex::icase);
  // SQLite compares `col = ? COLLATE NOCASE` under that collation on both
  // sides: the column is folded too.
  static const std::regex nocase_comparacion(
      R"(((?:[A-Za-z_][A-Za-z0-9_]*\.)?[A-Za-z_][A-Za-z0-9_]*)(\s*(?:=|==|<>|!=|<=|>=|<|>)\s*)(\$[0-9]+)\s+COLLATE\s+NOCASE)",
      std::regex::icase);
  static const std::regex ifnull(R"(\bifnull\s*\()", std::regex::icase);
  static const std::regex like(R"(\bLIKE\b)", std::regex::icase);
  static const std::regex limite(R"(\bLIMIT\s+(\$[0-9]+))", std::regex::icase);
  static const std::regex sin_limite(R"(\bLIMIT\s+-1\b)", std::regex::icase);
  static const std::regex real(R"(\b(CAST\s*\([^()]*\s)AS\s+REAL\s*\))", std::regex::icase);
  static const std::regex entero(R"(\b(CAST\s*\([^()]*\s)AS\s+INTEGER\s*\))", std::regex::icase);
  // SQLite's hints to its planner: which index, none, or (a unary +) not
  // this column's index. The server plans for itself.
  static const std::regex indice(R"(\b(NOT\s+INDEXED|INDEXED\s+BY\s+[A-Za-z0-9_]+)\b)", std::regex::icase);
  static const std::regex mas(R"(([\s(,])\+([A-Za-z_]))");
  s = std::regex_replace(s, indice, "");
  s = std::regex_replace(s, mas, "$1$2");
  s = std::regex_replace(s, nocase_comparacion, "lower($1)$2lower($3::text COLLATE \"C\")");
  s = std::regex_replace(s, nocase_valor, "lower($1::text COLLATE \"C\")");
  s = std::regex_replace(s, nocase, "lower($1)");
  s = std::regex_replace(s, ifnull, "coalesce(");
  s = std::regex_replace(s, like, "ILIKE");
  s = std::regex_replace(s, limite, "LIMIT CASE WHEN $1::bigint < 0 THEN NULL ELSE $1::bigint END");
  s = std::regex_replace(s, sin_limite, "LIMIT ALL");
  s = std::regex_replace(s, real, "$1AS double precision)");
  s = std::regex_replace(s, entero, "$1AS bigint)");
  return s;
}

}  // namespace

SqlServidor traducir_a_servidor(const std::string& sql) {
  SqlServidor t;
  std::string codigo;  // the stretch outside literals being read
  auto volcar = [&] {
    t.sql += reescribir(codigo);
    codigo.clear();
  };
  const std::size_t n = sql.size();
  for (std::size_t i = 0; i < n;) {
    const char c = sql[i];
    if (c == '\'' || c == '"') {
      volcar();
      std::size_t j = i + 1;
      while (j < n) {
        if (sql[j] == c) {
          if (j + 1 < n && sql[j + 1] == c) {
            j += 2;
            continue;
          }
          break;
        }
        ++j;
      }
      t.sql.append(sql, i, j + 1 - i);
      i = j + 1;
      continue;
    }
    if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
      const std::size_t fin = sql.find('\n', i);
      i = fin == std::string::npos ? n : fin;
      continue;
    }
    if (c == '?') {
      std::size_t j = i + 1;
      int numero = 0;
      while (j < n && std::isdigit(static_cast<unsigned char>(sql[j]))) numero = numero * 10 + (sql[j++] - '0');
      if (j == i + 1) numero = t.parametros + 1;
      t.parametros = std::max(t.parametros, numero);
      t.marcas.push_back({i, j - i, numero});
      codigo += "$" + std::to_string(numero);
      i = j;
      continue;
    }
    if ((c == ':' || c == '@') && i + 1 < n && (std::isalpha(static_cast<unsigned char>(sql[i + 1])) || sql[i + 1] == '_') &&
        !(i > 0 && sql[i - 1] == ':')) {
      std::size_t j = i + 1;
      while (j < n && palabra(sql[j])) ++j;
      const std::string nombre = sql.substr(i, j - i);
      int numero = 0;
      for (const auto& [k, v] : t.nombres) {
        if (k == nombre) numero = v;
      }
      if (!numero) {
        numero = ++t.parametros;
        t.nombres.emplace_back(nombre, numero);
      }
      t.marcas.push_back({i, j - i, numero});
      codigo += "$" + std::to_string(numero);
      i = j;
      continue;
    }
    codigo += c;
    ++i;
  }
  volcar();
  // SQLite's INSERT OR IGNORE: the row that would break a key is left out.
  static const std::regex o_ignorar(R"(^\s*INSERT\s+OR\s+IGNORE\s+INTO\b)", std::regex::icase);
  if (std::regex_search(t.sql, o_ignorar)) {
    t.sql = std::regex_replace(t.sql, o_ignorar, "INSERT INTO") + " ON CONFLICT DO NOTHING";
  }
  return t;
}

std::string sql_con_valores(const std::string& sql, const SqlServidor& t,
                            const std::vector<std::optional<std::string>>& valores, const std::string& tipos) {
  std::string out;
  out.reserve(sql.size() + 16 * t.marcas.size());
  std::size_t desde = 0;
  for (const SqlServidor::Marca& m : t.marcas) {
    out.append(sql, desde, m.inicio - desde);
    desde = m.inicio + m.largo;
    const auto k = static_cast<std::size_t>(m.numero - 1);
    const char tipo = k < tipos.size() ? tipos[k] : 'n';
    if (k >= valores.size() || !valores[k] || tipo == 'n') {
      out += "NULL";
    } else if (tipo == 'd') {
      double x = 0;
      std::from_chars(valores[k]->data(), valores[k]->data() + valores[k]->size(), x);
      char buf[40];
      // printf's %.15g, whatever the locale's decimal mark.
      std::string d(buf, std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 15).ptr);
      // SQLite's "%!.15g": a point and a figure after it, even before an exponent.
      if (d.find_first_of(".ni") == std::string::npos) {
        const std::size_t e = d.find('e');
        d.insert(e == std::string::npos ? d.size() : e, ".0");
      }
      out += d;
    } else if (tipo == 'i') {
      out += *valores[k];
    } else {
      out += '\'';
      for (const char c : *valores[k]) {
        if (c == '\'') out += '\'';
        out += c;
      }
      out += '\'';
    }
  }
  out.append(sql, desde, std::string::npos);
  return out;
}

// ---- results ------------------------------------------------------------------

const char* ResultadoServidor::crudo(int fila, int columna) const {
  const char* v = PQgetvalue(r_, fila, columna);
  return v ? v : "";
}

std::size_t ResultadoServidor::longitud(int fila, int columna) const {
  return static_cast<std::size_t>(PQgetlength(r_, fila, columna));
}

namespace {
// The server's type codes (pg_type.oid) the program reads.
constexpr unsigned kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kFloat4 = 700, kFloat8 = 701, kNumeric = 1700;
}  // namespace

int ResultadoServidor::tipo_sqlite(int fila, int columna) const {
  if (PQgetisnull(r_, fila, columna)) return SQLITE_NULL;
  switch (PQftype(r_, columna)) {
    case kBool:
    case kInt8:
    case kInt2:
    case kInt4: return SQLITE_INTEGER;
    case kFloat4:
    case kFloat8: return SQLITE_FLOAT;
    case kNumeric: {
      // A sum of whole numbers comes as numeric without a point.
      const char* v = PQgetvalue(r_, fila, columna);
      return std::strpbrk(v, ".eE") ? SQLITE_FLOAT : SQLITE_INTEGER;
    }
    default: return SQLITE_TEXT;
  }
}

std::string ResultadoServidor::nombre(int columna) const {
  const char* n = PQfname(r_, columna);
  return n ? n : "";
}

// ---- a connection as the store keeps it ---------------------------------------

ConexionServidor::ConexionServidor(const DatosServidor& d, const std::string& clave) : s_(d, clave) {
  // Figures travel exactly: the shortest text that reads back as the same double.
  s_.ejecutar("SET extra_float_digits = 1");
  // The login the server knows this session by: what every record is signed with.
  usuario_ = s_.ejecutar("SELECT session_user").texto(0, 0);
}

void ConexionServidor::restablecer() {
  s_.reconectar();
  s_.ejecutar("SET extra_float_digits = 1");
  // The server forgot what was prepared on the old link.
  for (auto& [sql, p] : preparadas_) p.por_firma.clear();
}

int ConexionServidor::exec(const std::string& sql) {
  // A bare BEGIN reads one snapshot of the books until it ends, as SQLite's
  // read transaction does (a report's figures from one moment).
  if (sql == "BEGIN IMMEDIATE") {
    empezar(true);  // told there
    return 0;
  }
  avisar(sql);
  if (sql == "BEGIN") {
    con_enlace([&] { return s_.ejecutar("BEGIN ISOLATION LEVEL REPEATABLE READ"); });
    en_transaccion_ = true;
    return 0;
  }
  if (sql == "COMMIT" || sql == "END" || sql == "ROLLBACK") {
    en_transaccion_ = false;
    return static_cast<int>(s_.ejecutar(sql).cambiadas());
  }
  const SqlServidor t = traducir_a_servidor(sql);
  if (t.parametros) throw ErrorServidor(ErrorServidor::Tipo::sentencia, "Error del servidor: sentencia con valores sin dar");
  ultimo_id_.reset();  // a script may insert: lastval() says what it left
  // Several statements at once go as one script, as SQLite's exec runs them.
  return static_cast<int>(con_enlace([&] { return s_.ejecutar_script(t.sql); }).cambiadas());
}

long long ConexionServidor::ultimo_id() {
  if (ultimo_id_) return *ultimo_id_;
  return s_.ejecutar("SELECT lastval()").entero(0, 0);
}

// Every write of the books takes this lock (pg_advisory_xact_lock) before it
// reads anything: the server lets go of it when the transaction ends.
constexpr long long kLlaveEscritores = 0x5441564b;  // "TAVK"

void ConexionServidor::empezar(bool escritura) {
  avisar(escritura ? "BEGIN IMMEDIATE" : "BEGIN");
  con_enlace([&] { return s_.ejecutar("BEGIN"); });
  en_transaccion_ = true;
  if (!escritura) return;
  try {
    s_.ejecutar("SELECT pg_advisory_xact_lock($1)", {std::to_string(kLlaveEscritores)});
  } catch (const ErrorServidor&) {
    // The lock not had (held past the wait, or the link lost): no
    // transaction is left open behind the refusal. (The file's BEGIN
    // IMMEDIATE fails alone: no ROLLBACK is told.)
    try {
      en_transaccion_ = false;
      s_.ejecutar("ROLLBACK");
    } catch (const ErrorServidor&) {
      // a lost link took the transaction with it
    }
    throw;
  }
}

void ConexionServidor::confirmar() {
  // A COMMIT whose link broke may or may not have reached the server: said
  // as lost, never as saved.
  en_transaccion_ = false;
  avisar("COMMIT");
  s_.ejecutar("COMMIT");
}

void ConexionServidor::deshacer() {
  en_transaccion_ = false;
  avisar("ROLLBACK");
  s_.ejecutar("ROLLBACK");
}

namespace {

// The table an INSERT writes ("INSERT INTO name ..."), empty for any other statement.
std::string tabla_insertada(const std::string& sql) {
  std::size_t i = sql.find_first_not_of(" \t\n");
  const auto palabra = [&](const char* w) {
    const std::size_t n = std::strlen(w);
    if (i == std::string::npos || sql.size() < i + n || strncasecmp(sql.c_str() + i, w, n) != 0) return false;
    i = sql.find_first_not_of(" \t\n", i + n);
    return true;
  };
  if (!palabra("INSERT") || !palabra("INTO") || i == std::string::npos) return {};
  if (sql[i] == '"') {
    const std::size_t fin = sql.find('"', i + 1);
    return fin == std::string::npos ? std::string() : sql.substr(i + 1, fin - i - 1);
  }
  const std::size_t fin = sql.find_first_of(" \t\n(", i);
  return sql.substr(i, fin == std::string::npos ? std::string::npos : fin - i);
}

}  // namespace

bool ConexionServidor::tiene_id(const std::string& tabla) {
  if (const auto it = con_id_.find(tabla); it != con_id_.end()) return it->second;
  const bool si = s_.ejecutar("SELECT count(*) FROM information_schema.columns WHERE table_schema = current_schema()"
                              " AND table_name = $1 AND column_name = 'id'",
                              {tabla})
                      .entero(0, 0) > 0;
  // A table not made yet is asked again next time.
  if (si) con_id_[tabla] = true;
  return si;
}

ConexionServidor::Preparada& ConexionServidor::preparada(const std::string& sql) {
  auto it = preparadas_.find(sql);
  if (it == preparadas_.end()) {
    Preparada p{traducir_a_servidor(sql), {}, nullptr};
    const std::string tabla = tabla_insertada(p.t.sql);
    p.inserta = !tabla.empty();
    // The row's id comes back with the INSERT itself, as SQLite keeps it for
    // last_insert_rowid: a row not inserted (ON CONFLICT) leaves the last one.
    if (p.inserta && p.t.sql.find(';') == std::string::npos && !strcasestr(p.t.sql.c_str(), "RETURNING") &&
        con_enlace([&] { return tiene_id(tabla); })) {
      p.t.sql += " RETURNING id";
      p.devuelve_id = true;
    }
    it = preparadas_.emplace(sql, std::move(p)).first;
    it->second.texto = &it->first;
  }
  return it->second;
}

const std::string& ConexionServidor::nombre_para(Preparada& p, const std::string& firma) {
  if (const auto it = p.por_firma.find(firma); it != p.por_firma.end()) return it->second;
  const std::string nombre = "tv" + std::to_string(++siguiente_);
  // Whole numbers and decimals go typed, so the server never guesses an
  // integer for a decimal (coalesce(?, 0)); text and NULL go untyped, read
  // as the column they meet. Where that leaves a type the server cannot
  // settle ("? IS NULL") or numbers meet text, the next way is tried; inside
  // a transaction under a savepoint, as a refused statement would end it.
  std::vector<std::vector<unsigned>> formas(3, std::vector<unsigned>(firma.size(), 0));
  for (std::size_t i = 0; i < firma.size(); ++i) {
    formas[0][i] = firma[i] == 'i' ? kInt8 : firma[i] == 'd' ? kFloat8 : 0;
    formas[2][i] = firma[i] == 'i' ? kInt8 : firma[i] == 'd' ? kFloat8 : 25;  // 25: text
  }
  for (std::size_t f = 0; f < formas.size(); ++f) {
    const bool ultima = f + 1 == formas.size();
    if (en_transaccion_ && !ultima) s_.ejecutar("SAVEPOINT tv_preparar");
    try {
      s_.preparar(nombre, p.t.sql, formas[f]);
      if (en_transaccion_ && !ultima) s_.ejecutar("RELEASE SAVEPOINT tv_preparar");
      break;
    } catch (const ErrorServidor& e) {
      if (ultima || e.tipo() != ErrorServidor::Tipo::sentencia) throw;
      if (en_transaccion_) s_.ejecutar("ROLLBACK TO SAVEPOINT tv_preparar");
    }
  }
  return p.por_firma.emplace(firma, nombre).first->second;
}

SentenciaServidor::SentenciaServidor(ConexionServidor& c, const std::string& sql) : c_(c), p_(&c.preparada(sql)) {
  valores_.resize(static_cast<std::size_t>(p_->t.parametros));
  firma_.assign(valores_.size(), 'n');
}

int SentenciaServidor::indice(const char* nombre) const {
  for (const auto& [k, v] : p_->t.nombres) {
    if (k == nombre) return v;
  }
  throw ErrorServidor(ErrorServidor::Tipo::sentencia, std::string("Error del servidor: parametro desconocido ") + nombre);
}

void SentenciaServidor::poner(int i, std::optional<std::string> v, char tipo) {
  if (i < 1 || i > static_cast<int>(valores_.size())) {
    throw ErrorServidor(ErrorServidor::Tipo::sentencia, "Error del servidor: parametro fuera de rango");
  }
  valores_[static_cast<std::size_t>(i - 1)] = std::move(v);
  firma_[static_cast<std::size_t>(i - 1)] = tipo;
}

void SentenciaServidor::entero(int i, long long v) { poner(i, std::to_string(v), 'i'); }

void SentenciaServidor::decimal(int i, double v) {
  char buf[32];
  const auto fin = std::to_chars(buf, buf + sizeof buf, v).ptr;  // shortest exact text
  poner(i, std::string(buf, fin), 'd');
}

void SentenciaServidor::texto(int i, const std::string& v) { poner(i, v, 't'); }

void SentenciaServidor::nulo(int i) { poner(i, std::nullopt, 'n'); }

void SentenciaServidor::ejecutar() {
  if (c_.observada()) c_.avisar(sql_con_valores(*p_->texto, p_->t, valores_, firma_));
  r_.emplace(c_.con_enlace([&] {
    const std::string& nombre = c_.nombre_para(*p_, firma_);
    return c_.servidor().ejecutar_preparada(nombre, valores_);
  }));
  fila_ = -1;
  if (p_->devuelve_id) {
    if (r_->filas() > 0) c_.ultimo_id_ = r_->entero(r_->filas() - 1, 0);
    // The ids are the store's own: the statement gives no rows, as on the file.
    fila_ = r_->filas();
  } else if (p_->inserta) {
    c_.ultimo_id_.reset();
  }
}

bool SentenciaServidor::paso() {
  if (!r_) ejecutar();
  if (fila_ < r_->filas()) ++fila_;
  return fila_ < r_->filas();
}

int SentenciaServidor::exec() {
  ejecutar();
  fila_ = r_->filas();
  return static_cast<int>(r_->cambiadas());
}

const ResultadoServidor* SentenciaServidor::resultado(int columna) const {
  if (!r_ || fila_ < 0 || fila_ >= r_->filas()) {
    throw ErrorServidor(ErrorServidor::Tipo::sentencia, "Error del servidor: no hay fila que leer");
  }
  if (columna < 0 || columna >= r_->columnas()) {
    throw ErrorServidor(ErrorServidor::Tipo::sentencia, "Error del servidor: columna fuera de rango");
  }
  return &*r_;
}

int SentenciaServidor::columnas() {
  if (!r_) ejecutar();
  return r_->columnas();
}

std::string SentenciaServidor::nombre_columna(int i) {
  if (!r_) ejecutar();
  return r_->nombre(i);
}

void SentenciaServidor::reiniciar() {
  r_.reset();
  fila_ = -1;
}

void SentenciaServidor::limpiar() {
  for (auto& v : valores_) v.reset();
  firma_.assign(valores_.size(), 'n');
}

}  // namespace tavik
