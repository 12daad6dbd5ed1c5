#include "costing/inicio.h"

#include "utils/database.h"

namespace tavik {

ResumenInicio resumen_inicio() {
  SQLite::Database db = get_connection();
  ResumenInicio r;
  r.materiales_activos = db.execAndGet("SELECT COUNT(*) FROM materiales WHERE activo = 1").getInt64();
  r.movimientos = db.execAndGet("SELECT COUNT(*) FROM movimientos_inventario").getInt64();
  r.trabajadores_activos =
      db.execAndGet("SELECT COUNT(*) FROM trabajadores WHERE activo = 1").getInt64();
  return r;
}

}  // namespace tavik
