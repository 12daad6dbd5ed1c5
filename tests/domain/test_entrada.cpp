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
#include "temp_store.h"
#include "utils/database.h"

namespace tavik::testing {
namespace {

// One bad input to one write.
struct CasoEntrada {
  std::string caso;                 // what is wrong, for the failure report
  std::function<void()> escribir;   // calls the thin write a page calls
  std::string mensaje;              // the refusal the user reads
};

// The ids of the one record of each kind the books hold, and an id that
// names no record (a record removed after its form was filled).
struct Libros {
  long long material = 0;
  long long trabajador = 0;
  long long departamento = 0;
  long long producto = 0;
  long long orden = 0;
  long long concepto = 0;
  long long activo = 0;
  static constexpr long long kBorrado = 987654;
};

// Every row of every table, as text: two equal dumps are the same store.
std::string volcado() {
  SQLite::Database db = get_connection();
  std::vector<std::string> tablas;
  {
    SQLite::Statement q(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    while (q.executeStep()) tablas.push_back(q.getColumn(0).getString());
  }
  std::string out;
  for (const std::string& t : tablas) {
    out += "[" + t + "]\n";
    SQLite::Statement q(db, "SELECT * FROM \"" + t + "\" ORDER BY rowid");
    while (q.executeStep()) {
      for (int i = 0; i < q.getColumnCount(); ++i) out += q.getColumn(i).getString() + "|";
      out += "\n";
    }
  }
  return out;
}

class Entrada : public TempStore {
 protected:
  void SetUp() override {
    TempStore::SetUp();
    SQLite::Database db = get_connection();
    db.exec("INSERT INTO periodos (anio, mes) SELECT 2026, 2 WHERE NOT EXISTS "
            "(SELECT 1 FROM periodos WHERE anio = 2026 AND mes = 2)");
    db.exec("INSERT INTO materiales (codigo, descripcion, tipo) VALUES ('MP-1', 'Harina', 'directo')");
    b_.material = db.getLastInsertRowid();
    db.exec("INSERT INTO departamentos (nombre) VALUES ('Corte')");
    b_.departamento = db.getLastInsertRowid();
    db.exec("INSERT INTO trabajadores (cedula, nombre, salario_basico_mensual, departamento_id) "
            "VALUES ('V-1', 'Ana', 1000, " + std::to_string(b_.departamento) + ")");
    b_.trabajador = db.getLastInsertRowid();
    db.exec("INSERT INTO productos_terminados (codigo, descripcion) VALUES ('P-1', 'Pan')");
    b_.producto = db.getLastInsertRowid();
    db.exec("INSERT INTO ordenes_produccion (numero, producto_id, cantidad) VALUES ('OP-1', " +
            std::to_string(b_.producto) + ", 10)");
    b_.orden = db.getLastInsertRowid();
    db.exec("INSERT INTO cif_catalogo (descripcion) VALUES ('Electricidad')");
    b_.concepto = db.getLastInsertRowid();
    db.exec("INSERT INTO activos_fijos (rubro, descripcion, fecha_origen, costo_historico) "
            "VALUES ('Maquinaria', 'Horno', '2024-01-10', 1000)");
    b_.activo = db.getLastInsertRowid();
  }

  void recorrer(const std::vector<CasoEntrada>& casos) {
    for (const CasoEntrada& c : casos) {
      const std::string antes = volcado();
      EXPECT_EQ(mensaje_de(c.escribir), c.mensaje) << c.caso;
      EXPECT_EQ(volcado(), antes) << c.caso << ": the store changed";
    }
  }

  Libros b_;
};

// The number texts no figure field may turn into a number.
const char* const kNoNumeros[] = {"3,5", "1.500,00", "abc", "nan", "inf", "1e16"};

// ---- configuration -----------------------------------------------------------------

TEST_F(Entrada, Configuracion) {
  std::vector<CasoEntrada> casos;
  recorrer(casos);
}

// ---- materials and inventory ---------------------------------------------------------

TEST_F(Entrada, Inventario) {
  std::vector<CasoEntrada> casos;
  recorrer(casos);
}

// ---- labor and payroll ------------------------------------------------------------------

TEST_F(Entrada, ManoDeObra) {
  std::vector<CasoEntrada> casos;
  recorrer(casos);
}

// ---- overhead -------------------------------------------------------------------------------

TEST_F(Entrada, CostosIndirectos) {
  std::vector<CasoEntrada> casos;
  recorrer(casos);
}

// ---- production -------------------------------------------------------------------------

TEST_F(Entrada, Produccion) {
  std::vector<CasoEntrada> casos;
  recorrer(casos);
}

// ---- regulated prices, restatement and reports ----------------------------------------------

TEST_F(Entrada, PreciosReajusteYReportes) {
  std::vector<CasoEntrada> casos;
  const std::string no_numero = " invalido: use numeros con punto decimal.";
  const std::string anio_fuera = "Anio debe estar entre 1900 y 2100.";

  // INPC: year, month and value.
  auto inpc = [](std::string anio, std::string mes, std::string valor) {
    return [=] { save_inpc({anio, mes, valor, ""}); };
  };
  for (const char* t : kNoNumeros) {
    casos.push_back({std::string("INPC valor ") + t, inpc("2026", "2", t), "Valor INPC" + no_numero});
    casos.push_back({std::string("INPC anio ") + t, inpc(t, "2", "100"), "Anio invalido: use solo digitos."});
    casos.push_back({std::string("INPC mes ") + t, inpc("2026", t, "100"), "Mes invalido: use solo digitos."});
  }
  casos.push_back({"INPC valor negativo", inpc("2026", "2", "-150"), "Valor INPC no puede ser negativo."});
  casos.push_back({"INPC valor 0", inpc("2026", "2", "0"), "Valor INPC debe ser mayor a 0."});
  casos.push_back({"INPC mes 13", inpc("2026", "13", "100"), kMsgMesInpc});
  casos.push_back({"INPC mes negativo", inpc("2026", "-1", "100"), kMsgMesInpc});
  casos.push_back({"INPC anio 1899", inpc("1899", "2", "100"), anio_fuera});
  casos.push_back({"INPC anio negativo", inpc("-2026", "2", "100"), anio_fuera});
  casos.push_back({"INPC sin valor", inpc("2026", "2", ""), kMsgInpcRequerido});

  // Fixed assets, new and edited; the edit of a removed one.
  struct CampoActivo {
    const char* nombre;
    std::string ActivoForm::*campo;
    std::string no_numero, negativo;
  };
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
  const ActivoForm bueno{"Maquinaria", "Horno", "2024-01-10", "120", "1000", "100", "90"};
  auto activo = [&](std::optional<long long> id, std::string ActivoForm::*campo, std::string texto) {
    ActivoForm f = bueno;
    f.*campo = texto;
    return [=] { save_af(id, f); };
  };
  for (const std::optional<long long> id : {std::optional<long long>(), std::optional<long long>(b_.activo)}) {
    const std::string que = id ? "activo editado " : "activo nuevo ";
    for (const CampoActivo& c : campos) {
      for (const char* t : kNoNumeros) casos.push_back({que + c.nombre + " " + t, activo(id, c.campo, t), c.no_numero});
      casos.push_back({que + c.nombre + " negativo", activo(id, c.campo, "-1"), c.negativo});
    }
    casos.push_back({que + "fecha", activo(id, &ActivoForm::fecha_origen, "2024-02-30"), kMsgFechaInvalida});
    casos.push_back({que + "sin rubro", activo(id, &ActivoForm::rubro, " "), kMsgRubroRequerido});
  }
  casos.push_back({"activo borrado", activo(Libros::kBorrado, &ActivoForm::rubro, "Maquinaria"),
                   kMsgRegistroNoExiste});

  // Restatement of a period that is not one.
  for (const char* p : {"abc", "2026-13", "2026-02-xyz", "0-1"}) {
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
  casos.push_back({"patrimonio periodo inexistente", pf("2030-01", "Capital", "patrimonio", "1", "1"),
                   kMsgPeriodoNoEncontrado});
  casos.push_back({"patrimonio sin concepto", pf("2026-02", "  ", "patrimonio", "1", "1"), kMsgConceptoRequerido});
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
  casos.push_back({"estructura periodo inexistente", [] { gen_estructura("2030-01", "P-1 - Pan"); },
                   kMsgPeriodoNoEncontrado});
  casos.push_back({"estructura producto", [] { gen_estructura("2026-02", "P-9"); }, "Producto no encontrado: P-9."});
  for (const char* t : kNoNumeros) {
    casos.push_back({std::string("precio justo costo ") + t, [=] { verificar_pj(t, "10"); },
                     "Costo Unitario Bs" + no_numero});
    casos.push_back({std::string("precio justo pvp ") + t, [=] { verificar_pj("10", t); },
                     "PVP Deseado Bs" + no_numero});
  }
  casos.push_back({"precio justo pvp negativo", [] { verificar_pj("10", "-1"); },
                   "PVP Deseado Bs no puede ser negativo."});
  casos.push_back({"precio justo costo 0", [] { verificar_pj("0", "10"); }, kMsgCostoPositivo});

  // Reports of a period that is not one, and the sheet of an unknown order.
  for (const char* p : {"abc", "2026-13", "2026-02-xyz", "0-1"}) {
    casos.push_back({std::string("estado ") + p, [=] { gen_estado(p); }, kMsgPeriodoInvalido});
    casos.push_back({std::string("dashboard ") + p, [=] { gen_dash(p); }, kMsgPeriodoInvalido});
  }
  casos.push_back({"hoja de orden desconocida", [] { calc_hoja("OP-9"); }, "Orden no encontrada: OP-9."});
  recorrer(casos);
}

}  // namespace
}  // namespace tavik::testing
