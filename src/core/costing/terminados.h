#pragma once
// From order to sale: finishing a production order, the finished-goods kardex
// of each product and the dispatches that take goods out of it.
//
// Invariants:
// - An order is finished once (one row of ordenes_terminadas per order). Its
//   cost of goods manufactured is what its sheet holds at the finishing date:
//   the issues tagged with its number and the tickets of the order dated up
//   to that day, plus the overhead its period applies to them (aplicar_cif).
//   The bill-of-materials estimate a sheet shows without issues is not a cost
//   incurred and is not carried into stock.
// - A finished order takes no further charge: issues, returns and tickets that
//   name it are refused by exigir_orden_abierta, the one check every such
//   write calls first.
// - The finished-goods kardex is kept like the materials kardex: each line
//   carries the product's running balance; dispatches are valued by the same
//   legal parameter (metodo_inventario): PEPS takes the oldest entries first,
//   CPP the balance's average. productos_terminados.stock and
//   costo_unitario_actual follow the balance after every line.
// - Work in process at an instant = what the sheets of the orders not yet
//   finished then hold: charges dated before it, and the overhead of orders
//   whose period began before it. An order closed on its form ("cerrada")
//   left process with nothing carried to finished goods.
#include <SQLiteCpp/SQLiteCpp.h>

#include "utils/base.h"

#include <optional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "costing/dominio.h"
#include "costing/inventory.h"

namespace tavik {

// "La orden OP-1 esta terminada."
std::string msg_orden_terminada(const std::string& numero);

// Refuses (EntradaInvalida, msg_orden_terminada) a write that charges a
// finished order. `orden` is what the write names the order by: its number
// (an issue's note) or its label "numero - descripcion" (a ticket's combo);
// any other text names no order and passes.
void exigir_orden_abierta(Base& db, const std::string& orden);

// ---- cost of the sheets at a date ----------------------------------------------------

struct CostoOrden {
  double md = 0;
  double mod = 0;
  double cif = 0;
  double total() const { return md + mod + cif; }
};

// The sheet of one order counting the charges dated before `limite` (a date
// text compared as text: "2026-03" is the instant March begins, "2026-02-20~"
// the close of 20 February).
CostoOrden costo_orden_al(Base& db, long long orden_id, const std::string& limite);

// Work in process at `limite`: the sheets, at that instant, of the orders in
// process then (not finished before it, nor closed on their form), by element
// and in total.
CostoOrden en_proceso_al(Base& db, const std::string& limite);
// The same at several instants, each as en_proceso_al gives it, every open
// order's sheet read once for all of them.
std::map<std::string, CostoOrden> en_proceso_en(Base& db, const std::set<std::string>& limites);
double productos_en_proceso(Base& db, const std::string& limite);

// Finished goods at `limite`: entries less dispatches dated before it.
double inventario_pt(Base& db, const std::string& limite);

// Cost of the dispatches dated in [desde, hasta).
double costo_despachos(Base& db, const std::string& desde, const std::string& hasta);

// Cost of goods manufactured by the sheets, by element: the orders finished in [desde, hasta).
CostoOrden terminado_entre(Base& db, const std::string& desde, const std::string& hasta);

// ---- finishing an order ----------------------------------------------------------------

struct TerminacionForm {
  std::string orden;  // a label of get_ord_list
  std::string fecha;  // empty is today
};

struct Terminacion {
  long long orden_id = 0;
  std::string numero;
  std::string fecha;
  double cantidad = 0;
  CostoOrden costo;
  double costo_unitario = 0;
  std::string texto_estado;  // "Orden OP-1 terminada: 100.00 uds a 10,000.00 Bs"
};

// Finishes the order: refuses no order chosen ("Seleccione una orden."), an
// unknown one, a finished one, a bad date, a date before the order's period
// or before a charge already on its sheet, and an order without a quantity
// to produce. Writes the finishing row, the order's state ("terminada", its
// end date and costs), the kardex entry and the product's stock and cost.
Terminacion terminar_orden(Base& db, const TerminacionForm& form);
Terminacion terminar_orden(const TerminacionForm& form);

// ---- dispatches ------------------------------------------------------------------------

struct DespachoForm {
  std::string producto;     // a label of get_prod_list
  std::string cantidad;
  std::string fecha;        // empty is today
  std::string documento;    // invoice or delivery note, free text
  std::string precio_venta; // optional: empty stores none
};

struct Despacho {
  long long id = 0;
  long long producto_id = 0;
  double cantidad = 0;
  std::string fecha;
  MetodoValuacion metodo = MetodoValuacion::CPP;
  Valuacion valuacion;
  std::string texto_estado;  // "Despacho registrado: 40.00 uds a 4,000.00 Bs"
};

// Records a dispatch valued by the method in force. Refuses no product
// ("Seleccione producto."), an unknown one, a quantity that does not read or
// is not above 0, a negative price, a bad date and a quantity beyond the
// product's balance ("Stock insuficiente. Disponible: 40.00").
Despacho registrar_despacho(Base& db, const DespachoForm& form);
Despacho registrar_despacho(const DespachoForm& form);

struct DespachoFila {
  long long id = 0;
  std::string fecha;
  std::string producto;  // description
  double cantidad = 0;
  double costo_unitario = 0;
  double costo_total = 0;
  std::optional<double> precio_venta;
  std::string documento;
};

// The newest dispatches, newest first: the view's window (by default the
// latest 30) of the dispatches of the products whose code or description
// holds its filter, or of the document it is (letter case aside).
std::vector<DespachoFila> ultimos_despachos(const VistaLista& vista = {"", ULTIMOS_MOVIMIENTOS});

struct KardexProducto {
  std::string resumen;  // "{descripcion} | Stock: {stock} {unidad} | Costo unitario: {costo}"
  std::vector<KardexLinea> lineas;
};

// The finished-goods kardex of the product a label names, in order of entry;
// nothing for no product chosen; an unknown one is refused.
std::optional<KardexProducto> get_kardex_pt(const std::string& producto);

}  // namespace tavik
