#include "modules/m6_sundde.h"

#include "costing/sundde.h"
#include "utils/database.h"
#include "utils/format.h"

namespace tavik {
namespace {

QString color_de(Tono t) {
  switch (t) {
    case Tono::NAVY: return NAVY;
    case Tono::GREEN: return GREEN;
    case Tono::BLUE: return BLUE;
    case Tono::ORANGE: return ORANGE;
    case Tono::TEAL: return TEAL;
    case Tono::RED: return RED;
    case Tono::GRAY: return GRAY;
    case Tono::NORMAL: break;
  }
  return TEXT_DARK;
}

// The label field of a structure line, and the width that keeps each value
// within reach of its label on a wide window.
constexpr int kEtiquetaAncho = 350;
constexpr int kEstructuraAncho = 620;
// Leaves the selector row within the content area of the window.
constexpr int kProductoComboAncho = 250;

}  // namespace

M6SUNDDE::M6SUNDDE(QWidget* parent, StatusBar* status_bar) : ModulePage(parent, status_bar) {
  build_tabs({{"Estructura SUNDDE", [this](Form& f) { _build_estructura(f); }},
              {"Precio Justo", [this](Form& f) { _build_precio_justo(f); }},
              {"Historial", [this](Form& f) { _build_historial(f); }}});
}

QStringList M6SUNDDE::_get_periodos() { return to_qlist(get_periodos()); }
QStringList M6SUNDDE::_get_productos() { return to_qlist(get_productos_sundde()); }

// ---- Cost structure ----------------------------------------------------------------

void M6SUNDDE::_build_estructura(Form& f) {
  f.heading("Estructura de Costos (LOPJ Art. 13-15)");
  f.label("Formato requerido por SUNDDE para determinacion de precios regulados", 12, false, TEAL);
  f.space(6);
  {
    auto row = f.row();
    est_periodo = f.combo("Periodo", _get_periodos());
    est_producto = f.combo("Producto", _get_productos(), kProductoComboAncho);
  }
  {
    auto row = f.row();
    est_gastos = f.entry(kCampoGastosAdm, 120, "0.00");
    f.label("Bs por unidad", 12, false, GRAY);
    f.space(10);
    f.button("Generar Estructura", GREEN, 180, [this] { _gen_estructura(); }, true);
  }
  f.space(10);
  est_area = new ReportLines(f.body(), kEtiquetaAncho, 12);
  est_area->setFixedWidth(kEstructuraAncho);
  f.add(est_area, 0, Qt::AlignLeft);
  f.stretch();
}

void M6SUNDDE::_gen_estructura() {
  est_area->clear();
  guard([&] {
    const auto e = gen_estructura(ss(est_periodo->get()), ss(est_producto->get()), ss(est_gastos->get()));
    if (!e) return;  // no product chosen: nothing to show
    for (const LineaEstructura& l : e->lineas) {
      const QString color = color_de(l.color);
      switch (l.tipo) {
        case LineaEstructura::Tipo::encabezado:
          est_area->ln(qs(l.etiqueta), QString(), true, color, 0, l.px);
          est_area->space(4);
          break;
        case LineaEstructura::Tipo::seccion:
          est_area->space(l.arriba);
          est_area->ln(qs(l.etiqueta), QString(), true, color, 0, l.px);
          est_area->space(3);
          break;
        case LineaEstructura::Tipo::regla:
          est_area->space(8);
          est_area->rule(l.px, color);
          est_area->space(8);
          break;
        case LineaEstructura::Tipo::linea:
          est_area->ln(qs(l.etiqueta), qs(l.valor), l.negrita, color, l.sangria);
          break;
      }
    }
    set_status(qs("Estructura SUNDDE: PVP max " + fmt_bs(e->pvp_maximo)));
  });
}

// ---- Fair price ---------------------------------------------------------------------

void M6SUNDDE::_build_precio_justo(Form& f) {
  f.heading("Simulador de Precio Justo");
  f.label("Calcule el margen real y verifique cumplimiento LOPJ", 12, false, TEAL);
  f.space(6);
  pj_costo = f.entry("Costo Unitario Bs", 200, "0.00");
  pj_pvp = f.entry("PVP Deseado Bs", 200, "0.00");
  f.space(6);
  f.button("Verificar", BLUE, 140, [this] { _verificar_pj(); }, true);
  f.space(10);
  pj_resultado = f.label(QString(), 14, false, GRAY);
  pj_resultado->setWordWrap(true);
  pj_resultado->setFixedWidth(500);
  pj_resultado->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  f.stretch();
}

void M6SUNDDE::_verificar_pj() {
  auto mostrar = [this](const QString& texto, const QString& color) {
    pj_resultado->setText(texto);
    pj_resultado->setStyleSheet(QString("color: %1; background: transparent;").arg(color));
  };
  const std::string costo = ss(pj_costo->get());
  const std::string pvp = ss(pj_pvp->get());
  guard([&] {
    // A refused figure is the check's answer, shown in the result where the
    // verdict would be, not a dialog; store failures still reach the guard.
    try {
      const PrecioJusto r = verificar_pj(costo, pvp);
      mostrar(qs(r.texto), r.cumple ? GREEN : RED);
    } catch (const EntradaInvalida& e) {
      mostrar(QString::fromUtf8(e.what()), RED);
    }
  });
}

// ---- History ---------------------------------------------------------------------------

void M6SUNDDE::_build_historial(Form& f) {
  f.heading("Historial de Estructuras de Costos");
  f.space(20);
  f.label("Las estructuras generadas se almacenan automaticamente\n"
          "al usar el boton 'Generar Estructura' en la primera pestana.\n"
          "Proximamente: exportacion a PDF/Excel.",
          12, false, GRAY)
      ->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  f.space(20);
  f.stretch();
}

}  // namespace tavik
