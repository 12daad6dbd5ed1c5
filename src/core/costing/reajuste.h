#pragma once
// Fiscal inflation adjustment: the INPC index table, the fixed asset register,
// the restatement of the assets at the close of a period, and the fiscal
// equity items. Forms arrive as the texts the user left in them; the defaults
// of bad numbers and the refusals live here. Errors follow costing/dominio.h.
#include <SQLiteCpp/SQLiteCpp.h>

#include <optional>
#include <string>
#include <vector>

#include "costing/dominio.h"

namespace tavik {

inline constexpr const char* kMsgInpcRequerido = "Anio, Mes y Valor requeridos.";
inline constexpr const char* kMsgRubroRequerido = "Rubro y Descripcion requeridos.";
inline constexpr const char* kMsgSinActivos = "Sin activos fijos registrados.";
inline constexpr const char* kFuenteInpcDefault = "BCV";
inline constexpr long long kVidaUtilDefault = 120;
inline constexpr std::size_t kActivoDescripcionAncho = 25;
inline constexpr std::size_t kConceptoAncho = 20;
inline constexpr int kPatrimonioListado = 50;
inline constexpr const char* kTiposPatrimonio[] = {"activo_no_monetario", "pasivo_no_monetario",
                                                    "patrimonio"};

// "Falta INPC para {periodo}. Registrelo en la pestana Indices."
std::string msg_falta_inpc(const std::string& periodo);

// ---- INPC --------------------------------------------------------------------------

struct InpcForm {
  std::string anio;    // whole number, required
  std::string mes;     // whole number, required; not checked against 1..12
  std::string valor;   // decimal, required
  std::string fuente;  // empty stores "BCV"
};

// Adds one index row (a month registered again adds another row). Refuses an
// empty or non-numeric year, month or value with kMsgInpcRequerido. Gives its id.
long long save_inpc(SQLite::Database& db, const InpcForm& form);
long long save_inpc(const InpcForm& form);

// Anio, Mes, INPC (4 decimals), Fuente, Registrado; newest month first.
std::vector<std::vector<std::string>> load_inpc();

// The index of a month: the row registered first for it (lowest id).
std::optional<double> inpc_de(SQLite::Database& db, long long anio, long long mes);

// ---- fixed assets ----------------------------------------------------------------------

struct ActivoForm {
  std::string rubro;              // required
  std::string descripcion;        // required
  std::string fecha_origen;       // stored as typed (trimmed), not validated
  std::string vida_util_meses;    // whole number; otherwise 120
  std::string costo_historico;    // decimal; otherwise 0
  std::string depreciacion_acum;  // decimal; otherwise 0
  std::string inpc_origen;        // decimal; otherwise 0
};

// A row of the assets list and the asset it names.
struct FilaActivo {
  long long id = 0;
  std::vector<std::string> celdas;  // ID, Rubro, Descripcion (25), Costo, Dep., Neto
};

// Every asset ordered by rubro (text order, case-sensitive).
std::vector<FilaActivo> load_afs();

// The form texts of one asset (a 0 or empty value gives an empty field);
// nothing for an unknown id.
std::optional<ActivoForm> sel_af(long long id);

// Inserts (no id) or updates an asset; gives its id. Refuses an empty rubro
// or description with kMsgRubroRequerido.
long long save_af(SQLite::Database& db, std::optional<long long> id, const ActivoForm& form);
long long save_af(std::optional<long long> id, const ActivoForm& form);

// ---- restatement ---------------------------------------------------------------------------

struct ReajusteActivo {
  std::string rubro;
  std::string descripcion;
  double costo_historico = 0;
  double depreciacion_acum = 0;
  double valor_historico = 0;  // cost - depreciation
  double inpc_origen = 1;      // the index used: 1 in place of 0, empty or negative
  double factor = 1;           // closing / origin
  double valor_actualizado = 0;
  double reajuste_neto = 0;
};

struct ReajusteEjercicio {
  enum class Estado {
    calculado,         // computed (and stored when the period exists)
    periodo_invalido,  // the text is not two whole numbers joined by a hyphen: nothing shown
    falta_inpc,        // no index (or 0) for the closing month: msg_falta_inpc
    sin_activos,       // no asset: kMsgSinActivos
  };
  Estado estado = Estado::calculado;
  std::string periodo;
  double indice_cierre = 0;
  std::vector<ReajusteActivo> activos;  // ordered by rubro
  double total = 0;
  bool almacenado = false;  // false when the period is not in the store
  std::string mensaje;      // for falta_inpc and sin_activos
};

// Restates every asset at the index of the period's month. When the period
// exists its reajuste_ejercicio rows are replaced by one row per asset in the
// caller's transaction; otherwise nothing is written. A store failure leaves
// the earlier rows (the thin form rolls back).
ReajusteEjercicio calc_reajuste_af(SQLite::Database& db, const std::string& periodo);
ReajusteEjercicio calc_reajuste_af(const std::string& periodo);

// ---- fiscal equity --------------------------------------------------------------------------

struct PatrimonioForm {
  std::string periodo;
  std::string concepto;           // trimmed, required
  std::string tipo;               // stored as given
  std::string monto_historico;    // decimal; otherwise 0
  std::string monto_actualizado;  // decimal; otherwise 0
};

enum class ParadaPf { ninguna, periodo_invalido, sin_concepto, periodo_inexistente };

// Adds one item to an existing period; an unreadable period, an empty concept
// or a period not in the store stop without writing (never creating a period).
ParadaPf save_pf(SQLite::Database& db, const PatrimonioForm& form);
ParadaPf save_pf(const PatrimonioForm& form);

// The 50 newest items of every period: Concepto (20), Tipo, Historico,
// Actualizado, Diferencia.
std::vector<std::vector<std::string>> load_pf();

}  // namespace tavik
