// From order to sale: finished orders enter the product's kardex at their
// sheet's cost, dispatches leave it by the valuation method, and the
// statement carries work in process and finished goods.
#include <gtest/gtest.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "costing/inventory.h"
#include "costing/production.h"
#include "costing/reports.h"
#include "costing/terminados.h"
#include "temp_store.h"
#include "utils/database.h"
#include "utils/format.h"

namespace tavik::testing {
namespace {

class Terminados : public TempStore {
 protected:
  void SetUp() override {
    TempStore::SetUp();
    Conexion db = get_connection();
    db.exec("INSERT INTO materiales (codigo, descripcion, tipo) VALUES ('MP-1', 'Harina', 'directo')");
    material_ = db.getLastInsertRowid();
    db.exec("INSERT INTO productos_terminados (codigo, descripcion) VALUES ('P-1', 'Pan')");
    producto_ = db.getLastInsertRowid();
    // Plenty of material at 1.00: an issue of N units charges its order N.
    registrar_entrada(EntradaDatos{material_, 1000000, 1, "", "", "2025-12-01", ""});
  }

  void metodo(int valor) {
    Conexion db = get_connection();
    Sentencia q(db, "UPDATE parametros_legales SET valor = ? WHERE clave = 'metodo_inventario'");
    q.bind(1, valor);
    q.exec();
  }

  // An order of `cantidad` units whose sheet holds `md` of material issued on `fecha`.
  void orden(const std::string& numero, const std::string& periodo, double cantidad, double md,
             const std::string& fecha) {
    guardar_orden(std::nullopt, OrdenForm{numero, "P-1 - Pan", plain_text(cantidad), fecha, periodo, "abierta"});
    if (md > 0) registrar_salida(SalidaDatos{material_, md, fecha, numero});
  }

  long long material_ = 0;
  long long producto_ = 0;
};

double stock_producto(long long id, const char* columna) {
  Conexion db = get_connection();
  Sentencia q(db, std::string("SELECT ") + columna + " FROM productos_terminados WHERE id = ?");
  q.bind(1, static_cast<int64_t>(id));
  q.executeStep();
  return q.getColumn(0).getDouble();
}

// Two finished orders, 100 at 2.00 and 50 at 2.60, then dispatches of 120
// and 20: first in, first out takes the older lot first; the average takes
// 2.20 throughout.
TEST_F(Terminados, DespachosPorMetodo) {
  struct Caso {
    int metodo;
    double costo1, costo2, saldo_total, saldo_unitario;
  };
  const Caso casos[] = {
      {1, 252.00, 52.00, 26.00, 2.60},
      {2, 264.00, 44.00, 22.00, 2.20},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.metodo);
    TearDown();
    SetUp();
    metodo(c.metodo);
    orden("OP-A", "2026-02", 100, 200, "2026-02-01");
    orden("OP-B", "2026-02", 50, 130, "2026-02-03");
    const Terminacion a = terminar_orden(TerminacionForm{"OP-A - Pan", "2026-02-02"});
    EXPECT_DOUBLE_EQ(a.costo.total(), 200);
    EXPECT_DOUBLE_EQ(a.costo_unitario, 2);
    terminar_orden(TerminacionForm{"OP-B", "2026-02-05"});
    EXPECT_DOUBLE_EQ(stock_producto(producto_, "stock"), 150);
    EXPECT_NEAR(stock_producto(producto_, "costo_unitario_actual"), 2.20, 1e-9);

    const Despacho d1 = registrar_despacho(DespachoForm{"P-1 - Pan", "120", "2026-02-10", "F-1", "5"});
    const Despacho d2 = registrar_despacho(DespachoForm{"P-1", "20", "2026-02-11", "NE-2", ""});
    EXPECT_NEAR(d1.valuacion.costo_total, c.costo1, 1e-9);
    EXPECT_NEAR(d2.valuacion.costo_total, c.costo2, 1e-9);
    EXPECT_DOUBLE_EQ(stock_producto(producto_, "stock"), 10);
    EXPECT_NEAR(stock_producto(producto_, "costo_unitario_actual"), c.saldo_unitario, 1e-9);
    const auto k = get_kardex_pt("P-1 - Pan");
    ASSERT_TRUE(k);
    ASSERT_EQ(k->lineas.size(), 4u);
    EXPECT_NEAR(k->lineas.back().total_saldo, c.saldo_total, 1e-9);
    Conexion db = get_connection();
    EXPECT_NEAR(costo_despachos(db, "2026-02", "2026-03"), c.costo1 + c.costo2, 1e-9);
    EXPECT_NEAR(inventario_pt(db, "2026-03"), c.saldo_total, 1e-9);
  }
}

// The order's state follows: finished once, with its end date and costs.
TEST_F(Terminados, OrdenTerminadaQuedaRegistrada) {
  orden("OP-1", "2026-02", 10, 50, "2026-02-03");
  terminar_orden(TerminacionForm{"OP-1", "2026-02-20"});
  Conexion db = get_connection();
  Sentencia q(db, "SELECT estado, fecha_fin, costo_total, costo_unitario FROM ordenes_produccion");
  ASSERT_TRUE(q.executeStep());
  EXPECT_EQ(col_text(q, "estado"), "terminada");
  EXPECT_EQ(col_text(q, "fecha_fin"), "2026-02-20");
  EXPECT_DOUBLE_EQ(col_double(q, "costo_total"), 50);
  EXPECT_DOUBLE_EQ(col_double(q, "costo_unitario"), 5);
  EXPECT_EQ(mensaje_de([] { terminar_orden(TerminacionForm{"OP-1", "2026-02-21"}); }),
            "La orden OP-1 esta terminada.");
  // A date before the order's period.
  orden("OP-2", "2026-03", 10, 0, "2026-03-01");
  EXPECT_EQ(mensaje_de([] { terminar_orden(TerminacionForm{"OP-2", "2026-02-28"}); }),
            "La fecha de terminacion no puede ser anterior al periodo de la orden (2026-03).");
}

// Work in process at an instant: the charges before it on the orders not
// finished before it. An order closed on its form (OP-3) is out of process
// at every instant: counting it would keep every closed order of the books
// in process forever.
TEST_F(Terminados, ProductosEnProcesoAlCorte) {
  orden("OP-1", "2026-01", 10, 40, "2026-01-10");
  registrar_salida(SalidaDatos{material_, 60, "2026-02-03", "OP-1"});
  orden("OP-2", "2026-02", 10, 7, "2026-02-12");
  guardar_orden(std::nullopt, OrdenForm{"OP-3", "P-1 - Pan", "5", "2026-01-15", "2026-01", "cerrada"});
  registrar_salida(SalidaDatos{material_, 9, "2026-01-15", "OP-3"});
  terminar_orden(TerminacionForm{"OP-1", "2026-02-25"});
  Conexion db = get_connection();
  struct Caso {
    const char* limite;
    double wip;
  };
  for (const Caso& c : {Caso{"2026-01", 0}, Caso{"2026-02", 40}, Caso{"2026-02-12~", 107},
                        Caso{"2026-03", 7}}) {
    EXPECT_NEAR(productos_en_proceso(db, c.limite), c.wip, 1e-9) << c.limite;
  }
}

// The figure a statement line prints, read back from its text.
double impreso(const EstadoCostos& e, const std::string& etiqueta) {
  for (const LineaReporte& l : e.lineas) {
    if (l.etiqueta != etiqueta) continue;
    std::string t;
    for (char ch : l.valor) if (ch != ',' && ch != ' ' && ch != 'B' && ch != 's') t += ch;
    return std::stod(t);
  }
  ADD_FAILURE() << "no line " << etiqueta;
  return 0;
}

// A month that opens with work in process and finished goods. January:
// OP-0 (50 units, 1,500.00) is finished, OP-1 holds 4,000.00. February: OP-1
// takes 6,000.00 more and is finished (100 units at 100.00), OP-2 begins with
// 700.00, payroll is 8,000.00 direct and 7,300.00 indirect, and 140 units are
// dispatched first in, first out (50 at 30.00 and 90 at 100.00).
class Ejercicio : public Terminados {
 protected:
  void mes_de_curso(double presupuesto, double cif_reales) {
    orden("OP-0", "2026-01", 50, 1500, "2026-01-05");
    terminar_orden(TerminacionForm{"OP-0", "2026-01-20"});
    orden("OP-1", "2026-01", 100, 4000, "2026-01-10");
    registrar_salida(SalidaDatos{material_, 6000, "2026-02-03", "OP-1"});
    orden("OP-2", "2026-02", 10, 700, "2026-02-12");
    Conexion db = get_connection();
    const long long feb = *get_periodo_id(db, "2026-02", false);
    db.exec("INSERT INTO trabajadores (cedula, nombre, tipo_mo) VALUES ('V-1', 'Ana', 'MOD'), ('V-2', 'Luis', 'MOI')");
    Sentencia n(db,
                        "INSERT INTO nomina_costos (trabajador_id, periodo_id, costo_total_mo)"
                        " SELECT id, ?, CASE tipo_mo WHEN 'MOD' THEN 8000 ELSE 7300 END FROM trabajadores");
    n.bind(1, static_cast<int64_t>(feb));
    n.exec();
    if (presupuesto > 0) {
      // Overhead applied per unit: OP-2's 10 units take 10 x the rate.
      db.exec("INSERT INTO cif_catalogo (descripcion) VALUES ('Electricidad')");
      Sentencia b(db,
                          "INSERT INTO cif_presupuesto (periodo_id, cif_id, monto_presupuestado,"
                          " base_actividad, cantidad_base_presup) VALUES (?, 1, ?, 'unidades', 10)");
      b.bind(1, static_cast<int64_t>(feb));
      b.bind(2, presupuesto);
      b.exec();
    }
    if (cif_reales > 0) {
      Sentencia r(db, "INSERT INTO cif_reales (periodo_id, cif_id, monto_real) VALUES (?, 1, ?)");
      r.bind(1, static_cast<int64_t>(feb));
      r.bind(2, cif_reales);
      r.exec();
    }
    terminar_orden(TerminacionForm{"OP-1", "2026-02-25"});
    registrar_despacho(DespachoForm{"P-1", "140", "2026-02-27", "F-100", "150"});
  }
};

TEST_F(Ejercicio, CostoDeProduccionYVentasDelCurso) {
  mes_de_curso(0, 0);
  const EstadoCostos e = gen_estado("2026-02");
  struct Fila {
    const char* linea;
    double valor;
  };
  for (const Fila& f : {Fila{"COSTO DE PRODUCCION DEL PERIODO", 22000},
                        Fila{"(+) Inv. Inicial Productos en Proceso", 4000},
                        Fila{"(-) Inv. Final Productos en Proceso", 700},
                        Fila{"(=) COSTO DE LA PRODUCCION TERMINADA", 25300},
                        Fila{"(+) Inv. Inicial PT", 1500},
                        Fila{"(-) Inv. Final PT", 1000},
                        Fila{"COSTO DE PRODUCCION Y VENTAS", 25800},
                        // The dispatches meet the cost of sales: February's
                        // payroll went on no ticket, its indirect labor is
                        // overhead no sheet applied.
                        Fila{"Costo de los despachos (kardex PT)", 10500},
                        Fila{"(+) MD consumidos sin orden", 0},
                        Fila{"(+) MOD sin boletas de las ordenes", 8000},
                        Fila{"(+) CIF sub(+)/sobre(-) aplicados", 7300},
                        Fila{"(=) Costo de ventas conciliado", 25800}}) {
    EXPECT_DOUBLE_EQ(impreso(e, f.linea), f.valor) << f.linea;
  }
  // The dashboard and the comparison carry the same cost of sales.
  const Dashboard d = gen_dash("2026-02");
  EXPECT_TRUE(d.cifras.valorado);
  EXPECT_DOUBLE_EQ(d.cifras.costo_ventas, 25800);
  const Reporte r = reporte_dash(d);
  ASSERT_EQ(r.lineas.at(4).etiqueta, "Costo de Ventas");
  for (const CifrasPeriodo& c : gen_comp()) {
    if (c.periodo == "2026-02") EXPECT_DOUBLE_EQ(c.costo_ventas, 25800);
  }
}

// Applied overhead meets actual overhead on its own line; the statement adds
// up whether the sheets applied less or more than was spent.
TEST_F(Ejercicio, CifSubYSobreaplicadosCuadran) {
  struct Caso {
    const char* caso;
    double presupuesto, reales, aplicado, diferencia;
  };
  const Caso casos[] = {
      {"subaplicados", 500, 1000, 500, 7300 + 500},
      {"sobreaplicados", 15000, 1000, 15000, 7300 - 14000},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.caso);
    TearDown();
    SetUp();
    mes_de_curso(c.presupuesto, c.reales);
    const EstadoCostos e = gen_estado("2026-02");
    EXPECT_DOUBLE_EQ(impreso(e, "CIF aplicados a las ordenes"), c.aplicado);
    EXPECT_DOUBLE_EQ(impreso(e, "CIF sub(+)/sobre(-) aplicados"), c.diferencia);
    EXPECT_DOUBLE_EQ(impreso(e, "Total CIF") - impreso(e, "CIF aplicados a las ordenes"), c.diferencia);
    // OP-2 is still in process with the overhead its sheet applied.
    EXPECT_DOUBLE_EQ(impreso(e, "(-) Inv. Final Productos en Proceso"), 700 + c.aplicado);
    const double terminado = impreso(e, "COSTO DE PRODUCCION DEL PERIODO") +
                             impreso(e, "(+) Inv. Inicial Productos en Proceso") -
                             impreso(e, "(-) Inv. Final Productos en Proceso");
    EXPECT_DOUBLE_EQ(impreso(e, "(=) COSTO DE LA PRODUCCION TERMINADA"), terminado);
    EXPECT_DOUBLE_EQ(impreso(e, "COSTO DE PRODUCCION Y VENTAS"),
                     terminado + impreso(e, "(+) Inv. Inicial PT") - impreso(e, "(-) Inv. Final PT"));
    EXPECT_DOUBLE_EQ(impreso(e, "COSTO DE PRODUCCION DEL PERIODO"),
                     impreso(e, "(=) MD Consumidos") + impreso(e, "Total MOD (Nomina de Costos)") +
                         impreso(e, "Total CIF"));
    // The reconciliation adds up to the cost of sales with no rounding line.
    EXPECT_DOUBLE_EQ(impreso(e, "(+) CIF sub(+)/sobre(-) aplicados"), c.diferencia);
    EXPECT_DOUBLE_EQ(impreso(e, "Costo de los despachos (kardex PT)") + impreso(e, "(+) MD consumidos sin orden") +
                         impreso(e, "(+) MOD sin boletas de las ordenes") +
                         impreso(e, "(+) CIF sub(+)/sobre(-) aplicados"),
                     impreso(e, "COSTO DE PRODUCCION Y VENTAS"));
    EXPECT_DOUBLE_EQ(impreso(e, "(=) Costo de ventas conciliado"), impreso(e, "COSTO DE PRODUCCION Y VENTAS"));
    for (const LineaReporte& l : e.lineas) EXPECT_NE(l.etiqueta, "(+) Diferencia de redondeo");
  }
}

// Work in process at several instants at once is, at each one, what that
// instant alone gives; the comparison, which values every month boundary in
// one pass, states each month as its own statement and dashboard do. Orders
// here are opened, charged (issues and tickets) and finished across three
// months, one is closed on its form.
TEST_F(Ejercicio, VariosCortesComoCadaUno) {
  mes_de_curso(500, 1000);
  guardar_orden(std::nullopt, OrdenForm{"OP-3", "P-1 - Pan", "5", "2026-01-15", "2026-01", "cerrada"});
  registrar_salida(SalidaDatos{material_, 9, "2026-01-15", "OP-3"});
  registrar_salida(SalidaDatos{material_, 30, "2026-03-02", "OP-2"});
  orden("OP-4", "2026-03", 4, 25, "2026-03-05");
  {
    Conexion db = get_connection();
    db.exec("INSERT INTO boletas_trabajo (trabajador_id, orden_id, fecha, horas, costo_total) VALUES"
            " (1, (SELECT id FROM ordenes_produccion WHERE numero = 'OP-1'), '2026-01-12', 3, 90),"
            " (1, (SELECT id FROM ordenes_produccion WHERE numero = 'OP-2'), '2026-02-14', 2, 50),"
            " (1, (SELECT id FROM ordenes_produccion WHERE numero = 'OP-2'), '2026-03-02', 1, 25)");
  }
  Conexion db = get_connection();
  const std::set<std::string> cortes = {"2026-01",     "2026-01-11",  "2026-01-20", "2026-01-20~",
                                        "2026-02",     "2026-02-14~", "2026-02-25", "2026-02-25~",
                                        "2026-03",     "2026-03-02~", "2026-0:",    "2026-04"};
  const std::map<std::string, CostoOrden> juntos = en_proceso_en(db, cortes);
  ASSERT_EQ(juntos.size(), cortes.size());
  for (const std::string& c : cortes) {
    SCOPED_TRACE(c);
    const CostoOrden solo = en_proceso_al(db, c);
    EXPECT_DOUBLE_EQ(juntos.at(c).md, solo.md);
    EXPECT_DOUBLE_EQ(juntos.at(c).mod, solo.mod);
    EXPECT_DOUBLE_EQ(juntos.at(c).cif, solo.cif);
  }
  // February opens with OP-1 alone (OP-0 finished, OP-3 closed, OP-2 not yet
  // charged); March with OP-2, its ticket and its period's applied overhead.
  struct Caso {
    const char* corte;
    double md, mod, cif;
  };
  for (const Caso& c : {Caso{"2026-02", 4000, 90, 0}, Caso{"2026-03", 700, 50, 500}}) {
    SCOPED_TRACE(c.corte);
    EXPECT_DOUBLE_EQ(juntos.at(c.corte).md, c.md);
    EXPECT_DOUBLE_EQ(juntos.at(c.corte).mod, c.mod);
    EXPECT_DOUBLE_EQ(juntos.at(c.corte).cif, c.cif);
  }

  const std::vector<CifrasPeriodo> comp = gen_comp(db);
  ASSERT_GE(comp.size(), 3u);
  for (const CifrasPeriodo& c : comp) {
    SCOPED_TRACE(c.periodo);
    const EstadoCostos e = gen_estado(db, c.periodo);
    EXPECT_TRUE(c.valorado);
    EXPECT_EQ(redondear_centimos(c.costo_ventas), redondear_centimos(e.ventas.costo_ventas));
    EXPECT_EQ(redondear_centimos(c.total), redondear_centimos(e.cifras.costo_produccion));
    EXPECT_EQ(redondear_centimos(c.md), redondear_centimos(e.cifras.md_consumidos));
    EXPECT_EQ(redondear_centimos(c.costo_ventas), redondear_centimos(gen_dash(db, c.periodo).cifras.costo_ventas));
  }
}

// Books that never finish an order read as before: no process lines, the
// cost of sales equal to the cost of production.
TEST_F(Terminados, SinOrdenesTerminadasComoAntes) {
  orden("OP-1", "2026-02", 10, 40, "2026-02-10");
  const EstadoCostos e = gen_estado("2026-02");
  EXPECT_FALSE(e.ventas.valorado);
  EXPECT_DOUBLE_EQ(impreso(e, "COSTO DE PRODUCCION Y VENTAS"), impreso(e, "COSTO DE PRODUCCION DEL PERIODO"));
  for (const LineaReporte& l : e.lineas) EXPECT_EQ(l.etiqueta.find("Proceso"), std::string::npos);
}

}  // namespace
}  // namespace tavik::testing
