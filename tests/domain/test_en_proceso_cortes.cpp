// Work in process at several cuts at once must come out, at each cut, bit for
// bit as the engine's own sum of that cut alone, order by order, gives: the
// same values added in the same order, whatever the mix of returns, missing
// costs and charges dated on, before or after a cut. A faster way of reading
// the charges has to keep that.
#include <gtest/gtest.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <map>
#include <random>
#include <set>
#include <string>

#include "costing/terminados.h"
#include "temp_store.h"
#include "utils/database.h"

namespace tavik::testing {
namespace {

// The work in process at `corte` summed by the engine, order by order in id
// order: the orders open on their form or finished at or after the cut. Each
// order's charges are added in the order of their index on the file, named,
// as a server follows no index of its own accord.
CostoOrden por_el_motor(Base& db, const std::string& corte) {
  Sentencia q(db,
                      "SELECT (SELECT TOTAL(v) FROM (SELECT CASE tipo WHEN 'devolucion_almacen' THEN -costo_total"
                      " ELSE costo_total END AS v FROM movimientos_inventario WHERE nota_orden = o.numero"
                      " AND +tipo IN ('salida', 'devolucion_almacen') AND fecha < ?1"
                      " ORDER BY tipo, fecha, costo_total, id) AS c),"
                      " (SELECT TOTAL(costo_total) FROM (SELECT costo_total FROM boletas_trabajo"
                      " WHERE orden_id = o.id AND fecha < ?1 ORDER BY fecha, id) AS c)"
                      " FROM ordenes_produccion o WHERE o.estado NOT IN ('cerrada', 'terminada')"
                      " OR o.id IN (SELECT orden_id FROM ordenes_terminadas WHERE fecha >= ?1) ORDER BY o.id");
  q.bind(1, corte);
  CostoOrden c;
  while (q.executeStep()) {
    c.md += q.getColumn(0).getDouble();
    c.mod += q.getColumn(1).getDouble();
  }
  return c;
}

using EnProcesoCortes = TempStore;

TEST_F(EnProcesoCortes, CadaCorteComoLaSumaDelMotor) {
  std::mt19937 rng(17);
  const auto entre = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
  const auto fecha = [&] {
    const int mes = entre(1, 4), dia = entre(1, 28);
    return "2026-0" + std::to_string(mes) + (dia < 10 ? "-0" : "-") + std::to_string(dia);
  };
  {
    Conexion db = get_connection();
    Transaccion tx(db);
    db.exec("INSERT INTO materiales (codigo, descripcion) VALUES ('MP-1', 'Harina')");
    db.exec("INSERT INTO productos_terminados (codigo, descripcion) VALUES ('P-1', 'Pan')");
    db.exec("INSERT INTO trabajadores (cedula, nombre) VALUES ('V-1', 'Ana')");
    Sentencia orden(db, "INSERT INTO ordenes_produccion (numero, producto_id, cantidad, estado)"
                                " VALUES (?, 1, 10, ?)");
    Sentencia terminada(db, "INSERT INTO ordenes_terminadas (orden_id, producto_id, fecha, cantidad)"
                                    " VALUES (?, 1, ?, 10)");
    Sentencia cargo(db, "INSERT INTO movimientos_inventario (material_id, tipo, cantidad, costo_total,"
                                " fecha, nota_orden) VALUES (1, ?, 1, ?, ?, ?)");
    Sentencia boleta(db, "INSERT INTO boletas_trabajo (trabajador_id, orden_id, fecha, horas, costo_total)"
                                 " VALUES (1, ?, ?, 1, ?)");
    const char* estados[] = {"abierta", "abierta", "en_proceso", "cerrada", "terminada"};
    for (int i = 1; i <= 40; ++i) {
      const std::string numero = "OP-" + std::to_string(i);
      orden.reset();
      orden.bind(1, numero);
      orden.bind(2, estados[entre(0, 4)]);
      orden.exec();
      const long long id = db.getLastInsertRowid();
      if (entre(0, 3) == 0) {
        terminada.reset();
        terminada.bind(1, static_cast<int64_t>(id));
        terminada.bind(2, fecha());
        terminada.exec();
      }
      for (int k = entre(0, 25); k > 0; --k) {
        cargo.reset();
        cargo.bind(1, entre(0, 4) == 0 ? "devolucion_almacen" : "salida");
        // Costs far from whole cents, so the order of adding shows; now and
        // then none at all.
        if (entre(0, 9) == 0) cargo.bind(2);
        else cargo.bind(2, entre(1, 10000000) / 7.0);
        cargo.bind(3, fecha());
        cargo.bind(4, numero);
        cargo.exec();
      }
      for (int k = entre(0, 8); k > 0; --k) {
        boleta.reset();
        boleta.bind(1, static_cast<int64_t>(id));
        boleta.bind(2, fecha());
        boleta.bind(3, entre(1, 1000000) / 3.0);
        boleta.exec();
      }
    }
    tx.commit();
  }
  Conexion db = get_connection();
  // Month boundaries, days and their closes, and a cut a date of the month begins with.
  const std::set<std::string> cortes = {"2026-01", "2026-02", "2026-02-14", "2026-02-14~", "2026-03",
                                        "2026-0:", "2026-04", "2026-04-28~"};
  const std::map<std::string, CostoOrden> juntos = en_proceso_en(db, cortes);
  for (const std::string& c : cortes) {
    SCOPED_TRACE(c);
    const CostoOrden motor = por_el_motor(db, c);
    EXPECT_EQ(juntos.at(c).md, motor.md);
    EXPECT_EQ(juntos.at(c).mod, motor.mod);
    EXPECT_EQ(en_proceso_al(db, c).md, motor.md);
  }
  EXPECT_NE(juntos.at("2026-04-28~").md, 0);
}

}  // namespace
}  // namespace tavik::testing
