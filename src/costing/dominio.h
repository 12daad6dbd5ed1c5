#pragma once
// How every costing unit answers its callers. Each unit includes this header.
//
// 1. Input the user can correct is refused by throwing EntradaInvalida before
//    anything is written. Its what() is the user's message, shown as it stands
//    under the title "Error". No unit answers bad input with a bool, an enum
//    or a silent fallback; where a default is the documented behaviour (an
//    empty field taking its default) that is not a refusal.
// 2. Store failures travel as SQLite::Exception, file system failures as
//    std::exception; the page shows the engine's text.
// 3. Nothing fails silently while success is shown: an operation that skips
//    part of its input on purpose names the skipped parts in its result.
// 4. An operation that writes comes in two forms. The composing form takes a
//    `SQLite::Database&` on which the caller already holds a write transaction
//    (see Escritura) and neither begins nor commits. The thin form, for pages,
//    opens an Escritura, calls the composing form and commits.
#include <SQLiteCpp/SQLiteCpp.h>

#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace tavik {

class EntradaInvalida : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// A connection with a write transaction begun IMMEDIATE: the write lock is
// taken at the start, so a second writer waits out the busy timeout instead of
// failing when a deferred read tries to become a write. Rolls back unless
// commit() is called.
class Escritura {
 public:
  Escritura();
  SQLite::Database& db() { return db_; }
  void commit() { tx_.commit(); }

 private:
  SQLite::Database db_;
  SQLite::Transaction tx_;
};

// The thin form of a write: runs `f(db)` in its own Escritura and commits
// when it returns; gives what `f` gives.
template <class F>
auto en_escritura(F&& f) {
  Escritura w;
  if constexpr (std::is_void_v<decltype(f(w.db()))>) {
    f(w.db());
    w.commit();
  } else {
    auto r = f(w.db());
    w.commit();
    return r;
  }
}

// Quantities of stock are sums of typed decimals in binary floating point:
// 0.7 + 0.1 is 0.7999999999999999, not 0.8. Two quantities closer than this
// are the same quantity. A millionth of a unit is far below anything a user
// types or sees (quantities show 2 decimals) and far above the rounding of
// any realistic history of sums.
inline constexpr double kTolCantidad = 1e-6;

// `a` is at least `b` within the tolerance.
inline bool cubre(double a, double b) { return a >= b - kTolCantidad; }
// A balance within the tolerance of zero is exactly zero.
inline double sin_residuo(double cantidad) {
  return (cantidad < kTolCantidad && cantidad > -kTolCantidad) ? 0.0 : cantidad;
}

inline constexpr const char* kMsgFueraDeRango = "El resultado no es un numero valido.";

// A computed figure about to be stored: refused (EntradaInvalida) when it is
// not finite, so an infinity or NaN never reaches the store or a report.
inline double finito(double v) {
  if (!std::isfinite(v)) throw EntradaInvalida(kMsgFueraDeRango);
  return v;
}

inline constexpr const char* kMsgFechaInvalida = "Fecha invalida. Use AAAA-MM-DD o DD/MM/AAAA.";

// A typed date as the store keeps it (YYYY-MM-DD): empty is today; YYYY-MM-DD
// and DD/MM/YYYY of a real calendar day are accepted; anything else is refused
// with kMsgFechaInvalida.
std::string fecha_de_entrada(const std::string& texto);

// ---- selection labels ------------------------------------------------------------
// A combo that picks a record shows "key - name". The separator, and the
// texts that mean "nothing chosen" (empty, or a placeholder in parentheses).
inline constexpr const char* kSeparadorEtiqueta = " - ";
std::string etiqueta(const std::string& clave, const std::string& nombre);
bool sin_seleccion(const std::string& texto);

// Where a kind of record keeps its key and its name. Names are the program's
// own constants, never user text.
struct FuenteEtiqueta {
  const char* tabla;
  const char* clave;
  const char* nombre;
};

// The id of the record a label names: the record whose whole label equals the
// text; when none does, the record whose key is the text before the first
// " - ", trimmed. Nothing for "nothing chosen" or an unknown key.
std::optional<long long> resolver_etiqueta(SQLite::Database& db, const FuenteEtiqueta& fuente,
                                           const std::string& texto);

// Refuses (EntradaInvalida with `mensaje`) a key that could make two labels
// read alike: one holding " - ", or ending " -" ("Q -" with "Otro" reads as
// "Q" with "- Otro").
void validar_clave_etiqueta(const std::string& clave, const char* mensaje);

}  // namespace tavik
