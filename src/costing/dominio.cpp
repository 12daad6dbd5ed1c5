/*
 * Implements the rules costing units share for writing, typed dates and selection labels. A label
 * joins key and name with a separator that names may also contain, so reading it back tries the
 * possible splits, and the key check refuses keys that would make two labels look alike.
 */
#include "costing/dominio.h"

#include "utils/database.h"
#include "utils/format.h"

namespace tavik {

// db_ is declared before tx_, so the connection opens first and outlives the transaction, whose
// rollback needs it.
Escritura::Escritura()
    : db_(get_connection()), tx_(db_, SQLite::TransactionBehavior::IMMEDIATE) {}

std::string fecha_de_entrada(const std::string& texto) {
  const std::string t = trim(texto);
  if (t.empty()) return fecha_hoy();
  if (auto iso = parse_fecha(t)) return *iso;
  throw EntradaInvalida(kMsgFechaInvalida);
}

std::string etiqueta(const std::string& clave, const std::string& nombre) {
  return clave + kSeparadorEtiqueta + nombre;
}

bool sin_seleccion(const std::string& texto) {
  const std::string t = trim(texto);
  // Any text starting with a parenthesis counts as a placeholder, even one naming a real key.
  return t.empty() || t.front() == '(';
}

std::optional<long long> resolver_etiqueta(SQLite::Database& db, const FuenteEtiqueta& f,
                                           const std::string& texto) {
  if (sin_seleccion(texto)) return std::nullopt;
  const std::string sep = kSeparadorEtiqueta;
  const std::string tabla = f.tabla, clave = f.clave, nombre = f.nombre;

  // Every split of the text at a " - " is a candidate (key, name); the key is
  // unique, so each candidate is one indexed lookup.
  SQLite::Statement exacta(
      db, "SELECT id FROM " + tabla + " WHERE " + clave + " = ? AND " + nombre + " = ?");
  // "A - B - C" is tried as "A" with "B - C", then as "A - B" with "C". Advancing by one character
  // also finds separators that share a space.
  for (auto pos = texto.find(sep); pos != std::string::npos; pos = texto.find(sep, pos + 1)) {
    exacta.reset();
    exacta.bind(1, texto.substr(0, pos));
    exacta.bind(2, texto.substr(pos + sep.size()));
    if (exacta.executeStep()) return exacta.getColumn(0).getInt64();
  }
  SQLite::Statement por_clave(db, "SELECT id FROM " + tabla + " WHERE " + clave + " = ?");
  // Without a separator, find gives npos and substr takes the whole text, so a bare key also
  // resolves.
  por_clave.bind(1, trim(texto.substr(0, texto.find(sep))));
  if (por_clave.executeStep()) return por_clave.getColumn(0).getInt64();
  return std::nullopt;
}

void validar_clave_etiqueta(const std::string& clave, const char* mensaje) {
  const std::string sep = kSeparadorEtiqueta;
  // The size test keeps the subtraction from wrapping around on a key shorter than two characters.
  const bool termina = clave.size() >= 2 && clave.compare(clave.size() - 2, 2, " -") == 0;
  if (clave.find(sep) != std::string::npos || termina) throw EntradaInvalida(mensaje);
}

}  // namespace tavik
