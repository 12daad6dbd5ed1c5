#pragma once
// What a chooser lists while the user types: the first records whose key
// starts with the text or whose name holds it, as "key - name" labels. A
// catalog of 50,000 materials or 200,000 orders is never read whole: each
// answer is a few limited reads through an index.
#include <SQLiteCpp/SQLiteCpp.h>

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
std::vector<std::string> buscar_etiquetas(SQLite::Database& db, Catalogo catalogo,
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

// The text a chooser shows when its catalog is empty ("(sin materiales)").
const char* sin_registros(Catalogo catalogo);

}  // namespace tavik
