// Correcting mistakes and closing a month: returns to the supplier and from
// production by PEPS and CPP, closed periods refusing every write of theirs,
// and deletes refused while something refers to the record.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "costing/config.h"
#include "costing/inventory.h"
#include "costing/job_cost.h"
#include "costing/labor.h"
#include "costing/overhead.h"
#include "costing/payroll.h"
#include "costing/production.h"
#include "costing/reajuste.h"
#include "costing/reports.h"
#include "ambos_motores.h"
#include "temp_store.h"
#include "utils/database.h"

namespace tavik {
namespace {
using testing::mensaje_de;
using testing::volcado_de_libros;

// Half a cent: expected amounts are written to two decimals, and a difference of one whole cent
// must fail.
constexpr double kCent = 0.005;

// Shared ground for the tests below: short calls that write through the real stock functions, and
// a check of the stored result. Most helpers are static, so the functions kept in the case tables
// can call them without holding the fixture.
class Cierres : public testing::TempStore {
 protected:
  long long material(const std::string& codigo = "MP-1", const std::string& tipo = "directo") {
    MaterialDatos d;
    d.codigo = codigo;
    d.descripcion = "Material " + codigo;
    d.tipo = tipo;
    return guardar_material(std::nullopt, d);
  }
  // Written straight into the parameters table, 1 for PEPS and 2 for CPP. It governs the movements
  // registered after it, so each test sets it before its first receipt.
  static void metodo(MetodoValuacion m) {
    Conexion db = get_connection();
    Sentencia q(db, "UPDATE parametros_legales SET valor = ? WHERE clave = 'metodo_inventario'");
    q.bind(1, m == MetodoValuacion::PEPS ? 1.0 : 2.0);
    q.exec();
  }
  // Returns the movement's id, which a later return to the supplier gives as its origin.
  static long long entrada(long long mat, double cant, double costo, const std::string& fecha) {
    return registrar_entrada(EntradaDatos{mat, cant, costo, "F-1", "Prov", fecha, ""});
  }
  // `nota` carries the order's number when the issue is for one: "OP-1" is how the job cost sheet
  // later finds the material.
  static SalidaResultado salida(long long mat, double cant, const std::string& fecha,
                                const std::string& nota = "") {
    return registrar_salida(SalidaDatos{mat, cant, fecha, nota});
  }
  static Saldo saldo(long long mat) {
    Conexion db = get_connection();
    return saldo_actual(db, mat);
  }
  // A month already there is left as it is, its state included.
  static void periodo(int anio, int mes) {
    Conexion db = get_connection();
    Sentencia q(db, "INSERT OR IGNORE INTO periodos (anio, mes) VALUES (?, ?)");
    q.bind(1, anio);
    q.bind(2, mes);
    q.exec();
  }
  // stock = last kardex balance = receipts and production returns less
  // issues and supplier returns; one kardex line per movement.
  static void invariantes(long long mat, const std::string& donde) {
    Conexion db = get_connection();
    // The stock is derived in three other ways: the balance on the newest kardex line, the signed
    // sum of movements, and the kardex columns. The columns agree because a return is a negative
    // quantity in the column it corrects: with 150 received, 120 issued and 20 sent back, 130 -
    // 120 = 10. The newest line is taken by id, the order of writing, not by date.
    Sentencia q(db,
                        "SELECT m.stock_actual,"
                        " (SELECT cantidad_saldo FROM kardex WHERE material_id = m.id ORDER BY id DESC LIMIT 1) AS k,"
                        " (SELECT SUM(CASE WHEN tipo IN ('entrada', 'devolucion_almacen') THEN cantidad"
                        "  ELSE -cantidad END) FROM movimientos_inventario WHERE material_id = m.id) AS mv,"
                        " (SELECT SUM(cantidad_entrada) - SUM(cantidad_salida) FROM kardex WHERE material_id = m.id) AS cols,"
                        " (SELECT COUNT(*) FROM kardex WHERE material_id = m.id) AS nk,"
                        " (SELECT COUNT(*) FROM movimientos_inventario WHERE material_id = m.id) AS nm,"
                        " (SELECT COUNT(DISTINCT movimiento_id) FROM kardex WHERE material_id = m.id) AS nd"
                        " FROM materiales m WHERE m.id = ?");
    q.bind(1, static_cast<int64_t>(mat));
    // On failure this leaves only invariantes, not the test that called it.
    ASSERT_TRUE(q.executeStep());
    const double stock = q.getColumn("stock_actual").getDouble();
    EXPECT_NEAR(stock, q.getColumn("k").getDouble(), 1e-6) << donde;
    EXPECT_NEAR(stock, q.getColumn("mv").getDouble(), 1e-6) << donde;
    EXPECT_NEAR(stock, q.getColumn("cols").getDouble(), 1e-6) << donde;
    EXPECT_EQ(q.getColumn("nk").getInt64(), q.getColumn("nm").getInt64()) << donde;
    // Together with the line above, this rules out a movement with two kardex lines hiding another
    // that has none.
    EXPECT_EQ(q.getColumn("nk").getInt64(), q.getColumn("nd").getInt64()) << donde;
    // The value of what is left may miss zero by rounding, but a return must not take out more
    // money than the balance held.
    EXPECT_GE(saldo(mat).total, -1e-6) << donde;
  }
};

// ---- returns, by each method -----------------------------------------------------------

// One step after the receipts 100 @ 2.00 (2026-02-01) and 50 @ 2.60
// (2026-02-05): an issue, a return to the supplier of receipt 0 or 1, or a
// return from production of an earlier issue (by its order among the issues).
struct Paso {
  enum Tipo { salida, proveedor, almacen } tipo;
  double cantidad;
  // Position, not id: among the two receipts for `proveedor`, among the issues made so far for
  // `almacen`. An issue does not read it.
  int origen = 0;
};

// One short history and what its last step must do. A case with `rechazo` leaves the figures at
// zero, since they are compared only for accepted steps.
struct CasoDevolucion {
  const char* nombre;
  MetodoValuacion metodo;
  std::vector<Paso> pasos;
  // The last step: its refusal, or its total and the kardex line it left.
  std::string rechazo;
  double total = 0;
  // Signs follow the kardex: a return to the supplier is a negative receipt and a return from
  // production a negative issue, so the sides do not swap.
  double ent_cant = 0, ent_total = 0, sal_cant = 0, sal_total = 0;
  double saldo_cant = 0, saldo_total = 0;
};

// Plays each short history on an emptied stock. By PEPS a supplier return is limited to what is
// left of its own layer; by CPP, to the smaller of the receipt and the stock.
TEST_F(Cierres, ReturnsBothWaysByEachMethod) {
  using P = Paso;
  using M = MetodoValuacion;
  // PEPS: the issue of 120 costs 200.00 + 52.00 = 252.00, or 2.10 each, so 20 back from production
  // are worth 42.00 and raise 78.00 to 120.00. CPP: 330.00 / 150 = 2.20 each. A supplier return
  // still leaves at its receipt's price, 20 x 2.60 = 52.00 out of 66.00, but one that empties the
  // stock takes all the value: 30 units at 2.00 would be 60.00 and leave 6.00 on no units, so
  // 66.00 goes.
  const std::vector<CasoDevolucion> casos = {
      // PEPS: issue 120 = 100 x 2.00 + 20 x 2.60 leaves 30 of the second layer.
      {"PEPS proveedor dentro de la capa", M::PEPS, {{P::salida, 120}, {P::proveedor, 20, 1}}, "",
       52.00, -20, -52.00, 0, 0, 10, 26.00},
      {"PEPS proveedor toda la capa", M::PEPS, {{P::salida, 120}, {P::proveedor, 30, 1}}, "",
       78.00, -30, -78.00, 0, 0, 0, 0},
      {"PEPS proveedor mas que la capa", M::PEPS, {{P::salida, 120}, {P::proveedor, 31, 1}},
       "Cantidad mayor a lo que queda de esa entrada. Disponible: 30.00"},
      {"PEPS proveedor de lo ya consumido", M::PEPS, {{P::salida, 120}, {P::proveedor, 1, 0}},
       "Cantidad mayor a lo que queda de esa entrada. Disponible: 0.00"},
      {"PEPS proveedor antes de salidas", M::PEPS, {{P::proveedor, 40, 0}}, "", 80.00, -40, -80.00,
       0, 0, 110, 250.00},
      // The layer less what went back: the next issue takes 60 @ 2.00 then 40 @ 2.60.
      {"PEPS salida tras devolver", M::PEPS, {{P::proveedor, 40, 0}, {P::salida, 100}}, "", 224.00,
       0, 0, 100, 224.00, 10, 26.00},
      {"PEPS almacen", M::PEPS, {{P::salida, 120}, {P::almacen, 20, 0}}, "", 42.00, 0, 0, -20,
       -42.00, 50, 120.00},
      // What came back is a layer at 2.10, newer than the 30 left @ 2.60.
      {"PEPS salida tras reintegro", M::PEPS, {{P::salida, 120}, {P::almacen, 20, 0}, {P::salida, 40}},
       "", 99.00, 0, 0, 40, 99.00, 10, 21.00},
      {"PEPS almacen mas que lo salido", M::PEPS, {{P::salida, 120}, {P::almacen, 121, 0}},
       "Cantidad mayor a lo que falta por devolver de esa salida. Disponible: 120.00"},
      {"PEPS almacen dos veces", M::PEPS, {{P::salida, 120}, {P::almacen, 100, 0}, {P::almacen, 21, 0}},
       "Cantidad mayor a lo que falta por devolver de esa salida. Disponible: 20.00"},
      // CPP: issue 120 x 2.20 leaves 30 / 66.00.
      {"CPP proveedor", M::CPP, {{P::salida, 120}, {P::proveedor, 20, 1}}, "", 52.00, -20, -52.00, 0,
       0, 10, 14.00},
      {"CPP proveedor vacia el stock", M::CPP, {{P::salida, 120}, {P::proveedor, 30, 0}}, "", 66.00,
       -30, -66.00, 0, 0, 0, 0},
      {"CPP proveedor mas que el stock", M::CPP, {{P::salida, 120}, {P::proveedor, 31, 1}},
       "Cantidad mayor a lo que queda de esa entrada. Disponible: 30.00"},
      {"CPP proveedor mas que la entrada", M::CPP, {{P::proveedor, 51, 1}},
       "Cantidad mayor a lo que queda de esa entrada. Disponible: 50.00"},
      {"CPP almacen", M::CPP, {{P::salida, 120}, {P::almacen, 20, 0}}, "", 44.00, 0, 0, -20, -44.00,
       50, 110.00},
      {"cantidad cero", M::CPP, {{P::salida, 10}, {P::almacen, 0, 0}}, "La cantidad debe ser mayor a 0."},
  };
  for (const CasoDevolucion& c : casos) {
    SCOPED_TRACE(c.nombre);
    {
      Conexion db = get_connection();
      // Rows that refer to a material go before the material itself, and the same code can then be
      // used again by the next case.
      db.exec("DELETE FROM kardex; DELETE FROM movimientos_inventario; DELETE FROM materiales");
    }
    metodo(c.metodo);
    const long long mat = material();
    // The elements of a braced list are evaluated from left to right, so index 0 is the receipt at
    // 2.00 and index 1 the one at 2.60.
    const std::vector<long long> entradas = {entrada(mat, 100, 2.00, "2026-02-01"),
                                             entrada(mat, 50, 2.60, "2026-02-05")};
    std::vector<long long> salidas;
    std::string mensaje;
    double total = 0;
    for (const Paso& p : c.pasos) {
      // Overwritten at each step, so what remains is the answer to the last one, the step the case
      // describes. A refused step leaves `total` as it was.
      mensaje = mensaje_de([&] {
        if (p.tipo == Paso::salida) {
          const SalidaResultado r = salida(mat, p.cantidad, "2026-02-10", "OP-1");
          // Kept in order of issue: a later step's `origen` indexes this list, and at() throws if
          // the issue it names was not made.
          salidas.push_back(r.movimiento_id);
          total = r.valuacion.costo_total;
        } else if (p.tipo == Paso::proveedor) {
          total = registrar_devolucion_proveedor({entradas.at(p.origen), p.cantidad, "2026-02-12"})
                      .valuacion.costo_total;
        } else {
          total = registrar_devolucion_almacen({salidas.at(p.origen), p.cantidad, "2026-02-12"})
                      .valuacion.costo_total;
        }
      });
    }
    // Checked before looking at the answer, so a refused return must leave the books balanced too.
    invariantes(mat, c.nombre);
    if (!c.rechazo.empty()) {
      EXPECT_EQ(mensaje, c.rechazo);
      continue;
    }
    ASSERT_EQ(mensaje, "<aceptado>");
    EXPECT_NEAR(total, c.total, kCent);
    // The line the last step wrote, with the balance after it.
    const KardexLinea k = get_kardex(mat).back();
    EXPECT_NEAR(k.cantidad_entrada, c.ent_cant, 1e-9);
    EXPECT_NEAR(k.total_entrada, c.ent_total, kCent);
    EXPECT_NEAR(k.cantidad_salida, c.sal_cant, 1e-9);
    EXPECT_NEAR(k.total_salida, c.sal_total, kCent);
    EXPECT_NEAR(k.cantidad_saldo, c.saldo_cant, 1e-9);
    EXPECT_NEAR(k.total_saldo, c.saldo_total, kCent);
    const Paso::Tipo ultimo = c.pasos.back().tipo;
    // Returns also show their kind: the stored type and the short code printed on the kardex, DVP
    // for the supplier and DVA for production.
    if (ultimo != Paso::salida) {
      EXPECT_EQ(k.tipo, ultimo == Paso::proveedor ? kMovDevProveedor : kMovDevAlmacen);
      EXPECT_EQ(tipo_kardex_corto(k.tipo), ultimo == Paso::proveedor ? "DVP" : "DVA");
    }
  }
}

// A reference model of first in, first out with returns, walked against the
// store over random histories: issue costs and what each receipt can still
// return agree, and the stock invariants hold after every step.
TEST_F(Cierres, RandomHistoriesWithReturnsKeepTheInvariants) {
  // A fixed seed, with plain remainders instead of the library's distributions, whose results may
  // differ between implementations: the histories are the same wherever the test runs.
  std::mt19937 rng(21);
  for (int historia = 0; historia < 6; ++historia) {
    // A material of its own for each history, so stock and layers from an earlier one cannot mix
    // in.
    const long long mat = material("R-" + std::to_string(historia));
    struct Capa {
      long long entrada_id;  // 0 for what came back from production
      double restante, costo;
    };
    // Used-up layers stay in the list at zero. That keeps the oldest-first order by position alone
    // and lets a receipt be found by its id however little of it is left.
    std::vector<Capa> capas;  // oldest first
    struct Emitida {
      long long id;
      // `pendiente` is what production can still send back of this issue; `costo` is the unit cost
      // it left at, which is also the cost at which it returns.
      double pendiente, costo;
    };
    std::vector<Emitida> salidas;
    std::vector<long long> entradas;
    double stock = 0;
    int dia = 1;
    for (int paso = 0; paso < 120; ++paso) {
      // One method per history: switching methods mid-way values the balance
      // by two rules at once, which no return can make consistent.
      const MetodoValuacion m = historia % 3 == 2 ? MetodoValuacion::CPP : MetodoValuacion::PEPS;
      metodo(m);
      // Turns the day count into a date with months of 28 days, valid in any month: 1 is
      // 2026-01-02 and 28 is 2026-02-01. The count stops at 224, which is 2026-09-01, so the month
      // keeps one digit after the written zero.
      const std::string fecha = "2026-0" + std::to_string(1 + dia / 28) + "-" +
                                (dia % 28 + 1 < 10 ? "0" : "") + std::to_string(dia % 28 + 1);
      // Moves on about one step in six, and never back: many movements share a date, and the order
      // of writing has to settle which came first.
      if (rng() % 6 == 0 && dia < 8 * 28) ++dia;
      const int que = rng() % 4;
      const std::string donde = "historia " + std::to_string(historia) + " paso " + std::to_string(paso);
      // With less than one unit on hand a receipt is forced, whatever was drawn. The first step is
      // therefore a receipt, so the supplier branch never picks from an empty list.
      if (que == 0 || stock < 1) {
        // Quantities are halves, which a double holds exactly, so long histories add up without
        // drift; costs run from 0.01 to 5.00.
        const double cant = 0.5 * (1 + rng() % 60), costo = 0.01 * (1 + rng() % 500);
        const long long id = entrada(mat, cant, costo, fecha);
        capas.push_back({id, cant, costo});
        entradas.push_back(id);
        stock += cant;
      } else if (que == 1) {
        // Never more than the stock, so the store has no reason to refuse it.
        const double cant = std::min(stock, 0.5 * (1 + rng() % 40));
        double esperado = 0, falta = cant;
        // Takes from the oldest layer until nothing is missing. With 10 at 2.00 and 5 at 3.00, an
        // issue of 12 costs 20.00 + 6.00 and leaves 3 in the second layer; layers at zero
        // contribute nothing.
        for (Capa& c : capas) {
          const double t = std::min(c.restante, falta);
          esperado += t * c.costo;
          c.restante -= t;
          falta -= t;
        }
        const SalidaResultado r = salida(mat, cant, fecha);
        // The layers are worked out under CPP too, but mean nothing for its cost, so only PEPS is
        // compared.
        if (m == MetodoValuacion::PEPS) EXPECT_NEAR(r.valuacion.costo_total, esperado, 1e-6) << donde;
        salidas.push_back({r.movimiento_id, cant, r.valuacion.costo_unitario});
        stock -= cant;
      } else if (que == 2) {
        const long long id = entradas[rng() % entradas.size()];
        // Found for any receipt: each one added a layer with its id, and layers from production
        // carry 0. The pointer stays good because nothing is added to the list before its last
        // use.
        Capa* capa = nullptr;
        for (Capa& c : capas) {
          if (c.entrada_id == id) capa = &c;
        }
        double disponible = 0;
        {
          Conexion db = get_connection();
          // Asked of the store rather than the model, since under CPP the model does not follow
          // what a receipt can still return. The block ends the use of this connection before the
          // return is written.
          disponible = disponible_devolucion_proveedor(db, id);
        }
        if (m == MetodoValuacion::PEPS) EXPECT_NEAR(disponible, capa->restante, 1e-6) << donde;
        // Nothing has been written in this step, so there is nothing new to check.
        if (disponible < 0.5) continue;
        const double cant = std::min(disponible, 0.5 * (1 + rng() % 20));
        // Whether the return takes all the stock, within rounding. By CPP it then carries the
        // whole remaining value, which can exceed the receipt's price, so no upper limit is
        // expected of it below.
        const bool vacia = cant > stock - 1e-6;
        const DevolucionResultado r = registrar_devolucion_proveedor({id, cant, fecha});
        if (m == MetodoValuacion::PEPS) {
          EXPECT_NEAR(r.valuacion.costo_total, cant * capa->costo, 1e-6) << donde;
          // The reference takes it from that layer.
          capa->restante -= cant;
        } else if (!vacia) {
          // A limit and not an equality: by CPP the return may come out at less than the receipt's
          // price, but not above it while stock remains.
          EXPECT_LE(r.valuacion.costo_total, cant * capa->costo + 1e-9) << donde;
        }
        stock -= cant;
      } else if (!salidas.empty()) {
        Emitida& s = salidas[rng() % salidas.size()];
        if (s.pendiente < 0.5) continue;
        const double cant = std::min(s.pendiente, 0.5 * (1 + rng() % 20));
        registrar_devolucion_almacen({s.id, cant, fecha});
        // Goes to the end of the list: what comes back is the newest layer, at the cost of its
        // issue, and is used after all that was already there.
        capas.push_back({0, cant, s.costo});
        s.pendiente -= cant;
        stock += cant;
      }
      invariantes(mat, donde);
      // After a first disagreement the model and the store have parted, and further steps would
      // only repeat the failure.
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// The statement's purchases are net of returns to the supplier; what comes
// back from production leaves the order's sheet and the month's materials.
TEST_F(Cierres, ReturnsReachTheStatementAndTheJobCostSheet) {
  metodo(MetodoValuacion::PEPS);
  periodo(2026, 2);
  // One material of each kind, because the statement reports direct and indirect use apart.
  const long long dir = material("D-1", "directo");
  const long long ind = material("I-1", "indirecto");
  {
    Conexion db = get_connection();
    db.exec("INSERT INTO productos_terminados (codigo, descripcion) VALUES ('P-1', 'Pan')");
    // The order points at product 1, the id the insert above receives in a fresh store.
    db.exec("INSERT INTO ordenes_produccion (numero, producto_id, cantidad) VALUES ('OP-1', 1, 10)");
  }
  const long long e = entrada(dir, 100, 2.00, "2026-02-01");
  entrada(ind, 10, 5.00, "2026-02-01");
  const long long s = salida(dir, 60, "2026-02-03", "OP-1").movimiento_id;
  // Has no order in its note, so it counts in the month's indirect materials and stays off the
  // sheet of OP-1.
  const long long si = salida(ind, 4, "2026-02-03").movimiento_id;
  registrar_devolucion_proveedor({e, 10, "2026-02-04"});  // 20.00 back to the supplier
  registrar_devolucion_almacen({s, 15, "2026-02-05"});    // 30.00 back from OP-1
  registrar_devolucion_almacen({si, 1, "2026-02-05"});    // 5.00 of indirect material

  const CostosMes c = gen_estado("2026-02").cifras;
  EXPECT_NEAR(c.compras, 200.00 + 50.00 - 20.00, kCent);
  // On hand: 100 - 10 - 60 + 15 = 45 @ 2.00 and 10 - 4 + 1 = 7 @ 5.00.
  EXPECT_NEAR(c.inventario_final, 90.00 + 35.00, kCent);
  // Net use is (60 - 15) x 2.00 = 90.00 direct and (4 - 1) x 5.00 = 15.00 indirect. It squares
  // with the lines above: with no opening stock, purchases of 230.00 less 125.00 on hand give
  // 105.00.
  EXPECT_NEAR(c.materiales_usados, 90.00 + 15.00, kCent);
  EXPECT_NEAR(c.materiales_indirectos, 15.00, kCent);
  EXPECT_NEAR(c.md_consumidos, 90.00, kCent);

  const std::optional<HojaCosto> h = calc_hoja("OP-1");
  // Stops here if the order has no sheet, since the next line dereferences it.
  ASSERT_TRUE(h);
  EXPECT_NEAR(h->md, 120.00 - 30.00, kCent);
}

// A file of the previous version (2) lacks the link of a return to its
// receipt or issue: it gains it at its next start, and returns work on it.
TEST_F(Cierres, AnOlderFileGainsTheReturnLink) {
  SOLO_ARCHIVO();  // an older file's migration
  const long long mat = material();
  // Registered before the column is taken away, so the migration has to keep a receipt that was
  // already stored.
  const long long e = entrada(mat, 10, 2, "2026-02-01");
  {
    Conexion db = get_connection();
    // The index has to go first: SQLite refuses to drop a column that an index still uses.
    db.exec("DROP INDEX idx_mov_origen");
    db.exec("ALTER TABLE movimientos_inventario DROP COLUMN origen_id");
    // Sets the file back to version 2, so that the next init_db meets it as an older one.
    db.exec("PRAGMA user_version = 2");
  }
  init_db();
  {
    Conexion db = get_connection();
    EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM pragma_table_info('movimientos_inventario')"
                            " WHERE name = 'origen_id'").getInt(), 1);
    EXPECT_EQ(db.execAndGet("PRAGMA user_version").getInt(), kVersionEsquema);
  }
  EXPECT_NEAR(registrar_devolucion_proveedor({e, 4, "2026-02-02"}).valuacion.costo_total, 8.0, 1e-9);
  invariantes(mat, "older file");
}

// ---- closed months ---------------------------------------------------------------------

class PeriodoCerrado : public Cierres {
 protected:
  // Leaves January 2026 with something of each kind to write, change or delete, and February as
  // the open month beside it. Rows outside the stock are inserted directly, and in a fresh store
  // each first row gets id 1, the id the cases use.
  void SetUp() override {
    Cierres::SetUp();
    periodo(2026, 1);
    periodo(2026, 2);
    mat_ = material();
    // Receipt and issue are dated before January, so that returns dated in January have an origin
    // outside the month being closed.
    entrada_ = entrada(mat_, 100, 2, "2025-12-20");
    salida_ = salida(mat_, 10, "2025-12-21", "OP-1").movimiento_id;
    Conexion db = get_connection();
    db.exec("INSERT INTO trabajadores (cedula, nombre, salario_basico_mensual) VALUES ('V-1', 'Ana', 1000)");
    db.exec("INSERT INTO cif_catalogo (descripcion) VALUES ('Luz')");
    db.exec("INSERT INTO productos_terminados (codigo, descripcion) VALUES ('P-1', 'Pan')");
    // Index values for the two Januaries, which with the asset below give the January adjustment
    // something to work on once the month is open again.
    db.exec("INSERT INTO inpc_indices (anio, mes, valor) VALUES (2025, 1, 100), (2026, 1, 150)");
    db.exec("INSERT INTO activos_fijos (rubro, descripcion, fecha_origen, costo_historico, inpc_origen)"
            " VALUES ('Maquinaria', 'Horno', '2024-01-10', 1000, 80)");
    // The month is looked up by year and number instead of assuming its id.
    db.exec("INSERT INTO ordenes_produccion (numero, producto_id, cantidad, periodo_id)"
            " VALUES ('OP-1', 1, 10, (SELECT id FROM periodos WHERE anio = 2026 AND mes = 1))");
    db.exec("INSERT INTO boletas_trabajo (trabajador_id, fecha, horas) VALUES (1, '2026-01-05', 8)");
    db.exec("INSERT INTO cif_presupuesto (periodo_id, cif_id, monto_presupuestado)"
            " VALUES ((SELECT id FROM periodos WHERE anio = 2026 AND mes = 1), 1, 100)");
    db.exec("INSERT INTO cif_reales (periodo_id, cif_id, monto_real)"
            " VALUES ((SELECT id FROM periodos WHERE anio = 2026 AND mes = 1), 1, 90)");
    db.exec("INSERT INTO patrimonio_fiscal (periodo_id, concepto, monto_historico)"
            " VALUES ((SELECT id FROM periodos WHERE anio = 2026 AND mes = 1), 'Capital', 100)");
  }
  long long mat_ = 0, entrada_ = 0, salida_ = 0;
};

// The store but for the periods (closing and reopening one is the test's own write).
std::string volcado() { return volcado_de_libros({"periodos"}, false); }

// Every write dated in or belonging to 2026-01, refused while it is closed
// (nothing stored) and accepted once it is reopened.
TEST_F(PeriodoCerrado, EveryWriteOfTheMonthIsRefusedUntilReopened) {
  const std::string cerrado = "El periodo 2026-01 esta cerrado.";
  // Stock has a second rule: a movement dated before a closed month is refused too, even in a
  // month that has no period of its own. It would change the balance the closed month started
  // from.
  const std::string anterior =
      "El periodo 2026-01 esta cerrado: el inventario no admite movimientos con fecha anterior.";
  struct Caso {
    const char* nombre;
    std::function<void()> escribir;
    std::string mensaje;
  };
  // Copies for the functions below to capture by value, instead of reaching the members through
  // the fixture.
  const long long e = entrada_, s = salida_, m = mat_;
  // The order moved to February is refused for the month it leaves, although its new month is
  // open. After reopening, all the cases run in this order on one store, each on what the earlier
  // ones left, so a new case must also be acceptable at its place in the list.
  const std::vector<Caso> casos = {
      {"entrada", [=] { entrada(m, 1, 2, "2026-01-15"); }, cerrado},
      {"entrada de un mes anterior", [=] { entrada(m, 1, 2, "2025-12-31"); }, anterior},
      {"salida", [=] { salida(m, 1, "2026-01-15"); }, cerrado},
      {"devolucion a proveedor", [=] { registrar_devolucion_proveedor({e, 1, "2026-01-15"}); }, cerrado},
      {"devolucion a almacen", [=] { registrar_devolucion_almacen({s, 1, "2026-01-31"}); }, cerrado},
      {"boleta", [] { save_bol({"V-1 - Ana", "2026-01-20", "8", ""}); }, cerrado},
      {"eliminar boleta", [] { eliminar_boleta(1); }, cerrado},
      {"nomina", [] { calc_nomina("2026-01"); }, cerrado},
      {"presupuesto", [] { save_pres({"2026-01", "1 - Luz", "100", "horas_mod", "10"}); }, cerrado},
      {"eliminar presupuesto", [] { eliminar_presupuesto(1); }, cerrado},
      {"cif real", [] { save_real({"2026-01", "1 - Luz", "", "50", "", ""}); }, cerrado},
      {"eliminar cif real", [] { eliminar_real(1); }, cerrado},
      {"orden nueva", [] { guardar_orden(std::nullopt, {"OP-2", "P-1 - Pan", "5", "2026-01-10", "2026-01", "abierta"}); },
       cerrado},
      {"orden movida a un mes abierto", [] { guardar_orden(1, {"OP-1", "P-1 - Pan", "10", "2026-01-10", "2026-02", "cerrada"}); },
       cerrado},
      {"reajuste", [] { calc_reajuste_af("2026-01"); }, cerrado},
      {"patrimonio", [] { save_pf({"2026-01", "Reserva", "patrimonio", "10", "15"}); }, cerrado},
      {"eliminar partida", [] { borrar_pf(1); }, cerrado},
  };
  cerrar_periodo("2026-01");
  for (const Caso& c : casos) {
    // Taken anew for each case, so a change is blamed on the write that made it, and a write that
    // stores something before being refused is caught.
    const std::string antes = volcado();
    EXPECT_EQ(mensaje_de(c.escribir), c.mensaje) << c.nombre;
    EXPECT_EQ(volcado(), antes) << c.nombre << ": the store changed";
  }
  // The month after stays open meanwhile.
  EXPECT_EQ(mensaje_de([=] { entrada(m, 1, 2, "2026-02-01"); }), "<aceptado>");
  reabrir_periodo("2026-01");
  // The same writes, now accepted: this shows that the closed month was the sole reason for the
  // refusals above, and not a mistake in a case's data.
  for (const Caso& c : casos) EXPECT_EQ(mensaje_de(c.escribir), "<aceptado>") << c.nombre;
  invariantes(m, "after reopening");
}

TEST_F(PeriodoCerrado, ClosingAndReopeningAreStatedAndChecked) {
  const Periodo p = cerrar_periodo("2026-01");
  EXPECT_EQ(p.estado, "cerrado");
  EXPECT_EQ(p.fecha_cierre, fecha_hoy());
  const std::vector<Periodo> lista = list_periodos();
  const auto enero = std::find_if(lista.begin(), lista.end(), [](const Periodo& x) { return x.mes == 1; });
  // Without this stop, a missing January would mean dereferencing end().
  ASSERT_NE(enero, lista.end());
  EXPECT_EQ(enero->estado, "cerrado");
  EXPECT_EQ(enero->fecha_cierre, fecha_hoy());

  // Closing twice and reopening an open month are refused, not ignored. "2030-05" is well formed
  // but has no period, while "2026-13" fails earlier, as no month at all.
  const std::vector<std::pair<std::function<void()>, std::string>> casos = {
      {[] { cerrar_periodo("2026-01"); }, "El periodo 2026-01 ya esta cerrado."},
      {[] { reabrir_periodo("2026-02"); }, "El periodo 2026-02 ya esta abierto."},
      {[] { cerrar_periodo("2030-05"); }, "Periodo no encontrado: 2030-05."},
      {[] { reabrir_periodo("2026-13"); }, kMsgPeriodoInvalido},
  };
  for (const auto& [escribir, mensaje] : casos) EXPECT_EQ(mensaje_de(escribir), mensaje);

  const Periodo r = reabrir_periodo("2026-01");
  EXPECT_EQ(r.estado, "abierto");
  // Reopening clears the closing date along with the state.
  EXPECT_EQ(r.fecha_cierre, "");
}

// A worker deactivated after the close does not change the closed month's
// statement: its payroll cannot be computed again.
TEST_F(PeriodoCerrado, AClosedMonthReadsTheSameEveryTime) {
  {
    Conexion db = get_connection();
    // A second worker without any time ticket, whose part of the month's labor comes from the
    // payroll run below.
    db.exec("INSERT INTO trabajadores (cedula, nombre, salario_basico_mensual) VALUES ('V-2', 'Luis', 1500)");
  }
  calc_nomina("2026-01");
  const std::vector<LineaReporte> antes = gen_estado("2026-01").lineas;
  const double mod = gen_estado("2026-01").cifras.mod;
  // Guards the comparison: two statements without labor would also be equal, and prove nothing.
  EXPECT_GT(mod, 0);
  cerrar_periodo("2026-01");
  // Must come after the close: the question is whether the statement still reads the payroll as
  // stored or looks at who is active now.
  del_trab(2);
  EXPECT_EQ(mensaje_de([] { calc_nomina("2026-01"); }), "El periodo 2026-01 esta cerrado.");
  const EstadoCostos despues = gen_estado("2026-01");
  // Exact equality on purpose: the same stored figures added the same way must give the same
  // number, not a near one.
  EXPECT_EQ(despues.cifras.mod, mod);
  // Stops on a different length, because the loop indexes both lists together.
  ASSERT_EQ(despues.lineas.size(), antes.size());
  for (std::size_t i = 0; i < antes.size(); ++i) {
    EXPECT_EQ(despues.lineas[i].etiqueta, antes[i].etiqueta);
    EXPECT_EQ(despues.lineas[i].valor, antes[i].valor);
  }
}

// ---- deleting mistakes -----------------------------------------------------------------

TEST_F(Cierres, DeletesAreRefusedWhileSomethingRefersToTheRecord) {
  periodo(2026, 2);
  const long long usado = material("MP-1");
  const long long en_bom = material("MP-2");
  const long long libre = material("MP-3");
  entrada(usado, 10, 2, "2026-02-01");
  {
    Conexion db = get_connection();
    // In each list that follows the third row is the free one, and ids 1, 2 and 3 follow the order
    // of the values. The cases below name rows by those ids, so a row added in the middle would
    // shift them.
    db.exec("INSERT INTO departamentos (nombre) VALUES ('Corte'), ('Pintura'), ('Libre')");
    // Ana ties down department 1, Luis is tied by the ticket inserted next, and Eva has nothing.
    db.exec("INSERT INTO trabajadores (cedula, nombre, salario_basico_mensual, departamento_id)"
            " VALUES ('V-1', 'Ana', 1000, 1), ('V-2', 'Luis', 1000, NULL), ('V-3', 'Eva', 0, NULL)");
    db.exec("INSERT INTO boletas_trabajo (trabajador_id, fecha, horas) VALUES (2, '2026-02-03', 8)");
    db.exec("INSERT INTO productos_terminados (codigo, descripcion) VALUES ('P-1', 'Pan'), ('P-2', 'Torta'),"
            " ('P-3', 'Libre')");
    db.exec("INSERT INTO bom (producto_id, material_id, cantidad_requerida) VALUES (2, " +
            std::to_string(en_bom) + ", 1)");
    db.exec("INSERT INTO ordenes_produccion (numero, producto_id) VALUES ('OP-1', 1)");
    db.exec("INSERT INTO cif_catalogo (descripcion) VALUES ('Luz'), ('Agua'), ('Libre')");
    db.exec("INSERT INTO cif_presupuesto (periodo_id, cif_id) VALUES (1, 1)");
    // Ties two records at once, concept 2 and department 2; that department has no workers, so its
    // refusal comes from this row alone.
    db.exec("INSERT INTO cif_reales (periodo_id, cif_id, departamento_id) VALUES (1, 2, 2)");
  }
  struct Caso {
    const char* nombre;
    std::function<void()> borrar;
    std::string mensaje;
  };
  const std::vector<Caso> casos = {
      {"material con movimientos", [=] { eliminar_material(usado); }, kMsgMaterialConMovimientos},
      {"material en una lista", [=] { eliminar_material(en_bom); }, kMsgMaterialEnBom},
      {"trabajador con boletas", [] { eliminar_trabajador(2); }, kMsgTrabajadorConRegistros},
      {"departamento con trabajadores", [] { eliminar_departamento(1); }, kMsgDepartamentoConTrabajadores},
      {"departamento con cif real", [] { eliminar_departamento(2); }, kMsgDepartamentoConRegistros},
      {"producto con orden", [] { eliminar_producto(1); }, kMsgProductoConOrdenes},
      {"producto con lista", [] { eliminar_producto(2); }, kMsgProductoConBom},
      {"concepto presupuestado", [] { eliminar_concepto(1); }, kMsgConceptoConPresupuesto},
      {"concepto con cif real", [] { eliminar_concepto(2); }, kMsgConceptoConReales},
      {"material borrado", [] { eliminar_material(987654); }, kMsgRegistroNoExiste},
      {"linea de lista borrada", [] { eliminar_linea_bom(987654); }, kMsgRegistroNoExiste},
      {"boleta borrada", [] { eliminar_boleta(987654); }, kMsgRegistroNoExiste},
      // Nothing refers to these: they go.
      {"material libre", [=] { eliminar_material(libre); }, "<aceptado>"},
      {"trabajador libre", [] { eliminar_trabajador(3); }, "<aceptado>"},
      {"departamento libre", [] { eliminar_departamento(3); }, "<aceptado>"},
      {"producto libre", [] { eliminar_producto(3); }, "<aceptado>"},
      {"concepto libre", [] { eliminar_concepto(3); }, "<aceptado>"},
      {"linea de lista", [] { eliminar_linea_bom(1); }, "<aceptado>"},
      {"boleta", [] { eliminar_boleta(1); }, "<aceptado>"},
      {"linea de presupuesto", [] { eliminar_presupuesto(1); }, "<aceptado>"},
      {"cif real", [] { eliminar_real(1); }, "<aceptado>"},
      // What they referred to is free now.
      {"material ya sin lista", [=] { eliminar_material(en_bom); }, "<aceptado>"},
      {"trabajador ya sin boletas", [] { eliminar_trabajador(2); }, "<aceptado>"},
      {"concepto ya sin presupuesto", [] { eliminar_concepto(1); }, "<aceptado>"},
  };
  for (const Caso& c : casos) {
    // Compared both ways: a refusal must leave the dump the same, and an accepted delete must
    // change it, so a delete that silently does nothing fails too.
    const std::string antes = volcado();
    const std::string m = mensaje_de(c.borrar);
    EXPECT_EQ(m, c.mensaje) << c.nombre;
    if (m != "<aceptado>") EXPECT_EQ(volcado(), antes) << c.nombre << ": the store changed";
    else EXPECT_NE(volcado(), antes) << c.nombre << ": nothing was deleted";
  }
}

}  // namespace
}  // namespace tavik
