// Every write a page can call, walked with the bad inputs a user types: each
// one is refused with the user's message and leaves the store exactly as it
// was. The books hold one record of each kind, so a case can name a real
// reference or edit a record that was removed.
#include <gtest/gtest.h>

#include <functional>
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
#include "costing/sundde.h"
#include "costing/terminados.h"
#include "ambos_motores.h"
#include "temp_store.h"
#include "utils/database.h"

namespace tavik::testing {
namespace {

// One bad input to one write.
struct CasoEntrada {
  // Added to both failure messages in recorrer, which is how a failing case is told apart from its
  // neighbours, since a loop can build dozens that differ in one text.
  std::string caso;                 // what is wrong, for the failure report
  // Building a case calls nothing in the store: the write is held here until recorrer runs it.
  // Whatever the callable needs has to be captured by value, because the lambda factories and loop
  // variables it came from may be gone by then.
  std::function<void()> escribir;   // calls the thin write a page calls
  // Compared for equality with the whole text, not searched for, so a change of one accent, point
  // or decimal in a refusal has to be made here as well.
  std::string mensaje;              // the refusal the user reads
};

// The ids of the one record of each kind the books hold, and an id that
// names no record (a record removed after its form was filled).
struct Libros {
  // The ids stay 0 until SetUp fills them, and each holds the row id SQLite gave that insert
  // rather than an assumed number.
  long long material = 0;
  long long trabajador = 0;
  long long departamento = 0;
  long long producto = 0;
  long long orden = 0;
  long long concepto = 0;
  long long activo = 0;
  // Far above any id the few inserts of a test reach, so a lookup by it finds no row. Being static
  // constexpr, it can be used inside lambdas that capture nothing.
  static constexpr long long kBorrado = 987654;
};

// Fixture for the tests below. SetUp writes one small set of linked records and keeps their ids in
// b_; a test then lists its bad inputs as CasoEntrada values and hands them to recorrer. Tests
// that need stock, a finished order or a closed month add it between two calls of recorrer, so the
// order of those blocks matters.
class Entrada : public TempStore {
 protected:
  // The base class sets up first, since the inserts need its store to be there. Among the inserts
  // the order follows the references: the department before the worker, the product before the
  // order.
  void SetUp() override {
    TempStore::SetUp();
    // One connection serves all the inserts, because getLastInsertRowid answers for the connection
    // it is asked on. Each id must be read right after its own insert, before the next one
    // replaces it.
    Conexion db = get_connection();
    // Inserts 2026-02 only if the store does not hold it yet, so there is a registered, open month
    // to name. The tests count on it, and on 2030-01 and 2031-05 having no row.
    db.exec("INSERT INTO periodos (anio, mes) SELECT 2026, 2 WHERE NOT EXISTS "
            "(SELECT 1 FROM periodos WHERE anio = 2026 AND mes = 2)");
    // MP-1 starts with no movement at all. That is why an issue of it is refused with 0.00
    // available, and why an opening balance can still be its first line.
    db.exec("INSERT INTO materiales (codigo, descripcion, tipo) VALUES ('MP-1', 'Harina', 'directo')");
    b_.material = db.getLastInsertRowid();
    db.exec("INSERT INTO departamentos (nombre) VALUES ('Corte')");
    b_.departamento = db.getLastInsertRowid();
    // Ana belongs to Corte, and this link is what later makes deleting the department refused. The
    // id can be joined into the SQL text because it is an integer just read from the database.
    db.exec("INSERT INTO trabajadores (cedula, nombre, salario_basico_mensual, departamento_id) "
            "VALUES ('V-1', 'Ana', 1000, " + std::to_string(b_.departamento) + ")");
    b_.trabajador = db.getLastInsertRowid();
    db.exec("INSERT INTO productos_terminados (codigo, descripcion) VALUES ('P-1', 'Pan')");
    b_.producto = db.getLastInsertRowid();
    // The quantity 10 is used later: once OP-1 is finished, 10.00 is the stock a dispatch can draw
    // on. The order also keeps the product P-1 from being deleted.
    db.exec("INSERT INTO ordenes_produccion (numero, producto_id, cantidad) VALUES ('OP-1', " +
            std::to_string(b_.producto) + ", 10)");
    b_.orden = db.getLastInsertRowid();
    db.exec("INSERT INTO cif_catalogo (descripcion) VALUES ('Electricidad')");
    b_.concepto = db.getLastInsertRowid();
    // Gives the asset cases a real record to edit, so the edit path is walked with an id that
    // exists as well as with kBorrado.
    db.exec("INSERT INTO activos_fijos (rubro, descripcion, fecha_origen, costo_historico) "
            "VALUES ('Maquinaria', 'Horno', '2024-01-10', 1000)");
    b_.activo = db.getLastInsertRowid();
  }

  // Runs the cases in order, each between two dumps of the books. Both checks are EXPECT and not
  // ASSERT, so one failing case does not hide the ones after it. Cases share the store: since a
  // refused write leaves no trace, the order inside one list should not matter.
  void recorrer(const std::vector<CasoEntrada>& casos) {
    for (const CasoEntrada& c : casos) {
      // Taken anew for each case, not once before the loop. If one write did change the store,
      // only that case would fail the comparison and the next would start from the changed state.
      const std::string antes = volcado_de_libros();
      // The write happens inside this call, which turns it into the text of its refusal. It has to
      // stay between the two dumps, or the second check would compare nothing.
      EXPECT_EQ(mensaje_de(c.escribir), c.mensaje) << c.caso;
      // Compares the whole dump, so a side effect in another table shows too, such as a period
      // created on the way to a refused order.
      EXPECT_EQ(volcado_de_libros(), antes) << c.caso << ": the store changed";
    }
  }

  // Read by the tests through this, or copied to a local first when a lambda should hold the value
  // itself.
  Libros b_;
};

// The number texts no figure field may turn into a number.
const char* const kNoNumeros[] = {"3,5", "1.500,00", "abc", "nan", "inf", "1e16"};

// ---- configuration -----------------------------------------------------------------

TEST_F(Entrada, Configuracion) {
  std::vector<CasoEntrada> casos;
  // Returns a callable for one value of the weekly hours, with the other fields fixed and
  // acceptable. It captures the pointer, not the text, which holds because the texts passed are
  // literals or entries of kNoNumeros and live as long as the program.
  auto empresa = [](const char* horas) {
    return [=] { save_empresa({"J-1", "Otra", "", "", "", "", horas, "Bs"}); };
  };
  // Three cases per text, so 18 for the six texts. Each one names the field in its own message,
  // which shows that the refusal came from the field meant.
  for (const char* t : kNoNumeros) {
    casos.push_back({std::string("horas ") + t, empresa(t),
                     "Horas Semanales invalidas: use numeros con punto decimal."});
    casos.push_back({std::string("parametro ") + t, [=] { save_parametros({{"faov", t}}); },
                     "FAOV Patronal invalido: use numeros con punto decimal."});
    casos.push_back({std::string("tasa ") + t, [=] { register_tasa("2026-02-01", t); },
                     "Ingrese una tasa valida."});
  }
  // "-40" does read as a number, so it must pass the reading step and be refused by the range
  // check, with a different message from the texts above.
  casos.push_back({"horas negativas", empresa("-40"), "Horas Semanales no pueden ser negativas."});
  // A good value for cepp goes with the bad one for faov. The dump must be the same afterwards, so
  // cepp may not be stored either: the set is written whole or not at all.
  casos.push_back({"parametro negativo", [] { save_parametros({{"cepp", "2"}, {"faov", "-2"}}); },
                   "FAOV Patronal no puede ser negativo."});
  casos.push_back({"parametro desconocido", [] { save_parametros({{"xyz", "2"}}); },
                   "Parametro no encontrado: xyz."});
  // Each pair breaks one limit: year 0, month 13, a year of five digits, a year before 1900, and a
  // month that is not a whole number. The vector is a temporary that ends with the loop, but the
  // callables copy the pointers to the literals and not the pairs.
  for (const auto& [anio, mes] : std::vector<std::pair<const char*, const char*>>{
           {"0", "1"}, {"2026", "13"}, {"20261", "2"}, {"1899", "5"}, {"2026", "3,5"}}) {
    casos.push_back({std::string("periodo ") + anio + "-" + mes, [=] { create_periodo(anio, mes); },
                     "Ingrese ano y mes validos."});
  }
  recorrer(casos);
}

// ---- materials and inventory ---------------------------------------------------------

TEST_F(Entrada, Inventario) {
  std::vector<CasoEntrada> casos;
  // Makes a case from one change to an otherwise good new material, MP-2. With the id left out the
  // save is a new record; with an id it is an edit. Because the rest of the form is acceptable,
  // the changed field is the one reason for the refusal.
  auto material = [](std::function<void(MaterialForm&)> cambio, std::optional<long long> id = {}) {
    return [=] {
      // The form is built when the case runs, not when it is listed, so every run starts from
      // fresh default values before cambio touches it.
      MaterialForm f;
      f.codigo = "MP-2";
      f.descripcion = "Sal";
      cambio(f);
      guardar_material(id, f);
    };
  };
  auto entrada = [](std::function<void(EntradaForm&)> cambio) {
    return [=] {
      // Filled by position, so a field added to or moved in EntradaForm shifts these values. The
      // receipt is a good one for MP-1 dated in the registered month.
      EntradaForm f{"MP-1 - Harina", "5", "2", "F-1", "", "2026-02-03", ""};
      cambio(f);
      registrar_entrada(f);
    };
  };
  auto salida = [](std::function<void(SalidaForm&)> cambio) {
    return [=] {
      // Good in form, but MP-1 has no stock here, so this issue is refused even unchanged, which
      // the case "salida sin stock" uses. The bad quantity and material cases therefore also
      // require those checks to come before the stock check.
      SalidaForm f{"MP-1 - Harina", "1", "2026-02-03", "OP-1"};
      cambio(f);
      registrar_salida(f);
    };
  };
  for (const char* t : kNoNumeros) {
    // A std::string, so that the case name can be joined with +. The callables capture t itself,
    // which points into kNoNumeros and outlives the loop.
    const std::string n = t;
    casos.push_back({"precio " + n, material([=](MaterialForm& f) { f.precio_unitario_bs = t; }),
                     "Precio Unit. Bs invalido: use numeros con punto decimal."});
    casos.push_back({"stock minimo " + n, material([=](MaterialForm& f) { f.stock_minimo = t; }),
                     "Stock Minimo invalido: use numeros con punto decimal."});
    casos.push_back({"cant/pres " + n, material([=](MaterialForm& f) { f.cantidad_por_presentacion = t; }),
                     "Cant/Pres. invalido: use numeros con punto decimal."});
    casos.push_back({"entrada cantidad " + n, entrada([=](EntradaForm& f) { f.cantidad = t; }),
                     "Cantidad invalida: use numeros con punto decimal."});
    casos.push_back({"entrada costo " + n, entrada([=](EntradaForm& f) { f.costo_unitario = t; }),
                     "Costo Unitario Bs invalido: use numeros con punto decimal."});
    casos.push_back({"salida cantidad " + n, salida([=](SalidaForm& f) { f.cantidad = t; }),
                     "Cantidad invalida: use numeros con punto decimal."});
  }
  // Cases that need a value of their own. "Directo" is refused for its capital letter, as the kind
  // has to match exactly; 0 is refused for the quantity per presentation, though a price is
  // refused only when negative. The removed material is issued through SalidaDatos, which takes an
  // id, because the form names a material by its text.
  casos.insert(casos.end(), {
      {"precio negativo", material([](MaterialForm& f) { f.precio_unitario_bs = "-1"; }),
       "Precio Unit. Bs no puede ser negativo."},
      {"cant/pres cero", material([](MaterialForm& f) { f.cantidad_por_presentacion = "0"; }),
       "Cant/Pres. debe ser mayor a 0."},
      {"tipo fuera de la lista", material([](MaterialForm& f) { f.tipo = "Directo"; }),
       "Tipo invalido: use directo o indirecto."},
      {"categoria desconocida", material([](MaterialForm& f) { f.categoria = "Quimicos"; }),
       "Categoria no encontrada: Quimicos."},
      {"codigo (A1)", material([](MaterialForm& f) { f.codigo = "(A1)"; }),
       "El codigo no puede contener ' - ' ni empezar con '('."},
      {"material borrado", material([](MaterialForm&) {}, Libros::kBorrado), "El registro ya no existe."},
      {"desactivar borrado", [] { desactivar_material(Libros::kBorrado); }, "El registro ya no existe."},
      {"entrada de material desconocido", entrada([](EntradaForm& f) { f.material = "MP-9"; }),
       "Material no encontrado: MP-9."},
      {"entrada sin material", entrada([](EntradaForm& f) { f.material = SIN_MATERIALES; }),
       "Seleccione un material valido."},
      {"entrada cantidad negativa", entrada([](EntradaForm& f) { f.cantidad = "-5"; }),
       "La cantidad debe ser mayor a 0."},
      {"entrada costo negativo", entrada([](EntradaForm& f) { f.costo_unitario = "-1"; }),
       "El costo no puede ser negativo."},
      {"entrada fecha", entrada([](EntradaForm& f) { f.fecha = "31/02/2026"; }), kMsgFechaInvalida},
      {"salida de material desconocido", salida([](SalidaForm& f) { f.material = "(OP)"; }),
       "Seleccione un material valido."},
      {"salida sin stock", salida([](SalidaForm&) {}), "Stock insuficiente. Disponible: 0.00"},
      {"salida de material borrado", [] { registrar_salida(SalidaDatos{Libros::kBorrado, 1, "", ""}); },
       "El registro ya no existe."},
  });
  recorrer(casos);
}

// ---- labor and payroll ------------------------------------------------------------------

TEST_F(Entrada, ManoDeObra) {
  std::vector<CasoEntrada> casos;
  const long long ana = b_.trabajador;
  // A new worker, or Ana as her form shows her, with one field changed.
  const auto trab = [](std::function<void(TrabajadorForm&)> cambio) {
    // The values not under test are all acceptable, and Corte is the department SetUp inserted, so
    // a refusal can only come from what cambio sets.
    TrabajadorForm f;
    f.cedula = "V-2";
    f.nombre = "Beto";
    f.departamento = "Corte";
    f.salario = "800";
    cambio(f);
    return f;
  };
  // Here the form is built as the case is listed: trab runs once and the finished form is kept in
  // the callable. The outer lambda refers to locals of the test, but the one it returns holds only
  // its own id and form.
  const auto guardar = [&](std::optional<long long> id, std::function<void(TrabajadorForm&)> cambio) {
    return [id, f = trab(std::move(cambio))] { save_trab(id, f); };
  };
  // The date has a default inside the registered month, so that just the case about the ticket's
  // date has to pass one.
  const auto boleta = [](std::string trabajador, std::string horas, std::string orden,
                         std::string fecha = "2026-02-10") {
    return [=] { save_bol({trabajador, fecha, horas, orden}); };
  };
  const std::string salario_msg = "Salario basico invalido: use numeros con punto decimal.";
  for (const char* t : kNoNumeros) {
    const std::string n = t;
    // n is captured by value because it ends with each turn of the loop. The generic lambda
    // becomes a std::function on a TrabajadorForm, which fixes what auto stands for.
    casos.push_back({"salary " + n, guardar(std::nullopt, [=](auto& f) { f.salario = n; }),
                     salario_msg});
    // The same text goes through the edit of an existing worker as well, since a check made only
    // for new workers would let it overwrite Ana's salary.
    casos.push_back({"salary edit " + n, guardar(ana, [=](auto& f) { f.salario = n; }),
                     salario_msg});
    // Days are whole numbers, so they are refused with the message about digits and not the one
    // about the decimal point. "30.5" further down meets the same rule, though it would do as a
    // salary.
    casos.push_back({"profit days " + n, guardar(std::nullopt, [=](auto& f) { f.dias_utilidades = n; }),
                     "Dias Utilidades invalido: use solo digitos."});
    casos.push_back({"bonus days " + n, guardar(ana, [=](auto& f) { f.dias_bono_vacacional = n; }),
                     "Dias Bono Vac. invalido: use solo digitos."});
    casos.push_back({"hours " + n, boleta("V-1 - Ana", n, ""), kMsgBoletaHorasInvalidas});
  }
  // One case per rule. Zero, negative and blank hours share one message, so a blank is treated as
  // no hours and not as unreadable text. "2026-02-30" has the right shape but is no day of the
  // calendar, and "2026-01-xyz" begins like a valid period, so the whole text must be read and not
  // just its start.
  const std::vector<CasoEntrada> resto = {
      // Workers.
      {"negative salary", guardar(std::nullopt, [](auto& f) { f.salario = "-1000"; }),
       "Salario basico no puede ser negativo."},
      {"negative profit days", guardar(ana, [](auto& f) { f.dias_utilidades = "-30"; }),
       "Dias Utilidades no puede ser negativo."},
      {"negative bonus days", guardar(std::nullopt, [](auto& f) { f.dias_bono_vacacional = "-1"; }),
       "Dias Bono Vac. no puede ser negativo."},
      {"decimal days", guardar(std::nullopt, [](auto& f) { f.dias_utilidades = "30.5"; }),
       "Dias Utilidades invalido: use solo digitos."},
      {"unknown department", guardar(ana, [](auto& f) { f.departamento = "Pintura"; }),
       "Departamento no encontrado: Pintura."},
      {"unknown kind of labor", guardar(std::nullopt, [](auto& f) { f.tipo_mo = "MDO"; }),
       kMsgTipoMOInvalido},
      {"unknown risk level", guardar(ana, [](auto& f) { f.riesgo_ivss = "bajo"; }),
       kMsgRiesgoInvalido},
      {"cedula like a placeholder", guardar(std::nullopt, [](auto& f) { f.cedula = "(V7)"; }),
       kMsgCedulaSeparador},
      {"cedula with separator", guardar(ana, [](auto& f) { f.cedula = "V - 1"; }),
       kMsgCedulaSeparador},
      {"no name", guardar(std::nullopt, [](auto& f) { f.nombre = " "; }), kMsgCedulaNombre},
      {"hiring date", guardar(std::nullopt, [](auto& f) { f.fecha_ingreso = "2026-02-30"; }),
       kMsgFechaInvalida},
      {"edit of a removed worker", guardar(Libros::kBorrado, [](auto&) {}), kMsgRegistroNoExiste},
      {"deactivate a removed worker", [] { del_trab(Libros::kBorrado); }, kMsgRegistroNoExiste},
      // Tickets.
      {"no worker", boleta("(sin trabajadores)", "8", ""), kMsgBoletaSinTrabajador},
      {"unknown worker", boleta("V-9 - Nadie", "8", ""), "Trabajador no encontrado: V-9 - Nadie."},
      {"unknown order", boleta("V-1 - Ana", "8", "OP-9"), "Orden no encontrada: OP-9."},
      {"negative hours", boleta("V-1 - Ana", "-8", "OP-1"), kMsgBoletaHorasNoPositivas},
      {"zero hours", boleta("V-1 - Ana", "0", "OP-1"), kMsgBoletaHorasNoPositivas},
      {"no hours", boleta("V-1 - Ana", "", "OP-1"), kMsgBoletaHorasNoPositivas},
      {"ticket date", boleta("V-1 - Ana", "8", "OP-1", "2026-13-01"), kMsgFechaInvalida},
      // Payroll.
      {"period abc", [] { calc_nomina("abc"); }, kMsgPeriodoInvalido},
      {"period 0-1", [] { calc_nomina("0-1"); }, kMsgPeriodoInvalido},
      {"period with a tail", [] { calc_nomina("2026-01-xyz"); }, kMsgPeriodoInvalido},
      {"month 13", [] { calc_nomina("2026-13"); }, kMsgPeriodoInvalido},
  };
  // Copied behind the cases from the loop, so a single call of recorrer walks both groups.
  casos.insert(casos.end(), resto.begin(), resto.end());
  recorrer(casos);
}

// ---- overhead -------------------------------------------------------------------------------

TEST_F(Entrada, CostosIndirectos) {
  // Built from the real id by the same function that makes the label, because a concept is found
  // by the id in front of its text. The cases show the limits: "Electricidad" without an id, an id
  // that names no row and "1.0" are all refused as not found.
  const std::string luz = cif_label(b_.concepto, "Electricidad");
  const std::string nuevo = "2031-05";  // a month with no row yet
  auto cat = [](std::optional<long long> editando, const std::string& descripcion,
                const std::string& costo) {
    // The id being edited travels inside the form here, in editando, while the material, worker
    // and order saves take it as a separate argument.
    return [=] {
      ConceptoForm f;
      f.editando = editando;
      f.descripcion = descripcion;
      f.costo_por_unidad = costo;
      save_cat(f);
    };
  };
  // Takes the four values the cases vary; the base "horas_mod" stays fixed. The period is an
  // argument because a budget line may open a month that has no row, which the two cases with
  // nuevo depend on.
  auto pres = [](const std::string& periodo, const std::string& concepto, const std::string& monto,
                 const std::string& cantidad) {
    return [=] { save_pres(PresupuestoForm{periodo, concepto, monto, "horas_mod", cantidad}); };
  };
  // The department and date default to good values, so most cases give only period, concept and
  // amount. Unlike a budget line, an actual cost needs a month that is already registered and is
  // refused for 2031-05.
  auto real = [](const std::string& periodo, const std::string& concepto, const std::string& monto,
                 const std::string& depto = "Corte", const std::string& fecha = "2026-02-10") {
    return [=] { save_real(RealForm{periodo, concepto, depto, monto, fecha, "detalle"}); };
  };
  // The tail of the message agrees in gender with the field's label, so two are needed: "Monto"
  // takes this one and "Cant. Base" the other. The leading space belongs to the text.
  const std::string invalido = " invalido: use numeros con punto decimal.";
  const std::string invalida = " invalida: use numeros con punto decimal.";

  // Fixed cases for concepts, budget lines and actual costs, in that order. The two budget lines
  // in 2031-05 are the ones where the dump matters most: if the period were created before the
  // concept or amount was checked, the message would still be right but the books would hold a new
  // month.
  std::vector<CasoEntrada> casos = {
      {"concept, blank description", cat(std::nullopt, "  ", "1"), kMsgDescripcionObligatoria},
      {"concept, negative cost", cat(std::nullopt, "Gas", "-1"),
       "Costo x Unidad no puede ser negativo."},
      {"concept, edit of a removed one", cat(Libros::kBorrado, "Gas", "1"), kMsgRegistroNoExiste},

      {"budget, negative amount", pres("2026-02", luz, "-5", "10"),
       "Monto Presup. Bs no puede ser negativo."},
      {"budget, negative base", pres("2026-02", luz, "5", "-10"),
       "Cant. Base Presup. no puede ser negativa."},
      {"budget, no concept", pres("2026-02", SIN_CIF, "5", "10"), kMsgSeleccioneConcepto},
      {"budget, concept emptied", pres("2026-02", " ", "5", "10"), kMsgSeleccioneConcepto},
      {"budget, unknown concept id", pres("2026-02", "99 - Fantasma", "5", "10"),
       "Concepto no encontrado: 99 - Fantasma."},
      {"budget, concept by name", pres("2026-02", "Electricidad", "5", "10"),
       "Concepto no encontrado: Electricidad."},
      {"budget, concept key not whole", pres("2026-02", "1.0 - Electricidad", "5", "10"),
       "Concepto no encontrado: 1.0 - Electricidad."},
      // A refused line creates no period, though a good one would.
      {"budget, unknown concept in a new month", pres(nuevo, "99", "5", "10"),
       "Concepto no encontrado: 99."},
      {"budget, bad amount in a new month", pres(nuevo, luz, "abc", "10"),
       "Monto Presup. Bs" + invalido},

      {"actual, negative amount", real("2026-02", luz, "-5"),
       "Monto Real Bs no puede ser negativo."},
      {"actual, month with no row", real(nuevo, luz, "5"), "Periodo no registrado: 2031-05."},
      {"actual, no concept", real("2026-02", SIN_CIF, "5"), kMsgSeleccioneConcepto},
      {"actual, unknown concept", real("2026-02", "99 - Fantasma", "5"),
       "Concepto no encontrado: 99 - Fantasma."},
      {"actual, unknown department", real("2026-02", luz, "5", "Pintura"),
       "Departamento no encontrado: Pintura."},
      {"actual, impossible date", real("2026-02", luz, "5", "Corte", "31/02/2026"),
       kMsgFechaInvalida},
  };
  // Four number fields over three forms, so 24 more cases, each with a single field replaced by
  // the bad text.
  for (const char* t : kNoNumeros) {
    const std::string n = t;
    casos.push_back(
        {"concept, cost " + n, cat(std::nullopt, "Gas", n), "Costo x Unidad" + invalido});
    casos.push_back(
        {"budget, amount " + n, pres("2026-02", luz, n, "10"), "Monto Presup. Bs" + invalido});
    casos.push_back(
        {"budget, base " + n, pres("2026-02", luz, "5", n), "Cant. Base Presup." + invalida});
    casos.push_back({"actual, amount " + n, real("2026-02", luz, n), "Monto Real Bs" + invalido});
  }
  // Both forms must refuse the same five texts, with the same message. The quotes in the case name
  // keep the empty period visible in a failure report.
  for (const char* p : {"abc", "2026-13", "0-1", "2026-01-xyz", ""}) {
    const std::string periodo = p;
    casos.push_back({"budget, period '" + periodo + "'", pres(periodo, luz, "5", "10"),
                     kMsgPeriodoInvalido});
    casos.push_back(
        {"actual, period '" + periodo + "'", real(periodo, luz, "5"), kMsgPeriodoInvalido});
  }
  recorrer(casos);
}

// ---- production -------------------------------------------------------------------------

TEST_F(Entrada, Produccion) {
  const std::string nuevo = "2031-05";  // a month with no row yet
  // Builds a department save from the three fields under test. The sequence and the capacity are
  // both passed as text, since they follow different rules: whole digits for the first, decimals
  // for the second.
  auto dep = [](std::optional<long long> id, const std::string& nombre,
                const std::string& secuencia, const std::string& capacidad) {
    return [=] { guardar_departamento(id, DepartamentoForm{nombre, secuencia, capacidad, "NO"}); };
  };
  auto prod = [](std::optional<long long> id, const std::string& codigo) {
    return [=] { guardar_producto(id, ProductoForm{codigo, "Pan dulce", "Und"}); };
  };
  // The machine hours are blank unless given, and a blank is not the reason for any refusal in
  // this list. The cases further down pass them explicitly.
  auto bom = [](const std::string& producto, const std::string& material,
                const std::string& cantidad, const std::string& horas = "") {
    return [=] { agregar_bom(BomForm{producto, material, cantidad, horas}); };
  };
  // An order is saved under a period as well as with a date. Saving a good one opens the month if
  // it has no row, which is why three cases below use nuevo.
  auto orden = [](std::optional<long long> id, const std::string& numero,
                  const std::string& producto, const std::string& cantidad,
                  const std::string& periodo, const std::string& fecha = "2026-02-10") {
    return [=] {
      guardar_orden(id, OrdenForm{numero, producto, cantidad, fecha, periodo, "abierta"});
    };
  };
  // The texts as a list shows them, code and name joined by ' - '. A bare code such as "P-9" or
  // "MP-9" is looked up as well, and the refusal repeats the text as typed.
  const std::string pan = "P-1 - Pan", harina = "MP-1 - Harina";
  // Shared end of the refusals for product codes and order numbers. A code holding ' - ' could not
  // be told from the name in a text like "P-1 - Pan", and one starting with '(' would look like
  // the entry of an empty list.
  const std::string clave = "no puede contener ' - ' ni empezar con '('.";

  // One rule per case. The three orders in a new month fail for the id, the product and the
  // quantity; each must be refused before 2031-05 is created, or the dump after it would differ.
  std::vector<CasoEntrada> casos = {
      {"department, blank name", dep(std::nullopt, " ", "1", "176"), "Nombre obligatorio."},
      {"department, name like a placeholder", dep(std::nullopt, "(Taller)", "1", "176"),
       "El nombre no puede empezar con '('."},
      {"department, sequence 2.5", dep(std::nullopt, "Pintura", "2.5", "176"),
       "Orden Secuencia invalido: use solo digitos."},
      {"department, negative sequence", dep(std::nullopt, "Pintura", "-1", "176"),
       "Orden Secuencia no puede ser negativo."},
      {"department, negative capacity", dep(std::nullopt, "Pintura", "1", "-8"),
       "Capacidad Normal (hrs/mes) no puede ser negativa."},
      {"department, edit of a removed one", dep(Libros::kBorrado, "Pintura", "1", "176"),
       kMsgRegistroNoExiste},

      {"product, blank code", prod(std::nullopt, " "), "Codigo y Descripcion requeridos."},
      {"product, code like a placeholder", prod(std::nullopt, "(P9)"), "El codigo " + clave},
      {"product, code holding ' - '", prod(std::nullopt, "P - 9"), "El codigo " + clave},
      {"product, edit of a removed one", prod(Libros::kBorrado, "P-9"), kMsgRegistroNoExiste},

      {"bill of materials, no product", bom(SIN_PRODUCTOS, harina, "1"),
       "Seleccione producto y material."},
      {"bill of materials, no material", bom(pan, SIN_MATERIALES, "1"),
       "Seleccione producto y material."},
      {"bill of materials, unknown product", bom("P-9 - Nada", harina, "1"),
       "Producto no encontrado: P-9 - Nada."},
      {"bill of materials, unknown material", bom(pan, "MP-9", "1"),
       "Material no encontrado: MP-9."},
      {"bill of materials, negative quantity", bom(pan, harina, "-0.5"),
       "Cantidad/Coeficiente no puede ser negativa."},

      {"order, blank number", orden(std::nullopt, " ", pan, "5", "2026-02"),
       "Numero de orden requerido."},
      {"order, number like a placeholder", orden(std::nullopt, "(OP)", pan, "5", "2026-02"),
       "El numero " + clave},
      {"order, no product", orden(std::nullopt, "OP-2", SIN_PRODUCTOS, "5", "2026-02"),
       "Seleccione producto."},
      {"order, unknown product", orden(std::nullopt, "OP-2", "P-9", "5", "2026-02"),
       "Producto no encontrado: P-9."},
      {"order, negative quantity", orden(std::nullopt, "OP-2", pan, "-5", "2026-02"),
       "Cantidad a Producir no puede ser negativa."},
      {"order, impossible date", orden(std::nullopt, "OP-2", pan, "5", "2026-02", "31/02/2026"),
       kMsgFechaInvalida},
      // A refused order creates no period, though a good one would.
      {"order, edit of a removed one in a new month",
       orden(Libros::kBorrado, "OP-2", pan, "5", nuevo), kMsgRegistroNoExiste},
      {"order, unknown product in a new month", orden(std::nullopt, "OP-2", "P-9", "5", nuevo),
       "Producto no encontrado: P-9."},
      {"order, bad quantity in a new month", orden(std::nullopt, "OP-2", pan, "abc", nuevo),
       "Cantidad a Producir invalida: use numeros con punto decimal."},
  };
  // The same text gets two different refusals in the department form: the sequence asks for digits
  // only, while the capacity asks for a decimal point.
  for (const char* t : kNoNumeros) {
    const std::string n = t;
    casos.push_back({"department, sequence " + n, dep(std::nullopt, "Pintura", n, "176"),
                     "Orden Secuencia invalido: use solo digitos."});
    casos.push_back({"department, capacity " + n, dep(std::nullopt, "Pintura", "1", n),
                     "Capacidad Normal (hrs/mes) invalida: use numeros con punto decimal."});
    casos.push_back({"bill of materials, quantity " + n, bom(pan, harina, n),
                     "Cantidad/Coeficiente invalida: use numeros con punto decimal."});
    casos.push_back({"order, quantity " + n, orden(std::nullopt, "OP-2", pan, n, "2026-02"),
                     "Cantidad a Producir invalida: use numeros con punto decimal."});
  }
  // The rest of the order is good, so it is the period alone that is refused. An empty one counts
  // as invalid and is not taken from the order's date.
  for (const char* p : {"abc", "2026-13", "0-1", "2026-01-xyz", ""}) {
    const std::string periodo = p;
    casos.push_back({"order, period '" + periodo + "'",
                     orden(std::nullopt, "OP-2", pan, "5", periodo), kMsgPeriodoInvalido});
  }
  // The quantity is a good "1" here, so that the reading of the fourth field is what decides.
  for (const char* t : kNoNumeros) {
    casos.push_back({std::string("bom, machine hours ") + t, bom(pan, harina, "1", t),
                     "Horas Maquina invalidas: use numeros con punto decimal."});
  }
  casos.push_back({"bom, negative machine hours", bom(pan, harina, "1", "-0.5"),
                   "Horas Maquina no pueden ser negativas."});
  recorrer(casos);
}

// ---- regulated prices, restatement and reports ----------------------------------------------

TEST_F(Entrada, PreciosReajusteYReportes) {
  std::vector<CasoEntrada> casos;
  const std::string no_numero = " invalido: use numeros con punto decimal.";
  // Shared by 1899 and -2026: both are whole numbers that read well and are then refused by the
  // range, not by the reading.
  const std::string anio_fuera = "Anio debe estar entre 1900 y 2100.";

  // INPC: year, month and value.
  auto inpc = [](std::string anio, std::string mes, std::string valor) {
    // The callable holds its own copies of the three strings, because the parameters are gone once
    // the factory returns. The last field is left blank in all the cases of this test.
    return [=] { save_inpc({anio, mes, valor, ""}); };
  };
  // The value may have decimals, while the year and month must be whole, so the texts meet one
  // message for the value and another for the two others.
  for (const char* t : kNoNumeros) {
    casos.push_back({std::string("INPC valor ") + t, inpc("2026", "2", t), "Valor INPC" + no_numero});
    casos.push_back({std::string("INPC anio ") + t, inpc(t, "2", "100"), "Anio invalido: use solo digitos."});
    casos.push_back({std::string("INPC mes ") + t, inpc("2026", t, "100"), "Mes invalido: use solo digitos."});
  }
  // A negative value, a zero and a blank are three different refusals here. Ticket hours, by
  // contrast, give one message for all three.
  casos.push_back({"INPC valor negativo", inpc("2026", "2", "-150"), "Valor INPC no puede ser negativo."});
  casos.push_back({"INPC valor 0", inpc("2026", "2", "0"), "Valor INPC debe ser mayor a 0."});
  casos.push_back({"INPC mes 13", inpc("2026", "13", "100"), kMsgMesInpc});
  // "-1" passes the reading of digits and is stopped by the range of months, so it gets the same
  // message as month 13.
  casos.push_back({"INPC mes negativo", inpc("2026", "-1", "100"), kMsgMesInpc});
  casos.push_back({"INPC anio 1899", inpc("1899", "2", "100"), anio_fuera});
  casos.push_back({"INPC anio negativo", inpc("-2026", "2", "100"), anio_fuera});
  casos.push_back({"INPC sin valor", inpc("2026", "2", ""), kMsgInpcRequerido});

  // Fixed assets, new and edited; the edit of a removed one.
  struct CampoActivo {
    const char* nombre;
    // A pointer to a member lets one loop put a bad text in any field of the form, instead of one
    // lambda per field. It works only for fields that are std::string.
    std::string ActivoForm::*campo;
    // The two refusals of the field: for a text that is no number and for a negative one. Inside
    // the table below, no_numero still means the local string of the test, not this member.
    std::string no_numero, negativo;
  };
  // One row per numeric field, each with its messages written to agree with the label. A new
  // numeric field of the form needs a row here to be walked in both the new and the edited asset.
  const CampoActivo campos[] = {
      {"costo", &ActivoForm::costo_historico, "Costo Historico Bs" + no_numero,
       "Costo Historico Bs no puede ser negativo."},
      {"depreciacion", &ActivoForm::depreciacion_acum,
       "Depreciacion Acum. Bs invalida: use numeros con punto decimal.",
       "Depreciacion Acum. Bs no puede ser negativa."},
      {"INPC origen", &ActivoForm::inpc_origen, "INPC Fecha Origen" + no_numero,
       "INPC Fecha Origen no puede ser negativo."},
      {"vida util", &ActivoForm::vida_util_meses, "Vida Util (meses) invalida: use solo digitos.",
       "Vida Util (meses) no puede ser negativa."},
  };
  // Every field holds an acceptable value, so the field replaced in a copy of it is the reason for
  // the refusal. It is filled by position and must follow the order of ActivoForm.
  const ActivoForm bueno{"Maquinaria", "Horno", "2024-01-10", "120", "1000", "100", "90"};
  // Copies the good form, replaces the one field campo points to and returns the save. The copy is
  // made when the case is listed, so bueno itself is never changed.
  auto activo = [&](std::optional<long long> id, std::string ActivoForm::*campo, std::string texto) {
    ActivoForm f = bueno;
    f.*campo = texto;
    return [=] { save_af(id, f); };
  };
  // Goes through everything twice, as a new asset and as an edit of the stored one. Each pass
  // gives 4 fields times 7 bad values plus a date and a blank heading, 30 cases, so 60 in all.
  for (const std::optional<long long> id : {std::optional<long long>(), std::optional<long long>(b_.activo)}) {
    // Tests whether an id is present, not its value.
    const std::string que = id ? "activo editado " : "activo nuevo ";
    for (const CampoActivo& c : campos) {
      for (const char* t : kNoNumeros) casos.push_back({que + c.nombre + " " + t, activo(id, c.campo, t), c.no_numero});
      casos.push_back({que + c.nombre + " negativo", activo(id, c.campo, "-1"), c.negativo});
    }
    // 2024 is a leap year, yet its February ends on the 29th, so the date is still refused.
    casos.push_back({que + "fecha", activo(id, &ActivoForm::fecha_origen, "2024-02-30"), kMsgFechaInvalida});
    casos.push_back({que + "sin rubro", activo(id, &ActivoForm::rubro, " "), kMsgRubroRequerido});
  }
  // Puts back the heading the good form already has, so the form is right as a whole and only the
  // id names nothing.
  casos.push_back({"activo borrado", activo(Libros::kBorrado, &ActivoForm::rubro, "Maquinaria"),
                   kMsgRegistroNoExiste});

  // Restatement of a period that is not one.
  for (const char* p : {"abc", "2026-13", "2026-02-xyz", "0-1"}) {
    // The pointer is captured, not the loop's list; it leads to a literal and is still valid when
    // recorrer runs the case.
    casos.push_back({std::string("reajuste ") + p, [=] { calc_reajuste_af(p); }, kMsgPeriodoInvalido});
  }

  // Fiscal equity.
  auto pf = [](std::string periodo, std::string concepto, std::string tipo, std::string h, std::string a) {
    return [=] { save_pf({periodo, concepto, tipo, h, a}); };
  };
  for (const char* p : {"abc", "2026-13", "2026-02-xyz", "0-1"}) {
    casos.push_back({std::string("patrimonio periodo ") + p, pf(p, "Capital", "patrimonio", "1", "1"),
                     kMsgPeriodoInvalido});
  }
  // A well formed month without a row. Saving an equity item does not open it, as a budget line or
  // an order would, but refuses it as not found.
  casos.push_back({"patrimonio periodo inexistente", pf("2030-01", "Capital", "patrimonio", "1", "1"),
                   kMsgPeriodoNoEncontrado});
  casos.push_back({"patrimonio sin concepto", pf("2026-02", "  ", "patrimonio", "1", "1"), kMsgConceptoRequerido});
  // The expected message comes from a function because it repeats the kind that was typed.
  casos.push_back({"patrimonio tipo desconocido", pf("2026-02", "Capital", "capital", "1", "1"),
                   msg_tipo_patrimonio("capital")});
  for (const char* t : kNoNumeros) {
    casos.push_back({std::string("patrimonio historico ") + t, pf("2026-02", "Capital", "patrimonio", t, "1"),
                     "Monto Historico Bs" + no_numero});
    casos.push_back({std::string("patrimonio actualizado ") + t, pf("2026-02", "Capital", "patrimonio", "1", t),
                     "Monto Actualizado Bs" + no_numero});
  }

  // Regulated prices: the structure and the fair price check write nothing,
  // but refuse what names nothing or does not read.
  casos.push_back({"estructura periodo", [] { gen_estructura("2026-13", "P-1 - Pan"); }, kMsgPeriodoInvalido});
  // Told apart from the case before it: "2026-13" is no period at all, while "2030-01" is one that
  // the books do not hold.
  casos.push_back({"estructura periodo inexistente", [] { gen_estructura("2030-01", "P-1 - Pan"); },
                   kMsgPeriodoNoEncontrado});
  casos.push_back({"estructura producto", [] { gen_estructura("2026-02", "P-9"); }, "Producto no encontrado: P-9."});
  // One argument is bad and the other a good "10", so the message must name the right one of the
  // two.
  for (const char* t : kNoNumeros) {
    casos.push_back({std::string("precio justo costo ") + t, [=] { verificar_pj(t, "10"); },
                     "Costo Unitario Bs" + no_numero});
    casos.push_back({std::string("precio justo pvp ") + t, [=] { verificar_pj("10", t); },
                     "PVP Deseado Bs" + no_numero});
  }
  casos.push_back({"precio justo pvp negativo", [] { verificar_pj("10", "-1"); },
                   "PVP Deseado Bs no puede ser negativo."});
  // A cost of 0 is refused although it is not negative, while the price is tested only with a
  // negative value.
  casos.push_back({"precio justo costo 0", [] { verificar_pj("0", "10"); }, kMsgCostoPositivo});

  // Reports of a period that is not one, and the sheet of an unknown order.
  for (const char* p : {"abc", "2026-13", "2026-02-xyz", "0-1"}) {
    // Both reports read the period as the writes do and must refuse the same four texts.
    casos.push_back({std::string("estado ") + p, [=] { gen_estado(p); }, kMsgPeriodoInvalido});
    casos.push_back({std::string("dashboard ") + p, [=] { gen_dash(p); }, kMsgPeriodoInvalido});
  }
  casos.push_back({"hoja de orden desconocida", [] { calc_hoja("OP-9"); }, "Orden no encontrada: OP-9."});
  recorrer(casos);
}

// ---- inflation indices and fiscal equity: corrections -------------------------------------

TEST_F(Entrada, ReajusteIndicesYPatrimonio) {
  {
    // The braces close this connection before any case runs. The row is in place before the first
    // dump, so it counts as part of the books that must not change.
    Conexion db = get_connection();
    db.exec("INSERT INTO inpc_indices (anio, mes, valor) VALUES (2026, 2, 200)");
  }
  std::vector<CasoEntrada> casos;
  // The month already has an index and no replacement was asked for. The message shows the stored
  // 200 with four decimals, not the 210 that was typed, so it has to be read from the books.
  casos.push_back({"INPC de un mes registrado, sin reemplazo", [] { save_inpc({"2026", "2", "210", ""}); },
                   "Ya existe el INPC de 2026-02 (200.0000)."});
  casos.push_back({"INPC borrado", [] { borrar_inpc(Libros::kBorrado); }, kMsgRegistroNoExiste});
  casos.push_back({"partida borrada", [] { borrar_pf(Libros::kBorrado); }, kMsgRegistroNoExiste});
  // The question before a replacement refuses what the registration would.
  for (const char* t : kNoNumeros) {
    // 2026-02 has an index, so a good value would lead to the question; a text that is no number
    // must be refused before it is asked.
    casos.push_back({std::string("pregunta de reemplazo ") + t, [=] { reemplazo_inpc({"2026", "2", t, ""}); },
                     "Valor INPC invalido: use numeros con punto decimal."});
  }
  casos.push_back({"pregunta de reemplazo mes 13", [] { reemplazo_inpc({"2026", "13", "1", ""}); }, kMsgMesInpc});
  recorrer(casos);
}

// The expenses per unit typed on the structure form. P-1 has no order in
// 2026-02 and nothing was spent in it: its unit cost is 0, so is the cap.
TEST_F(Entrada, EstructuraGastosAdmYVentas) {
  std::vector<CasoEntrada> casos;
  // The expenses are the optional third argument; the period and product are good, so the figure
  // alone decides.
  auto estructura = [](std::string gastos) { return [=] { gen_estructura("2026-02", "P-1 - Pan", gastos); }; };
  for (const char* t : kNoNumeros) {
    casos.push_back({std::string("gastos adm ") + t, estructura(t),
                     "Gastos Adm. y Ventas invalidos: use numeros con punto decimal."});
  }
  // Below the cap of 0 as well, so it has to be refused by the check for negatives, with its own
  // message.
  casos.push_back({"gastos adm negativos", estructura("-1"), "Gastos Adm. y Ventas no pueden ser negativos."});
  // The cap is 12.5% of a unit cost of 0, that is 0.00, and 0.01 is already over it. The smallest
  // amount is enough to show that a zero cost does not switch the cap off.
  casos.push_back({"gastos adm sobre el tope", estructura("0.01"),
                   "Gastos Adm. y Ventas superan el tope de 12.5% del costo unitario de produccion (0.00 Bs)."});
  recorrer(casos);
}

// The opening balance read from a spreadsheet line: the figures as a
// receipt reads them, and the rules that keep it the material's first line.
TEST_F(Entrada, SaldosIniciales) {
  std::vector<CasoEntrada> casos;
  // All four fields are passed as text, as they come from a line of a sheet, and the material may
  // be given by its bare code.
  auto saldo = [](std::string material, std::string cantidad, std::string costo, std::string fecha) {
    return [=] { registrar_saldo_inicial(SaldoInicialForm{material, cantidad, costo, fecha}); };
  };
  for (const char* t : kNoNumeros) {
    casos.push_back({std::string("cantidad ") + t, saldo("MP-1", t, "2", "2026-01-01"),
                     "Cantidad invalida: use numeros con punto decimal."});
    casos.push_back({std::string("costo ") + t, saldo("MP-1", "5", t, "2026-01-01"),
                     "Costo Unitario Bs invalido: use numeros con punto decimal."});
  }
  casos.push_back({"cantidad 0", saldo("MP-1", "0", "2", "2026-01-01"), "La cantidad debe ser mayor a 0."});
  // A blank quantity gives the same refusal as 0, so it is read as nothing received and not as a
  // bad number.
  casos.push_back({"cantidad vacia", saldo("MP-1", "", "2", "2026-01-01"), "La cantidad debe ser mayor a 0."});
  casos.push_back({"costo negativo", saldo("MP-1", "5", "-2", "2026-01-01"), "El costo no puede ser negativo."});
  casos.push_back({"fecha", saldo("MP-1", "5", "2", "2026-02-30"), kMsgFechaInvalida});
  // An empty text and one starting with '(' both mean that no material was named. "MP-9" does name
  // one, so it is refused as not found instead.
  casos.push_back({"sin material", saldo("", "5", "2", "2026-01-01"), kMsgSinMaterial});
  casos.push_back({"material desconocido", saldo("MP-9", "5", "2", "2026-01-01"), "Material no encontrado: MP-9."});
  casos.push_back({"material que empieza con (", saldo("(sin materiales)", "5", "2", "2026-01-01"), kMsgSinMaterial});
  // Must run before the balance below is recorded, while MP-1 has no movement: afterwards the rule
  // about the first line could answer in place of the one under test.
  recorrer(casos);

  // A second one the same day, and one after any other movement.
  registrar_saldo_inicial(SaldoInicialForm{"MP-1", "5", "2", "2026-01-01"});
  // The cases already judged are dropped, as they were written for a material without movements.
  casos.clear();
  // The same material on the same day gets the more exact message, so this check has to come
  // before the general one about earlier movements.
  casos.push_back({"mismo material y fecha", saldo("MP-1", "1", "2", "2026-01-01"),
                   "Ya existe un saldo inicial de MP-1 al 2026-01-01."});
  casos.push_back({"despues de otro movimiento", saldo("MP-1", "1", "2", "2026-03-01"),
                   "MP-1 ya tiene movimientos: el saldo inicial debe ser el primero."});
  // Dated a month before the existing balance, it would come first by date and is refused all the
  // same: what counts is that the material already has a movement, not where the new one would
  // fall.
  casos.push_back({"antes de otro movimiento", saldo("MP-1", "1", "2", "2025-12-01"),
                   "MP-1 ya tiene movimientos: el saldo inicial debe ser el primero."});
  // The balance registered just above is part of each dump here, so these refusals must leave that
  // line as it is too.
  recorrer(casos);
}

// ---- returns, closing a month and deleting mistakes ----------------------------------------

TEST_F(Entrada, DevolucionesCierresYBorrados) {
  // A receipt of 100 units at 2, then an issue of 30 of them to OP-1. The receipt has to come
  // first to give the issue its stock, and both ids are kept because returns refer to a movement.
  const long long e = registrar_entrada(EntradaDatos{b_.material, 100, 2, "F-1", "", "2026-02-01", ""});
  const long long s = registrar_salida(SalidaDatos{b_.material, 30, "2026-02-02", "OP-1"}).movimiento_id;
  // The return forms take the movement as text, either the id alone or an id followed by ' - ' and
  // more.
  const std::string ent = std::to_string(e), sal = std::to_string(s);
  const std::string no_numero = " invalida: use numeros con punto decimal.";
  std::vector<CasoEntrada> casos;
  // The date is blank by default and most cases leave it so; the ones about a bad date or a closed
  // month pass it.
  auto proveedor = [](std::string mov, std::string cant, std::string fecha = "") {
    return [=] { registrar_devolucion_proveedor(DevolucionForm{mov, cant, fecha}); };
  };
  auto almacen = [](std::string mov, std::string cant, std::string fecha = "") {
    return [=] { registrar_devolucion_almacen(DevolucionForm{mov, cant, fecha}); };
  };
  // The blank and the entry of an empty list both count as nothing chosen. Text that does name
  // something goes on to the lookup and gets the other message.
  for (const char* t : {"", "(sin entradas)"}) {
    casos.push_back({std::string("proveedor sin entrada ") + t, proveedor(t, "1"), "Seleccione una entrada valida."});
  }
  for (const char* t : {"", "(sin salidas)"}) {
    casos.push_back({std::string("almacen sin salida ") + t, almacen(t, "1"), "Seleccione una salida valida."});
  }
  // The refusal repeats 99999 without the " - x", so it is the part before the separator that is
  // looked up and reported.
  casos.push_back({"proveedor entrada desconocida", proveedor("99999 - x", "1"), "Entrada no encontrada: 99999."});
  casos.push_back({"proveedor texto", proveedor("abc", "1"), "Entrada no encontrada: abc."});
  // The id exists but belongs to an issue. The lookup must match the kind of movement as well as
  // the id, or a supplier return could be made against goods already issued.
  casos.push_back({"proveedor de una salida", proveedor(sal, "1"), "Entrada no encontrada: " + sal + "."});
  casos.push_back({"almacen de una entrada", almacen(ent, "1"), "Salida no encontrada: " + ent + "."});
  for (const char* t : kNoNumeros) {
    casos.push_back({std::string("proveedor cantidad ") + t, proveedor(ent, t), "Cantidad" + no_numero});
    casos.push_back({std::string("almacen cantidad ") + t, almacen(sal, t), "Cantidad" + no_numero});
  }
  // Negative, zero and blank quantities share one refusal. The quotes in the name keep the blank
  // one readable.
  for (const char* t : {"-1", "0", ""}) {
    casos.push_back({std::string("proveedor cantidad '") + t + "'", proveedor(ent, t), "La cantidad debe ser mayor a 0."});
    casos.push_back({std::string("almacen cantidad '") + t + "'", almacen(sal, t), "La cantidad debe ser mayor a 0."});
  }
  // By PEPS the 30 issued came off this receipt: 70 remain of it.
  casos.push_back({"proveedor mas de lo que queda", proveedor(ent + " - 2026-02-01", "70.5"),
                   "Cantidad mayor a lo que queda de esa entrada. Disponible: 70.00"});
  // The issue was of 30 and nothing of it has come back, so 30.00 is the limit and 31 is over it.
  casos.push_back({"almacen mas de lo salido", almacen(sal, "31"),
                   "Cantidad mayor a lo que falta por devolver de esa salida. Disponible: 30.00"});
  // Both texts are refused whole: the first is in another order of day and month, the second ends
  // in a letter after what looks like a date.
  casos.push_back({"proveedor fecha", proveedor(ent, "1", "31/02/2026"), kMsgFechaInvalida});
  casos.push_back({"almacen fecha", almacen(sal, "1", "2026-2-1x"), kMsgFechaInvalida});

  // Closing and reopening.
  casos.push_back({"cerrar periodo invalido", [] { cerrar_periodo("2026-13"); }, kMsgPeriodoInvalido});
  casos.push_back({"cerrar periodo inexistente", [] { cerrar_periodo("2030-01"); }, "Periodo no encontrado: 2030-01."});
  // Reopening is not a silent no-op on an open month, and closing a closed one, at the end of this
  // test, is not either.
  casos.push_back({"reabrir periodo abierto", [] { reabrir_periodo("2026-02"); }, "El periodo 2026-02 ya esta abierto."});

  // Deleting: a record that is gone, and one something refers to.
  const Libros b = b_;
  // The lambda captures the local copy b, so it holds the ids themselves. Using b_ would have
  // captured the fixture's pointer instead. MP-1 is refused because of the receipt and the issue
  // made above.
  casos.push_back({"eliminar material con movimientos", [=] { eliminar_material(b.material); },
                   kMsgMaterialConMovimientos});
  casos.push_back({"eliminar producto con orden", [=] { eliminar_producto(b.producto); }, kMsgProductoConOrdenes});
  casos.push_back({"eliminar departamento con trabajador", [=] { eliminar_departamento(b.departamento); },
                   kMsgDepartamentoConTrabajadores});
  // Puts nine delete functions behind one signature, so that the loop can give each the same
  // missing id and expect the same message. A new delete needs one more row here.
  const std::vector<std::pair<const char*, std::function<void(long long)>>> borrados = {
      {"material", [](long long id) { eliminar_material(id); }},
      {"trabajador", [](long long id) { eliminar_trabajador(id); }},
      {"boleta", [](long long id) { eliminar_boleta(id); }},
      {"concepto", [](long long id) { eliminar_concepto(id); }},
      {"presupuesto", [](long long id) { eliminar_presupuesto(id); }},
      {"cif real", [](long long id) { eliminar_real(id); }},
      {"departamento", [](long long id) { eliminar_departamento(id); }},
      {"producto", [](long long id) { eliminar_producto(id); }},
      {"linea de lista", [](long long id) { eliminar_linea_bom(id); }},
  };
  for (const auto& [que, borrar] : borrados) {
    casos.push_back({std::string("eliminar ") + que + " borrado", [=] { borrar(Libros::kBorrado); },
                     kMsgRegistroNoExiste});
  }

  // Runs while 2026-02 is still open. The closing comes after it, since a closed month would
  // answer first for several of these cases.
  recorrer(casos);

  // Every write of a closed month.
  casos.clear();
  {
    Conexion db = get_connection();
    // Sets the state directly in the table, outside recorrer, so the closed month is already in
    // the dumps that follow.
    db.exec("UPDATE periodos SET estado = 'cerrado' WHERE anio = 2026 AND mes = 2");
  }
  const std::string cerrado = "El periodo 2026-02 esta cerrado.";
  // Each write in this list is good apart from its month, so the closed period is what stops it.
  // For the issue this needs the stock left from above: 100 received less 30 issued leaves 70,
  // enough for 1.
  casos.push_back({"entrada en mes cerrado", [] { registrar_entrada(EntradaForm{"MP-1", "1", "2", "", "", "2026-02-10", ""}); },
                   cerrado});
  casos.push_back({"salida en mes cerrado", [] { registrar_salida(SalidaForm{"MP-1", "1", "2026-02-10", ""}); }, cerrado});
  // The return of 1 is within what remains of the receipt, so here it is the date passed that puts
  // it in the closed month.
  casos.push_back({"proveedor en mes cerrado", proveedor(ent, "1", "2026-02-10"), cerrado});
  casos.push_back({"almacen en mes cerrado", almacen(sal, "1", "2026-02-10"), cerrado});
  casos.push_back({"boleta en mes cerrado", [] { save_bol({"V-1 - Ana", "2026-02-10", "8", ""}); }, cerrado});
  casos.push_back({"nomina de mes cerrado", [] { calc_nomina("2026-02"); }, cerrado});
  casos.push_back({"presupuesto de mes cerrado",
                   [] { save_pres({"2026-02", "1 - Electricidad", "10", "horas_mod", "1"}); }, cerrado});
  // The date is left blank, so the month that is checked must be the period of the line.
  casos.push_back({"cif real de mes cerrado", [] { save_real({"2026-02", "1 - Electricidad", "", "10", "", ""}); },
                   cerrado});
  // Likewise without a date: an order is held to the period it is saved under.
  casos.push_back({"orden de mes cerrado",
                   [] { guardar_orden(std::nullopt, {"OP-2", "P-1 - Pan", "1", "", "2026-02", "abierta"}); }, cerrado});
  casos.push_back({"reajuste de mes cerrado", [] { calc_reajuste_af("2026-02"); }, cerrado});
  casos.push_back({"patrimonio de mes cerrado", [] { save_pf({"2026-02", "Capital", "patrimonio", "1", "1"}); },
                   cerrado});
  // Gives its own message, with "ya", unlike the writes refused because the month is closed.
  casos.push_back({"cerrar periodo cerrado", [] { cerrar_periodo("2026-02"); }, "El periodo 2026-02 ya esta cerrado."});
  recorrer(casos);
}

// Finishing an order and dispatching its goods; then every write that would
// still charge the finished order.
TEST_F(Entrada, Terminados) {
  std::vector<CasoEntrada> casos;
  auto terminar = [](std::string orden, std::string fecha) {
    return [=] { terminar_orden(TerminacionForm{orden, fecha}); };
  };
  // The price is optional and blank by default, which none of the cases is refused for. The
  // default date lies in 2026-02, and the last block of this test relies on that.
  auto despacho = [](std::string producto, std::string cantidad, std::string precio = "",
                     std::string fecha = "2026-02-20") {
    return [=] { registrar_despacho(DespachoForm{producto, cantidad, fecha, "F-1", precio}); };
  };
  for (const char* t : kNoNumeros) {
    casos.push_back({std::string("cantidad ") + t, despacho("P-1 - Pan", t),
                     "Cantidad invalida: use numeros con punto decimal."});
    casos.push_back({std::string("precio ") + t, despacho("P-1 - Pan", "1", t),
                     "Precio de Venta invalido: use numeros con punto decimal."});
  }
  // An order cannot be made finished by choosing that state in its form. It has to go through
  // terminar_orden, which also checks its charges and date.
  casos.push_back({"orden terminada en su formulario",
                   [] { guardar_orden(std::nullopt, OrdenForm{"OP-5", "P-1 - Pan", "1", "2026-02-01", "2026-02", "terminada"}); },
                   kMsgUseTerminarOrden});
  casos.push_back({"terminar sin orden", terminar("(sin ordenes)", "2026-02-10"), "Seleccione una orden."});
  casos.push_back({"terminar orden desconocida", terminar("OP-9", "2026-02-10"), "Orden no encontrada: OP-9."});
  casos.push_back({"terminar fecha", terminar("OP-1 - Pan", "2026-02-30"), kMsgFechaInvalida});
  casos.push_back({"despacho cantidad 0", despacho("P-1 - Pan", "0"), "Cantidad debe ser mayor a 0."});
  // Here a blank quantity has a message of its own, unlike the receipts and returns, where it is
  // refused just as 0 is.
  casos.push_back({"despacho cantidad vacia", despacho("P-1 - Pan", ""), "Cantidad es obligatoria."});
  casos.push_back({"despacho precio negativo", despacho("P-1 - Pan", "1", "-5"),
                   "Precio de Venta no puede ser negativo."});
  casos.push_back({"despacho sin producto", despacho("(sin productos)", "1"), "Seleccione producto."});
  casos.push_back({"despacho producto desconocido", despacho("P-9", "1"), "Producto no encontrado: P-9."});
  casos.push_back({"despacho fecha", despacho("P-1 - Pan", "1", "", "31/02/2026"), kMsgFechaInvalida});
  // Nothing of P-1 is finished yet, so even one unit is too many. The same dispatch is stopped for
  // another reason at the end of the test.
  casos.push_back({"despacho sin existencia", despacho("P-1 - Pan", "1"), "Stock insuficiente. Disponible: 0.00"});
  recorrer(casos);

  // Stock for the issue that follows, which puts a charge dated 2026-02-05 on OP-1. The id of that
  // issue is kept for the return tried later.
  registrar_entrada(EntradaDatos{b_.material, 100, 2, "", "", "2026-02-01", ""});
  const long long salida = registrar_salida(SalidaDatos{b_.material, 5, "2026-02-05", "OP-1"}).movimiento_id;
  casos.clear();
  // The order would be finished on the 4th with a charge on the 5th. The message gives the date of
  // that charge, the first day that would do.
  casos.push_back({"terminar antes de un cargo", terminar("OP-1 - Pan", "2026-02-04"),
                   "La orden tiene cargos posteriores a la fecha de terminacion (2026-02-05)."});
  recorrer(casos);
  // Outside recorrer, because this one has to succeed: it comes after the only charge and puts the
  // 10 units of OP-1 in finished stock.
  terminar_orden(TerminacionForm{"OP-1 - Pan", "2026-02-10"});

  casos.clear();
  casos.push_back({"terminar dos veces", terminar("OP-1 - Pan", "2026-02-11"), "La orden OP-1 esta terminada."});
  // Of the 100 received 95 are left and the date is in an open month, so the finished order is the
  // only thing against this issue.
  casos.push_back({"salida a orden terminada",
                   [this] { registrar_salida(SalidaDatos{b_.material, 1, "2026-02-12", "OP-1"}); },
                   "La orden OP-1 esta terminada."});
  casos.push_back({"boleta a orden terminada", [] { save_bol({"V-1 - Ana", "2026-02-12", "8", "OP-1"}); },
                   "La orden OP-1 esta terminada."});
  casos.push_back({"editar orden terminada",
                   [this] { guardar_orden(b_.orden, OrdenForm{"OP-1", "P-1 - Pan", "20", "2026-02-01", "2026-02", "abierta"}); },
                   "La orden OP-1 esta terminada."});
  // OP-1 was for 10 units and all of them are available, so 10.5 is refused with 10.00, where the
  // same product showed 0.00 before.
  casos.push_back({"despacho mas que lo terminado", despacho("P-1 - Pan", "10.5"),
                   "Stock insuficiente. Disponible: 10.00"});
  // One unit of the 5 issued could otherwise come back. A return changes the cost of the order, so
  // it is refused like a new charge.
  casos.push_back({"devolucion de una orden terminada",
                   [=] { registrar_devolucion_almacen(DevolucionForm{std::to_string(salida), "1", "2026-02-12"}); },
                   "La orden OP-1 esta terminada."});
  recorrer(casos);

  // Finished goods carry their balance into later months, as stock does.
  {
    Conexion db = get_connection();
    // Closed only now: with the month closed earlier, the cases above would be refused for their
    // date and not for the finished order.
    db.exec("UPDATE periodos SET estado = 'cerrado' WHERE anio = 2026 AND mes = 2");
  }
  casos.clear();
  // One of the 10 units in stock is asked for, so the quantity is fine and the default date in the
  // closed month decides.
  casos.push_back({"despacho en mes cerrado", despacho("P-1 - Pan", "1"), "El periodo 2026-02 esta cerrado."});
  recorrer(casos);
}

// The company's number format: only the two samples; in the comma habit a
// figure typed in the other habit is refused by the same writes, whole.
TEST_F(Entrada, FormatoDeNumeros) {
  // The format is the last field and the hours are blank unless given, so a case can test either
  // one with the rest acceptable.
  auto empresa = [](std::string formato, std::string horas = "") {
    return [=] { save_empresa(EmpresaForm{"", "X", "", "", "", "", horas, "Bs", formato}); };
  };
  std::vector<CasoEntrada> casos;
  casos.push_back({"formato desconocido", empresa("1 234,56"), kMsgFormatoNumeros});
  // Has the decimal comma but lacks the point for thousands. The setting is one of two fixed
  // samples, not a pattern to be worked out from any number.
  casos.push_back({"formato a medias", empresa("1234,56"), kMsgFormatoNumeros});
  recorrer(casos);

  // From here numbers are read in the comma habit, for the calls below too. It is set between two
  // runs of recorrer, so both dumps of every case are taken under the same habit.
  fijar_formato_numeros(FormatoNumeros::coma_decimal);
  casos.clear();
  // In this habit the point only groups thousands, as in 1.234,56. "3.5" and "37.5" must therefore
  // be refused and not taken as 35 and 375, and "1,234.56" has its marks the wrong way round.
  for (const char* t : {"3.5", "1,234.56", "37.5"}) {
    casos.push_back({std::string("horas en el otro habito ") + t, empresa("1.234,56", t),
                     "Horas Semanales invalidas: use numeros con coma decimal, como 1.234,56."});
  }
  recorrer(casos);
  // Puts the point habit back, since the setting is changed by a call and not by the books, and
  // the messages in the other tests expect it.
  fijar_formato_numeros(FormatoNumeros::punto_decimal);
}

// The fixture inserts no category, so Tintas and Barnices have to be there already in the store
// that TempStore prepares. If those starting categories change, the repeated and renamed cases
// here must change with them.
TEST_F(Entrada, CategoriasDeMaterial) {
  std::vector<CasoEntrada> casos;
  auto crear = [](std::string nombre) { return [=] { crear_categoria(nombre); }; };
  auto renombrar = [](std::string actual, std::string nuevo) {
    return [=] { renombrar_categoria(actual, nuevo); };
  };
  const char* const kObligatorio = "Nombre de la categoria es obligatorio.";
  const char* const kParentesis = "El nombre de la categoria no puede empezar con '('.";
  const char* const kRepetido = "Ya existe una categoria con ese nombre.";
  // Blanks alone count as an empty name, both when creating and when renaming.
  for (const char* vacio : {"", "   "}) {
    casos.push_back({std::string("crear vacia '") + vacio + "'", crear(vacio), kObligatorio});
    casos.push_back({std::string("renombrar a vacia '") + vacio + "'", renombrar("Tintas", vacio), kObligatorio});
  }
  casos.push_back({"crear con parentesis", crear("(sin categorias)"), kParentesis});
  // The blank before the bracket does not hide it: the name is trimmed before its first character
  // is checked.
  casos.push_back({"renombrar a parentesis", renombrar("Tintas", " (otra)"), kParentesis});
  casos.push_back({"crear repetida", crear("Tintas"), kRepetido});
  // Trimmed before it is compared, so the same name with blanks around it is still a repeated one.
  casos.push_back({"crear repetida con blancos", crear("  Barnices "), kRepetido});
  casos.push_back({"renombrar a otra existente", renombrar("Tintas", "Barnices"), kRepetido});
  // "Lacas" is free and well formed, so the refusal concerns the category to be renamed, and the
  // message repeats that name.
  casos.push_back({"renombrar desconocida", renombrar("Pinturas", "Lacas"), "Categoria no encontrada: Pinturas."});
  recorrer(casos);
}

}  // namespace
}  // namespace tavik::testing
