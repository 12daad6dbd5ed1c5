#include "utils/derechos.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "utils/format.h"
#include "utils/servidor.h"

namespace tavik {
namespace {

// What each area writes: the tables its pages change, and nothing the
// kept-sum triggers write (they run with the owner's rights). Every area
// reads every table, and may add the month a write falls in; closing and
// reopening a month is the cost accountant's. administrador writes all.
struct Escribe {
  Area area;
  std::vector<const char*> tablas;
};
const Escribe kEscribe[] = {
    {Area::almacen, {"materiales", "categorias_material", "movimientos_inventario", "kardex"}},
    {Area::nomina, {"trabajadores", "boletas_trabajo", "nomina_costos"}},
    {Area::costos,
     {"cif_catalogo", "cif_presupuesto", "cif_reales", "productos_terminados", "bom", "departamentos",
      "ordenes_produccion", "ordenes_terminadas", "despachos", "kardex_pt", "estructuras_generadas",
      "estructuras_generadas_lineas", "inpc_indices", "activos_fijos", "reajuste_ejercicio", "patrimonio_fiscal",
      "tasas_bcv"}},
};

}  // namespace

bool existe_rol(Base& db, const std::string& rol) {
  Sentencia q(db, "SELECT count(*) FROM pg_roles WHERE rolname = ?");
  q.bind(1, rol);
  q.executeStep();
  return q.getColumn(0).getInt64() > 0;
}


const char* texto_area(Area a) {
  switch (a) {
    case Area::almacen: return "almacen";
    case Area::nomina: return "nomina";
    case Area::costos: return "costos";
    case Area::administrador: return "administrador";
  }
  return "";
}

const char* etiqueta_area(Area a) {
  switch (a) {
    case Area::almacen: return "Almacen";
    case Area::nomina: return "Nomina";
    case Area::costos: return "Costos";
    case Area::administrador: return "Administrador";
  }
  return "";
}

std::optional<Area> area_de_texto(std::string_view t) {
  std::string s = trim(t);
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (Area a : kAreas) {
    if (s == texto_area(a)) return a;
  }
  return std::nullopt;
}

std::string rol_de_area(Base& db, Area a) {
  std::string base = db.execAndGet("SELECT current_database()").getString();
  // The server cuts names past 63 bytes, and the four would meet in one: a
  // long database name is shortened, with a hash of it whole (FNV-1a) to
  // keep two long names apart.
  if (base.size() + 1 + std::strlen(texto_area(Area::administrador)) > 63) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : base) h = (h ^ c) * 16777619u;
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", h);
    std::size_t corte = 40;
    while (corte > 0 && (static_cast<unsigned char>(base[corte]) & 0xC0) == 0x80) --corte;  // whole letters
    base = base.substr(0, corte) + "_" + hex;
  }
  return base + "_" + texto_area(a);
}

std::string preparar_derechos(Base& db) {
  if (!db.en_servidor()) return "";
  Servidor& srv = db.servidor().servidor();
  const std::string esquema = srv.identificador(db.execAndGet("SELECT current_schema()").getString());
  db.exec("SAVEPOINT tavik_derechos");
  try {
    for (Area a : kAreas) {
      const std::string nombre = rol_de_area(db, a);
      const std::string rol = srv.identificador(nombre);
      if (!existe_rol(db, nombre)) db.exec("CREATE ROLE " + rol + " NOLOGIN");
      db.exec("GRANT USAGE ON SCHEMA " + esquema + " TO " + rol);
      db.exec("GRANT SELECT ON ALL TABLES IN SCHEMA " + esquema + " TO " + rol);
      // lastval() after an insert reads the table's id sequence.
      db.exec("GRANT USAGE, SELECT ON ALL SEQUENCES IN SCHEMA " + esquema + " TO " + rol);
      db.exec("GRANT INSERT ON periodos TO " + rol);
      if (a == Area::administrador) {
        db.exec("GRANT INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA " + esquema + " TO " + rol);
        continue;
      }
      if (a == Area::costos) db.exec("GRANT UPDATE ON periodos TO " + rol);
      for (const Escribe& e : kEscribe) {
        if (e.area != a) continue;
        for (const char* t : e.tablas) db.exec(std::string("GRANT INSERT, UPDATE, DELETE ON ") + t + " TO " + rol);
      }
    }
    db.exec("RELEASE SAVEPOINT tavik_derechos");
  } catch (const ErrorServidor& e) {
    if (e.tipo() != ErrorServidor::Tipo::permiso) throw;
    db.exec("ROLLBACK TO SAVEPOINT tavik_derechos");
    db.exec("RELEASE SAVEPOINT tavik_derechos");
    return "Su usuario del servidor no puede crear roles (CREATEROLE): las areas de los usuarios no se crearon. "
           "Los libros funcionan para su dueno; vea el README para crear las areas.";
  }
  Sentencia yo(db,
               "INSERT INTO usuarios (nombre, nombre_completo, rol, activo) SELECT ?1, '', 'administrador', 1"
               " WHERE NOT EXISTS (SELECT 1 FROM usuarios WHERE nombre = ?1)");
  yo.bind(1, db.usuario());
  yo.exec();
  return "";
}

}  // namespace tavik
