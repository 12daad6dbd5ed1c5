// The large benchmark database is only worth measuring if it is a history the
// program could have written: these checks run the filler at a small scale.
#include <gtest/gtest.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "costing/config.h"
#include "costing/inicio.h"
#include "costing/inventory.h"
#include "fill_lib.h"
#include "temp_store.h"
#include "utils/database.h"

namespace tavik {
namespace {

// The filler writes the SQLite file (its pragmas, indexes and triggers set
// aside while it loads).
class Fill : public testing::TempStore {
 protected:
  void SetUp() override {
    SOLO_ARCHIVO();
    testing::TempStore::SetUp();
  }
};

// One movement as read back for the replay. The rows are filled by position, so the five texts
// must stay ahead of the two figures, in the order the replay's loop lists them.
struct Mov {
  std::string tipo, fecha, factura, proveedor, nota_orden;
  double cantidad, costo_unitario;
};

// The part of a kardex line that has to agree between two stores: what is left, what it is worth,
// and the unit cost given to an issue.
struct Linea {
  double cantidad_saldo, total_saldo, costo_unit_salida;
};

// Reads one material's kardex in id order, the order of writing, so that line i of one store can
// be set against line i of another. A material without lines gives an empty vector.
std::vector<Linea> kardex_de(Base& db, long long material) {
  Sentencia q(db,
                      "SELECT cantidad_saldo, total_saldo, costo_unit_salida FROM kardex"
                      " WHERE material_id = ? ORDER BY id");
  q.bind(1, static_cast<int64_t>(material));
  std::vector<Linea> out;
  while (q.executeStep()) out.push_back({col_double(q, "cantidad_saldo"), col_double(q, "total_saldo"),
                                         col_double(q, "costo_unit_salida")});
  return out;
}

// The tolerance follows the size of b, the expected figure, and does not fall below 1e-9. With b =
// 2,000,000 a gap of 0.002 passes; with b = 0.5 only 1e-9 does. A NaN on either side compares
// false and so fails.
bool cerca(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b)); }

// Stock, price and balances of every material agree with its movements.
TEST_F(Fill, ExistenciasYPreciosSonLosDelKardex) {
  fill::llenar({0.002, 11});
  Conexion db = get_connection();
  // Runs a query that gives one number. Where 0 is expected, the query counts the rows that break
  // a rule.
  auto cuenta = [&](const char* sql) { return db.execAndGet(sql).getInt64(); };
  EXPECT_EQ(cuenta("SELECT COUNT(*) FROM movimientos_inventario"), 2000);
  EXPECT_EQ(cuenta("SELECT COUNT(*) FROM kardex"), 2000);
  // Ten years of twelve months: 10 x 12 = 120 periods.
  EXPECT_EQ(cuenta("SELECT COUNT(*) FROM periodos WHERE anio BETWEEN 2016 AND 2025"), 120);
  // The balance on the last kardex line is the stock. A material that never moved has no line, and
  // coalesce turns that NULL into 0; without it the comparison would be NULL and a wrong stock
  // would go uncounted.
  EXPECT_EQ(cuenta("SELECT COUNT(*) FROM materiales m WHERE m.stock_actual <> coalesce("
                   "(SELECT cantidad_saldo FROM kardex k WHERE k.material_id = m.id ORDER BY id DESC LIMIT 1), 0)"),
            0);
  // The price is the unit cost of the latest entry by date, with the higher id winning on a shared
  // date. Materials without movements are left out by the EXISTS.
  EXPECT_EQ(cuenta("SELECT COUNT(*) FROM materiales m WHERE EXISTS (SELECT 1 FROM movimientos_inventario v"
                   " WHERE v.material_id = m.id) AND m.precio_unitario_bs <> (SELECT costo_unitario FROM"
                   " movimientos_inventario v WHERE v.material_id = m.id AND tipo = 'entrada'"
                   " ORDER BY fecha DESC, id DESC LIMIT 1)"),
            0);
  EXPECT_EQ(cuenta("SELECT COUNT(*) FROM kardex WHERE cantidad_saldo < 0"), 0);
  // Dates never go back within a material's history.
  EXPECT_EQ(cuenta("SELECT COUNT(*) FROM kardex a JOIN kardex b ON b.material_id = a.material_id"
                   " AND b.id > a.id AND b.fecha < a.fecha"),
            0);
  // Some issues must cite a real order; otherwise the next check could pass on blank notes alone.
  EXPECT_GT(cuenta("SELECT COUNT(*) FROM movimientos_inventario WHERE tipo = 'salida'"
                   " AND nota_orden IN (SELECT numero FROM ordenes_produccion)"),
            0);
  EXPECT_EQ(cuenta("SELECT COUNT(*) FROM movimientos_inventario WHERE nota_orden <> ''"
                   " AND nota_orden NOT IN (SELECT numero FROM ordenes_produccion)"),
            0);
  Sentencia fk(db, "PRAGMA foreign_key_check");
  EXPECT_FALSE(fk.executeStep()) << "a row points at a missing " << fk.getColumn(2).getString();
}

// The first 60 movements of the busiest material, replayed through registrar_entrada and
// registrar_salida on a fresh store, gives the same kardex, by either method.
TEST_F(Fill, ElKardexEsElQueElInventarioEscribiria) {
  for (const char* metodo : {"1", "2"}) {
    SCOPED_TRACE(std::string("metodo_inventario ") + metodo);
    const auto lleno = root_ / (std::string("lleno_") + metodo);
    const auto repeticion = root_ / (std::string("repeticion_") + metodo);
    set_app_root(lleno);
    init_db();
    // The method is saved before the fill, so the history is valued under it. The same value goes
    // into the second store before the replay.
    save_parametros({{"metodo_inventario", metodo}});
    fill::llenar({0.001, 5});

    Conexion db = get_connection();
    const long long material = db.execAndGet(
        "SELECT material_id FROM movimientos_inventario GROUP BY material_id ORDER BY COUNT(*) DESC LIMIT 1")
                                   .getInt64();
    std::vector<Mov> movs;
    // The rows must be the first ones in id order, not just any sixty: each balance builds on the
    // lines before it, and the replay starts from an empty stock.
    Sentencia q(db,
                        "SELECT tipo, fecha, factura, proveedor, nota_orden, cantidad, costo_unitario"
                        " FROM movimientos_inventario WHERE material_id = ? ORDER BY id LIMIT 60");
    q.bind(1, static_cast<int64_t>(material));
    while (q.executeStep()) {
      movs.push_back({col_text(q, "tipo"), col_text(q, "fecha"), col_text(q, "factura"),
                      col_text(q, "proveedor"), col_text(q, "nota_orden"), col_double(q, "cantidad"),
                      col_double(q, "costo_unitario")});
    }
    std::vector<Linea> esperado = kardex_de(db, material);
    ASSERT_EQ(movs.size(), 60u);
    // Pairs one kardex line with each movement and drops the lines that come after the sixtieth.
    esperado.resize(movs.size());

    set_app_root(repeticion);
    init_db();
    save_parametros({{"metodo_inventario", metodo}});
    MaterialDatos d;
    d.codigo = "R-1";
    d.descripcion = "Repeticion";
    // The new store gives the material its own id, so the replay uses this one and not the id from
    // the filled store.
    const long long id = guardar_material(std::nullopt, d);
    for (const Mov& m : movs) {
      if (m.tipo == "entrada") {
        registrar_entrada({id, m.cantidad, m.costo_unitario, m.factura, m.proveedor, m.fecha, ""});
      } else {
        // Whatever is not an entry is replayed as an issue. No unit cost is handed over: the
        // inventory code works it out, and costo_unit_salida then shows whether the filler reached
        // the same figure.
        registrar_salida({id, m.cantidad, m.fecha, m.nota_orden});
      }
    }
    Conexion db2 = get_connection();
    const std::vector<Linea> obtenido = kardex_de(db2, id);
    ASSERT_EQ(obtenido.size(), esperado.size());
    for (std::size_t i = 0; i < esperado.size(); ++i) {
      // Quantities must be exactly equal, while the amounts below may differ within the tolerance
      // of cerca.
      ASSERT_EQ(obtenido[i].cantidad_saldo, esperado[i].cantidad_saldo) << "linea " << i;
      ASSERT_TRUE(cerca(obtenido[i].total_saldo, esperado[i].total_saldo))
          << "linea " << i << ": " << obtenido[i].total_saldo << " vs " << esperado[i].total_saldo;
      ASSERT_TRUE(cerca(obtenido[i].costo_unit_salida, esperado[i].costo_unit_salida)) << "linea " << i;
    }
  }
}

// One seed, one database; a store that already holds books is refused.
TEST_F(Fill, LaSemillaDecideYNoLlenaDosVeces) {
  // Weighting by id makes the sum depend on which row holds which amount: quantities 2 and 3 on
  // ids 1 and 2 give 8, swapped they give 7. SQLite's total() gives 0.0 for an empty table, where
  // sum() would give NULL.
  auto huella = [] {
    Conexion db = get_connection();
    return db.execAndGet("SELECT total(id * cantidad + costo_total) FROM movimientos_inventario").getDouble() +
           db.execAndGet("SELECT total(id * costo_total_mo) FROM nomina_costos").getDouble();
  };
  double h[3];
  const unsigned long long semillas[] = {3, 3, 4};
  for (int i = 0; i < 3; ++i) {
    // Each round needs a store of its own, since a filled one is refused.
    set_app_root(root_ / std::to_string(i));
    init_db();
    fill::llenar({0.001, semillas[i]});
    h[i] = huella();
  }
  EXPECT_EQ(h[0], h[1]);
  EXPECT_NE(h[0], h[2]);
  // The root still points at the third store, filled in the last round, so this call meets
  // existing books.
  EXPECT_THROW(fill::llenar({0.001, 3}), std::runtime_error);
}

// The fill sets the counting triggers aside while it loads: the home page's
// figures are still the real counts after it, and writes keep moving them.
TEST_F(Fill, LasCuentasDelInicioSonLasReales) {
  fill::llenar({0.001, 5});
  auto iguales = [] {
    Conexion db = get_connection();
    const ResumenInicio r = resumen_inicio();
    EXPECT_EQ(r.movimientos, db.execAndGet("SELECT COUNT(*) FROM movimientos_inventario").getInt64());
    EXPECT_EQ(r.materiales_activos, db.execAndGet("SELECT COUNT(*) FROM materiales WHERE activo = 1").getInt64());
    EXPECT_EQ(r.trabajadores_activos, db.execAndGet("SELECT COUNT(*) FROM trabajadores WHERE activo = 1").getInt64());
    return r;
  };
  const ResumenInicio antes = iguales();
  // Rules out an agreement of zero with zero.
  EXPECT_GT(antes.movimientos, 0);
  Conexion db = get_connection();
  registrar_entrada({db.execAndGet("SELECT MIN(id) FROM materiales WHERE activo = 1").getInt64(), 1, 1, "", "",
                     "2026-01-05", ""});
  // The summary must match a fresh count again and also have moved by exactly one.
  EXPECT_EQ(iguales().movimientos, antes.movimientos + 1);
}

}  // namespace
}  // namespace tavik
