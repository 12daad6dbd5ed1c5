#include "costing/inicio.h"

#include "utils/database.h"

namespace tavik {

ResumenInicio resumen_inicio() {
  Conexion db = get_connection();
  // Kept by the triggers of every write (contadores): three keyed reads,
  // whatever the size of the books.
  Sentencia q(db, "SELECT valor FROM contadores WHERE nombre = ?");
  auto leer = [&q](const char* nombre) -> long long {
    q.reset();
    q.bind(1, nombre);
    return q.executeStep() ? q.getColumn(0).getInt64() : 0;
  };
  ResumenInicio r;
  r.materiales_activos = leer("materiales_activos");
  r.movimientos = leer("movimientos");
  r.trabajadores_activos = leer("trabajadores_activos");
  return r;
}

}  // namespace tavik
