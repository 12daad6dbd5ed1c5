#include "costing/sundde.h"

#include "costing/production.h"
#include "costing/reports.h"
#include "utils/database.h"
#include "utils/format.h"

namespace tavik {
namespace {

double suma(SQLite::Statement& q) {
  if (!q.executeStep()) return 0;
  return col_double(q, "total");
}

LineaEstructura linea(const std::string& etiqueta, double valor, bool negrita = false,
                   Tono color = Tono::NORMAL, int sangria = 0) {
  LineaEstructura l;
  l.etiqueta = etiqueta;
  l.valor = fmt_bs(valor);
  l.negrita = negrita;
  l.color = color;
  l.sangria = sangria;
  return l;
}

LineaEstructura texto(const std::string& etiqueta, const std::string& valor) {
  LineaEstructura l;
  l.etiqueta = etiqueta;
  l.valor = valor;
  return l;
}

LineaEstructura seccion(const std::string& titulo, Tono color, int arriba) {
  LineaEstructura l;
  l.tipo = LineaEstructura::Tipo::seccion;
  l.etiqueta = titulo;
  l.negrita = true;
  l.color = color;
  l.px = 13;
  l.arriba = arriba;
  return l;
}

LineaEstructura regla(int alto, Tono color) {
  LineaEstructura l;
  l.tipo = LineaEstructura::Tipo::regla;
  l.color = color;
  l.px = alto;
  return l;
}

// A margin without decimals: fmt_num rounds an exact half to the even
// neighbour, so 12.5 shows as 12.
std::string margen_entero(double m) { return fmt_num(m, 0); }

// A percentage with two decimals and no thousands separator, as the fair
// price check shows the real margin.
std::string porcentaje(double p) {
  std::string t = fmt_num(p, 2);
  std::erase(t, ',');
  return t;
}

std::vector<LineaEstructura> dibujar(const EstructuraSundde& e) {
  const std::string m = margen_entero(e.margen);
  LineaEstructura titulo;
  titulo.tipo = LineaEstructura::Tipo::encabezado;
  titulo.etiqueta = "ESTRUCTURA DE COSTOS SUNDDE";
  titulo.negrita = true;
  titulo.color = Tono::NAVY;
  titulo.px = 16;
  return {
      titulo,
      texto("Empresa", e.empresa),
      texto("Producto", e.producto),
      texto("Periodo", e.periodo),
      texto("Unidades Producidas", fmt_num(e.unidades)),
      regla(2, Tono::NAVY),
      seccion("I. MATERIA PRIMA Y MATERIALES", Tono::GREEN, 5),
      linea("Materiales Directos", e.md, false, Tono::NORMAL, 1),
      linea("Materiales Indirectos", e.mi, false, Tono::NORMAL, 1),
      linea("Subtotal Materiales", e.md + e.mi, true, Tono::GREEN),
      seccion("II. MANO DE OBRA", Tono::BLUE, 8),
      linea("Mano de Obra Directa", e.mod, false, Tono::NORMAL, 1),
      linea("Mano de Obra Indirecta", e.moi, false, Tono::NORMAL, 1),
      linea("Subtotal Mano de Obra", e.mod + e.moi, true, Tono::BLUE),
      seccion("III. GASTOS DE FABRICACION", Tono::ORANGE, 8),
      linea("CIF Reales", e.cif, false, Tono::NORMAL, 1),
      linea("Subtotal Gastos Fab.", e.cif, true, Tono::ORANGE),
      regla(3, Tono::NAVY),
      linea("IV. COSTO DE PRODUCCION TOTAL", e.costo_total, true, Tono::NAVY),
      linea("COSTO UNITARIO DE PRODUCCION", e.costo_unitario, true, Tono::NAVY),
      regla(2, Tono::TEAL),
      seccion("V. MARGEN DE GANANCIA (Max " + m + "% - LOPJ Art.15)", Tono::TEAL, 5),
      linea("Ganancia Maxima (" + m + "%)", e.ganancia_maxima, true, Tono::TEAL),
      linea("PRECIO VENTA PUBLICO MAXIMO", e.pvp_maximo, true, Tono::RED),
  };
}

}  // namespace

double margen_max_lopj(SQLite::Database& db) {
  const double m = get_param(db, "margen_max_lopj");
  return m == 0 ? kMargenLopjDefault : m;
}

double margen_max_lopj() {
  SQLite::Database db = get_connection();
  return margen_max_lopj(db);
}

std::vector<std::string> get_productos_sundde() {
  SQLite::Database db = get_connection();
  SQLite::Statement q(db,
                      "SELECT codigo, descripcion FROM productos_terminados WHERE activo = 1 ORDER BY id");
  std::vector<std::string> out;
  while (q.executeStep()) out.push_back(etiqueta(col_text(q, "codigo"), col_text(q, "descripcion")));
  if (out.empty()) out.push_back(SIN_PRODUCTOS);
  return out;
}

std::optional<EstructuraSundde> gen_estructura(SQLite::Database& db, const std::string& periodo,
                                               const std::string& producto) {
  const AnioMes am = leer_periodo(periodo);
  const auto per = get_periodo_id(db, periodo, false);
  if (!per) throw EntradaInvalida(kMsgPeriodoNoEncontrado);
  // An inactive product is not offered but is still found by its code.
  const std::optional<long long> producto_id =
      resolver_o_rechazar(db, kFuenteProducto, producto, Campo{"Producto"});
  if (!producto_id) return std::nullopt;

  EstructuraSundde e;
  {
    SQLite::Statement q(db, "SELECT codigo, descripcion FROM productos_terminados WHERE id = ?");
    bind_id(q, 1, *producto_id);
    if (q.executeStep()) e.producto = etiqueta(col_text(q, "codigo"), col_text(q, "descripcion"));
  }
  e.periodo = periodo_label(am.anio, am.mes);
  {
    const DatosEmpresa empresa = datos_empresa(db);
    e.empresa = empresa.rif + kSeparadorEtiqueta + empresa.razon_social;
  }

  // The order created last for this product and period counts alone.
  std::optional<long long> orden_id;
  {
    SQLite::Statement q(db,
                        "SELECT id, numero, cantidad FROM ordenes_produccion"
                        " WHERE producto_id = ? AND periodo_id = ? ORDER BY id DESC LIMIT 1");
    bind_id(q, 1, *producto_id);
    bind_id(q, 2, *per);
    if (q.executeStep()) {
      orden_id = col_int(q, "id");
      e.orden = col_text(q, "numero");
      e.unidades = col_double(q, "cantidad");
    }
  }
  e.con_orden = orden_id.has_value();

  double mod_nomina = 0;
  {
    SQLite::Statement q(db,
                        "SELECT COALESCE(SUM(CASE WHEN t.tipo_mo = 'MOD' THEN n.costo_total_mo END), 0)"
                        " AS mod, COALESCE(SUM(CASE WHEN t.tipo_mo = 'MOI' THEN n.costo_total_mo END), 0)"
                        " AS moi FROM nomina_costos n JOIN trabajadores t ON t.id = n.trabajador_id"
                        " WHERE n.periodo_id = ?");
    bind_id(q, 1, *per);
    if (q.executeStep()) {
      mod_nomina = col_double(q, "mod");
      e.moi = col_double(q, "moi");
    }
  }

  if (orden_id) {
    SQLite::Statement md(db,
                         "SELECT COALESCE(SUM(costo_total), 0) AS total FROM movimientos_inventario"
                         // "+tipo": the order's note picks its few rows; the
                         // kind would walk every issue ever made.
                         " WHERE nota_orden = ? AND +tipo = 'salida'");
    md.bind(1, e.orden);
    e.md = suma(md);
    SQLite::Statement mod(db,
                          "SELECT COALESCE(SUM(costo_total), 0) AS total FROM boletas_trabajo"
                          " WHERE orden_id = ?");
    bind_id(mod, 1, *orden_id);
    e.mod = suma(mod);
  } else {
    SQLite::Statement md(db,
                         "SELECT COALESCE(SUM(b.cantidad_estandar * m.precio_unitario_bs), 0) AS total"
                         " FROM bom b JOIN materiales m ON m.id = b.material_id WHERE b.producto_id = ?");
    bind_id(md, 1, *producto_id);
    e.md = suma(md) * e.unidades;
    e.mod = mod_nomina;
  }

  {
    SQLite::Statement q(db,
                        "SELECT COALESCE(SUM(monto_real), 0) AS total FROM cif_reales WHERE periodo_id = ?");
    bind_id(q, 1, *per);
    e.cif = suma(q);
  }
  {
    const RangoMes mes_r = rango_mes(am.anio, am.mes);
    const std::string& desde = mes_r.desde;
    const std::string& hasta = mes_r.hasta;
    SQLite::Statement q(db,
                        "SELECT COALESCE(SUM(mv.costo_total), 0) AS total FROM movimientos_inventario mv"
                        " JOIN materiales m ON m.id = mv.material_id WHERE mv.tipo = 'salida'"
                        " AND mv.fecha >= ? AND mv.fecha < ? AND m.tipo = 'indirecto'");
    q.bind(1, desde);
    q.bind(2, hasta);
    e.mi = suma(q);
  }
  e.margen = margen_max_lopj(db);

  e.costo_total = e.md + e.mod + e.cif + e.mi + e.moi;
  // An order of a minute quantity could make the unit cost overflow; it is
  // refused rather than drawn as "inf".
  e.costo_unitario = finito(e.unidades > 0 ? e.costo_total / e.unidades : 0);
  e.ganancia_maxima = finito(e.costo_unitario * e.margen / 100);
  e.pvp_maximo = finito(e.costo_unitario + e.ganancia_maxima);
  e.lineas = dibujar(e);
  return e;
}

std::optional<EstructuraSundde> gen_estructura(const std::string& periodo, const std::string& producto) {
  SQLite::Database db = get_connection();
  return gen_estructura(db, periodo, producto);
}

PrecioJusto verificar_pj(SQLite::Database& db, const std::string& costo, const std::string& pvp) {
  PrecioJusto r;
  // A cost of 0 or below has its own words; a negative price means nothing.
  r.costo = leer_decimal(costo, Campo{"Costo Unitario Bs"}, 0.0, Signo::cualquiera);
  r.pvp = leer_decimal(pvp, Campo{"PVP Deseado Bs"}, 0.0);
  if (r.costo <= 0) throw EntradaInvalida(kMsgCostoPositivo);
  r.margen = margen_max_lopj(db);
  // A cost near zero could make the margin overflow; it is refused rather
  // than shown as "inf".
  r.margen_real = finito((r.pvp - r.costo) / r.costo * 100);
  r.pvp_maximo = finito(r.costo * (1 + r.margen / 100));
  // Prices are money: compared at the cent, a price equal to the highest
  // permitted one complies whatever binary remainder either carries.
  r.cumple = redondear_centimos(r.pvp) <= redondear_centimos(r.pvp_maximo);
  r.texto = "Costo Unitario: " + fmt_bs(r.costo) + "\nPVP Deseado: " + fmt_bs(r.pvp) +
            "\nMargen Real: " + porcentaje(r.margen_real) + "%\nMargen Maximo LOPJ: " + margen_entero(r.margen) +
            "%\nPVP Maximo Permitido: " + fmt_bs(r.pvp_maximo) + "\n\nEstado: " +
            (r.cumple ? "CUMPLE" : "NO CUMPLE");
  return r;
}

PrecioJusto verificar_pj(const std::string& costo, const std::string& pvp) {
  SQLite::Database db = get_connection();
  return verificar_pj(db, costo, pvp);
}

}  // namespace tavik
