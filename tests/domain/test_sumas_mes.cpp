// A month's purchases, opening balances and indirect issues (and, of these,
// the ones whose note names no order, which the cost structure shares) are
// read from sums the movements keep as they are written (sumas_mes). After
// any mix of writes, flag changes of materials, orders created, renumbered
// and removed, repairs and a migration they must give what adding up the
// month's movements gives, to the cent and far below it.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "costing/inventory.h"
#include "costing/reports.h"
#include "fill_lib.h"
#include "temp_store.h"
#include "utils/database.h"
#include "utils/format.h"
#include "escrituras_azar.h"

namespace tavik::testing {
namespace {

// The four sums of a month the direct way, every movement of it read: the
// indirect ones by the materials' flags as they stand, those for no order by
// the orders as they stand (no order has the note for its number).
SumasMes sumas_directas(Base& db, const std::string& mes) {
  Sentencia q(db,
                      "SELECT TOTAL(CASE v.tipo WHEN 'entrada' THEN v.costo_total"
                      " WHEN 'devolucion_proveedor' THEN -v.costo_total END),"
                      " TOTAL(CASE WHEN v.tipo = 'saldo_inicial' THEN v.costo_total END),"
                      " TOTAL(CASE WHEN v.material_id IN (SELECT m.id FROM materiales m WHERE m.tipo = 'indirecto')"
                      " THEN CASE v.tipo WHEN 'salida' THEN v.costo_total WHEN 'devolucion_almacen'"
                      " THEN -v.costo_total END END),"
                      " TOTAL(CASE WHEN v.material_id IN (SELECT m.id FROM materiales m WHERE m.tipo = 'indirecto')"
                      " AND NOT EXISTS (SELECT 1 FROM ordenes_produccion o WHERE o.numero = v.nota_orden)"
                      " THEN CASE v.tipo WHEN 'salida' THEN v.costo_total WHEN 'devolucion_almacen'"
                      " THEN -v.costo_total END END)"
                      " FROM movimientos_inventario v WHERE substr(v.fecha, 1, 7) = ?");
  q.bind(1, mes);
  SumasMes s;
  if (q.executeStep()) {
    s.compras = q.getColumn(0).getDouble();
    s.saldos_iniciales = q.getColumn(1).getDouble();
    s.indirectos = q.getColumn(2).getDouble();
    s.indirectos_sin_orden = q.getColumn(3).getDouble();
  }
  return s;
}

// Within a hair of half a cent: two accurate sums of the same binary costs
// (here three-decimal costs summed to exact half cents) may fall either side
// of it, as two orders of adding them may.
bool en_medio_centimo(double v) {
  const double centesimos = std::fabs(v) * 100.0;
  return std::fabs(centesimos - std::floor(centesimos) - 0.5) < 1e-7;
}

// Every month of `meses`, each sum kept against the direct one: within 1e-6
// before rounding, and the same cent unless the sum is an exact half cent.
// The first disagreement, empty if none.
std::string desacuerdo(const std::vector<std::string>& meses) {
  Conexion db = get_connection();
  for (const std::string& mes : meses) {
    const SumasMes k = sumas_mes(db, mes);
    const SumasMes d = sumas_directas(db, mes);
    const std::pair<const char*, std::pair<double, double>> pares[] = {
        {"compras", {k.compras, d.compras}},
        {"saldos iniciales", {k.saldos_iniciales, d.saldos_iniciales}},
        {"indirectos", {k.indirectos, d.indirectos}},
        {"indirectos sin orden", {k.indirectos_sin_orden, d.indirectos_sin_orden}}};
    for (const auto& [que, v] : pares) {
      const bool otro_centimo =
          redondear_centimos(v.first) != redondear_centimos(v.second) && !en_medio_centimo(v.second);
      if (otro_centimo || std::fabs(v.first - v.second) > 1e-6) {
        return mes + " " + que + ": kept " + std::to_string(v.first) + ", direct " + std::to_string(v.second);
      }
    }
  }
  return "";
}

const std::vector<std::string> kMeses = meses_entre(2025, 10, 7);  // 2025-10 .. 2026-04

// Lets a repair leave rows that point at nothing, as one made by hand in the
// store can: SQLite stops checking this connection's foreign keys; the
// server has no such switch, so the constraints pointing at materials and
// movements go (the test's database goes with the test).
void sin_claves_foraneas(Base& db) {
  if (!db.en_servidor()) {
    db.exec("PRAGMA foreign_keys=OFF");
    return;
  }
  db.exec("DO $$ DECLARE r record; BEGIN"
          " FOR r IN SELECT conrelid::regclass::text AS tabla, conname FROM pg_constraint WHERE contype = 'f'"
          " AND confrelid IN ('materiales'::regclass, 'movimientos_inventario'::regclass) LOOP"
          " EXECUTE format('ALTER TABLE %I DROP CONSTRAINT %I', r.tabla, r.conname); END LOOP; END $$");
}

// Random writes of every kind that adds to a sum, on dates across several
// months, with materials of both flags; flags changed back and forth; a write
// rolled back; issues noted with an order's number, or one no order has yet;
// orders created with, renumbered to and from, and removed from under such
// numbers; movements deleted, revalued, moved, retyped and renoted in the
// store directly, and a material deleted with its movements left, as a
// repair would.
class Escrituras : public EscriturasAzar {
 public:
  explicit Escrituras(unsigned semilla) : EscriturasAzar(semilla, kMeses) {}

  std::string una() {
    const auto materiales = ids("SELECT id FROM materiales");
    try {
      const int caso = materiales.size() < 4 ? 0 : entre(0, 18);
      if (auto hecha = de_existencias(caso, materiales, true)) return *hecha;
      switch (caso) {
        case 8: {
          // The flag as the material's form saves it: the statement takes the
          // material's issues of every month as of the flag it has now.
          Conexion db = get_connection();
          Sentencia q(db,
                              "UPDATE materiales SET tipo = CASE tipo WHEN 'indirecto' THEN 'directo'"
                              " ELSE 'indirecto' END WHERE id = ?");
          q.bind(1, static_cast<int64_t>(una_de(materiales)));
          q.exec();
          return "cambio de tipo";
        }
        case 9: {
          const long long mat = una_de(materiales);
          try {
            en_escritura([&](Base& db) {
              registrar_entrada(db, EntradaDatos{mat, 7, costo(), "", "", fecha(), ""});
              registrar_salida(db, SalidaDatos{mat, 3, fecha(), ""});
              Sentencia q(db, "UPDATE materiales SET tipo = 'indirecto' WHERE id = ?");
              q.bind(1, static_cast<int64_t>(mat));
              q.exec();
              throw std::runtime_error("deshecha");
            });
          } catch (const std::runtime_error&) {
          }
          return "escritura deshecha";
        }
        case 10: {
          const auto movs = ids("SELECT id FROM movimientos_inventario");
          if (movs.empty()) return "nada";
          Conexion db = get_connection();
          sin_claves_foraneas(db);  // its kardex line stays behind
          Sentencia q(db, "DELETE FROM movimientos_inventario WHERE id = ?");
          q.bind(1, static_cast<int64_t>(una_de(movs)));
          q.exec();
          return "movimiento borrado";
        }
        case 11: {
          const auto movs = ids("SELECT id FROM movimientos_inventario");
          if (movs.empty()) return "nada";
          Conexion db = get_connection();
          sin_claves_foraneas(db);
          // An empty tipo keeps the kind; -1 keeps the material.
          const char* tipos[] = {"", "", "entrada", "salida", "devolucion_almacen", "saldo_inicial", "ajuste"};
          Sentencia q(db,
                              "UPDATE movimientos_inventario SET costo_total = ?1, fecha = ?2,"
                              " tipo = CASE WHEN ?3 = '' THEN tipo ELSE ?3 END,"
                              " material_id = CASE WHEN ?4 < 0 THEN material_id ELSE ?4 END WHERE id = ?5");
          q.bind(1, entre(0, 50000) / 7.0);
          q.bind(2, fecha());
          q.bind(3, tipos[entre(0, 6)]);
          q.bind(4, static_cast<int64_t>(entre(0, 2) == 0 ? una_de(materiales) : -1));
          q.bind(5, static_cast<int64_t>(una_de(movs)));
          // A second opening balance of a material and date is refused by the store.
          q.exec();
          return "movimiento corregido";
        }
        case 12: {
          // A material removed with its movements left behind: they no longer
          // belong to an indirect material.
          Conexion db = get_connection();
          sin_claves_foraneas(db);
          Sentencia q(db, "DELETE FROM materiales WHERE id = ?");
          q.bind(1, static_cast<int64_t>(una_de(materiales)));
          q.exec();
          return "material borrado";
        }
        case 13:
        case 14:
          registrar_salida(SalidaDatos{una_de(materiales), static_cast<double>(entre(1, 30)), fecha(), numero()});
          return "salida para una orden";
        case 15: {
          // A number already noted on issues, or not; one an order has is refused.
          Conexion db = get_connection();
          Sentencia q(db, "INSERT INTO ordenes_produccion (numero) VALUES (?)");
          q.bind(1, numero());
          q.exec();
          return "orden creada";
        }
        case 16: {
          const auto ordenes = ids("SELECT id FROM ordenes_produccion");
          if (ordenes.empty()) return "nada";
          Conexion db = get_connection();
          // Now and then the number it has: an edit that keeps it.
          Sentencia q(db,
                              "UPDATE ordenes_produccion SET numero = CASE WHEN ?1 = '' THEN numero ELSE ?1 END"
                              " WHERE id = ?2");
          q.bind(1, entre(0, 3) == 0 ? std::string() : numero());
          q.bind(2, static_cast<int64_t>(una_de(ordenes)));
          q.exec();
          return "orden renumerada";
        }
        case 17: {
          const auto ordenes = ids("SELECT id FROM ordenes_produccion");
          if (ordenes.empty()) return "nada";
          Conexion db = get_connection();
          Sentencia q(db, "DELETE FROM ordenes_produccion WHERE id = ?");
          q.bind(1, static_cast<int64_t>(una_de(ordenes)));
          q.exec();
          return "orden borrada";
        }
        case 18: {
          const auto movs = ids("SELECT id FROM movimientos_inventario WHERE tipo IN ('salida', 'devolucion_almacen')");
          if (movs.empty()) return "nada";
          Conexion db = get_connection();
          Sentencia q(db, "UPDATE movimientos_inventario SET nota_orden = ? WHERE id = ?");
          if (entre(0, 4) == 0) q.bind(1);
          else q.bind(1, numero());
          q.bind(2, static_cast<int64_t>(una_de(movs)));
          q.exec();
          return "nota de orden corregida";
        }
        default: {
          Conexion db = get_connection();
          sin_claves_foraneas(db);
          Sentencia q(db, "DELETE FROM movimientos_inventario WHERE material_id = ? AND fecha >= ?");
          q.bind(1, static_cast<int64_t>(una_de(materiales)));
          q.bind(2, fecha());
          q.exec();
          return "movimientos de un material borrados desde una fecha";
        }
      }
    } catch (const EntradaInvalida& e) {
      return std::string("rechazo: ") + e.what();
    } catch (const SQLite::Exception&) {
      // A write on what a repair left behind (the movements of a deleted
      // material) refused by the store, whole.
      return "rechazo del almacen";
    } catch (const ErrorServidor& e) {
      // The same on the server: a rule of the books (class 23), nothing else.
      if (e.sqlstate().rfind("23", 0) != 0) throw;
      return "rechazo del almacen";
    }
  }

 private:
  // Few numbers, so notes, orders and renumberings meet; "" notes no order.
  std::string numero() {
    const int n = entre(0, 6);
    return n == 0 ? std::string() : "OP-" + std::to_string(n);
  }
};

using SumasMesGuardadas = TempStore;

TEST_F(SumasMesGuardadas, SiguenACadaEscritura) {
  EXPECT_EQ(desacuerdo(kMeses), "");
  Escrituras e(5);
  std::set<std::string> hechas;
  bool con_indirectos = false, con_orden = false;
  Conexion db = get_connection();
  for (int i = 0; i < 400; ++i) {
    const std::string que = e.una();
    hechas.insert(que);
    ASSERT_EQ(desacuerdo(kMeses), "") << "after write " << i << ": " << que;
    for (const std::string& mes : kMeses) {
      const SumasMes d = sumas_directas(db, mes);
      con_indirectos = con_indirectos || d.indirectos_sin_orden != 0;
      con_orden = con_orden || d.indirectos != d.indirectos_sin_orden;
    }
  }
  // The mix reached every kind of write, and the sums held indirect issues
  // for no order and for an order along the way.
  EXPECT_GE(hechas.size(), 20u);
  EXPECT_TRUE(con_indirectos);
  EXPECT_TRUE(con_orden);
}

// A file from before the sums were kept builds them from its movements at its
// next start, once; so does one whose sums an earlier program kept by other
// triggers under other keys (one sum of every indirect issue). Writes keep
// them from then on.
TEST_F(SumasMesGuardadas, UnArchivoSinEllasLasConstruyeAlAbrir) {
  SOLO_ARCHIVO();  // an older file's migration
  struct Caso {
    int version;
    bool tabla_anterior;  // the table stays, with the earlier keys
  };
  for (const Caso& c : {Caso{3, false}, Caso{4, false}, Caso{4, true}}) {
    SCOPED_TRACE(std::to_string(c.version) + (c.tabla_anterior ? " con tabla anterior" : ""));
    Escrituras e(static_cast<unsigned>(c.version + (c.tabla_anterior ? 10 : 0)));
    for (int i = 0; i < 80; ++i) e.una();
    {
      Conexion db = get_connection();
      Sentencia q(db, "SELECT name FROM sqlite_schema WHERE type = 'trigger' AND name LIKE 'trg_sumas_mes%'");
      std::vector<std::string> nombres;
      while (q.executeStep()) nombres.push_back(q.getColumn(0).getString());
      q.reset();
      ASSERT_EQ(nombres.size(), 9u);
      for (const std::string& t : nombres) db.exec("DROP TRIGGER " + t);
      if (c.tabla_anterior) {
        db.exec("DELETE FROM sumas_mes WHERE clave = 'indirectos_con_orden'");
        db.exec("UPDATE sumas_mes SET clave = 'indirectos' WHERE clave = 'indirectos_sin_orden'");
      } else {
        db.exec("DROP TABLE sumas_mes");
      }
      db.exec("PRAGMA user_version = " + std::to_string(c.version));
    }
    // Movements an older program wrote with nothing kept.
    for (int i = 0; i < 40; ++i) e.una();
    init_db();
    EXPECT_EQ(desacuerdo(kMeses), "");
    init_db();
    EXPECT_EQ(desacuerdo(kMeses), "");
    ASSERT_EQ(escribir_comprobando(e, 40, [] { return desacuerdo(kMeses); }), "");
  }
}

// The filler sets the triggers aside while it loads and builds the sums once
// at the end: every month of its ten years is right, and writes after it keep them.
TEST_F(SumasMesGuardadas, LasDelLlenadoSonLasDeLosMovimientos) {
  SOLO_ARCHIVO();  // the filler writes the file
  fill::llenar({0.002, 7});
  const std::vector<std::string> meses = meses_entre(2015, 12, fill::kMeses + 2);
  EXPECT_EQ(desacuerdo(meses), "");
  {
    // Half the materials turned indirect at once: years of their issues move,
    // those for the filler's orders and those for none.
    Conexion db = get_connection();
    db.exec("UPDATE materiales SET tipo = 'indirecto' WHERE id % 2 = 0");
    double indirectos = 0, sin_orden = 0, compras = 0;
    for (const std::string& mes : meses) {
      const SumasMes d = sumas_directas(db, mes);
      indirectos += std::fabs(d.indirectos);
      sin_orden += std::fabs(d.indirectos_sin_orden);
      compras += std::fabs(d.compras);
    }
    ASSERT_GT(sin_orden, 0);
    ASSERT_GT(indirectos, sin_orden);
    ASSERT_GT(compras, 0);
  }
  EXPECT_EQ(desacuerdo(meses), "");
  Escrituras e(9);
  for (int i = 0; i < 30; ++i) e.una();
  EXPECT_EQ(desacuerdo(meses), "");
}

// The statement follows a material's flag as it stands: a material turned
// indirect after its issues moves them, in every month, out of the direct
// materials consumed and into overhead; turned back, they return.
TEST_F(SumasMesGuardadas, ElEstadoSigueElTipoActualDelMaterial) {
  MaterialDatos m;
  m.codigo = "MP-1";
  m.descripcion = "Pega";
  const long long id = guardar_material(std::nullopt, m);
  registrar_entrada(EntradaDatos{id, 10, 2.5, "F-1", "", "2026-01-05", ""});
  registrar_salida(SalidaDatos{id, 4, "2026-01-10", ""});
  registrar_salida(SalidaDatos{id, 2, "2026-02-10", ""});
  {
    Conexion db = get_connection();
    db.exec("INSERT INTO periodos (anio, mes) VALUES (2026, 1), (2026, 2)");
  }
  struct Caso {
    const char* tipo;
    double indirectos_enero, indirectos_febrero;
  };
  for (const Caso& c : {Caso{"directo", 0, 0}, Caso{"indirecto", 10, 5}, Caso{"directo", 0, 0}}) {
    SCOPED_TRACE(c.tipo);
    m.tipo = c.tipo;
    guardar_material(id, m);
    const EstadoCostos enero = gen_estado("2026-01");
    const EstadoCostos febrero = gen_estado("2026-02");
    ASSERT_TRUE(enero.encontrado && febrero.encontrado);
    EXPECT_DOUBLE_EQ(enero.cifras.compras, 25);
    EXPECT_DOUBLE_EQ(enero.cifras.materiales_indirectos, c.indirectos_enero);
    EXPECT_DOUBLE_EQ(enero.cifras.md_consumidos, 10 - c.indirectos_enero);
    EXPECT_DOUBLE_EQ(febrero.cifras.materiales_indirectos, c.indirectos_febrero);
    EXPECT_DOUBLE_EQ(febrero.cifras.md_consumidos, 5 - c.indirectos_febrero);
  }
}

}  // namespace
}  // namespace tavik::testing
