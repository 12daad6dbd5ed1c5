#pragma once
// How every costing unit answers its callers. Each unit includes this header.
//
// 1. Input the user can correct is refused by throwing EntradaInvalida before
//    anything is written. Its what() is the user's message, shown as it stands
//    under the title "Error". No unit answers bad input with a bool, an enum
//    or a silent fallback. Typed figures go through leer_decimal/leer_entero,
//    periods through leer_periodo (or get_periodo_id), chosen records through
//    resolver_o_rechazar, edits through exigir_fila: an empty field takes the
//    default its form documents; a non-empty one that does not read, a
//    negative figure where none means anything, an unknown reference and a
//    record that no longer exists are refused in words, never defaulted.
// 2. Store failures travel as the engine's exception (SQLite::Exception on
//    the file, ErrorServidor on the server), file system failures as
//    std::exception; the page shows the engine's text.
// 3. Nothing fails silently while success is shown: an operation that skips
//    part of its input on purpose names the skipped parts in its result.
// 4. An operation that writes comes in two forms. The composing form takes a
//    `Base&` on which the caller already holds a write transaction
//    (see Escritura) and neither begins nor commits. The thin form, for pages,
//    opens an Escritura, calls the composing form and commits.
#include <SQLiteCpp/SQLiteCpp.h>

#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#include "utils/database.h"
#include "utils/entrada.h"
#include "utils/format.h"

namespace tavik {

// ---- typed figures ------------------------------------------------------------
// A field as messages name it: "Salario basico" (masculine) gives "Salario
// basico invalido: ..."; "Cantidad" (feminine) gives "Cantidad invalida: ...";
// "Horas Semanales" (feminine, plural) gives "Horas Semanales invalidas: ...".
struct Campo {
  const char* nombre;
  bool femenino = false;
  bool plural = false;
};

// Which figures a field accepts.
enum class Signo { positivo, no_negativo, cualquiera };

// The decimal a field holds (parse_decimal, in the company's habit): `vacio`
// when the text is empty (or only blanks); with no `vacio` an empty field is
// refused ("... es obligatorio."). Refused: text that is not a number in the
// habit, named in the message ("Salario basico invalido: use numeros con
// punto decimal." or "...: use numeros con coma decimal, como 1.234,56."),
// which covers the other habit's separators, "nan", "inf" and magnitudes
// above kMaxDecimal; a
// negative figure unless `signo` is cualquiera ("... no puede ser
// negativo."); zero when `signo` is positivo ("... debe ser mayor a 0.").
// The words after "<Campo> invalido" for a figure that is not a number in
// the current habit.
const char* mensaje_habito_decimal();
double leer_decimal(std::string_view texto, Campo campo, std::optional<double> vacio,
                    Signo signo = Signo::no_negativo);
// The same for a whole number ("... invalido: use solo digitos.").
long long leer_entero(std::string_view texto, Campo campo, std::optional<long long> vacio,
                      Signo signo = Signo::no_negativo);

// ---- periods -------------------------------------------------------------------
// The month a period text names (parse_periodo: "YYYY-MM", month 1 to 12, a
// year from kAnioMinimo to kAnioMaximo); anything else is refused with
// kMsgPeriodoInvalido.
AnioMes leer_periodo(std::string_view texto);

// ---- closed months ----------------------------------------------------------------
// A closed period is a month already reported: nothing dated in it or
// belonging to it may be written until it is reopened, so its reports read the
// same every time.
inline constexpr const char* kPeriodoAbierto = "abierto";
inline constexpr const char* kPeriodoCerrado = "cerrado";

// "El periodo 2026-01 esta cerrado."
std::string mensaje_periodo_cerrado(long long anio, long long mes);

// Refuses (EntradaInvalida, mensaje_periodo_cerrado) a write that belongs to
// the period `periodo_id` when that period is closed. The one check every
// write of a period makes.
void exigir_periodo_abierto(Base& db, long long periodo_id);

// The same for a write dated `fecha` (YYYY-MM-DD as stored): refused when the
// month of the date has a closed period. A date that is not YYYY-MM-DD
// belongs to no month and passes.
void exigir_fecha_abierta(Base& db, const std::string& fecha);

// For a movement of stock dated `fecha`: its kardex balance carries into
// every later month, so it is also refused when any later month is closed
// (its opening inventory would change). Names the earliest such closed month.
void exigir_inventario_abierto(Base& db, const std::string& fecha);

// ---- records that must exist ---------------------------------------------------
inline constexpr const char* kMsgRegistroNoExiste = "El registro ya no existe.";
// Refuses (kMsgRegistroNoExiste) an edit whose UPDATE changed no row: the
// record was removed after the form was filled.
void exigir_fila(int filas_cambiadas);

// ---- deleting mistakes ----------------------------------------------------------
// A record is deleted only while nothing refers to it: `consulta` (the
// program's own SQL, one "?" for the id) finds a referring row, and then the
// delete is refused with `mensaje`, which says what to do instead.
void rechazar_si_hay(Base& db, const char* consulta, long long id, const char* mensaje);
// Runs `borrado` (one "?" for the id); refuses (kMsgRegistroNoExiste) when no
// row went.
void borrar_registro(Base& db, const char* borrado, long long id);

// A connection with a write transaction begun IMMEDIATE: the write lock is
// taken at the start, so a second writer waits out the busy timeout instead of
// failing when a deferred read tries to become a write. Rolls back unless
// commit() is called.
class Escritura {
 public:
  Escritura();
  Base& db() { return db_; }
  void commit() { tx_.commit(); }

 private:
  Conexion db_;
  Transaccion tx_;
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
// own constants, never user text. A key that is a whole number (an id) is
// compared as one: a piece of text that is not a whole number names none.
struct FuenteEtiqueta {
  const char* tabla;
  const char* clave;
  const char* nombre;
  bool clave_numerica = false;
};

// The id of the record a label names: the record whose whole label equals the
// text; when none does, the record whose key is the text before the first
// " - ", trimmed. Nothing for "nothing chosen" or an unknown key.
std::optional<long long> resolver_etiqueta(Base& db, const FuenteEtiqueta& fuente,
                                           const std::string& texto);

// The record a label the user chose or typed names: nothing for "nothing
// chosen"; an unknown one is refused in words ("Orden no encontrada: OP-9.",
// "Departamento no encontrado: Pintura.").
std::optional<long long> resolver_o_rechazar(Base& db, const FuenteEtiqueta& fuente,
                                             const std::string& texto, Campo campo);

// The department a form names by its name: nothing for an empty name or a
// "(sin ...)" placeholder; an unknown one is refused ("Departamento no
// encontrado: Pintura."). The one lookup of a department by name.
std::optional<long long> departamento_por_nombre(Base& db, const std::string& nombre);

// Refuses (EntradaInvalida with `mensaje`) a key that could not be chosen
// again from a label: one holding " - ", ending " -" ("Q -" with "Otro" reads
// as "Q" with "- Otro"), or beginning with "(" as the "(sin ...)" placeholders
// do.
void validar_clave_etiqueta(const std::string& clave, const char* mensaje);

}  // namespace tavik
