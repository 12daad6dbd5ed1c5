#pragma once
// Labor: the worker registry, the worker labels other tabs pick workers by,
// and the time tickets priced at a worker's hourly labor cost. The payroll
// itself (costing/payroll.h) builds on these.
//
// Every operation opens its own connection unless it is handed one; the error
// contract is the one of costing/dominio.h.
#include <SQLiteCpp/SQLiteCpp.h>

#include "utils/base.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "costing/busqueda.h"
#include "costing/dominio.h"

namespace tavik {

inline constexpr const char* SIN_TRABAJADORES = "(sin trabajadores)";
// The department combo of the worker form when there is no department.
inline constexpr const char* kSinDeptosTrabajador = "(sin departamentos)";

inline constexpr const char* kMsgCedulaNombre = "Cedula y Nombre obligatorios.";
inline constexpr const char* kMsgCedulaSeparador = "La cedula no puede contener ' - ' ni empezar con '('.";
// What the page says for a cedula another worker (active or not) already has.
inline constexpr const char* kMsgCedulaDuplicada = "Ya existe un trabajador con esa cedula.";
inline constexpr const char* kMsgTipoMOInvalido = "Tipo MO invalido: use MOD o MOI.";
inline constexpr const char* kMsgRiesgoInvalido = "Riesgo IVSS invalido: use minimo, medio o maximo.";
inline constexpr const char* kMsgBoletaSinTrabajador = "Seleccione trabajador.";
inline constexpr const char* kMsgBoletaHorasInvalidas = "Horas invalidas.";
inline constexpr const char* kMsgBoletaHorasNoPositivas = "Horas > 0.";

// The values the worker form offers, in the order shown.
inline constexpr std::array<const char*, 2> kTiposMO = {"MOD", "MOI"};
inline constexpr std::array<const char*, 3> kRiesgosIVSS = {"minimo", "medio", "maximo"};

// Days preset in the form and taken when the field is empty.
inline constexpr long long kDiasUtilidadesForm = 30;
inline constexpr long long kDiasBonoVacForm = 15;

// Monthly hours are weekly hours times this many weeks.
inline constexpr double kSemanasPorMes = 4.33;

inline constexpr int kBoletasListadas = 50;
// Names are cut to this many characters in the payroll and ticket tables.
inline constexpr std::size_t kAnchoNombreTabla = 20;

// One row of a page table: the texts of its cells and the id its click
// reports (the worker's id, or the ticket's id where rows are not clickable).
struct FilaManoObra {
  long long id = 0;
  std::vector<std::string> celdas;
};

// ---- workers -------------------------------------------------------------------

// The worker form as texts: what save_trab reads and sel_trab fills in.
struct TrabajadorForm {
  std::string cedula;
  std::string nombre;
  std::string cargo;
  std::string departamento;  // a department name; empty or "(sin ...)": none
  std::string tipo_mo = "MOD";
  std::string fecha_ingreso;
  std::string salario;  // basic monthly salary
  std::string riesgo_ivss = "minimo";
  std::string dias_utilidades = "30";
  std::string dias_bono_vacacional = "15";
};

struct TrabajadorGuardado {
  long long id = 0;
  std::string nombre;  // as saved (trimmed)
  std::string estado;  // "Trabajador {nombre} guardado"
};

// Inserts (no id) or updates the worker from the form. Refused before
// anything is written (EntradaInvalida):
// - cedula or name empty after trimming (kMsgCedulaNombre); a cedula holding
//   " - " or beginning with "(" (kMsgCedulaSeparador): its label could never
//   name it again;
// - a salary that is no number or negative ("Salario basico invalido: ...",
//   "... no puede ser negativo."); empty is 0, a worker left out of payroll;
// - days that are no whole number or negative; empty is 30 / 15, and 0 means
//   the legal parameter in the payroll;
// - a department name that names none ("Departamento no encontrado: X.");
//   empty or "(sin departamentos)" is none;
// - a "Tipo MO" other than MOD / MOI (kMsgTipoMOInvalido) or a "Riesgo IVSS"
//   other than minimo / medio / maximo (kMsgRiesgoInvalido): a typo would
//   silently count the worker as indirect labor or at the default rate.
//   Either is read without regard to case and stored as the list spells it;
//   empty is the list's first value;
// - a hiring date that is no date (kMsgFechaInvalida); empty stays unknown,
//   a date is stored as YYYY-MM-DD;
// - an edit of a worker that no longer exists (kMsgRegistroNoExiste).
// A cedula that another worker (active or not) has is refused by the store
// (es_duplicado holds for its failure; the page says kMsgCedulaDuplicada).
TrabajadorGuardado save_trab(Base& db, std::optional<long long> id,
                             const TrabajadorForm& form);
TrabajadorGuardado save_trab(std::optional<long long> id, const TrabajadorForm& form);

// Sets activo = 0; the worker keeps its row, payroll rows and tickets. A
// worker that no longer exists is refused (kMsgRegistroNoExiste).
void del_trab(Base& db, long long id);
void del_trab(long long id);

// Deletes a worker typed by mistake: refused while it has payroll rows or
// tickets (kMsgTrabajadorConRegistros), and when it no longer exists.
inline constexpr const char* kMsgTrabajadorConRegistros =
    "El trabajador tiene nomina o boletas; desactivelo en su lugar.";
void eliminar_trabajador(Base& db, long long id);
void eliminar_trabajador(long long id);

// The worker as the form shows it: a zero salary or zero days as empty text,
// a salary in its plain text form (800.0); `departamento` empty when the
// worker has none (the form then keeps the department it showed). Nothing
// when there is no such worker.
std::optional<TrabajadorForm> sel_trab(long long id);

// The rows of the worker table: active workers by name, cells ID, Cedula,
// Nombre, Cargo, Tipo, Salario Bs (fmt_num), Depto (empty without one); the
// view's window of those whose cedula, name, position or department holds
// its filter.
std::vector<FilaManoObra> load_trabs(const VistaLista& vista = {});

// Department names by name for the worker form; {kSinDeptosTrabajador} when
// there is none.
std::vector<std::string> get_deptos_trabajador();

// ---- worker labels ---------------------------------------------------------------

// "cedula - nombre".
std::string trab_label(const std::string& cedula, const std::string& nombre);

// Labels of the active workers by name; {SIN_TRABAJADORES} when none.
std::vector<std::string> get_trab_list();

// The worker (active or not) a label names; nothing for an empty text, a
// placeholder "(...)" or an unknown cedula.
std::optional<long long> get_trab_id_from_combo(Base& db, const std::string& texto);
std::optional<long long> get_trab_id_from_combo(const std::string& texto);

// ---- time tickets ----------------------------------------------------------------

// The ticket form as texts.
struct BoletaForm {
  std::string trabajador;  // a worker label
  std::string fecha;       // empty: today
  std::string horas;
  std::string orden;  // an order number; empty: no order
};

struct BoletaGuardada {
  long long id = 0;
  long long trabajador_id = 0;
  std::optional<long long> orden_id;
  std::string fecha;  // as stored, YYYY-MM-DD
  double horas = 0;
  double costo_hora = 0;
  double costo_total = 0;
  std::string estado;  // "Boleta: 8.0 hrs = 40.23 Bs"
};

// The worker's hourly labor cost now: the labor cost of its payroll row with
// the highest periodo_id, else its basic salary, divided by horas_mensuales
// (costing/payroll.h); 0 when the weekly hours are not positive.
double costo_hora_trabajador(Base& db, long long trabajador_id);

// Records a ticket priced at costo_hora_trabajador. Refuses, before writing:
// no worker chosen (kMsgBoletaSinTrabajador), a label that names no worker
// ("Trabajador no encontrado: V-9 - Nadie."), hours that are no number
// (kMsgBoletaHorasInvalidas), hours empty, 0 or less
// (kMsgBoletaHorasNoPositivas), a date that is no date (kMsgFechaInvalida),
// an order number that names no order ("Orden no encontrada: OP-9."): such a
// ticket would never reach the order's job cost sheet.
BoletaGuardada save_bol(Base& db, const BoletaForm& form);
BoletaGuardada save_bol(const BoletaForm& form);

// Deletes a ticket typed by mistake; refused when its month is closed
// (exigir_fecha_abierta) and when it no longer exists.
void eliminar_boleta(Base& db, long long id);
void eliminar_boleta(long long id);

// The rows of the ticket table, newest first, cells Fecha (DD/MM/YYYY),
// Trabajador (first 20 characters), Horas, Costo/Hr (4 decimals), Total
// (fmt_bs), Orden (number or empty): the view's window (by default the 50
// newest) of the tickets of the workers whose cedula or name holds its
// filter, or of the order it names (letter case aside).
std::vector<FilaManoObra> load_bols(const VistaLista& vista = {"", kBoletasListadas});

// ---- small shared pieces -----------------------------------------------------------

// The first `n` characters (not bytes) of UTF-8 text.
std::string primeros_caracteres(const std::string& texto, std::size_t n);

}  // namespace tavik
