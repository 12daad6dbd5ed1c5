#pragma once
// Fiscal inflation adjustment: the INPC index table, the fixed asset register,
// the restatement of the assets at the close of a period, and the fiscal
// equity items. Forms arrive as the texts the user left in them; the defaults
// of empty fields and the refusals of bad ones live here. Errors follow
// costing/dominio.h.
#include <SQLiteCpp/SQLiteCpp.h>

#include <optional>
#include <string>
#include <vector>

#include "costing/dominio.h"

namespace tavik {

inline constexpr const char* kMsgInpcRequerido = "Anio, Mes y Valor requeridos.";
inline constexpr const char* kMsgMesInpc = "Mes debe estar entre 1 y 12.";
inline constexpr const char* kMsgRubroRequerido = "Rubro y Descripcion requeridos.";
inline constexpr const char* kMsgConceptoRequerido = "Concepto es obligatorio.";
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
  std::string anio;    // whole number from kAnioMinimo to kAnioMaximo, required
  std::string mes;     // whole number 1 to 12, required
  std::string valor;   // decimal above 0, required
  std::string fuente;  // empty stores "BCV"
};

// "Anio debe estar entre 1900 y 2100." (the years a period may name).
std::string msg_anio_inpc();

// Adds one index row (a month registered again adds another row); gives its
// id. Refuses an empty year, month or value (kMsgInpcRequerido), a year or
// month that is not a whole number or lies outside its range (msg_anio_inpc,
// kMsgMesInpc), and a value that is not a number or not above 0: an index of
// 0 or below would turn every restatement of that month into nonsense.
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
  std::string fecha_origen;       // a date (fecha_de_entrada) stored YYYY-MM-DD; may stay empty
  std::string vida_util_meses;    // whole number above 0; empty stores 120
  std::string costo_historico;    // decimal, not negative; empty stores 0
  std::string depreciacion_acum;  // decimal, not negative; empty stores 0
  std::string inpc_origen;        // decimal, not negative; empty stores 0 (no index of origin)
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
// or description (kMsgRubroRequerido), a figure that does not read or is
// negative, a date that is not a calendar day, and the edit of an asset that
// no longer exists (kMsgRegistroNoExiste).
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
  // What the books allowed: the run itself is sound in every state; the two
  // that compute nothing tell the user what the books lack.
  enum class Estado {
    calculado,    // computed (and stored when the period exists)
    falta_inpc,   // no index above 0 for the closing month: msg_falta_inpc
    sin_activos,  // no asset: kMsgSinActivos
  };
  Estado estado = Estado::calculado;
  std::string periodo;
  double indice_cierre = 0;
  std::vector<ReajusteActivo> activos;  // ordered by rubro
  double total = 0;
  bool almacenado = false;  // false when the period is not in the store
  std::string mensaje;      // for falta_inpc and sin_activos
};

// Restates every asset at the index of the period's month. A text that is
// not a period is refused (kMsgPeriodoInvalido). When the period exists its
// reajuste_ejercicio rows are replaced by one row per asset in the caller's
// transaction; otherwise the restatement is computed and nothing is written
// (almacenado false). A store failure leaves the earlier rows (the thin form
// rolls back).
ReajusteEjercicio calc_reajuste_af(SQLite::Database& db, const std::string& periodo);
ReajusteEjercicio calc_reajuste_af(const std::string& periodo);

// ---- fiscal equity --------------------------------------------------------------------------

struct PatrimonioForm {
  std::string periodo;            // a period of the store, never created here
  std::string concepto;           // trimmed, required
  std::string tipo;               // one of kTiposPatrimonio
  std::string monto_historico;    // decimal of either sign; empty stores 0
  std::string monto_actualizado;  // decimal of either sign; empty stores 0
};

// "Tipo no valido: X. Use activo_no_monetario, pasivo_no_monetario o patrimonio."
std::string msg_tipo_patrimonio(const std::string& tipo);

// Adds one item to an existing period; gives its id. Refuses a text that is
// not a period (kMsgPeriodoInvalido), a period not in the store
// (kMsgPeriodoNoEncontrado, costing/reports.h), an empty concept (kMsgConceptoRequerido), a type
// not offered (msg_tipo_patrimonio) and an amount that does not read.
// Amounts may be negative: accumulated losses and contra accounts (the
// accumulated depreciation of a non-monetary asset) are equity items with a
// negative balance, and the register keeps no other sign for them.
long long save_pf(SQLite::Database& db, const PatrimonioForm& form);
long long save_pf(const PatrimonioForm& form);

// The 50 newest items of every period: Concepto (20), Tipo, Historico,
// Actualizado, Diferencia.
std::vector<std::vector<std::string>> load_pf();

}  // namespace tavik
