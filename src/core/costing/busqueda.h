#pragma once
// What a chooser lists while the user types: the first records whose key
// starts with the text or whose name holds it, as "key - name" labels. A
// catalog of 50,000 materials or 200,000 orders is never read whole: each
// answer is a few limited reads through an index.
#include <SQLiteCpp/SQLiteCpp.h>

#include "utils/base.h"

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace tavik {

// The kinds of record a chooser picks.
enum class Catalogo { material, trabajador, producto, orden, concepto };

// How many matches a chooser lists at most.
inline constexpr int kCoincidencias = 50;

// The labels that match `texto`, at most `limite`, each once:
// - empty text: the first records in the order their lists show them
//   (materials and products by code, workers by name, orders newest first,
//   overhead concepts by number);
// - a text that names a record as resolver_etiqueta reads it (a whole label,
//   or a key followed by " - " and anything): that record first;
// - then the records whose key begins with the text (letter case aside), by key;
// - then those whose name (an order: its product's description) holds the
//   text, letter case aside, oldest record first (orders newest first).
// Only active materials, workers, products and concepts are listed; every
// order is.
std::vector<std::string> buscar_etiquetas(Base& db, Catalogo catalogo,
                                          const std::string& texto, int limite = kCoincidencias);
std::vector<std::string> buscar_etiquetas(Catalogo catalogo, const std::string& texto,
                                          int limite = kCoincidencias);

// The text as a LIKE pattern (ESCAPE '\\') matching itself literally, and
// one matching any text that holds it.
std::string literal_like(const std::string& texto);
std::string patron_contiene(const std::string& texto);

// What a long list shows: the rows that hold `filtro` (empty: every row), at
// most `limite` of them (negative: all, as an export reads them). A page asks
// kFilasLista rows and kFilasLista more with each "Ver mas".
inline constexpr int kFilasLista = 200;
struct VistaLista {
  std::string filtro;
  int limite = -1;
};

// The condition a list's filter puts on its query: true with an empty
// filter, else one of `columnas` (the program's own names) holds the text,
// ASCII letter case aside. It reads the named parameters :filtro and
// :patron; the query's LIMIT reads :limite. enlazar_vista binds the three.
std::string condicion_filtro(std::initializer_list<const char*> columnas);
void enlazar_vista(Sentencia& q, const VistaLista& vista);

// A record table of millions of rows (movements, tickets, dispatches) whose
// every row names a catalog record (its material, worker, product). Its
// list shows the newest rows; a filter keeps those whose catalog record's
// key or name holds the text, or whose reference (an invoice, an order)
// equals it. Each answer is a few index reads whatever the table's size:
// - few catalog records match: each one's newest rows through `indice_fk`;
// - many match: they are common, so the newest rows of the table are walked
//   until the window is full;
// - the reference through its own index.
struct TablaGrande {
  const char* tabla;         // "movimientos_inventario", read as t
  const char* condicion;     // on t, e.g. "t.tipo = :tipo"; "" none
  const char* indice_orden;  // walks the condition's rows by id, "idx_mov_tipo_id"; "" the table itself
  const char* fk;            // the catalog column of t, "material_id"
  const char* indice_fk;     // an index on (fk, [the condition's columns]) ending in the rowid
  const char* catalogo;      // "materiales"
  std::vector<const char*> columnas;  // the catalog's key and name
  // On t with :texto, e.g. "t.factura = :texto", naming few rows through an
  // index; "" none.
  const char* referencia;
};

// The ids of the window, newest first. `enlazar` binds the condition's own
// parameters (e.g. :tipo) on each statement.
std::vector<long long> ventana_ids(Base& db, const TablaGrande& t, const VistaLista& vista,
                                   const std::function<void(Sentencia&)>& enlazar = {});

// The ids as one bound parameter: "t.id IN (SELECT value FROM json_each(?))".
std::string ids_json(const std::vector<long long>& ids);

// The text a chooser shows when its catalog is empty ("(sin materiales)").
const char* sin_registros(Catalogo catalogo);

}  // namespace tavik
