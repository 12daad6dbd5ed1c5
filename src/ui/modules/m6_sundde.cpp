#include "modules/m6_sundde.h"

#include "costing/reports.h"
#include "costing/sundde.h"
#include "utils/database.h"
#include "utils/format.h"

namespace tavik {
namespace {

// The label field of a structure line, and the width that keeps each value
// within reach of its label on a wide window.
constexpr int kEtiquetaAncho = 350;
constexpr int kEstructuraAncho = 620;
// Leaves the selector row within the content area of the window.
constexpr int kProductoComboAncho = 250;

}  // namespace

M6SUNDDE::M6SUNDDE(QWidget* parent, StatusBar* status_bar) : ModulePage(parent, status_bar) {
  area_escritura = Area::costos;
  build_tabs({{"Estructura SUNDDE", [this](Form& f) { _build_estructura(f); }},
              {"Precio Justo", [this](Form& f) { _build_precio_justo(f); }},
              {"Historial", [this](Form& f) { _build_historial(f); }}});
}

QStringList M6SUNDDE::_get_periodos() { return to_qlist(get_periodos()); }

// ---- Cost structure ----------------------------------------------------------------

void M6SUNDDE::_build_estructura(Form& f) {
  f.heading("Estructura de Costos (LOPJ Art. 13-15)");
  f.label("Formato requerido por SUNDDE para determinacion de precios regulados", 12, false, TEAL);
  f.space(6);
  {
    auto row = f.row();
    est_periodo = f.periodo("Periodo", _get_periodos());
    est_producto = f.buscador("Producto", Catalogo::producto, kProductoComboAncho);
    est_moneda = f.combo("Moneda", monedas(), 80);
  }
  {
    auto row = f.row();
    est_gastos = f.entry(kCampoGastosAdm, 120, "0.00");
    f.label("Bs por unidad", 12, false, GRAY);
    f.space(10);
    escribe(f.button("Generar Estructura", GREEN, 180, [this] { _gen_estructura(); }, true));
  }
  {
    auto row = f.row();
    f.document_buttons([this] { return est_area->has_report() ? &est_area->reporte() : nullptr; });
  }
  f.space(10);
  est_area = new ReportLines(f.body(), kEtiquetaAncho, 12);
  est_area->setFixedWidth(kEstructuraAncho);
  f.add(est_area, 0, Qt::AlignLeft);
  f.stretch();
}

void M6SUNDDE::_gen_estructura() {
  est_area->clear();
  std::optional<EstructuraSundde> e;
  // Each structure generated is kept: the history lists it at once.
  save([&] { e = generar_y_guardar(ss(est_periodo->get()), ss(est_producto->get()), ss(est_gastos->get())); },
       [&] {
         if (!e) return;  // no product chosen: nothing to show
         Reporte r = reporte_estructura(*e);
         if (const auto aviso = en_moneda(r, leer_moneda(ss(est_moneda->get())))) {
           est_area->message(qs(*aviso), RED);
         } else {
           est_area->draw(r);
         }
         set_status(qs("Estructura SUNDDE: PVP max " + fmt_bs(e->pvp_maximo)));
         // The fair price simulator checks the cost the structure just computed.
         if (pj_costo) pj_costo->set(qs(plain_text(redondear_centimos(e->costo_unitario_total))));
         _load_historial();
       });
}

// ---- Fair price ---------------------------------------------------------------------

void M6SUNDDE::_build_precio_justo(Form& f) {
  f.heading("Simulador de Precio Justo");
  f.label("Calcule el margen real y verifique cumplimiento LOPJ", 12, false, TEAL);
  f.space(6);
  pj_costo = f.entry("Costo Unitario Bs", 200, "0.00");
  // It starts on the unit cost (with its expenses, the base of the legal
  // margin) of the last structure generated.
  if (const auto h = historial_estructuras(kTodos, kTodos); !h.empty()) {
    pj_costo->set(qs(plain_text(redondear_centimos(h.front().costo_unitario_total))));
  }
  pj_pvp = f.entry("PVP Deseado Bs", 200, "0.00");
  f.space(6);
  {
    auto row = f.row();
    f.button("Verificar", BLUE, 140, [this] { _verificar_pj(); }, true);
    f.document_buttons([this] { return pj_reporte ? &*pj_reporte : nullptr; });
  }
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
    pj_reporte.reset();
    try {
      const PrecioJusto r = verificar_pj(costo, pvp);
      mostrar(qs(r.texto), r.cumple ? GREEN : RED);
      pj_reporte = reporte_pj(r);
    } catch (const EntradaInvalida& e) {
      mostrar(QString::fromUtf8(e.what()), RED);
    }
  });
}

// ---- History ---------------------------------------------------------------------------

void M6SUNDDE::_build_historial(Form& f) {
  f.heading("Historial de Estructuras de Costos");
  f.label("Cada estructura generada queda guardada tal como se genero.", 12, false, GRAY);
  f.space(6);
  {
    auto row = f.row();
    // Every product's history until one is chosen.
    his_producto = f.buscador("Producto", Catalogo::producto, kProductoComboAncho);
    his_producto->set(kTodos);
    QStringList periodos = _get_periodos();
    periodos.prepend(kTodos);
    his_periodo = f.combo("Periodo", periodos);
    f.button("Buscar", BLUE, 100, [this] { guard([&] { _load_historial(); }); });
  }
  f.space(6);
  his_table = f.table({"Generada", "Producto", "Periodo", "Costo Unitario", "PVP Maximo"}, {140, 220, 70, 120, 120},
                      180);
  {
    auto row = f.row();
    f.document_buttons([this] { return his_area->has_report() ? &his_area->reporte() : nullptr; });
  }
  f.space(6);
  his_area = new ReportLines(f.body(), kEtiquetaAncho, 12);
  his_area->setFixedWidth(kEstructuraAncho);
  f.add(his_area, 0, Qt::AlignLeft);
  f.stretch();
  _load_historial();
}

void M6SUNDDE::_load_historial() {
  const std::vector<EstructuraGuardada> filas = historial_estructuras(ss(his_producto->get()), ss(his_periodo->get()));
  his_table->clear_rows();
  std::vector<TableRow> rows;
  rows.reserve(filas.size());
  for (const EstructuraGuardada& g : filas) {
    rows.push_back({to_qlist(g.celdas), QVariant(g.id), [this](const QVariant& tag) { _abrir_historial(tag.toLongLong()); }});
  }
  his_table->add_rows(std::move(rows));
}

void M6SUNDDE::_abrir_historial(long long id) {
  his_area->clear();
  guard([&] { his_area->draw(abrir_estructura(id)); });
}

}  // namespace tavik
