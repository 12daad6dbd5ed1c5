#include "costing/busqueda.h"

#include <algorithm>
#include <set>

#include "costing/dominio.h"
#include "costing/inventory.h"
#include "costing/labor.h"
#include "costing/overhead.h"
#include "costing/production.h"
#include "utils/database.h"
#include "utils/format.h"

namespace tavik {

std::string literal_like(const std::string& texto) {
  std::string out;
  for (char ch : texto) {
    if (ch == '%' || ch == '_' || ch == '\\') out += '\\';
    out += ch;
  }
  return out;
}

std::string patron_contiene(const std::string& texto) { return "%" + literal_like(texto) + "%"; }

namespace {

// " OR c LIKE :patron ..." for each column: any of them holds the text.
template <class Columnas>
std::string o_contiene(const Columnas& columnas) {
  std::string out;
  for (const char* c : columnas) out += std::string(" OR ") + c + " LIKE :patron ESCAPE '\\'";
  return out;
}

}  // namespace

std::string condicion_filtro(std::initializer_list<const char*> columnas) {
  return "(:filtro = ''" + o_contiene(columnas) + ")";
}

void enlazar_vista(Sentencia& q, const VistaLista& vista) {
  q.bind(":filtro", vista.filtro);
  q.bind(":patron", patron_contiene(vista.filtro));
  q.bind(":limite", vista.limite);
}

std::string ids_json(const std::vector<long long>& ids) {
  std::string out = "[";
  for (std::size_t i = 0; i < ids.size(); ++i) out += (i ? "," : "") + std::to_string(ids[i]);
  return out + "]";
}

namespace {

// Beyond this many matching catalog records the matches are common enough
// that walking the newest rows fills the window sooner than a read per record.
constexpr int kRegistrosPorIndice = 2000;

std::string y_condicion(const TablaGrande& t) {
  return *t.condicion ? std::string(" AND ") + t.condicion : std::string();
}

void leer_ids(Sentencia& q, std::vector<long long>& out) {
  while (q.executeStep()) out.push_back(q.getColumn(0).getInt64());
}

}  // namespace

std::vector<long long> ventana_ids(Base& db, const TablaGrande& t, const VistaLista& vista,
                                   const std::function<void(Sentencia&)>& enlazar) {
  // Every statement that reads the table takes the view's limit, if any.
  const std::string limite = vista.limite < 0 ? "" : " LIMIT :limite";
  auto enlazar_todo = [&](Sentencia& q, const std::string& sql) -> Sentencia& {
    if (enlazar) enlazar(q);
    if (vista.limite >= 0 && sql.find(":limite") != std::string::npos) q.bind(":limite", vista.limite);
    return q;
  };
  const std::string donde = *t.condicion ? std::string(" WHERE ") + t.condicion : std::string();
  // The newest rows are walked off this index, never gathered and sorted.
  const std::string por_orden =
      *t.indice_orden ? std::string(" INDEXED BY ") + t.indice_orden : std::string(" NOT INDEXED");
  std::vector<long long> out;
  if (vista.filtro.empty()) {
    const std::string sql = std::string("SELECT t.id FROM ") + t.tabla + " t" + por_orden + donde +
                                   " ORDER BY t.id DESC" + limite;
    Sentencia q(db, sql);
    enlazar_todo(q, sql);
    leer_ids(q, out);
    return out;
  }
  const std::string coincide = "(1 = 0" + o_contiene(t.columnas) + ")";
  std::vector<long long> registros;
  {
    Sentencia q(db, std::string("SELECT id FROM ") + t.catalogo + " WHERE " + coincide + " LIMIT :tope");
    q.bind(":patron", patron_contiene(vista.filtro));
    q.bind(":tope", kRegistrosPorIndice + 1);
    leer_ids(q, registros);
  }
  if (static_cast<int>(registros.size()) <= kRegistrosPorIndice) {
    const std::string sql = std::string("SELECT t.id FROM ") + t.tabla + " t INDEXED BY " +
                                   t.indice_fk + " WHERE t." + t.fk + " = :registro" + y_condicion(t) +
                                   " ORDER BY t.id DESC" + limite;
    Sentencia q(db, sql);
    enlazar_todo(q, sql);
    for (long long id : registros) {
      q.bind(":registro", static_cast<int64_t>(id));
      leer_ids(q, out);
      q.reset();
    }
  } else {
    const std::string sql = std::string("SELECT t.id FROM ") + t.tabla + " t" + por_orden + " WHERE t." + t.fk +
                                   " IN (SELECT id FROM " + t.catalogo + " WHERE " + coincide + ")" +
                                   y_condicion(t) + " ORDER BY t.id DESC" + limite;
    Sentencia q(db, sql);
    enlazar_todo(q, sql);
    q.bind(":patron", patron_contiene(vista.filtro));
    leer_ids(q, out);
  }
  if (*t.referencia) {
    // A reference names a handful of rows: they are read whole through its
    // index and sorted here. Asked in id order with a limit, SQLite would
    // rather walk the newest rows of the table.
    const std::string sql = std::string("SELECT t.id FROM ") + t.tabla + " t WHERE " + t.referencia +
                                   y_condicion(t);
    Sentencia q(db, sql);
    enlazar_todo(q, sql);
    q.bind(":texto", vista.filtro);
    leer_ids(q, out);
  }
  std::sort(out.begin(), out.end(), std::greater<>());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  if (vista.limite >= 0 && static_cast<int>(out.size()) > vista.limite) out.resize(vista.limite);
  return out;
}

namespace {

// The statements of one catalog. Each reads (key, name) and takes its limit
// as its last parameter.
struct Consultas {
  FuenteEtiqueta fuente;  // how resolver_etiqueta reads a label of it
  const char* por_id;     // ?1 the id
  const char* primeros;   // ?1 the limit
  // ?1 the typed text, ?2 the text just past every key that begins with it
  // (both compared without letter case, through the key's NOCASE index), ?3
  // the limit. A key that is a number has no such index and is compared as
  // text by LIKE (?1 the pattern, ?2 the limit) over a small catalog.
  const char* por_clave;
  bool clave_numerica;
  const char* por_nombre;  // ?1 a LIKE pattern, ?2 the limit
};

// Orders are named by their product's description: the products whose
// description holds the text are found first (a small catalog), then the
// newest orders of each through idx_ordenes_producto_id.
constexpr const char* kOrdenesDeProducto =
    "SELECT o.id, o.numero FROM ordenes_produccion o WHERE o.producto_id = ? ORDER BY o.id DESC LIMIT ?";

const Consultas& consultas(Catalogo c) {
  static const Consultas materiales{
      {"materiales", "codigo", "descripcion"},
      "SELECT codigo, descripcion FROM materiales WHERE id = ? AND activo = 1",
      "SELECT codigo, descripcion FROM materiales WHERE activo = 1 ORDER BY codigo LIMIT ?",
      "SELECT codigo, descripcion FROM materiales WHERE codigo >= ?1 COLLATE NOCASE"
      " AND codigo < ?2 COLLATE NOCASE AND activo = 1 ORDER BY codigo COLLATE NOCASE LIMIT ?3",
      false,
      // In the table's own order: one pass over the rows, no index walk
      // with a lookup per row.
      "SELECT codigo, descripcion FROM materiales WHERE activo = 1 AND descripcion LIKE ?1 ESCAPE '\\'"
      " ORDER BY id LIMIT ?2"};
  static const Consultas trabajadores{
      {"trabajadores", "cedula", "nombre"},
      "SELECT cedula, nombre FROM trabajadores WHERE id = ? AND activo = 1",
      "SELECT cedula, nombre FROM trabajadores WHERE activo = 1 ORDER BY nombre LIMIT ?",
      "SELECT cedula, nombre FROM trabajadores WHERE cedula >= ?1 COLLATE NOCASE"
      " AND cedula < ?2 COLLATE NOCASE AND activo = 1 ORDER BY cedula COLLATE NOCASE LIMIT ?3",
      false,
      "SELECT cedula, nombre FROM trabajadores WHERE activo = 1 AND nombre LIKE ?1 ESCAPE '\\'"
      " ORDER BY nombre LIMIT ?2"};
  static const Consultas productos{
      kFuenteProducto,
      "SELECT codigo, descripcion FROM productos_terminados WHERE id = ? AND activo = 1",
      "SELECT codigo, descripcion FROM productos_terminados WHERE activo = 1 ORDER BY codigo LIMIT ?",
      "SELECT codigo, descripcion FROM productos_terminados WHERE codigo >= ?1 COLLATE NOCASE"
      " AND codigo < ?2 COLLATE NOCASE AND activo = 1 ORDER BY codigo COLLATE NOCASE LIMIT ?3",
      false,
      "SELECT codigo, descripcion FROM productos_terminados WHERE activo = 1"
      " AND descripcion LIKE ?1 ESCAPE '\\' ORDER BY id LIMIT ?2"};
  static const Consultas ordenes{
      kFuenteOrden,
      "SELECT o.numero, p.descripcion FROM ordenes_produccion o"
      " JOIN productos_terminados p ON p.id = o.producto_id WHERE o.id = ?",
      "SELECT o.numero, p.descripcion FROM ordenes_produccion o"
      " JOIN productos_terminados p ON p.id = o.producto_id ORDER BY o.id DESC LIMIT ?",
      "SELECT o.numero, p.descripcion FROM ordenes_produccion o"
      " JOIN productos_terminados p ON p.id = o.producto_id WHERE o.numero >= ?1 COLLATE NOCASE"
      " AND o.numero < ?2 COLLATE NOCASE ORDER BY o.numero COLLATE NOCASE LIMIT ?3",
      false,
      // The products whose description holds the text (id, description).
      "SELECT id, descripcion FROM productos_terminados WHERE descripcion LIKE ?1 ESCAPE '\\'"
      " ORDER BY id LIMIT ?2"};
  static const Consultas conceptos{
      {"cif_catalogo", "id", "descripcion", true},
      "SELECT id, descripcion FROM cif_catalogo WHERE id = ? AND activo = 1",
      "SELECT id, descripcion FROM cif_catalogo WHERE activo = 1 ORDER BY id LIMIT ?",
      "SELECT id, descripcion FROM cif_catalogo WHERE activo = 1"
      " AND CAST(id AS TEXT) LIKE ?1 ESCAPE '\\' ORDER BY id LIMIT ?2",
      true,
      "SELECT id, descripcion FROM cif_catalogo WHERE activo = 1 AND descripcion LIKE ?1 ESCAPE '\\'"
      " ORDER BY id LIMIT ?2"};
  switch (c) {
    case Catalogo::material: return materiales;
    case Catalogo::trabajador: return trabajadores;
    case Catalogo::producto: return productos;
    case Catalogo::orden: return ordenes;
    case Catalogo::concepto: break;
  }
  return conceptos;
}


// Collects labels in order, each once, up to the limit.
class Lista {
 public:
  explicit Lista(int limite) : limite_(static_cast<std::size_t>(std::max(limite, 0))) {}
  bool llena() const { return out_.size() >= limite_; }
  std::size_t faltan() const { return limite_ - out_.size(); }
  void agregar(const std::string& label) {
    if (!llena() && vistos_.insert(label).second) out_.push_back(label);
  }
  // Adds every (key, name) row of a statement.
  void leer(Sentencia& q) {
    while (!llena() && q.executeStep()) agregar(etiqueta(q.getColumn(0).getString(), q.getColumn(1).getString()));
  }
  std::vector<std::string> tomar() { return std::move(out_); }

 private:
  std::size_t limite_;
  std::set<std::string> vistos_;
  std::vector<std::string> out_;
};

}  // namespace

const char* sin_registros(Catalogo catalogo) {
  switch (catalogo) {
    case Catalogo::material: return SIN_MATERIALES;
    case Catalogo::trabajador: return SIN_TRABAJADORES;
    case Catalogo::producto: return SIN_PRODUCTOS;
    case Catalogo::orden: return SIN_ORDENES;
    case Catalogo::concepto: break;
  }
  return SIN_CIF;
}

std::vector<std::string> buscar_etiquetas(Base& db, Catalogo catalogo, const std::string& texto,
                                          int limite) {
  const Consultas& c = consultas(catalogo);
  const std::string t = trim(texto);
  Lista lista(limite);
  if (lista.llena()) return lista.tomar();
  const int pedir = std::max(limite, 0);

  if (t.empty()) {
    Sentencia q(db, c.primeros);
    q.bind(1, pedir);
    lista.leer(q);
    return lista.tomar();
  }
  if (auto id = resolver_etiqueta(db, c.fuente, t)) {
    Sentencia q(db, c.por_id);
    q.bind(1, static_cast<int64_t>(*id));
    lista.leer(q);
  }
  {
    Sentencia q(db, c.por_clave);
    if (c.clave_numerica) {
      q.bind(1, literal_like(t) + "%");
      q.bind(2, pedir);
    } else {
      // Every key that begins with t sorts before t followed by the largest
      // character there is.
      q.bind(1, t);
      q.bind(2, t + "\xF4\x8F\xBF\xBF");
      q.bind(3, pedir);
    }
    lista.leer(q);
  }
  if (lista.llena()) return lista.tomar();

  Sentencia q(db, c.por_nombre);
  q.bind(1, patron_contiene(t));
  q.bind(2, pedir);
  if (catalogo != Catalogo::orden) {
    lista.leer(q);
    return lista.tomar();
  }
  // The newest orders of the matching products, newest first across them.
  struct Fila {
    long long id;
    std::string label;
  };
  std::vector<Fila> filas;
  Sentencia de_producto(db, kOrdenesDeProducto);
  while (q.executeStep()) {
    const long long producto = q.getColumn(0).getInt64();
    const std::string descripcion = q.getColumn(1).getString();
    de_producto.reset();
    de_producto.bind(1, static_cast<int64_t>(producto));
    de_producto.bind(2, static_cast<int64_t>(lista.faltan()));
    while (de_producto.executeStep()) {
      filas.push_back({de_producto.getColumn(0).getInt64(), etiqueta(de_producto.getColumn(1).getString(), descripcion)});
    }
  }
  std::sort(filas.begin(), filas.end(), [](const Fila& a, const Fila& b) { return a.id > b.id; });
  for (const Fila& f : filas) lista.agregar(f.label);
  return lista.tomar();
}

std::vector<std::string> buscar_etiquetas(Catalogo catalogo, const std::string& texto, int limite) {
  Conexion db = get_connection();
  return buscar_etiquetas(db, catalogo, texto, limite);
}

}  // namespace tavik
