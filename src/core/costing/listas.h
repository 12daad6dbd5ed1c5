#pragma once
// The lists the pages show, whole and typed, as sheets for a spreadsheet or a
// CSV file. A page's table shows a window of a list (the newest 30 receipts,
// names cut to fit a column); its file holds every row, every name whole,
// figures as numbers and dates as dates, in the columns the table shows.
#include <string>
#include <vector>

#include "costing/payroll.h"
#include "utils/hoja.h"

namespace tavik {

// Active materials by code: ID, Codigo, Descripcion, Unidad, Tipo, Precio Bs
// (4 decimals), Stock.
Hoja hoja_materiales();

// Every receipt / issue, newest first: Fecha, Material, Cant., C.Unit. (4
// decimals), Total, and the invoice (Factura) or the note (Nota).
Hoja hoja_entradas();
Hoja hoja_salidas();

// Every kardex line of a material in order of entry, titled with its code and
// description. A receipt's issue cells and an issue's receipt cells stay
// empty, as on the screen. Refuses (EntradaInvalida) a material that does not
// exist.
Hoja hoja_kardex(long long material_id);

// The material a kardex export names by its label, and its code for the
// file name. Refuses "nothing chosen" (kMsgSinMaterial) and an unknown
// material ("Material no encontrado: MP-9.").
struct MaterialElegido {
  long long id = 0;
  std::string codigo;
};
MaterialElegido material_para_kardex(const std::string& etiqueta);

// Active workers by name: ID, Cedula, Nombre, Cargo, Tipo, Salario Bs, Depto.
Hoja hoja_trabajadores();

// The rows of a payroll calculation: Trabajador, Tipo, Sal.Basico,
// Sal.Integral, Cargas, Costo Total, Costo/Hr (4 decimals).
Hoja hoja_nomina(const ResultadoNomina& r, const std::string& periodo);

// Every time ticket, newest first: Fecha, Trabajador, Horas, Costo/Hr (4
// decimals), Total, Orden.
Hoja hoja_boletas();

// Overhead: the active concepts by description (ID, Descripcion, Tipo,
// Unidad, Costo/U with 4 decimals); every budget line, newest period first
// (Periodo, Concepto, Monto, Base, Cant.); every actual amount, newest first
// (Periodo, Concepto, Depto, Monto, Fecha).
Hoja hoja_cif_catalogo();
Hoja hoja_cif_presupuesto();
Hoja hoja_cif_reales();

// Every production order, newest first: ID, Numero, Producto, Cant., Estado, Fecha.
Hoja hoja_ordenes();

// Every index, newest month first: Anio, Mes, INPC (4 decimals), Fuente, Registrado.
Hoja hoja_inpc();

// Every fixed asset by rubro: ID, Rubro, Descripcion, Costo Hist., Dep.Acum., Neto.
Hoja hoja_activos();

// The equity items of a period, newest first (Concepto, Tipo, Historico,
// Actualizado, Diferencia), and a second sheet with its totals. A text that
// is not a period is refused; a period without items gives empty sheets.
std::vector<Hoja> hojas_patrimonio(const std::string& periodo);

}  // namespace tavik
