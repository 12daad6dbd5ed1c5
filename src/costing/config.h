#pragma once
// Configuration records: the company form, the legal parameters, the official
// exchange rates, the accounting periods and the backup copies.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavik {

// Weekly hours stored when the company form's hours do not parse.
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
  std::string horas_semanales;  // empty or not a number stores 44
  std::string moneda_base;      // stored as typed, also when not "Bs"/"USD"
};

// Updates the company row (id 1) with the form's eight columns.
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

// Sets `valor` of each (clave, typed text) whose text parses as a decimal; a
// text that does not parse leaves that parameter unchanged. All in one
// transaction. Gives how many parameters were written.
int save_parametros(const std::vector<std::pair<std::string, std::string>>& valores);

// ---- exchange rates ---------------------------------------------------------------
struct TasaBcv {
  std::string fecha;
  double tasa_usd = 0.0;
  std::string fuente;
};

inline constexpr int kTasasListadas = 50;

// The rates with the greatest date text first, at most kTasasListadas.
std::vector<TasaBcv> list_tasas();

enum class TasaOutcome { registrada, invalida, no_positiva };

struct TasaResult {
  TasaOutcome outcome = TasaOutcome::invalida;
  double tasa = 0.0;  // the parsed rate when registrada
};

// Registers a manual rate for `fecha` (stored as given, unchecked). The rate
// text must parse as a decimal greater than 0; otherwise nothing is stored.
TasaResult register_tasa(const std::string& fecha, std::string_view tasa_text);

// ---- periods --------------------------------------------------------------------
struct Periodo {
  long long anio = 0;
  long long mes = 0;
  std::string estado;
};

inline constexpr int kPeriodosListados = 24;

// The newest periods (year, then month, descending), at most kPeriodosListados.
std::vector<Periodo> list_periodos();

enum class PeriodoAltaOutcome { creado, invalido, existe };

struct PeriodoAlta {
  PeriodoAltaOutcome outcome = PeriodoAltaOutcome::invalido;
  long long anio = 0;
  long long mes = 0;
};

// Creates the period of a typed year and month (whole numbers, unlimited
// range). A period that exists is refused; any other store failure throws.
PeriodoAlta create_periodo(std::string_view anio_text, std::string_view mes_text);

// ---- backups ------------------------------------------------------------------------
enum class BackupOutcome { creado, sin_base, fallido };

struct BackupResult {
  BackupOutcome outcome = BackupOutcome::fallido;
  std::string path;     // the copy's full path when creado
  std::string motivo;   // when fallido: the reason in words, then the system's text
};

// Copies the database file into the backup folder (see backup_db).
BackupResult make_backup();

}  // namespace tavik
