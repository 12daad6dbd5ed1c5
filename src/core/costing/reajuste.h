#pragma once
// Fiscal inflation adjustment: the INPC index table, the fixed asset register,
// the restatement of the assets at the close of a period, and the fiscal
// equity items. Forms arrive as the texts the user left in them; the defaults
// of empty fields and the refusals of bad ones live here. Errors follow
// costing/dominio.h.
#include <SQLiteCpp/SQLiteCpp.h>

#include "utils/base.h"

#include <optional>
#include <string>
#include <vector>

#include "costing/busqueda.h"
#include "costing/dominio.h"
#include "costing/lineas.h"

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
// "Ya existe el INPC de 2026-02 (200.0000)."
std::string msg_inpc_existente(long long anio, long long mes, double valor);
// "Ya existe el INPC de 2026-02 (200.0000). Reemplazarlo por 210.0000?"
std::string pregunta_reemplazo_inpc(long long anio, long long mes, double actual, double nuevo);

// A month has one index: a published index is corrected, never registered a
// second time, or the month would have two values and only one would count.
// The question the page asks before registering the form: nothing when the
// month has no index yet, pregunta_reemplazo_inpc when it has one. Refuses
// the form as save_inpc does, so nothing is asked about a form that would be
// refused anyway.
std::optional<std::string> reemplazo_inpc(const InpcForm& form);

// Registers the month's index; gives its id. A month that already has one
// is refused (msg_inpc_existente) unless `reemplazar`, which overwrites that
// row's value, source and date. Refuses an empty year, month or value
// (kMsgInpcRequerido), a year or month that is not a whole number or lies
// outside its range (msg_anio_inpc, kMsgMesInpc), and a value that is not a
// number or not above 0: an index of 0 or below would turn every restatement
// of that month into nonsense.
long long save_inpc(Base& db, const InpcForm& form, bool reemplazar = false);
long long save_inpc(const InpcForm& form, bool reemplazar = false);

// Removes one index; an id that names none is refused (kMsgRegistroNoExiste).
void borrar_inpc(Base& db, long long id);
void borrar_inpc(long long id);

// A row of the index list and the index it names.
struct FilaInpc {
  long long id = 0;
  std::string periodo;              // "2026-02"
  double valor = 0;
  std::vector<std::string> celdas;  // Anio, Mes, INPC (4 decimals), Fuente, Registrado
};

// Every index, newest month first.
std::vector<FilaInpc> load_inpc();

// "Eliminar el INPC de 2026-02 (200.0000)?"
std::string pregunta_borrar_inpc(const FilaInpc& fila);

// The index of a month (one row per month; the oldest row in a file that
// predates that rule).
std::optional<double> inpc_de(Base& db, long long anio, long long mes);

// ---- fixed assets ----------------------------------------------------------------------

struct ActivoForm {
  std::string rubro;              // required
  std::string descripcion;        // required
  std::string fecha_origen;       // a date (fecha_de_entrada) stored YYYY-MM-DD; may stay empty
  std::string vida_util_meses;    // whole number above 0; empty stores 120
  std::string costo_historico;    // decimal, not negative; empty stores 0
  std::string depreciacion_acum;  // decimal, not negative; empty stores 0
  std::string inpc_origen;        // decimal, not negative; empty stores 0: the acquisition month's index
};

// A row of the assets list and the asset it names.
struct FilaActivo {
  long long id = 0;
  std::vector<std::string> celdas;  // ID, Rubro, Descripcion (25), Costo, Dep., Neto
};

// Every asset ordered by rubro (text order, case-sensitive).
// By category, then id: those whose category or description holds the
// view's filter, up to its limit (all of them by default).
std::vector<FilaActivo> load_afs(const VistaLista& vista = {});

// The form texts of one asset (a 0 or empty value gives an empty field);
// nothing for an unknown id.
std::optional<ActivoForm> sel_af(long long id);

// Inserts (no id) or updates an asset; gives its id. Refuses an empty rubro
// or description (kMsgRubroRequerido), a figure that does not read or is
// negative, a date that is not a calendar day, and the edit of an asset that
// no longer exists (kMsgRegistroNoExiste).
long long save_af(Base& db, std::optional<long long> id, const ActivoForm& form);
long long save_af(std::optional<long long> id, const ActivoForm& form);

// ---- restatement ---------------------------------------------------------------------------
//
// The regular restatement of a fiscal close counts the year's own inflation:
// what earlier closes restated is not restated again.
//  - Origin index: the asset's typed INPC Fecha Origen; when it is 0 or
//    empty, the index of its acquisition month.
//  - An asset acquired up to the previous close (the same month a year
//    before) was restated then: its value restated at that close is
//    net historical x previous index / origin index, and this close
//    restates that value by closing index / previous index.
//  - An asset acquired after the previous close, or without an acquisition
//    date, is restated from its origin index: net historical x closing /
//    origin (the first year of an asset).
//  - An asset acquired after this close is not yet in the books of the close.
// So the restatements of an asset over its years add up to its restatement
// from origin to the last close.

struct ReajusteActivo {
  std::string rubro;
  std::string descripcion;
  std::string fecha_origen;  // YYYY-MM-DD; empty: the report says "sin fecha de adquisicion"
  double costo_historico = 0;
  double depreciacion_acum = 0;
  double valor_historico = 0;  // cost - depreciation
  double inpc_origen = 0;      // typed, or the acquisition month's
  // The value restated at the previous close, for an asset acquired up to
  // it; nothing for one restated from its origin this year.
  std::optional<double> valor_cierre_anterior;
  double inpc_base = 0;           // the factor's divisor: previous close or origin index
  double factor = 1;              // the year's factor: closing / base
  double valor_actualizado = 0;   // restated at this close
  double reajuste_neto = 0;       // the year's restatement: restated now - restated before
};

struct ReajusteEjercicio {
  // What the books allowed: the run itself is sound in every state; the two
  // that compute nothing tell the user what the books lack.
  enum class Estado {
    calculado,    // computed (and stored when the period exists)
    falta_inpc,   // an index the run needs is missing: mensaje names each one
    sin_activos,  // no asset in the books of the close: kMsgSinActivos or msg_sin_activos_al_cierre
  };
  Estado estado = Estado::calculado;
  std::string periodo;
  double indice_cierre = 0;
  std::string periodo_anterior;               // the previous close, "2025-02"
  std::optional<double> indice_anterior;      // when an asset was restated from it
  std::vector<ReajusteActivo> activos;        // ordered by rubro
  long long posteriores = 0;                  // assets acquired after the close, left out
  double total = 0;
  bool almacenado = false;  // false when the period is not in the store
  std::string mensaje;      // for falta_inpc and sin_activos, one line per missing index
};

// "Falta INPC de origen para Maquinaria: Troqueladora (2019-03)." or, without
// an acquisition date, "(sin fecha de adquisicion)".
std::string msg_falta_inpc_origen(const std::string& rubro, const std::string& descripcion,
                                  const std::string& mes);
// "Falta INPC del cierre anterior (2025-02). Registrelo en la pestana Indices."
std::string msg_falta_inpc_anterior(const std::string& periodo);
// "Sin activos fijos adquiridos hasta 2026-02."
std::string msg_sin_activos_al_cierre(const std::string& periodo);
inline constexpr const char* kSinFechaAdquisicion = "sin fecha de adquisicion";

// Restates every asset of the books at the close of the period's month. A
// text that is not a period is refused (kMsgPeriodoInvalido). A missing
// closing, previous-close or origin index stops the whole run (falta_inpc,
// naming each asset and month) before anything is written. When the period
// exists its reajuste_ejercicio rows are replaced by one row per asset in the
// caller's transaction (valor_historico, the year's factor, the value
// restated now and the year's restatement); otherwise the restatement is
// computed and nothing is written (almacenado false). A store failure leaves
// the earlier rows (the thin form rolls back).
ReajusteEjercicio calc_reajuste_af(Base& db, const std::string& periodo);
ReajusteEjercicio calc_reajuste_af(const std::string& periodo);

// The lines of the restatement's report: a heading, a block per asset and
// the total.
std::vector<LineaReporte> lineas_reajuste(const ReajusteEjercicio& r);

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
long long save_pf(Base& db, const PatrimonioForm& form);
long long save_pf(const PatrimonioForm& form);

// Removes one item; an id that names none is refused (kMsgRegistroNoExiste).
void borrar_pf(Base& db, long long id);
void borrar_pf(long long id);

// A row of the equity list and the item it names.
struct FilaPatrimonio {
  long long id = 0;
  std::string concepto;             // whole
  std::string tipo;
  double historico = 0, actualizado = 0;
  std::vector<std::string> celdas;  // Concepto (20), Tipo, Historico, Actualizado, Diferencia
};

struct TotalPatrimonio {
  double historico = 0;
  double actualizado = 0;
  double diferencia() const { return actualizado - historico; }
};

// The items of one period and their totals. The net equity is the formula
// the tab states: non-monetary assets - non-monetary liabilities.
struct PatrimonioPeriodo {
  std::string periodo;                // the label, when it reads
  std::vector<FilaPatrimonio> filas;  // newest first
  TotalPatrimonio activos, pasivos, patrimonio, neto;
  // Rows of the totals table: Total, Historico, Actualizado, Diferencia.
  std::vector<std::vector<std::string>> celdas_totales() const;
};

// "Eliminar la partida Capital Social?"
std::string pregunta_borrar_pf(const FilaPatrimonio& fila);

// Every item of the period and its totals. A text that is not a period, or a
// period not in the store, lists nothing: the period combo is being typed or
// names a month without items.
PatrimonioPeriodo load_pf(const std::string& periodo);

// ---- as reports ----------------------------------------------------------------------

// The restatement's report: the lines of lineas_reajuste, of its period.
Reporte reporte_reajuste(const ReajusteEjercicio& r);
// The period's equity items (whole concepts) and the totals table.
Reporte reporte_patrimonio(const PatrimonioPeriodo& p);

}  // namespace tavik
