// Departments, finished products with their bills of materials, and orders.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>

#include "costing/inventory.h"
#include "costing/production.h"
#include "ambos_motores.h"
#include "temp_store.h"
#include "utils/database.h"
#include "utils/format.h"

namespace tavik {
namespace {
using testing::prueba_en_servidor;
using testing::rechazado_por_duplicado;

// Absolute tolerance for the doubles compared below. It absorbs binary rounding in amounts of this
// size, while a difference of one cent still fails.
constexpr double kEps = 1e-9;

// Tests save through the same domain functions the forms call, then read back through a connection
// of their own. They count on departments, products, bill lines and orders starting empty. Periods
// are compared with a count taken earlier in the test instead.
class Production : public testing::TempStore {
 protected:
  // The table name is joined into the SQL because a name cannot be bound as a parameter, so pass
  // literals from the test.
  long long count(const std::string& table) {
    Conexion db = get_connection();
    return db.execAndGet("SELECT COUNT(*) FROM " + table).getInt64();
  }

  // Passing no id makes this an insert, and the new id comes back. Fields not set here keep the
  // defaults of MaterialDatos.
  long long material(const std::string& codigo, const std::string& descripcion, double precio) {
    MaterialDatos d;
    d.codigo = codigo;
    d.descripcion = descripcion;
    d.precio_unitario_bs = precio;
    return guardar_material(std::nullopt, d);
  }

  // The defaults make the label "PROD-001 - Etiqueta 500ml", which orden() and several tests spell
  // out by hand. Change them together, or those lookups stop finding the product.
  long long producto(const std::string& codigo = "PROD-001",
                     const std::string& descripcion = "Etiqueta 500ml") {
    return guardar_producto(std::nullopt, ProductoForm{codigo, descripcion, "Und"});
  }

  // Fields are text, as a form delivers them. The default product has to be saved first with
  // producto(), otherwise the order is refused for its product before the point under test is
  // reached.
  static OrdenForm orden(const std::string& numero, const std::string& periodo = "2026-02") {
    return OrdenForm{numero, "PROD-001 - Etiqueta 500ml", "100", "2026-02-10", periodo, "abierta"};
  }

  // The label of the period an order is filed under, read from the store.
  std::optional<std::string> periodo_de(long long orden_id) {
    // The inner join gives no row both for an unknown order and for an order without a period, so
    // nullopt covers the two cases.
    Conexion db = get_connection();
    Sentencia q(db,
                        "SELECT pe.anio, pe.mes FROM ordenes_produccion o"
                        " JOIN periodos pe ON pe.id = o.periodo_id WHERE o.id = ?");
    q.bind(1, static_cast<int64_t>(orden_id));
    if (!q.executeStep()) return std::nullopt;
    return periodo_label(col_int(q, "anio"), col_int(q, "mes"));
  }

  bool hay_periodo(const std::string& label) {
    Conexion db = get_connection();
    // The false asks for a lookup without creating the period. With creation on, asking whether a
    // month exists would itself add it and spoil the checks on what a save created.
    return get_periodo_id(db, label, false).has_value();
  }
};

// Empty numbers take the defaults 1 and 176; good ones, 0 included, are
// stored; any other text is refused, never defaulted.
TEST_F(Production, DepartmentNumbersDefaultOnlyWhenEmpty) {
  // Spaces are trimmed before a text is judged: " 7 " is stored as 7, and "  " counts as empty and
  // takes the default 1.
  const struct {
    const char *secuencia, *capacidad;
    long long esperada_sec;
    double esperada_cap;
  } guardados[] = {
      {"", "", 1, 176}, {"0", "0", 0, 0}, {" 7 ", "160.5", 7, 160.5}, {"  ", "", 1, 176},
  };
  int n = 0;
  for (const auto& c : guardados) {
    // Names must be unique, so each case gets its own: "Dep 0", "Dep 1" and so on. A repeated name
    // would be refused as a duplicate before the numbers could be checked.
    const std::string nombre = "Dep " + std::to_string(n++);
    const long long id =
        guardar_departamento(std::nullopt, DepartamentoForm{nombre, c.secuencia, c.capacidad, "NO"});
    const Departamento d = *get_departamento(id);
    EXPECT_EQ(d.orden_secuencia, c.esperada_sec) << c.secuencia;
    EXPECT_NEAR(d.capacidad_normal_hrs, c.esperada_cap, kEps) << c.capacidad;
  }
  // Each row has one bad field and the other empty, so the message can come from one cause. Twenty
  // nines do not fit in 64 bits and 1e999 does not fit in a double; both are reported as invalid
  // text, not clamped. Negatives parse correctly and get a message of their own.
  const struct {
    const char *secuencia, *capacidad, *mensaje;
  } rechazados[] = {
      {"2.5", "", "Orden Secuencia invalido: use solo digitos."},
      {"99999999999999999999", "", "Orden Secuencia invalido: use solo digitos."},
      {"-2", "", "Orden Secuencia no puede ser negativo."},
      {"", "1,5", "Capacidad Normal (hrs/mes) invalida: use numeros con punto decimal."},
      {"", "1e999", "Capacidad Normal (hrs/mes) invalida: use numeros con punto decimal."},
      {"", "-0.5", "Capacidad Normal (hrs/mes) no puede ser negativa."},
  };
  for (const auto& c : rechazados) {
    EXPECT_EQ(testing::mensaje_de([&] {
                guardar_departamento(std::nullopt, DepartamentoForm{"Otro", c.secuencia, c.capacidad, "NO"});
              }),
              c.mensaje)
        << c.secuencia << " / " << c.capacidad;
  }
  // The four accepted cases are the whole table, so none of the refused "Otro" saves left a row.
  EXPECT_EQ(count("departamentos"), static_cast<long long>(std::size(guardados)));
}

TEST_F(Production, DepartmentsListBySequenceAndNamesByName) {
  // The three are saved in an order that matches neither expected list: by id they run Esmaltado,
  // Impresion, Corte. A listing that fell back to id order would fail both checks.
  guardar_departamento(std::nullopt, {"Esmaltado", "3", "176", "SI"});
  const long long imp = guardar_departamento(std::nullopt, {"Impresion", "1", "160", "NO"});
  guardar_departamento(std::nullopt, {"Corte", "2", "", "NO"});

  std::vector<std::string> por_secuencia;
  for (const Departamento& d : listar_departamentos()) por_secuencia.push_back(d.nombre);
  EXPECT_EQ(por_secuencia, (std::vector<std::string>{"Impresion", "Corte", "Esmaltado"}));
  EXPECT_TRUE(listar_departamentos().back().recibe_costos_fijos);
  EXPECT_EQ(get_dep_nombres(), (std::vector<std::string>{"Corte", "Esmaltado", "Impresion"}));

  // Editing moves it in the sequence and keeps its id.
  EXPECT_EQ(guardar_departamento(imp, {"Impresion", "9", "160", "SI"}), imp);
  // Sequence 9 now comes after the 3 of Esmaltado, so the department that was first is last.
  EXPECT_EQ(listar_departamentos().back().id, imp);
  EXPECT_TRUE(listar_departamentos().back().recibe_costos_fijos);
  // Other forms find a department by its exact name.
  Conexion db = get_connection();
  EXPECT_EQ(departamento_por_nombre(db, "Impresion"), imp);
  // The match is case sensitive, and the message repeats the name as it was asked for.
  EXPECT_EQ(testing::mensaje_de([&] { departamento_por_nombre(db, "impresion"); }),
            "Departamento no encontrado: impresion.");
}

TEST_F(Production, ProductLabelsAndEmptyList) {
  // With no products the list holds one placeholder entry instead of being empty. The forms refuse
  // that entry as a choice, as the bad input test below checks.
  EXPECT_EQ(get_prod_list(), std::vector<std::string>{SIN_PRODUCTOS});
  // Saved before PROD-001, and its description sorts first too, so the expected list can come only
  // from ordering by code.
  const long long b = producto("PROD-002", "Caja");
  producto("PROD-001", "Etiqueta 500ml");
  EXPECT_EQ(get_prod_list(), (std::vector<std::string>{"PROD-001 - Etiqueta 500ml", "PROD-002 - Caja"}));
  // Passing an id updates that row in place, so the same code does not clash with itself.
  guardar_producto(b, ProductoForm{"PROD-002", "Caja grande", "Caja"});
  const ProductoDetalle d = *get_producto(b);
  EXPECT_EQ(d.producto.descripcion, "Caja grande");
  EXPECT_EQ(d.producto.unidad_medida, "Caja");
  EXPECT_EQ(get_producto(999), std::nullopt);
}

// A line is valued at the material's price now, so a receipt at a new cost
// changes the value of lines added before it.
TEST_F(Production, BomLineValueFollowsTheLatestReceiptPrice) {
  const long long mat = material("MP-001", "Papel", 10);
  const long long prod = producto();
  // The labels are resolved to ids, and the result carries the product's lines as they stand after
  // the insert: 2 units at 10 give 20.
  const BomAgregada r = agregar_bom({"PROD-001 - Etiqueta 500ml", "MP-001 - Papel", "2"});
  EXPECT_EQ(r.producto_id, prod);
  ASSERT_EQ(r.lineas.size(), 1u);
  EXPECT_NEAR(r.lineas[0].valor, 20, kEps);

  EntradaDatos e;
  e.material_id = mat;
  e.cantidad = 5;
  e.costo_unitario = 12.5;
  registrar_entrada(e);

  // The lines are read again because r holds the values from before the receipt. The stored
  // quantity is still 2, and at 12.5 it is now worth 25.
  const auto lineas = listar_bom(prod);
  ASSERT_EQ(lineas.size(), 1u);
  EXPECT_EQ(lineas[0].producto_codigo, "PROD-001");
  EXPECT_EQ(lineas[0].material_descripcion, "Papel");
  EXPECT_NEAR(lineas[0].precio_unitario_bs, 12.5, kEps);
  EXPECT_NEAR(lineas[0].valor, 25, kEps);
}

// The same material twice gives two lines; an empty quantity is 1, 0 is kept,
// and both stored quantity columns hold the same value.
TEST_F(Production, SameMaterialOnTwoLinesCountsTwice) {
  material("MP-001", "Tinta", 4);
  material("MP-002", "Adhesivo", 2);
  const long long prod = producto();
  const std::string p = "PROD-001 - Etiqueta 500ml";
  agregar_bom({p, "MP-001 - Tinta", "0.25"});
  agregar_bom({p, "MP-001 - Tinta", ""});
  // A bare code is accepted in place of the full label.
  const BomAgregada r = agregar_bom({p, "MP-002", "0"});

  ASSERT_EQ(r.lineas.size(), 3u);  // ordered by material description
  EXPECT_EQ(r.lineas[0].material_descripcion, "Adhesivo");
  EXPECT_NEAR(r.lineas[0].cantidad_estandar, 0, kEps);
  // Two lines share the description Tinta, and they are expected in the order they were added:
  // 0.25, then 1.
  EXPECT_NEAR(r.lineas[1].cantidad_estandar, 0.25, kEps);
  EXPECT_NEAR(r.lineas[2].cantidad_estandar, 1, kEps);
  double total = 0;
  for (const BomLinea& l : listar_bom(prod)) total += l.valor;
  // Tinta gives 0.25 x 4 + 1 x 4 = 5, and the line of quantity 0 adds 0 x 2.
  EXPECT_NEAR(total, 4 * 1.25, kEps);

  Conexion db = get_connection();
  EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM bom WHERE cantidad_requerida <> cantidad_estandar")
                .getInt64(),
            0);
}

// The machine hours a line takes per unit are typed with it (empty is 0): the
// overhead base "horas_maquina" applies them.
TEST_F(Production, BomLineKeepsItsMachineHours) {
  material("MP-001", "Tinta", 4);
  producto();
  const std::string p = "PROD-001 - Etiqueta 500ml";
  agregar_bom({p, "MP-001 - Tinta", "1", "0.25"});
  agregar_bom({p, "MP-001 - Tinta", "1", ""});
  Conexion db = get_connection();
  // 0.25 from the first line plus 0 from the empty text of the second.
  EXPECT_NEAR(db.execAndGet("SELECT SUM(horas_maquina) FROM bom").getDouble(), 0.25, kEps);
  EXPECT_EQ(testing::mensaje_de([&] { agregar_bom({p, "MP-001 - Tinta", "1", "-2"}); }),
            "Horas Maquina no pueden ser negativas.");
}

TEST_F(Production, OrderCreatesItsPeriodAndReadsBack) {
  const long long prod = producto("PROD-001", "Bolsa ñapa de polipropileno 1kg");
  // The month must be missing beforehand, or periodo_creado below would prove nothing.
  ASSERT_FALSE(hay_periodo("2031-07"));
  // The start date is in March and the period is July, so the test also shows that an order is
  // filed by the period typed, not by its date. The date is day first: 05/03/2031 is 5 March.
  OrdenForm f{"ORD-001", "PROD-001", "", "05/03/2031", "2031-07", "en_proceso"};
  const OrdenGuardada r = guardar_orden(std::nullopt, f);
  EXPECT_TRUE(r.periodo_creado);
  EXPECT_EQ(r.periodo, "2031-07");
  EXPECT_EQ(periodo_de(r.id), "2031-07");

  const Orden o = *get_orden(r.id);
  EXPECT_EQ(o.numero, "ORD-001");
  EXPECT_EQ(o.producto, "PROD-001 - Bolsa ñapa de polipropileno 1kg");
  EXPECT_NEAR(o.cantidad, 1, kEps);        // empty quantity
  EXPECT_EQ(o.fecha_inicio, "2031-03-05");  // stored as YYYY-MM-DD
  EXPECT_EQ(o.estado, "en_proceso");
  EXPECT_EQ(o.periodo, "2031-07");

  // Saving it again unchanged keeps its period and creates none.
  f.cantidad = "0";
  const OrdenGuardada again = guardar_orden(r.id, f);
  EXPECT_FALSE(again.periodo_creado);
  EXPECT_EQ(periodo_de(r.id), "2031-07");
  // A typed 0 is kept, unlike the empty quantity above, which became 1.
  EXPECT_NEAR(get_orden(r.id)->cantidad, 0, kEps);

  const auto filas = listar_ordenes();
  ASSERT_EQ(filas.size(), 1u);
  // The ñ takes two bytes in UTF-8, so these 25 characters are 26 bytes. A cut at 25 bytes would
  // drop the final "e", and a cut inside the ñ would leave invalid text.
  EXPECT_EQ(filas[0].producto, "Bolsa ñapa de polipropile");  // 25 characters, not bytes
  EXPECT_EQ(get_ord_list(),
            std::vector<std::string>{"ORD-001 - Bolsa ñapa de polipropileno 1kg"});
  Conexion db = get_connection();
  // The chooser's label must lead back to the same id. That is why get_ord_list keeps the full
  // description while the listing above shortens it.
  EXPECT_EQ(resolver_etiqueta(db, kFuenteOrden, get_ord_list()[0]), r.id);
  EXPECT_EQ(resolver_etiqueta(db, kFuenteProducto, o.producto), prod);
}

// The order's period goes through the one period reader: a text that is not
// a month is refused and creates nothing; a month is filed under its label.
TEST_F(Production, OrderPeriodIsReadByThePeriodReader) {
  // The product exists, so each refusal below comes from the period and not from a product that
  // cannot be found.
  producto();
  const long long periodos = count("periodos");
  // These include near misses: a full date, a year of zero and a month past 12. ORD-X can be
  // reused in each turn because none of the saves succeeds.
  for (const char* texto : {"abc", "2026", "", "2026-xx", "abc-02", "2028-11-15", "0-1", "2026-13"}) {
    EXPECT_EQ(testing::mensaje_de([&] { guardar_orden(std::nullopt, orden("ORD-X", texto)); }),
              kMsgPeriodoInvalido)
        << texto;
  }
  EXPECT_EQ(count("ordenes_produccion"), 0);
  EXPECT_EQ(count("periodos"), periodos);

  // A one-digit month is padded and outer spaces are dropped, so "2027-3" is filed as "2027-03".
  // Without this one month could be stored under two labels.
  const struct {
    const char *texto, *esperado;
  } casos[] = {{"2027-3", "2027-03"}, {" 2028-11 ", "2028-11"}};
  int n = 0;
  for (const auto& c : casos) {
    const OrdenGuardada r = guardar_orden(std::nullopt, orden("ORD-" + std::to_string(n++), c.texto));
    EXPECT_EQ(r.periodo, c.esperado) << c.texto;
    EXPECT_EQ(periodo_de(r.id), c.esperado) << c.texto;
  }
}

TEST_F(Production, FiftyNewestOrdersOnlyWithTheirProduct) {
  producto();
  {
    // One transaction holds all 52 saves. They must go through w.db() to belong to it, and without
    // the commit the block would end with none of them stored.
    Escritura w;
    for (int i = 1; i <= 52; ++i) guardar_orden(w.db(), std::nullopt, orden("ORD-" + std::to_string(i)));
    w.commit();
  }
  if (!prueba_en_servidor()) {
    // An order of an older file whose product is gone; the server's books
    // come whole through its keys and hold none.
    Conexion db = get_connection();
    // SQLite would refuse product 999 with its foreign key check on. The setting belongs to this
    // connection and has no effect inside a transaction, so it is switched before the insert.
    db.exec("PRAGMA foreign_keys = OFF");
    db.exec("INSERT INTO ordenes_produccion (numero, producto_id) VALUES ('HUERFANA', 999)");
  }
  const auto filas = listar_ordenes();
  ASSERT_EQ(filas.size(), 50u);
  // The orphan has the highest id but is left out and takes no place among the fifty, so the rows
  // run from 52 down to 52 - 50 + 1 = 3. Order is by age, not by number as text, which would put
  // ORD-9 first.
  EXPECT_EQ(filas.front().numero, "ORD-52");
  EXPECT_EQ(filas.back().numero, "ORD-3");
  // The chooser's list has no limit of fifty, but it leaves out the orphan too: 52, not 53.
  EXPECT_EQ(get_ord_list().size(), 52u);
}

// Issues find their order by its number as text, time tickets by its id: a
// new number leaves the issues behind and keeps the tickets.
TEST_F(Production, NewOrderNumberDetachesIssuesAndKeepsTimeTickets) {
  const long long mat = material("MP-001", "Papel", 2);
  producto();
  const long long id = guardar_orden(std::nullopt, orden("ORD-001")).id;

  // The receipt comes first so that there is stock for the issue: 10 in, 4 out.
  EntradaDatos e;
  e.material_id = mat;
  e.cantidad = 10;
  e.costo_unitario = 2;
  registrar_entrada(e);
  SalidaDatos s;
  s.material_id = mat;
  s.cantidad = 4;
  s.nota_orden = "ORD-001";
  registrar_salida(s);
  {
    Conexion db = get_connection();
    db.exec("INSERT INTO trabajadores (cedula, nombre) VALUES ('V-1', 'Ana')");
    Sentencia t(db,
                        "INSERT INTO boletas_trabajo (trabajador_id, orden_id, fecha, horas)"
                        " VALUES ((SELECT MAX(id) FROM ordenes_produccion), ?, '2026-02-10', 8)");
    t.bind(1, static_cast<int64_t>(id));
    t.exec();
  }

  // Same id, new number: the order's row is edited, and the issue keeps the text it was saved
  // with.
  guardar_orden(id, orden("ORD-001-B"));

  Conexion db = get_connection();
  const auto salidas_de = [&](const char* numero) {
    Sentencia q(db, "SELECT COUNT(*) FROM movimientos_inventario WHERE tipo = 'salida'"
                            " AND nota_orden = ?");
    q.bind(1, numero);
    // COUNT returns one row even when nothing matches, so the result of the step needs no check.
    q.executeStep();
    return q.getColumn(0).getInt64();
  };
  EXPECT_EQ(salidas_de("ORD-001-B"), 0);
  EXPECT_EQ(salidas_de("ORD-001"), 1);
  EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM boletas_trabajo WHERE orden_id = " + std::to_string(id))
                .getInt64(),
            1);
  EXPECT_EQ(get_orden(id)->numero, "ORD-001-B");
}

// Every refusal of a form, with nothing written: no row and no period.
TEST_F(Production, BadInputIsRefusedWithItsMessageAndWritesNothing) {
  // One valid material and one valid product let each case below be wrong in a single respect, so
  // its message names the fault intended.
  material("MP-001", "Papel", 1);
  producto();
  const std::string p = "PROD-001 - Etiqueta 500ml";
  const std::string nuevo = "2033-05";  // a period that does not exist yet
  // Codes and numbers may not contain " - " because labels join code and description with it, and
  // a label is later taken apart to find the record. The lambdas capture p and nuevo by reference,
  // which is fine while they run inside this test.
  const struct {
    const char* mensaje;
    std::function<void()> guardar;
  } casos[] = {
      {"Nombre obligatorio.", [] { guardar_departamento(std::nullopt, {"   ", "1", "176", "NO"}); }},
      {"Codigo y Descripcion requeridos.", [] { guardar_producto(std::nullopt, {"", "Caja", "Und"}); }},
      {"Codigo y Descripcion requeridos.", [] { guardar_producto(std::nullopt, {"P-9", " ", "Und"}); }},
      {"El codigo no puede contener ' - ' ni empezar con '('.", [] { guardar_producto(std::nullopt, {"A - B", "Caja", "Und"}); }},
      {"El codigo no puede contener ' - ' ni empezar con '('.", [] { guardar_producto(std::nullopt, {"(P9)", "Caja", "Und"}); }},
      {"El registro ya no existe.", [] { guardar_producto(999, {"P-9", "Caja", "Und"}); }},
      {"El nombre no puede empezar con '('.", [] { guardar_departamento(std::nullopt, {"(Taller)", "1", "176", "NO"}); }},
      {"El registro ya no existe.", [] { guardar_departamento(999, {"Taller", "1", "176", "NO"}); }},
      {"Seleccione producto y material.", [&] { agregar_bom({SIN_PRODUCTOS, "MP-001 - Papel", "1"}); }},
      {"Seleccione producto y material.", [&] { agregar_bom({p, SIN_MATERIALES, "1"}); }},
      {"Producto no encontrado: PROD-404 - Nada.", [&] { agregar_bom({"PROD-404 - Nada", "MP-001 - Papel", "1"}); }},
      {"Material no encontrado: MP-404 - Nada.", [&] { agregar_bom({p, "MP-404 - Nada", "1"}); }},
      {"Cantidad/Coeficiente invalida: use numeros con punto decimal.", [&] { agregar_bom({p, "MP-001", "abc"}); }},
      {"Numero de orden requerido.", [&] { guardar_orden(std::nullopt, {" ", p, "1", "", nuevo, "abierta"}); }},
      {"El numero no puede contener ' - ' ni empezar con '('.", [&] { guardar_orden(std::nullopt, {"O - 1", p, "1", "", nuevo, "abierta"}); }},
      {"Seleccione producto.", [&] { guardar_orden(std::nullopt, {"O-1", SIN_PRODUCTOS, "1", "", nuevo, "abierta"}); }},
      {"El numero no puede contener ' - ' ni empezar con '('.", [&] { guardar_orden(std::nullopt, {"(OP)", p, "1", "", nuevo, "abierta"}); }},
      {"Producto no encontrado: PROD-404 - Nada.", [&] { guardar_orden(std::nullopt, {"O-1", "PROD-404 - Nada", "1", "", nuevo, "abierta"}); }},
      {"Cantidad a Producir invalida: use numeros con punto decimal.", [&] { guardar_orden(std::nullopt, {"O-1", p, "1,5", "", nuevo, "abierta"}); }},
      {"Cantidad a Producir no puede ser negativa.", [&] { guardar_orden(std::nullopt, {"O-1", p, "-1", "", nuevo, "abierta"}); }},
      // Refused before the new month is created for it.
      {"El registro ya no existe.", [&] { guardar_orden(999, {"O-1", p, "1", "", nuevo, "abierta"}); }},
      {"Periodo invalido.", [&] { guardar_orden(std::nullopt, {"O-1", p, "1", "", "2033-13", "abierta"}); }},
      {"Periodo invalido.", [&] { guardar_orden(std::nullopt, {"O-1", p, "1", "", "2033-00", "abierta"}); }},
      {kMsgFechaInvalida, [&] { guardar_orden(std::nullopt, {"O-1", p, "1", "31/02/2033", nuevo, "abierta"}); }},
  };
  const long long periodos = count("periodos");
  for (const auto& c : casos) {
    // Only EntradaInvalida is caught; another exception escapes and fails the test. ADD_FAILURE
    // does not stop the loop, so one accepted form does not hide the cases after it.
    try {
      c.guardar();
      ADD_FAILURE() << "accepted, expected: " << c.mensaje;
    } catch (const EntradaInvalida& e) {
      EXPECT_STREQ(e.what(), c.mensaje);
    }
  }
  EXPECT_EQ(count("departamentos"), 0);
  // The one product is the one saved at the start.
  EXPECT_EQ(count("productos_terminados"), 1);
  EXPECT_EQ(count("bom"), 0);
  EXPECT_EQ(count("ordenes_produccion"), 0);
  // Most of the order cases name a month that does not exist yet, so an unchanged count shows they
  // were refused before it was created.
  EXPECT_EQ(count("periodos"), periodos);
}

// A duplicate name, code or number is refused by the store and nothing of
// that save stays, except the period a refused order created; within a
// caller's transaction that period goes with the order.
TEST_F(Production, DuplicateIsRefusedByTheStoreAndLeavesNothing) {
  guardar_departamento(std::nullopt, {"Corte", "1", "176", "NO"});
  const long long otro = guardar_departamento(std::nullopt, {"Pegado", "2", "176", "NO"});
  EXPECT_TRUE(rechazado_por_duplicado([] { guardar_departamento(std::nullopt, {"Corte", "5", "10", "SI"}); }));
  // Renaming another row to a taken name is refused like a new row. The name is checked below to
  // show that the update left the old one in place.
  EXPECT_TRUE(rechazado_por_duplicado([&] { guardar_departamento(otro, {"Corte", "5", "10", "SI"}); }));
  EXPECT_EQ(count("departamentos"), 2);
  EXPECT_EQ(get_departamento(otro)->nombre, "Pegado");

  producto();
  EXPECT_TRUE(rechazado_por_duplicado([&] { producto("PROD-001", "Otra"); }));
  EXPECT_EQ(count("productos_terminados"), 1);

  const long long id = guardar_orden(std::nullopt, orden("ORD-001")).id;
  EXPECT_TRUE(rechazado_por_duplicado([&] { guardar_orden(std::nullopt, orden("ORD-001", "2034-01")); }));
  EXPECT_EQ(count("ordenes_produccion"), 1);
  // The refused save named another month, and the first order with that number stays in its own.
  EXPECT_EQ(periodo_de(id), "2026-02");
  EXPECT_TRUE(hay_periodo("2034-01"));

  {
    // The block ends without a commit, which undoes the transaction. It has to close before the
    // checks below, so that they see the store after the undo: 2035-01 is gone, while 2034-01,
    // created outside a caller's transaction, stayed.
    Escritura w;
    EXPECT_TRUE(rechazado_por_duplicado([&] { guardar_orden(w.db(), std::nullopt, orden("ORD-001", "2035-01")); }));
  }
  EXPECT_FALSE(hay_periodo("2035-01"));
  EXPECT_EQ(count("ordenes_produccion"), 1);
}

}  // namespace
}  // namespace tavik
