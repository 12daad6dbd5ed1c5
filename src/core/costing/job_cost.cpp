#include "costing/job_cost.h"

#include <cmath>

#include "costing/overhead.h"
#include "costing/production.h"
#include "utils/database.h"
#include "utils/format.h"

namespace tavik {
namespace {

LineaReporte ln(const std::string& etiqueta, const std::string& valor, bool negrita = false,
                Tinta color = Tinta::NORMAL) {
  LineaReporte l;
  l.etiqueta = etiqueta;
  l.valor = valor;
  l.negrita = negrita;
  l.color = color;
  return l;
}

LineaReporte seccion(const std::string& titulo, Tinta color) {
  LineaReporte l;
  l.tipo = TipoLinea::seccion;
  l.etiqueta = titulo;
  l.negrita = true;
  l.color = color;
  l.px = 14;
  l.encima = 10;
  l.debajo = 5;
  return l;
}

LineaReporte nota(const std::string& texto) {
  LineaReporte l;
  l.tipo = TipoLinea::nota;
  l.etiqueta = texto;
  l.color = Tinta::ORANGE;
  l.px = 10;
  return l;
}

void bind_periodo(SQLite::Statement& q, std::optional<long long> periodo) {
  if (periodo) q.bind(1, static_cast<int64_t>(*periodo));
  else q.bind(1);  // no period: matches nothing
}

}  // namespace

std::optional<HojaCosto> calc_hoja(SQLite::Database& db, const std::string& orden) {
  const std::optional<long long> id = resolver_o_rechazar(db, kFuenteOrden, orden, Campo{"Orden", true});
  if (!id) return std::nullopt;

  HojaCosto h;
  std::optional<long long> periodo;
  {
    SQLite::Statement q(db,
                        "SELECT o.id, o.numero, o.cantidad, o.estado, o.periodo_id, p.codigo,"
                        " p.descripcion FROM ordenes_produccion o"
                        " JOIN productos_terminados p ON p.id = o.producto_id WHERE o.id = ?");
    q.bind(1, static_cast<int64_t>(*id));
    // The label was resolved through the same join a moment ago.
    if (!q.executeStep()) throw EntradaInvalida(kMsgRegistroNoExiste);
    h.orden_id = col_int(q, "id");
    h.numero = col_text(q, "numero");
    h.cantidad = col_double(q, "cantidad");
    h.estado = col_text(q, "estado");
    h.producto = etiqueta(col_text(q, "codigo"), col_text(q, "descripcion"));
    if (!q.isColumnNull("periodo_id")) periodo = col_int(q, "periodo_id");
  }
  const double Q = h.cantidad;
  auto& L = h.lineas;
  {
    LineaReporte t;
    t.tipo = TipoLinea::titulo;
    t.etiqueta = "HOJA DE COSTO - Orden " + h.numero;
    t.negrita = true;
    t.color = Tinta::NAVY;
    t.px = 16;
    L.push_back(t);
  }
  L.push_back(ln("Producto", h.producto));
  L.push_back(ln("Cantidad", fmt_num(Q, 2)));
  L.push_back(ln("Estado", h.estado));

  // 1. Direct materials: every issue tagged with the number, whatever the material's type.
  L.push_back(seccion("1. MATERIALES DIRECTOS", Tinta::GREEN));
  {
    // The unary + keeps the planner off the (tipo, fecha) index, which would
    // walk every issue in date order to spare sorting this order's few.
    SQLite::Statement q(db,
                        "SELECT m.cantidad, m.costo_total, mat.descripcion FROM movimientos_inventario m"
                        " LEFT JOIN materiales mat ON mat.id = m.material_id"
                        " WHERE m.nota_orden = ? AND +m.tipo = 'salida' ORDER BY m.fecha, m.id");
    q.bind(1, h.numero);
    bool alguna = false;
    while (q.executeStep()) {
      alguna = true;
      const double costo = col_double(q, "costo_total");
      h.md += costo;
      L.push_back(ln("  " + col_text(q, "descripcion") + "  x" + fmt_num(col_double(q, "cantidad"), 2),
                     fmt_bs(costo)));
    }
    if (!alguna) {
      SQLite::Statement b(db,
                          "SELECT b.cantidad_estandar, mat.descripcion, mat.precio_unitario_bs FROM bom b"
                          " JOIN materiales mat ON mat.id = b.material_id WHERE b.producto_id ="
                          " (SELECT producto_id FROM ordenes_produccion WHERE id = ?) ORDER BY b.id");
      b.bind(1, static_cast<int64_t>(h.orden_id));
      bool linea = false;
      while (b.executeStep()) {
        linea = true;
        const double cant = col_double(b, "cantidad_estandar") * Q;
        const double valor = cant * col_double(b, "precio_unitario_bs");
        h.md += valor;
        L.push_back(ln("  " + col_text(b, "descripcion") + "  x" + fmt_num(cant, 2), fmt_bs(valor)));
      }
      if (linea) {
        h.md_estimado = true;
        L.push_back(nota("  (estimado desde BOM - sin salidas registradas)"));
      }
    }
  }
  L.push_back(ln("TOTAL MATERIALES DIRECTOS", fmt_bs(h.md), true, Tinta::GREEN));

  // 2. Direct labor: every ticket of the order, whatever the worker's labor type.
  L.push_back(seccion("2. MANO DE OBRA DIRECTA", Tinta::BLUE));
  {
    SQLite::Statement q(db,
                        "SELECT b.horas, b.costo_total, t.nombre FROM boletas_trabajo b"
                        " LEFT JOIN trabajadores t ON t.id = b.trabajador_id"
                        " WHERE b.orden_id = ? ORDER BY b.fecha, b.id");
    q.bind(1, static_cast<int64_t>(h.orden_id));
    bool alguna = false;
    while (q.executeStep()) {
      alguna = true;
      const double horas = col_double(q, "horas");
      const double costo = col_double(q, "costo_total");
      h.horas += horas;
      h.mod += costo;
      L.push_back(ln("  " + col_text(q, "nombre") + "  " + fmt_num(horas, 2) + " hrs", fmt_bs(costo)));
    }
    if (!alguna) L.push_back(nota("  (sin boletas de trabajo asignadas)"));
  }
  L.push_back(ln("TOTAL MOD", fmt_bs(h.mod), true, Tinta::BLUE));

  // 3. Overhead: the period's budget rate, else its actual overhead shared by its orders.
  L.push_back(seccion("3. CIF APLICADOS", Tinta::ORANGE));
  {
    TasaPredeterminada t;
    if (periodo) t = tasa_periodo(db, *periodo);
    const std::optional<double> tasa = t.tasa();
    if (t.lineas > 0 && t.total_presupuestado != 0 && tasa) {
      h.tasa = *tasa;
      const std::string base = t.base_actividad.empty() ? "unidades" : t.base_actividad;
      if (base == "horas_mod") {
        h.modo_cif = ModoCif::tasa_horas;
        h.cif = h.tasa * h.horas;
        L.push_back(ln("  Tasa: " + fmt_bs(h.tasa) + "/hr x " + fmt_num(h.horas, 2) + " hrs", fmt_bs(h.cif)));
      } else {
        h.modo_cif = ModoCif::tasa_unidades;
        h.cif = h.tasa * Q;
        L.push_back(ln("  Tasa: " + fmt_bs(h.tasa) + "/ud x " + fmt_num(Q, 2) + " uds", fmt_bs(h.cif)));
      }
    } else {
      SQLite::Statement q(db,
                          "SELECT (SELECT SUM(monto_real) FROM cif_reales WHERE periodo_id = ?1) AS tr,"
                          " (SELECT COUNT(*) FROM ordenes_produccion WHERE periodo_id = ?1) AS n");
      bind_periodo(q, periodo);
      double tr = 0;
      long long n = 0;
      if (q.executeStep()) {
        tr = col_double(q, "tr");
        n = col_int(q, "n");
      }
      if (tr != 0 && n > 0) {
        h.modo_cif = ModoCif::prorrateo;
        h.cif = tr / static_cast<double>(n);
        L.push_back(ln("  (Prorrateo simple CIF reales/ordenes)", fmt_bs(h.cif)));
      }
    }
  }
  L.push_back(ln("TOTAL CIF APLICADOS", fmt_bs(h.cif), true, Tinta::ORANGE));

  {
    LineaReporte r;
    r.tipo = TipoLinea::regla_gruesa;
    r.encima = 10;
    r.debajo = 10;
    L.push_back(r);
  }
  h.costo_total = h.md + h.mod + h.cif;
  h.costo_unitario = Q > 0 ? h.costo_total / Q : 0.0;
  L.push_back(ln("COSTO DE PRODUCCION TOTAL", fmt_bs(h.costo_total), true, Tinta::NAVY));
  L.push_back(ln("COSTO UNITARIO", fmt_bs(h.costo_unitario), true, Tinta::TEAL));
  h.texto_estado = "Hoja de costo " + h.numero + ": " + fmt_bs(h.costo_total);
  return h;
}

std::optional<HojaCosto> calc_hoja(const std::string& orden) {
  SQLite::Database db = get_connection();
  return calc_hoja(db, orden);
}

}  // namespace tavik
