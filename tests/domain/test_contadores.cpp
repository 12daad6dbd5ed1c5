// The home page's figures are kept by the writes themselves (contadores and
// its triggers): after any mix of writes, refused writes, rolled-back writes
// and the migration of an older file they equal what count(*) finds.
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "costing/inicio.h"
#include "costing/inventory.h"
#include "costing/labor.h"
#include "temp_store.h"
#include "utils/database.h"

namespace tavik::testing {
namespace {

struct Cuentas {
  long long materiales = 0, movimientos = 0, trabajadores = 0;
  bool operator==(const Cuentas&) const = default;
};

void PrintTo(const Cuentas& c, std::ostream* os) {
  *os << "{materiales " << c.materiales << ", movimientos " << c.movimientos << ", trabajadores "
      << c.trabajadores << "}";
}

Cuentas reales() {
  Conexion db = get_connection();
  return {db.execAndGet("SELECT COUNT(*) FROM materiales WHERE activo = 1").getInt64(),
          db.execAndGet("SELECT COUNT(*) FROM movimientos_inventario").getInt64(),
          db.execAndGet("SELECT COUNT(*) FROM trabajadores WHERE activo = 1").getInt64()};
}

Cuentas guardadas() {
  const ResumenInicio r = resumen_inicio();
  return {r.materiales_activos, r.movimientos, r.trabajadores_activos};
}

std::vector<long long> ids(const std::string& sql) {
  Conexion db = get_connection();
  Sentencia q(db, sql);
  std::vector<long long> out;
  while (q.executeStep()) out.push_back(q.getColumn(0).getInt64());
  return out;
}

// Random writes of every kind that changes a count: new materials and
// workers, receipts, issues and both returns, deactivations and deletions
// (refused ones included), a reactivation as an import makes it, and a write
// rolled back after its rows went in.
class Escrituras {
 public:
  explicit Escrituras(unsigned semilla) : rng_(semilla) {}

  template <class T>
  T una_de(const std::vector<T>& v) {
    return v[std::uniform_int_distribution<std::size_t>(0, v.size() - 1)(rng_)];
  }

  // One write; gives what it was, for a failing check's message.
  std::string una() {
    const int tipo = std::uniform_int_distribution<int>(0, 10)(rng_);
    const auto materiales = ids("SELECT id FROM materiales WHERE activo = 1");
    const auto todos = ids("SELECT id FROM materiales");
    try {
      switch (tipo) {
        case 0: {
          MaterialDatos m;
          m.codigo = "MP-" + std::to_string(++serie_);
          m.descripcion = "Material " + std::to_string(serie_);
          guardar_material(std::nullopt, m);
          return "material nuevo";
        }
        case 1:
        case 2:
          if (materiales.empty()) return "nada";
          registrar_entrada(EntradaDatos{una_de(materiales), 10, 2.5, "F-1", "", "2026-02-05", ""});
          return "entrada";
        case 3:
          if (materiales.empty()) return "nada";
          registrar_salida(SalidaDatos{una_de(materiales), 4, "2026-02-06", ""});
          return "salida";
        case 4: {
          const auto entradas = ids("SELECT id FROM movimientos_inventario WHERE tipo = 'entrada'");
          if (entradas.empty()) return "nada";
          registrar_devolucion_proveedor(DevolucionDatos{una_de(entradas), 1, "2026-02-07"});
          return "devolucion a proveedor";
        }
        case 5: {
          const auto salidas = ids("SELECT id FROM movimientos_inventario WHERE tipo = 'salida'");
          if (salidas.empty()) return "nada";
          registrar_devolucion_almacen(DevolucionDatos{una_de(salidas), 1, "2026-02-07"});
          return "devolucion de produccion";
        }
        case 6:
          if (todos.empty()) return "nada";
          desactivar_material(una_de(todos));
          return "material desactivado";
        case 7:
          if (todos.empty()) return "nada";
          eliminar_material(una_de(todos));
          return "material eliminado";
        case 8: {
          TrabajadorForm t;
          t.cedula = "V-" + std::to_string(++serie_);
          t.nombre = "Trabajador " + std::to_string(serie_);
          t.salario = "1000";
          save_trab(std::nullopt, t);
          return "trabajador nuevo";
        }
        case 9: {
          const auto trabajadores = ids("SELECT id FROM trabajadores");
          if (trabajadores.empty()) return "nada";
          const long long id = una_de(trabajadores);
          if (std::bernoulli_distribution(0.5)(rng_)) {
            del_trab(id);
            return "trabajador desactivado";
          }
          eliminar_trabajador(id);
          return "trabajador eliminado";
        }
        default: {
          // What an import does to a known code: the record is active again.
          en_escritura([&](Base& db) {
            db.exec("UPDATE materiales SET activo = 1 WHERE id = (SELECT MIN(id) FROM materiales WHERE activo = 0)");
            db.exec("UPDATE trabajadores SET activo = 1 WHERE id = (SELECT MIN(id) FROM trabajadores WHERE activo = 0)");
          });
          if (!materiales.empty()) {
            // Written and rolled back: the counts go back with the rows.
            try {
              en_escritura([&](Base& db) {
                registrar_entrada(db, EntradaDatos{materiales.front(), 1, 1, "", "", "2026-02-05", ""});
                db.exec("UPDATE materiales SET activo = 0");
                throw std::runtime_error("deshecha");
              });
            } catch (const std::runtime_error&) {
            }
          }
          return "reactivacion y escritura deshecha";
        }
      }
    } catch (const EntradaInvalida& e) {
      return std::string("rechazo: ") + e.what();
    }
  }

 private:
  std::mt19937 rng_;
  int serie_ = 0;
};

using Contadores = TempStore;

TEST_F(Contadores, SiguenACadaEscritura) {
  EXPECT_EQ(guardadas(), (Cuentas{0, 0, 0}));
  Escrituras e(26);
  for (int i = 0; i < 300; ++i) {
    const std::string que = e.una();
    ASSERT_EQ(guardadas(), reales()) << "after write " << i << ": " << que;
  }
  // The mix reached every count in both directions.
  EXPECT_GT(reales().movimientos, 0);
  EXPECT_GT(ids("SELECT id FROM materiales WHERE activo = 0").size() + ids("SELECT id FROM trabajadores WHERE activo = 0").size(), 0u);
}

// A file of version 3 has no counts: its first start counts its rows once,
// later starts keep the figures and writes move them.
TEST_F(Contadores, UnArchivoAnteriorLasCuentaUnaVez) {
  SOLO_ARCHIVO();  // an older file's migration
  Escrituras e(3);
  for (int i = 0; i < 120; ++i) e.una();
  {
    Conexion db = get_connection();
    std::vector<std::string> disparadores;
    Sentencia q(db, "SELECT name FROM sqlite_master WHERE type = 'trigger' AND tbl_name <> 'contadores'");
    while (q.executeStep()) disparadores.push_back(q.getColumn(0).getString());
    q.reset();
    for (const auto& t : disparadores) db.exec("DROP TRIGGER " + t);
    db.exec("DROP TABLE contadores");
    db.exec("PRAGMA user_version = 3");
  }
  // Rows a version-3 program wrote with no triggers in place.
  for (int i = 0; i < 60; ++i) e.una();
  const Cuentas antes = reales();
  ASSERT_GT(antes.movimientos, 0);

  init_db();
  EXPECT_EQ(guardadas(), antes);
  init_db();
  EXPECT_EQ(guardadas(), antes);
  for (int i = 0; i < 60; ++i) {
    const std::string que = e.una();
    ASSERT_EQ(guardadas(), reales()) << "after write " << i << ": " << que;
  }
}

}  // namespace
}  // namespace tavik::testing
