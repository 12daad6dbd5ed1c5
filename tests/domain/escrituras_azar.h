#pragma once
// Random stock writes for the tests of what the store keeps as the kardex and
// the movements are written (month closes, month sums): the same seed gives
// the same writes, on dates across a few months, back-dated ones included.
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "costing/dominio.h"
#include "costing/inventory.h"
#include "utils/database.h"
#include "utils/format.h"

namespace tavik::testing {

// `cuantos` month labels from anio-mes on.
inline std::vector<std::string> meses_entre(int anio, int mes, int cuantos) {
  std::vector<std::string> out;
  for (int i = 0; i < cuantos; ++i) {
    const int n = anio * 12 + mes - 1 + i;
    out.push_back(periodo_label(n / 12, n % 12 + 1));
  }
  return out;
}

// The first column of every row `sql` gives.
inline std::vector<long long> ids(const std::string& sql) {
  Conexion db = get_connection();
  Sentencia q(db, sql);
  std::vector<long long> out;
  while (q.executeStep()) out.push_back(q.getColumn(0).getInt64());
  return out;
}

// Makes `n` writes of `e` (its `una()`), checking after each: the first
// disagreement `comprobar` finds, with the write that brought it, or "" when
// every check held.
template <class Escrituras, class Comprobar>
std::string escribir_comprobando(Escrituras& e, int n, Comprobar comprobar) {
  for (int i = 0; i < n; ++i) {
    const std::string que = e.una();
    if (const std::string d = comprobar(); !d.empty()) return "after write " + std::to_string(i) + ": " + que + ": " + d;
  }
  return "";
}

class EscriturasAzar {
 public:
  // Dates fall in meses[1..5]; the first and last months stay around them.
  EscriturasAzar(unsigned semilla, std::vector<std::string> meses)
      : rng_(semilla), meses_(std::move(meses)), prefijo_("MP-" + std::to_string(semilla) + "-") {}

  int entre(int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng_); }
  template <class T>
  T una_de(const std::vector<T>& v) {
    return v[std::uniform_int_distribution<std::size_t>(0, v.size() - 1)(rng_)];
  }
  std::string fecha() {
    const std::string mes = meses_[1 + entre(0, 4)];
    const int dia = entre(1, 28);
    return mes + (dia < 10 ? "-0" : "-") + std::to_string(dia);
  }
  // Costs with three decimals, so sums and balances are not whole cents.
  double costo() { return entre(1, 9999) / 1000.0; }

 protected:
  // The stock writes every mix makes, by case: 0 a new material (of either
  // kind when `con_tipo`), with an opening balance half the time; 1-3 a
  // receipt; 4-5 an issue; 6 a return to the supplier; 7 a return from
  // production. Nothing for another case. A refusal propagates.
  std::optional<std::string> de_existencias(int caso, const std::vector<long long>& materiales, bool con_tipo) {
    switch (caso) {
      case 0: {
        MaterialDatos m;
        m.codigo = prefijo_ + std::to_string(++serie_);
        m.descripcion = "Material " + std::to_string(serie_);
        if (con_tipo) m.tipo = entre(0, 1) == 0 ? "directo" : "indirecto";
        const long long id = guardar_material(std::nullopt, m);
        if (entre(0, 1) == 0) {
          en_escritura([&](Base& w) {
            registrar_saldo_inicial(w, SaldoInicialDatos{id, static_cast<double>(entre(1, 40)), costo(), fecha()});
          });
          return "material con saldo inicial";
        }
        return "material nuevo";
      }
      case 1:
      case 2:
      case 3:
        registrar_entrada(
            EntradaDatos{una_de(materiales), static_cast<double>(entre(1, 60)), costo(), "F-1", "", fecha(), ""});
        return "entrada";
      case 4:
      case 5:
        registrar_salida(SalidaDatos{una_de(materiales), static_cast<double>(entre(1, 30)), fecha(), ""});
        return "salida";
      case 6: {
        const auto entradas = ids("SELECT id FROM movimientos_inventario WHERE tipo = 'entrada'");
        if (entradas.empty()) return "nada";
        registrar_devolucion_proveedor(DevolucionDatos{una_de(entradas), static_cast<double>(entre(1, 5)), fecha()});
        return "devolucion a proveedor";
      }
      case 7: {
        const auto salidas = ids("SELECT id FROM movimientos_inventario WHERE tipo = 'salida'");
        if (salidas.empty()) return "nada";
        registrar_devolucion_almacen(DevolucionDatos{una_de(salidas), static_cast<double>(entre(1, 5)), fecha()});
        return "devolucion de produccion";
      }
      default:
        return std::nullopt;
    }
  }

 private:
  std::mt19937 rng_;
  std::vector<std::string> meses_;
  std::string prefijo_;  // codes of this run's materials, apart from another run's
  int serie_ = 0;
};

}  // namespace tavik::testing
