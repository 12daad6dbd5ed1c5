/*
 * Turns what a user typed into stored values, or refuses it by throwing EntradaInvalida with the
 * finished message. Figures are checked for emptiness, then parsed, then checked for sign; labels
 * are first tested for "nothing chosen" and then looked up. The checks for closed months and
 * referring rows run on the connection the caller passes in, so they see the state of the caller's
 * own transaction and must come before its writes. Only Escritura obtains a connection itself.
 */
#include "costing/dominio.h"

#include "utils/database.h"
#include "utils/format.h"

namespace tavik {

// Members are built in declaration order, so db_ exists before tx_ begins on it. They are
// destroyed in reverse, so an uncommitted transaction rolls back while its connection is still
// alive.
Escritura::Escritura()
    : db_(get_connection()), tx_(db_, true) {}

std::string fecha_de_entrada(const std::string& texto) {
  const std::string t = trim(texto);
  if (t.empty()) return fecha_hoy();
  if (auto iso = parse_fecha(t)) return *iso;
  throw EntradaInvalida(kMsgFechaInvalida);
}

namespace {

// "<campo> <words>" with the words agreeing with the field: `raiz` takes
// "o"/"a" and, for a plural field, "s" ("invalid" gives invalido, invalida,
// invalidos, invalidas); `verbo` is "es"/"son"-like: {singular, plural}.
std::string dicho(const Campo& c, const char* verbo_singular, const char* verbo_plural,
                  const char* raiz, const char* resto = "") {
  std::string s = std::string(c.nombre) + " ";
  const char* verbo = c.plural ? verbo_plural : verbo_singular;
  // An empty verb is skipped together with its space, so "Cantidad" (feminine) with "invalid"
  // gives "Cantidad invalida" with a single space.
  if (*verbo) s += std::string(verbo) + " ";
  s += raiz;
  s += c.femenino ? "a" : "o";
  if (c.plural) s += "s";
  return s + resto;
}

template <class T>
T aplicar_signo(T valor, const Campo& campo, Signo signo) {
  // Zero passes this test and is refused below only for positivo; cualquiera skips both tests.
  if (signo != Signo::cualquiera && valor < 0) {
    throw EntradaInvalida(dicho(campo, "no puede ser", "no pueden ser", "negativ", "."));
  }
  if (signo == Signo::positivo && valor == 0) {
    throw EntradaInvalida(std::string(campo.nombre) +
                          (campo.plural ? " deben ser mayores a 0." : " debe ser mayor a 0."));
  }
  return valor;
}

}  // namespace

const char* mensaje_habito_decimal() {
  return formato_numeros() == FormatoNumeros::coma_decimal
             ? ": use numeros con coma decimal, como 1.234,56."
             : ": use numeros con punto decimal.";
}

double leer_decimal(std::string_view texto, Campo campo, std::optional<double> vacio, Signo signo) {
  // The default is returned without the sign check, so a caller may give 0 for an empty field even
  // when a typed 0 would be refused as not positive.
  if (trim(texto).empty()) {
    if (vacio) return *vacio;
    throw EntradaInvalida(dicho(campo, "es", "son", "obligatori", "."));
  }
  const auto v = parse_decimal(texto);
  if (!v) throw EntradaInvalida(dicho(campo, "", "", "invalid", mensaje_habito_decimal()));
  return aplicar_signo(*v, campo, signo);
}

long long leer_entero(std::string_view texto, Campo campo, std::optional<long long> vacio,
                      Signo signo) {
  if (trim(texto).empty()) {
    if (vacio) return *vacio;
    throw EntradaInvalida(dicho(campo, "es", "son", "obligatori", "."));
  }
  const auto v = parse_entero(texto);
  if (!v) throw EntradaInvalida(dicho(campo, "", "", "invalid", ": use solo digitos."));
  return aplicar_signo(*v, campo, signo);
}

AnioMes leer_periodo(std::string_view texto) {
  const auto am = parse_periodo(texto);
  if (!am) throw EntradaInvalida(kMsgPeriodoInvalido);
  return *am;
}

std::string mensaje_periodo_cerrado(long long anio, long long mes) {
  return "El periodo " + periodo_label(anio, mes) + " esta cerrado.";
}

void exigir_periodo_abierto(Base& db, long long periodo_id) {
  // The query matches only a closed period, so an id that names no period passes here as an open
  // one does.
  Sentencia q(db, "SELECT anio, mes FROM periodos WHERE id = ? AND estado = ?");
  q.bind(1, static_cast<int64_t>(periodo_id));
  q.bind(2, kPeriodoCerrado);
  if (q.executeStep()) {
    throw EntradaInvalida(mensaje_periodo_cerrado(q.getColumn(0).getInt64(), q.getColumn(1).getInt64()));
  }
}

namespace {

std::optional<AnioMes> mes_de_fecha(const std::string& fecha) {
  // Only the first seven characters count: "2026-01-15" gives January 2026 and the day is not
  // examined. The length test also keeps shorter texts from being read as a month.
  if (fecha.size() < 7) return std::nullopt;
  return parse_periodo(fecha.substr(0, 7));
}

}  // namespace

void exigir_fecha_abierta(Base& db, const std::string& fecha) {
  const auto am = mes_de_fecha(fecha);
  if (!am) return;
  Sentencia q(db, "SELECT 1 FROM periodos WHERE anio = ? AND mes = ? AND estado = ?");
  q.bind(1, am->anio);
  q.bind(2, am->mes);
  q.bind(3, kPeriodoCerrado);
  if (q.executeStep()) throw EntradaInvalida(mensaje_periodo_cerrado(am->anio, am->mes));
}

void exigir_inventario_abierto(Base& db, const std::string& fecha) {
  const auto am = mes_de_fecha(fecha);
  if (!am) return;
  // The date's own month is checked first, so when it is closed the user gets the plain message
  // rather than the one about later months.
  exigir_fecha_abierta(db, fecha);
  // The year is compared before the month, so for a movement in 2025-12 a closed 2026-01 counts as
  // later although 1 is less than 12. The numbered parameters let ?2 serve twice with one bind.
  Sentencia q(db,
              "SELECT anio, mes FROM periodos WHERE estado = ?1 AND"
              " (anio > ?2 OR (anio = ?2 AND mes > ?3)) ORDER BY anio, mes LIMIT 1");
  q.bind(1, kPeriodoCerrado);
  q.bind(2, am->anio);
  q.bind(3, am->mes);
  if (q.executeStep()) {
    throw EntradaInvalida("El periodo " +
                          periodo_label(q.getColumn(0).getInt64(), q.getColumn(1).getInt64()) +
                          " esta cerrado: el inventario no admite movimientos con fecha anterior.");
  }
}

void rechazar_si_hay(Base& db, const char* consulta, long long id, const char* mensaje) {
  Sentencia q(db, consulta);
  q.bind(1, static_cast<int64_t>(id));
  if (q.executeStep()) throw EntradaInvalida(mensaje);
}

void borrar_registro(Base& db, const char* borrado, long long id) {
  Sentencia q(db, borrado);
  q.bind(1, static_cast<int64_t>(id));
  // For a DELETE, exec() gives the number of rows removed, so 0 means the id was already gone.
  exigir_fila(q.exec());
}

void exigir_fila(int filas_cambiadas) {
  if (filas_cambiadas == 0) throw EntradaInvalida(kMsgRegistroNoExiste);
}

std::optional<long long> resolver_o_rechazar(Base& db, const FuenteEtiqueta& fuente,
                                             const std::string& texto, Campo campo) {
  // resolver_etiqueta gives nothing both for "nothing chosen" and for an unknown key; testing the
  // first case here leaves only the unknown key to be refused below.
  if (sin_seleccion(texto)) return std::nullopt;
  if (auto id = resolver_etiqueta(db, fuente, texto)) return id;
  throw EntradaInvalida(dicho(campo, "", "", "no encontrad", ": ") + trim(texto) + ".");
}

std::optional<long long> departamento_por_nombre(Base& db, const std::string& nombre) {
  if (sin_seleccion(nombre)) return std::nullopt;
  Sentencia q(db, "SELECT id FROM departamentos WHERE nombre = ?");
  q.bind(1, trim(nombre));
  if (q.executeStep()) return q.getColumn(0).getInt64();
  throw EntradaInvalida("Departamento no encontrado: " + trim(nombre) + ".");
}

std::string etiqueta(const std::string& clave, const std::string& nombre) {
  return clave + kSeparadorEtiqueta + nombre;
}

bool sin_seleccion(const std::string& texto) {
  const std::string t = trim(texto);
  // An opening parenthesis is enough, whatever follows it. The empty test must stay first, since
  // front() needs a character.
  return t.empty() || t.front() == '(';
}

std::optional<long long> resolver_etiqueta(Base& db, const FuenteEtiqueta& f,
                                           const std::string& texto) {
  if (sin_seleccion(texto)) return std::nullopt;
  const std::string sep = kSeparadorEtiqueta;
  const std::string tabla = f.tabla, clave = f.clave, nombre = f.nombre;

  // A numeric key is bound as the number it is: a text compared with it
  // would be refused by the server rather than match nothing.
  auto poner_clave = [&](Sentencia& q, const std::string& k) {
    // The result tells whether the key could be bound; false means the text cannot name a record
    // in a numeric column, and the caller must not run the query.
    if (!f.clave_numerica) {
      q.bind(1, k);
      return true;
    }
    const auto n = parse_entero(k);
    if (n) q.bind(1, *n);
    return n.has_value();
  };
  // Every split of the text at a " - " is a candidate (key, name); the key is
  // unique, so each candidate is one indexed lookup.
  Sentencia exacta(db, "SELECT id FROM " + tabla + " WHERE " + clave + " = ? AND " + nombre + " = ?");
  // "A - B - C" is tried as ("A", "B - C") and then as ("A - B", "C"), so a name holding the
  // separator still resolves.
  for (auto pos = texto.find(sep); pos != std::string::npos; pos = texto.find(sep, pos + 1)) {
    // A statement that has been stepped must be reset before it takes new bindings for the next
    // candidate.
    exacta.reset();
    if (!poner_clave(exacta, texto.substr(0, pos))) continue;
    exacta.bind(2, texto.substr(pos + sep.size()));
    if (exacta.executeStep()) return exacta.getColumn(0).getInt64();
  }
  Sentencia por_clave(db, "SELECT id FROM " + tabla + " WHERE " + clave + " = ?");
  // Without a separator find() gives npos and substr takes the whole text, so a key typed alone
  // also resolves. Unlike the exact pass, this one trims the key.
  if (!poner_clave(por_clave, trim(texto.substr(0, texto.find(sep))))) return std::nullopt;
  if (por_clave.executeStep()) return por_clave.getColumn(0).getInt64();
  return std::nullopt;
}

void validar_clave_etiqueta(const std::string& clave, const char* mensaje) {
  const std::string sep = kSeparadorEtiqueta;
  // The size test comes first because size() - 2 would wrap around on a shorter key.
  const bool termina = clave.size() >= 2 && clave.compare(clave.size() - 2, 2, " -") == 0;
  // An empty key is not refused here, although sin_seleccion would read it as "nothing chosen".
  const bool placeholder = !trim(clave).empty() && trim(clave).front() == '(';
  if (clave.find(sep) != std::string::npos || termina || placeholder) throw EntradaInvalida(mensaje);
}

}  // namespace tavik
