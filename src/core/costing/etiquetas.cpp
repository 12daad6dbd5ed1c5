/*
 * Translates between stored codes and the labels people read, through one table that both
 * directions scan from the top and leave at the first match. A text the table lacks is handed
 * back, so neither lookup reports a failure. Valuation figures are named apart from the table, by
 * exact comparison.
 */
#include "costing/etiquetas.h"

#include "utils/format.h"

namespace tavik {

const std::vector<EtiquetaCodigo> kEtiquetas = {
    // materials and inventory movements
    {"directo", "Directo"},
    {"indirecto", "Indirecto"},
    {"entrada", "Entrada"},
    {"salida", "Salida"},
    {"devolucion_proveedor", "Devolucion a proveedor"},
    {"devolucion_almacen", "Devolucion al almacen"},
    {"saldo_inicial", "Saldo inicial"},
    // periods and orders
    {"abierto", "Abierto"},
    {"cerrado", "Cerrado"},
    {"abierta", "Abierta"},
    {"en_proceso", "En proceso"},
    {"terminada", "Terminada"},
    {"cerrada", "Cerrada"},
    // overhead
    {"fijo", "Fijo"},
    {"variable", "Variable"},
    {"semivariable", "Semivariable"},
    {"horas_mod", "Horas MOD"},
    {"horas_maquina", "Horas maquina"},
    {"costo_mod", "Costo MOD"},
    {"unidades", "Unidades"},
    // workers
    {"minimo", "Minimo"},
    {"medio", "Medio"},
    {"maximo", "Maximo"},
    // equity items
    {"activo_no_monetario", "Activo no monetario"},
    {"pasivo_no_monetario", "Pasivo no monetario"},
    {"patrimonio", "Patrimonio"},
    // the source of a rate typed by hand
    {"manual", "Manual"},
};

std::string etiqueta(std::string_view codigo) {
  for (const auto& e : kEtiquetas) {
    if (codigo == e.codigo) return e.etiqueta;
  }
  return std::string(codigo);
}

std::string codigo_de(std::string_view texto) {
  const std::string t = trim(texto);
  for (const auto& e : kEtiquetas) {
    // The match is exact, capitals included: "En proceso" gives "en_proceso", but "en Proceso"
    // finds nothing.
    if (t == e.etiqueta) return e.codigo;
  }
  // The text goes back as it came, outer blanks included; the trimmed copy serves only the
  // comparison.
  return std::string(texto);
}

std::string etiqueta_metodo(double valor) {
  if (valor == 1.0) return "PEPS";
  if (valor == 2.0) return "CPP";
  return {};
}

}  // namespace tavik
