/*
 * Turns stored records and computed results into typed sheets, each with a title, its column
 * headings and one row per record. Most builders open a connection, run one query and push a row
 * per result; materials, the kardex and payroll take rows already worked out elsewhere and only
 * lay them out. Cells are matched to headings by position alone, so a column added or moved must
 * change in both lists. A kardex export starts from a label, which is first resolved to a material
 * id and then passed to the sheet builder. Equity yields two sheets, its items and their totals.
 */
#include "costing/listas.h"

#include "costing/inventory.h"
#include "costing/reajuste.h"
#include "utils/database.h"
#include "utils/format.h"

namespace tavik {

namespace {

// Takes the text by value and moves it on, so a string fresh from a query reaches the cell without
// an extra copy.
Celda txt(std::string t) { return Celda::de_texto(std::move(t)); }
// The figure is handed over unrounded with its number of decimals beside it: two for amounts and
// quantities, four for unit costs, zero for ids, years and months.
Celda num(double v, int decimales = 2) { return Celda::de_numero(v, decimales); }
Celda fecha(std::string iso) { return Celda::de_fecha(std::move(iso)); }
// A movement cell of the kardex: empty when the line moved nothing that way.
Celda num_o_vacia(double v, int decimales) { return v == 0 ? Celda::vacia() : num(v, decimales); }

// Serves receipts and issues alike: `tipo` filters the rows and also picks the column behind the
// last heading, so `referencia` has to name the same thing that choice reads.
Hoja movimientos(const std::string& tipo, const char* titulo, const char* referencia) {
  Hoja h{titulo, {"Fecha", "Material", "Cant.", "C.Unit.", "Total", referencia}, {}};
  Conexion db = get_connection();
  // Newest means last entered, not latest dated: a movement typed today with last month's date
  // comes first. Both factura and nota are selected because the choice between them is made row by
  // row below.
  Sentencia q(db,
              "SELECT mv.fecha, m.descripcion, mv.cantidad, mv.costo_unitario,"
              " mv.costo_total, mv.factura, mv.nota FROM movimientos_inventario mv"
              " JOIN materiales m ON m.id = mv.material_id"
              " WHERE mv.tipo = ? ORDER BY mv.id DESC");
  q.bind(1, tipo);
  while (q.executeStep()) {
    // Only "entrada" reads the invoice; any other `tipo` falls to the note.
    h.filas.push_back({fecha(col_text(q, "fecha")), txt(col_text(q, "descripcion")),
                       num(col_double(q, "cantidad")), num(col_double(q, "costo_unitario"), 4),
                       num(col_double(q, "costo_total")),
                       txt(col_text(q, tipo == "entrada" ? "factura" : "nota"))});
  }
  return h;
}

}  // namespace

Hoja hoja_materiales() {
  Hoja h{"Catalogo de Materiales", {"ID", "Codigo", "Descripcion", "Unidad", "Tipo", "Precio Bs", "Stock"}, {}};
  for (const Material& m : listar_materiales()) {
    // The id goes in as a number with no decimals, so 12 reads 12 and not 12.00, and the column
    // sorts numerically in a spreadsheet.
    h.filas.push_back({num(static_cast<double>(m.id), 0), txt(m.codigo), txt(m.descripcion),
                       txt(m.unidad_medida), txt(m.tipo), num(m.precio_unitario_bs, 4),
                       num(m.stock_actual)});
  }
  return h;
}

Hoja hoja_entradas() { return movimientos("entrada", "Entradas de Material", "Factura"); }
Hoja hoja_salidas() { return movimientos("salida", "Salidas de Material", "Nota"); }

// Resolves the label in steps: refuse an empty choice, find the id by code, then read the record
// for its code.
MaterialElegido material_para_kardex(const std::string& texto) {
  // Tested before the lookup, so that choosing nothing gets its own message instead of being
  // reported as an unknown material.
  if (sin_seleccion(texto)) throw EntradaInvalida(kMsgSinMaterial);
  Conexion db = get_connection();
  const FuenteEtiqueta materiales{"materiales", "codigo", "descripcion"};
  // The result is dereferenced without a test, which relies on the resolver throwing when no
  // material matches rather than coming back empty.
  const long long id = *resolver_o_rechazar(db, materiales, texto, {"Material"});
  const std::optional<Material> m = get_material(id);
  if (!m) throw EntradaInvalida(kMsgSinMaterial);
  // The code comes from the stored record, not from the text received, so the file name carries
  // the code as it is stored.
  return {id, m->codigo};
}

Hoja hoja_kardex(long long material_id) {
  const std::optional<Material> m = get_material(material_id);
  // Must come before the title is built, which dereferences `m`.
  if (!m) throw EntradaInvalida(kMsgSinMaterial);
  Hoja h{"Kardex " + m->codigo + " - " + m->descripcion,
         {"Fecha", "Tipo", "Ent.Cant", "Ent.C.U.", "Ent.Total", "Sal.Cant", "Sal.C.U.", "Sal.Total",
          "Saldo", "C.U.Saldo", "Total Saldo"},
         {}};
  // The running balances arrive already worked out with each line; nothing is accumulated here, so
  // the order of the lines must be kept.
  const std::vector<KardexLinea> lineas = get_kardex(material_id);
  h.filas.reserve(lineas.size());
  for (const KardexLinea& k : lineas) {
    // Each movement figure is tested for zero by itself: a receipt of 10 units at cost 0 shows 10
    // with its unit cost and total blank. The three balance cells use plain `num`, so stock that
    // runs out shows 0 and not a gap.
    h.filas.push_back({fecha(k.fecha), txt(k.tipo), num_o_vacia(k.cantidad_entrada, 2),
                       num_o_vacia(k.costo_unit_entrada, 4), num_o_vacia(k.total_entrada, 2),
                       num_o_vacia(k.cantidad_salida, 2), num_o_vacia(k.costo_unit_salida, 4),
                       num_o_vacia(k.total_salida, 2), num(k.cantidad_saldo), num(k.costo_unit_saldo, 4),
                       num(k.total_saldo)});
  }
  return h;
}

Hoja hoja_trabajadores() {
  Hoja h{"Trabajadores", {"ID", "Cedula", "Nombre", "Cargo", "Tipo", "Salario Bs", "Depto"}, {}};
  Conexion db = get_connection();
  // The left join keeps a worker who has no department; an inner join would drop that worker from
  // the list. Department and worker both have a `nombre`, hence the alias depto.
  Sentencia q(db,
              "SELECT t.id, t.cedula, t.nombre, t.cargo, t.tipo_mo,"
              " t.salario_basico_mensual, d.nombre AS depto FROM trabajadores t"
              " LEFT JOIN departamentos d ON d.id = t.departamento_id"
              " WHERE t.activo = 1 ORDER BY t.nombre");
  while (q.executeStep()) {
    h.filas.push_back({num(static_cast<double>(col_int(q, "id")), 0), txt(col_text(q, "cedula")),
                       txt(col_text(q, "nombre")), txt(col_text(q, "cargo")), txt(col_text(q, "tipo_mo")),
                       num(col_double(q, "salario_basico_mensual")), txt(col_text(q, "depto"))});
  }
  return h;
}

// Reads no database: the rows are those of the calculation passed in, in its order, and `periodo`
// serves only for the title, so the caller must pass the period that was calculated.
Hoja hoja_nomina(const ResultadoNomina& r, const std::string& periodo) {
  Hoja h{"Nomina de Costos " + periodo,
         {"Trabajador", "Tipo", "Sal.Basico", "Sal.Integral", "Cargas", "Costo Total", "Costo/Hr"},
         {}};
  for (const FilaNomina& f : r.filas) {
    const CostoNomina& c = f.costo;
    h.filas.push_back({txt(f.nombre), txt(f.tipo_mo), num(c.salario_basico_mensual),
                       num(c.salario_integral_mensual), num(c.total_beneficios), num(c.costo_total_mo),
                       num(c.costo_hora, 4)});
  }
  return h;
}

Hoja hoja_boletas() {
  Hoja h{"Boletas de Trabajo", {"Fecha", "Trabajador", "Horas", "Costo/Hr", "Total", "Orden"}, {}};
  Conexion db = get_connection();
  // A ticket need not belong to an order: the left join keeps such tickets, while the worker is
  // required by the inner join.
  Sentencia q(db,
              "SELECT b.fecha, t.nombre, b.horas, b.costo_hora, b.costo_total,"
              " o.numero FROM boletas_trabajo b"
              " JOIN trabajadores t ON t.id = b.trabajador_id"
              " LEFT JOIN ordenes_produccion o ON o.id = b.orden_id"
              " ORDER BY b.id DESC");
  while (q.executeStep()) {
    h.filas.push_back({fecha(col_text(q, "fecha")), txt(col_text(q, "nombre")), num(col_double(q, "horas")),
                       num(col_double(q, "costo_hora"), 4), num(col_double(q, "costo_total")),
                       txt(col_text(q, "numero"))});
  }
  return h;
}

Hoja hoja_cif_catalogo() {
  Hoja h{"Catalogo CIF", {"ID", "Descripcion", "Tipo", "Unidad", "Costo/U"}, {}};
  Conexion db = get_connection();
  // The id settles the order of concepts that share a description, so repeated exports list them
  // alike.
  Sentencia q(db,
              "SELECT id, descripcion, tipo, unidad_medida, costo_por_unidad"
              " FROM cif_catalogo WHERE activo = 1 ORDER BY descripcion, id");
  while (q.executeStep()) {
    h.filas.push_back({num(static_cast<double>(col_int(q, "id")), 0), txt(col_text(q, "descripcion")),
                       txt(col_text(q, "tipo")), txt(col_text(q, "unidad_medida")),
                       num(col_double(q, "costo_por_unidad"), 4)});
  }
  return h;
}

Hoja hoja_cif_presupuesto() {
  Hoja h{"Presupuesto CIF", {"Periodo", "Concepto", "Monto", "Base", "Cant."}, {}};
  Conexion db = get_connection();
  // Year and month are sorted as separate numbers, and lines within one period follow their order
  // of entry.
  Sentencia q(db,
              "SELECT p.anio, p.mes, c.descripcion, cp.monto_presupuestado,"
              " cp.base_actividad, cp.cantidad_base_presup FROM cif_presupuesto cp"
              " JOIN periodos p ON p.id = cp.periodo_id"
              " JOIN cif_catalogo c ON c.id = cp.cif_id"
              " ORDER BY p.anio DESC, p.mes DESC, cp.id");
  while (q.executeStep()) {
    // The period is written as text, 2026 and 2 giving "2026-02", since a month has no day to make
    // a date cell of.
    h.filas.push_back({txt(periodo_label(col_int(q, "anio"), col_int(q, "mes"))),
                       txt(col_text(q, "descripcion")), num(col_double(q, "monto_presupuestado")),
                       txt(col_text(q, "base_actividad")), num(col_double(q, "cantidad_base_presup"))});
  }
  return h;
}

Hoja hoja_cif_reales() {
  Hoja h{"CIF Reales", {"Periodo", "Concepto", "Depto", "Monto", "Fecha"}, {}};
  Conexion db = get_connection();
  // The department is optional: save_real stores null when an amount is charged to none, and the
  // left join keeps those rows.
  Sentencia q(db,
              "SELECT p.anio, p.mes, c.descripcion, d.nombre AS depto, r.monto_real,"
              " r.fecha FROM cif_reales r"
              " JOIN periodos p ON p.id = r.periodo_id"
              " JOIN cif_catalogo c ON c.id = r.cif_id"
              " LEFT JOIN departamentos d ON d.id = r.departamento_id"
              " ORDER BY r.id DESC");
  while (q.executeStep()) {
    // The date may be an empty text, because save_real keeps an emptied date as it is.
    h.filas.push_back({txt(periodo_label(col_int(q, "anio"), col_int(q, "mes"))),
                       txt(col_text(q, "descripcion")), txt(col_text(q, "depto")),
                       num(col_double(q, "monto_real")), fecha(col_text(q, "fecha"))});
  }
  return h;
}

Hoja hoja_ordenes() {
  Hoja h{"Ordenes de Produccion", {"ID", "Numero", "Producto", "Cant.", "Estado", "Fecha"}, {}};
  Conexion db = get_connection();
  Sentencia q(db,
              "SELECT o.id, o.numero, p.descripcion, o.cantidad, o.estado, o.fecha_inicio"
              " FROM ordenes_produccion o"
              " JOIN productos_terminados p ON p.id = o.producto_id"
              " ORDER BY o.id DESC");
  while (q.executeStep()) {
    h.filas.push_back({num(static_cast<double>(col_int(q, "id")), 0), txt(col_text(q, "numero")),
                       txt(col_text(q, "descripcion")), num(col_double(q, "cantidad")),
                       txt(col_text(q, "estado")), fecha(col_text(q, "fecha_inicio"))});
  }
  return h;
}

Hoja hoja_inpc() {
  Hoja h{"INPC", {"Anio", "Mes", "INPC", "Fuente", "Registrado"}, {}};
  Conexion db = get_connection();
  // Should a month hold more than one index, its rows come in order of id.
  Sentencia q(db,
              "SELECT anio, mes, valor, fuente, fecha_registro FROM inpc_indices"
              " ORDER BY anio DESC, mes DESC, id");
  while (q.executeStep()) {
    h.filas.push_back({num(static_cast<double>(col_int(q, "anio")), 0),
                       num(static_cast<double>(col_int(q, "mes")), 0), num(col_double(q, "valor"), 4),
                       txt(col_text(q, "fuente")), fecha(col_text(q, "fecha_registro"))});
  }
  return h;
}

Hoja hoja_activos() {
  Hoja h{"Activos Fijos", {"ID", "Rubro", "Descripcion", "Costo Hist.", "Dep.Acum.", "Neto"}, {}};
  Conexion db = get_connection();
  Sentencia q(db,
              "SELECT id, rubro, descripcion, costo_historico, depreciacion_acum"
              " FROM activos_fijos ORDER BY rubro, id");
  while (q.executeStep()) {
    const double costo = col_double(q, "costo_historico");
    const double dep = col_double(q, "depreciacion_acum");
    // The net value is not stored but worked out here from the two figures beside it: a cost of
    // 1,000 with 250 depreciated gives 750.
    h.filas.push_back({num(static_cast<double>(col_int(q, "id")), 0), txt(col_text(q, "rubro")),
                       txt(col_text(q, "descripcion")), num(costo), num(dep), num(costo - dep)});
  }
  return h;
}

// Returns the items sheet first and the totals second, on both return paths, so callers can rely
// on the position.
std::vector<Hoja> hojas_patrimonio(const std::string& periodo) {
  // Parsed before the connection is opened, so a text that is no period is refused without
  // touching the store.
  const AnioMes am = leer_periodo(periodo);
  // Rebuilt from the parsed year and month; the titles, the period lookup and the totals all use
  // this one form and so refer to the same month.
  const std::string label = periodo_label(am.anio, am.mes);
  Hoja partidas{"Patrimonio " + label, {"Concepto", "Tipo", "Historico", "Actualizado", "Diferencia"}, {}};
  Hoja totales{"Totales " + label, {"Total del Periodo", "Historico", "Actualizado", "Diferencia"}, {}};
  Conexion db = get_connection();
  // The `false` asks for a lookup only: exporting a period that is not registered must not create
  // it.
  const std::optional<long long> periodo_id = get_periodo_id(db, label, false);
  // Both sheets still carry their titles and headings here, only without rows.
  if (!periodo_id) return {partidas, totales};
  Sentencia q(db,
              "SELECT concepto, tipo, monto_historico, monto_actualizado FROM patrimonio_fiscal"
              " WHERE periodo_id = ? ORDER BY id DESC");
  bind_id(q, 1, *periodo_id);
  while (q.executeStep()) {
    const double hst = col_double(q, "monto_historico");
    const double act = col_double(q, "monto_actualizado");
    // Restated minus historical, so a rise is positive: 100 restated to 130 gives 30, and 100
    // restated to 80 gives -20.
    partidas.filas.push_back({txt(col_text(q, "concepto")), txt(col_text(q, "tipo")), num(hst), num(act),
                              num(act - hst)});
  }
  // The totals are the page's own, so the file and the screen cannot differ.
  const PatrimonioPeriodo p = load_pf(label);
  // Only the first text of each row, its name, is used; the figures come from the totals
  // themselves so that they stay numbers.
  const std::vector<std::vector<std::string>> nombres = p.celdas_totales();
  // This order has to match the rows of celdas_totales(), since names and figures are paired by
  // index; reordering one alone would put a name beside another total.
  const TotalPatrimonio* t[] = {&p.activos, &p.pasivos, &p.patrimonio, &p.neto};
  // Stops at the shorter of the two lists, so neither is read past its end.
  for (size_t i = 0; i < std::size(t) && i < nombres.size(); ++i) {
    totales.filas.push_back(
        {txt(nombres[i][0]), num(t[i]->historico), num(t[i]->actualizado), num(t[i]->diferencia())});
  }
  return {partidas, totales};
}

}  // namespace tavik
