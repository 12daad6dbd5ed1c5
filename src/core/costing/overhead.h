#pragma once
// Manufacturing overhead (CIF): the concept catalog, budget lines with the
// predetermined rate, actual amounts, and the variance of a period: actual
// overhead against the overhead its orders' cost sheets applied. Each page handler turns its form into one of the *Form structs of
// texts, calls one function here and shows what comes back: labels for
// combos, rows of cell texts for tables, the rate line, the variance report.
//
// Errors follow costing/dominio.h: every save refuses, before it writes
// anything, a figure that does not read or is negative, a period text that is
// not a period, no concept chosen or one that names no concept, and an edit of
// a concept that no longer exists. Figures are stored as typed; only the
// formatters round them.
#include <SQLiteCpp/SQLiteCpp.h>

#include "utils/base.h"

#include <optional>
#include <string>
#include <vector>

#include "costing/busqueda.h"
#include "costing/dominio.h"
#include "costing/lineas.h"

namespace tavik {

inline constexpr const char* SIN_CIF = "(sin CIF)";
// The department entry offered when no department exists; an actual amount
// charged to it has no department, unless a department is called so.
inline constexpr const char* kDeptoGeneral = "General";
inline constexpr const char* kMsgDescripcionObligatoria = "Descripcion obligatoria.";
// The budget and actual forms with "(sin CIF)" or an emptied concept combo.
inline constexpr const char* kMsgSeleccioneConcepto = "Seleccione concepto.";
inline constexpr int kRealesListados = 50;

// The choices the "Tipo" and "Base Actividad" combos offer (both accept typed text).
inline constexpr const char* kTiposCif[] = {"fijo", "variable", "semivariable"};
inline constexpr const char* kBasesActividad[] = {"horas_mod", "horas_maquina", "costo_mod",
                                                  "unidades"};

// One table row: its cell texts as shown, and the id a click on it reports
// (the concept id in the catalog; 0 in lists whose rows are not clickable).
struct FilaCif {
  long long id = 0;
  std::vector<std::string> celdas;
};

// ---- concepts -------------------------------------------------------------------

// "id - descripcion".
std::string cif_label(long long id, const std::string& descripcion);

// Labels of the active concepts in id order; {"(sin CIF)"} when there is none.
std::vector<std::string> get_cif_list();

// Department names for the actual-overhead form, ordered by name; {"General"}
// when there is none.
std::vector<std::string> get_deptos_cif();

// The catalog form as texts, and the concept being edited (none: a new one).
struct ConceptoForm {
  std::optional<long long> editando;
  std::string descripcion;
  std::string tipo = "fijo";       // stored as typed, untrimmed
  std::string unidad_medida;
  std::string costo_por_unidad;    // "Costo x Unidad": empty stores 0
  std::string cuenta_contable;
};

// Active concepts ordered by description: ID, Descripcion, Tipo, Unidad,
// Costo/U (4 decimals); each row's id is the concept's. The view's window of
// those whose description or account holds its filter.
std::vector<FilaCif> load_cats(const VistaLista& vista = {});

// The form texts of one concept, editando set to it; nothing for an unknown
// id. A zero cost or an empty text gives an empty field; a cost shows as its
// plain text (2.5).
std::optional<ConceptoForm> sel_cat(long long id);

// Inserts (no editando) or updates the concept; gives its id. Refused: an
// empty description (kMsgDescripcionObligatoria), a cost that is not a number
// or is negative, an edited concept that no longer exists (kMsgRegistroNoExiste).
long long save_cat(Base& db, const ConceptoForm& form);
long long save_cat(const ConceptoForm& form);

// Deletes a concept typed by mistake: refused while budget lines or actual
// amounts name it (kMsgConceptoConPresupuesto, kMsgConceptoConReales), and
// when it no longer exists.
inline constexpr const char* kMsgConceptoConPresupuesto =
    "El concepto tiene lineas de presupuesto; eliminelas primero.";
inline constexpr const char* kMsgConceptoConReales =
    "El concepto tiene CIF reales registrados; eliminelos primero.";
void eliminar_concepto(Base& db, long long id);
void eliminar_concepto(long long id);

// ---- what a save did -----------------------------------------------------------------

struct RegistroCif {
  long long id = 0;             // the new row
  long long periodo_id = 0;     // its period
  bool periodo_creado = false;  // budget only: the period was created for this line
};

// ---- budget -----------------------------------------------------------------------------

struct PresupuestoForm {
  std::string periodo;
  std::string concepto;               // a concept label
  std::string monto;                  // "Monto Presup. Bs": empty is 0
  std::string base_actividad = "horas_mod";  // stored as typed, untrimmed
  std::string cantidad_base;          // "Cant. Base Presup.": empty is 0
};

// Adds a budget line, creating its period when it is missing (a budget may be
// drawn up for a month before anything else is filed in it). Refused before
// anything is written: a period text that is not a period, no concept or an
// unknown one ("Concepto no encontrado: 99 - Fantasma."), an amount or base
// quantity that is not a number or is negative. Should the store still refuse
// the line, the thin form keeps a period it created for it.
RegistroCif save_pres(Base& db, const PresupuestoForm& form);
RegistroCif save_pres(const PresupuestoForm& form);

// Budget figures behind a predetermined rate.
struct TasaPredeterminada {
  int lineas = 0;
  double total_presupuestado = 0;  // sum of the amounts
  double base_mayor = 0;           // the largest base quantity (from 0), never their sum
  std::string base_actividad;      // the greatest base text in text order; empty without lines
  // total / largest base, when the largest base is above 0 and the quotient finite.
  std::optional<double> tasa() const;
};

// The budget of one period (the job cost sheet applies it to its orders).
TasaPredeterminada tasa_periodo(Base& db, long long periodo_id);

// "TASA PREDETERMINADA: 10.00 Bs por unidad de base", or "" without a rate.
std::string linea_tasa(const TasaPredeterminada& t);

struct PresupuestoVista {
  // Periodo, Concepto, Monto, Base, Cant.: newest period first, lines of a
  // period in order of entry; each row's id is the line's.
  std::vector<FilaCif> filas;
  TasaPredeterminada tasa;  // over every line of every period
  std::string linea_tasa;   // the rate line, "" when there is no rate
};

// The view's window of the lines whose concept or period holds its filter;
// the rate is over every line whatever the window.
PresupuestoVista load_pres(const VistaLista& vista = {});

// Deletes one budget line; refused when its period is closed and when it no
// longer exists.
void eliminar_presupuesto(Base& db, long long id);
void eliminar_presupuesto(long long id);

// ---- actual overhead ------------------------------------------------------------------

struct RealForm {
  std::string periodo;
  std::string concepto;      // a concept label
  std::string departamento;  // a department name; empty or "General" stores none
  std::string monto;         // "Monto Real Bs": empty is 0
  std::string fecha;         // empty stays empty; else YYYY-MM-DD or DD/MM/YYYY
  std::string detalle;
};

// Records an actual amount in an existing period: recording what was spent
// never creates a period. Refused before anything is written: a period text
// that is not a period, a period with no row ("Periodo no registrado:
// 2026-05."), no concept or an unknown one, an amount that is not a number or
// is negative, a date that is neither empty nor a calendar day
// (kMsgFechaInvalida), and a department name that names none ("Departamento
// no encontrado: X."). "General", the entry the form offers when there is no
// department, names none unless a department is called so.
RegistroCif save_real(Base& db, const RealForm& form);
RegistroCif save_real(const RealForm& form);

// The newest amounts of all periods, newest first: Periodo, Concepto, Depto,
// Monto, Fecha (DD/MM/YYYY); each row's id is the amount's. The view's window
// (by default the newest kRealesListados) of those whose concept, department
// or period holds its filter.
std::vector<FilaCif> load_reales(const VistaLista& vista = {"", kRealesListados});

// Deletes one actual amount; refused when its period is closed and when it no
// longer exists.
void eliminar_real(Base& db, long long id);
void eliminar_real(long long id);

// ---- variance -------------------------------------------------------------------------

// The sums of one period; each 0 over no rows.
struct SumasCif {
  double presupuestado = 0;  // every budget line
  double real = 0;           // every actual amount
  double fijo = 0;           // actual amounts of concepts of type exactly "fijo"
  double variable = 0;       // ... exactly "variable"
  double otros = 0;          // the rest of the actual amounts (semivariable, other types)
};

SumasCif sumas_periodo(Base& db, long long periodo_id);

struct Veredicto {
  std::string texto;  // "SOBREAPLICADO", "SUBAPLICADO" or "EXACTO"
  Tinta color = Tinta::GREEN;
  double monto = 0;   // the size of the variance, never negative
};

// Actual against applied overhead, both taken at the cent as fmt_bs shows
// them (redondear_centimos), so totals that read alike are "EXACTO" and the
// size shown is the difference of the figures shown. Actual below applied:
// SOBREAPLICADO, GREEN (more was charged to production than was spent);
// above: SUBAPLICADO, RED.
Veredicto veredicto_variacion(double aplicado, double real);

struct InformeVariacion {
  SumasCif sumas;
  // What the cost sheets of the period's orders applied, added up (the sheet's
  // own rule, costing/job_cost.h).
  double aplicado = 0;
  // Orders a machine-hour base applied nothing to, as their bill of materials
  // records no machine hours; 0 under any other base.
  long long ordenes_sin_horas_maquina = 0;
  Veredicto veredicto;  // actual against applied
  // "CIF Presupuestados", "CIF Aplicados", "CIF Reales", "VARIACION (...)"
  // bold in the verdict's colour, "Diferencia Real vs Presupuesto" (actual
  // minus budget at the cent, signed), a BLUE rule, "CIF Fijos Reales",
  // "CIF Variables Reales", "Otros/Semivariables"; then, only when there are
  // some, "Ordenes sin horas maquina" with their number in RED. Amounts
  // through fmt_bs.
  std::vector<LineaReporte> lineas;
  std::string periodo;
};

// The analysis of the period a label names; nothing (the area stays empty)
// when the period has no row. A text that is not a period is refused
// (kMsgPeriodoInvalido).
std::optional<InformeVariacion> calc_var(const std::string& periodo);

// The analysis as a report (costing/lineas.h).
Reporte reporte_variacion(const InformeVariacion& inf);

}  // namespace tavik
