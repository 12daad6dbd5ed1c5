#pragma once
// Configuration records: the company form, the legal parameters, the official
// exchange rates, the accounting periods and the backup copies.
#include <SQLiteCpp/SQLiteCpp.h>

#include "utils/base.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "costing/busqueda.h"
#include "costing/dominio.h"

namespace tavik {

// Weekly hours stored when the company form's hours are left empty.
inline constexpr double kHorasSemanalesDefault = 44.0;

// ---- company -------------------------------------------------------------------
// The company form as the user left it: six texts, the weekly hours as typed
// and the base currency as typed.
struct EmpresaForm {
  std::string rif;
  std::string razon_social;
  std::string direccion;
  std::string telefono;
  std::string actividad_economica;
  std::string clasificacion_sundde;
  std::string horas_semanales;  // empty stores 44
  std::string moneda_base;      // stored as typed, also when not "Bs"/"USD"
  std::string formato_numeros;  // "1,234.56" (also when empty) or "1.234,56"
};

// Updates the company row (id 1) with the form's nine columns. Weekly hours
// that are not a number, or not above 0, are refused ("Horas Semanales
// invalido: ..."), as is a number format other than the two samples
// (kMsgFormatoNumeros); a company row that no longer exists is refused. The
// overload without a store also makes the saved format the process's habit.
// The company's weekly hours are its own record: the payroll and the time
// tickets price hours by the legal parameter horas_semanales.
inline constexpr const char* kMsgFormatoNumeros =
    "Formato de numeros invalido: elija 1,234.56 o 1.234,56.";
void save_empresa(Base& db, const EmpresaForm& form);
void save_empresa(const EmpresaForm& form);

// ---- legal parameters ---------------------------------------------------------------
struct ParametroLegal {
  std::string clave;
  double valor = 0.0;
  std::string descripcion;
  std::string base_legal;
};

// Every parameter, in id order (the seeded order).
std::vector<ParametroLegal> list_parametros();

// Sets `valor` of each (clave, typed text), all or none: a text that is empty,
// not a number or negative (no legal parameter is below 0) refuses the whole
// save, naming the parameter by its description ("Tope SSO (salarios
// minimos) invalido: use numeros con punto decimal."); so does a clave that
// names no parameter (EntradaInvalida). Gives how many were written.
int save_parametros(Base& db,
                    const std::vector<std::pair<std::string, std::string>>& valores);
int save_parametros(const std::vector<std::pair<std::string, std::string>>& valores);

// ---- exchange rates ---------------------------------------------------------------
struct TasaBcv {
  std::string fecha;
  double tasa_usd = 0.0;
  std::string fuente;
};

inline constexpr int kTasasListadas = 50;

// The rates with the greatest date text first: the view's window (by
// default kTasasListadas) of those whose date (as stored or DD/MM/YYYY) or
// source holds its filter.
std::vector<TasaBcv> list_tasas(const VistaLista& vista = {"", kTasasListadas});

// Registers a manual rate for a typed date (fecha_de_entrada); gives the rate.
// Refuses a rate text that is not a decimal ("Ingrese una tasa valida.") or
// not above 0 ("La tasa debe ser mayor a 0.").
double register_tasa(Base& db, const std::string& fecha, std::string_view tasa_text);
double register_tasa(const std::string& fecha, std::string_view tasa_text);

// ---- periods --------------------------------------------------------------------
struct Periodo {
  long long anio = 0;
  long long mes = 0;
  std::string estado;
  std::string fecha_cierre;  // empty while open
};

inline constexpr int kPeriodosListados = 24;

// The newest periods (year, then month, descending), at most kPeriodosListados.
std::vector<Periodo> list_periodos();

// The month a session starts working on: the oldest period still open (the
// books are closed month by month, so that is the one being worked), or the
// newest when every period is closed; empty without periods.
std::string periodo_de_trabajo_inicial(Base& db);
std::string periodo_de_trabajo_inicial();

// Creates the period of a typed year (a whole number from kAnioMinimo to
// kAnioMaximo) and month (1 to 12); refuses other text with "Ingrese ano y
// mes validos." and a period that exists with "Ese periodo ya existe."; any
// other store failure throws.
Periodo create_periodo(Base& db, std::string_view anio_text, std::string_view mes_text);
Periodo create_periodo(std::string_view anio_text, std::string_view mes_text);

// Closes the period a label names ("2026-01"): its state becomes "cerrado"
// and its closing date today; from then on every write dated in it or
// belonging to it is refused (exigir_periodo_abierto). Refuses a text that is
// not a period (kMsgPeriodoInvalido), a period that does not exist ("Periodo
// no encontrado: 2026-05.") and one already closed ("El periodo 2026-01 ya
// esta cerrado."). Gives the period as stored.
Periodo cerrar_periodo(Base& db, const std::string& periodo);
Periodo cerrar_periodo(const std::string& periodo);

// Opens a closed period again and clears its closing date. Refuses as
// cerrar_periodo, and a period that is open ("El periodo 2026-01 ya esta
// abierto.").
Periodo reabrir_periodo(Base& db, const std::string& periodo);
Periodo reabrir_periodo(const std::string& periodo);

// ---- backups ------------------------------------------------------------------------
// Copies the database into the backup folder (see backup_db); gives the copy's
// full path. A failure throws std::runtime_error whose text starts "No se pudo
// crear el respaldo." and gives the reason in the user's words.
std::string make_backup();

}  // namespace tavik
