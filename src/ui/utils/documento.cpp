/*
 * Lays a report out on pages and paints it on a PDF writer or a printer, through one routine
 * shared by both. It works in two passes: the first gives each line and image block a page and a y
 * position, the second paints header, pieces and footer page by page once the page total is known.
 * Sizes come in as 96-per-inch pixels and are scaled by the device's resolution, with fonts and
 * metrics cached per document. The height computed for a piece in the first pass is the one it is
 * painted with in the second, so both must keep agreeing.
 */
#include "utils/documento.h"

#include <QDir>
#include <QFileDialog>
#include <QFontMetricsF>
#include <QLocale>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>
#include <map>
#include <cmath>
#include <stdexcept>

#include "utils/common.h"
#include "utils/database.h"
#include "utils/format.h"
#include "utils/page.h"

namespace tavik {

Membrete membrete_actual() {
  const DatosEmpresa e = datos_empresa();
  return {e.razon_social, e.rif, fecha_hoy()};
}

// Settles the paper without asking: the default printer's size when there is one and it is valid,
// otherwise the locale decides. Only the metric system gives A4; both the US and the UK imperial
// settings give Letter.
QPageSize tamano_pagina() {
  const QPrinterInfo defecto = QPrinterInfo::defaultPrinter();
  if (!defecto.isNull()) {
    const QPageSize p = defecto.defaultPageSize();
    if (p.isValid()) return p;
  }
  const QLocale::MeasurementSystem m = QLocale::system().measurementSystem();
  return QPageSize(m == QLocale::MetricSystem ? QPageSize::A4 : QPageSize::Letter);
}

namespace {

// Report sizes are screen pixels (96 per inch); a page of any resolution
// scales them by its own.
struct Escala {
  double f;
  QPaintDevice* dev;
  // Fonts and their metrics by size and weight: a long table asks for the
  // same few a million times.
  mutable std::map<std::pair<int, bool>, std::pair<QFont, QFontMetricsF>> cache;
  // Looks up by the unscaled size and fills the cache on first use. Callers hold on to the
  // returned references, which is sound because std::map does not move its entries when others are
  // added.
  const std::pair<QFont, QFontMetricsF>& de(int px, bool bold) const {
    auto it = cache.find({px, bold});
    if (it == cache.end()) {
      QFont q("DejaVu Sans");
      // Qt refuses a pixel size of 0 or less, so a tiny size on a coarse device still gets 1.
      q.setPixelSize(std::max(1, static_cast<int>(std::lround(px * f))));
      q.setBold(bold);
      it = cache.emplace(std::make_pair(px, bold), std::make_pair(q, QFontMetricsF(q, dev))).first;
    }
    return it->second;
  }
  const QFont& fuente(int px, bool bold) const { return de(px, bold).first; }
  const QFontMetricsF& medidas(int px, bool bold) const { return de(px, bold).second; }
  double alto_texto(int px, bool bold) const { return medidas(px, bold).height(); }
};

// One thing placed on a page: a report line (or a repeated title) at `y`.
struct Pieza {
  // Either `l` or `bloque` is set, never both. They point into the caller's report and blocks,
  // which must outlive the pages.
  const LineaReporte* l = nullptr;
  const BloqueImagen* bloque = nullptr;
  double y = 0, alto = 0;
  std::vector<int> columnas;  // the widths a table row is laid out by
};

// Full height a line takes on the page, its space above and below included. dibujar_linea takes
// that space off again, so a change here must be matched there. A rule counts its thickness, at
// least 1 px; text lines add 4 px or 2 px of air to the font's height.
double alto_de(const Escala& e, const LineaReporte& l) {
  const double margenes = (l.encima + l.debajo) * e.f;
  switch (l.tipo) {
    case TipoLinea::regla: return std::max(1, l.px) * e.f + margenes;
    case TipoLinea::linea:
    case TipoLinea::fila:
    case TipoLinea::cabecera: return e.alto_texto(l.px, l.negrita) + 4 * e.f + margenes;
    default: return e.alto_texto(l.px, l.negrita) + 2 * e.f + margenes;
  }
}

// Paints one report line at the place pagination gave it, within `ancho` from `x0`. It never moves
// to another page; text that does not fit is shortened with "..." instead of wrapped.
void dibujar_linea(QPainter& p, const Escala& e, const Pieza& pz, double x0, double ancho) {
  const LineaReporte& l = *pz.l;
  // pz.y is the top of the space above the line, so the ink starts `encima` lower.
  const double y = pz.y + l.encima * e.f;
  const double alto = pz.alto - (l.encima + l.debajo) * e.f;
  const QColor color(tinta(l.color));
  switch (l.tipo) {
    case TipoLinea::regla:
      p.fillRect(QRectF(x0, y, ancho, std::max(1, l.px) * e.f), color);
      return;
    case TipoLinea::titulo:
    case TipoLinea::seccion:
    case TipoLinea::nota: {
      p.setFont(e.fuente(l.px, l.negrita));
      p.setPen(color);
      const QString t = QFontMetricsF(p.font(), e.dev).elidedText(qs(l.etiqueta), Qt::ElideRight, ancho);
      p.drawText(QRectF(x0, y, ancho, alto), Qt::AlignLeft | Qt::AlignVCenter, t);
      return;
    }
    case TipoLinea::linea: {
      p.setFont(e.fuente(l.px, l.negrita));
      p.setPen(color);
      const QFontMetricsF fm(p.font(), e.dev);
      const QString valor = qs(l.valor);
      // The value is measured first and keeps its full width; the label gets what is left. With f
      // = 1, a width of 700, a value of 100 and an indent of 16, the label has 700 - 100 - 16 - 12
      // = 572.
      const double ancho_valor = fm.horizontalAdvance(valor);
      const double sangria = l.indent * 2 * fm.horizontalAdvance(' ');
      // A long label ends in "..." before the value rather than under it.
      const double libre = ancho - ancho_valor - sangria - (valor.isEmpty() ? 0 : 12 * e.f);
      const QString etiqueta = fm.elidedText(qs(l.etiqueta), Qt::ElideRight, std::max(0.0, libre));
      p.drawText(QRectF(x0 + sangria, y, std::max(0.0, libre), alto), Qt::AlignLeft | Qt::AlignVCenter, etiqueta);
      p.drawText(QRectF(x0, y, ancho, alto), Qt::AlignRight | Qt::AlignVCenter, valor);
      return;
    }
    case TipoLinea::cabecera:
    case TipoLinea::fila: {
      if (l.tipo == TipoLinea::cabecera) p.fillRect(QRectF(x0, y, ancho, alto), QColor(VERY_LIGHT));
      double total = 0;
      // A cell with no width of its own counts as 100 px, here and in the drawing loop below; the
      // two must use the same figure or the narrowing would be wrong.
      for (std::size_t i = 0; i < l.celdas.size(); ++i) total += i < pz.columnas.size() ? pz.columnas[i] : 100;
      // A table wider than the page is narrowed to it, its letters with it.
      const double k = std::min(1.0, ancho / std::max(1.0, total * e.f));
      // Columns of 1000 px at f = 3.125 need 3125 units; on a page of 2500, k is 0.8 and an 11 px
      // font becomes floor(8.8) = 8. Letters stop shrinking at 6 px, and beyond that cells are cut
      // with "...". The row keeps the height of its original font.
      const int px = std::max(6, static_cast<int>(std::floor(l.px * k)));
      double x = x0;
      for (std::size_t i = 0; i < l.celdas.size(); ++i) {
        const CeldaReporte& c = l.celdas[i];
        const double w = (i < pz.columnas.size() ? pz.columnas[i] : 100) * e.f * k;
        const bool bold = l.negrita || c.negrita;
        p.setFont(e.fuente(px, bold));
        p.setPen(QColor(tinta(c.color.value_or(l.color))));
        const QFontMetricsF& fm = e.medidas(px, bold);
        // Leaves 3 px at the left and 5 px at the right of the column, so right-aligned figures do
        // not touch the next cell.
        const QRectF celda(x + 3 * e.f, y, w - 8 * e.f, alto);
        QString t = qs(c.texto);
        if (fm.horizontalAdvance(t) > celda.width()) t = fm.elidedText(t, Qt::ElideRight, celda.width());
        // Anything but text goes to the right, and so do column titles after the first, to stand
        // over their figures.
        const bool derecha = c.clase != Clase::texto || (l.tipo == TipoLinea::cabecera && i > 0);
        p.drawText(celda, (derecha ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, t);
        x += w;
      }
      return;
    }
  }
}

}  // namespace

int dibujar_documento(QPagedPaintDevice& dispositivo, const Reporte& r, const Membrete& m,
                      const std::vector<BloqueImagen>& bloques) {
  QPainter p;
  // Painting has to begin before anything else is drawn; a PDF whose file cannot be opened is
  // caught here.
  if (!p.begin(&dispositivo)) throw std::runtime_error("No se pudo abrir el documento para escribir.");
  const Escala e{dispositivo.logicalDpiY() / 96.0, &dispositivo, {}};
  const double ancho = dispositivo.width();
  const double alto_pagina = dispositivo.height();

  // The header: company and date of issue, RIF, title, period and currency, a rule.
  const double h1 = e.alto_texto(14, true), h2 = e.alto_texto(11, false), h3 = e.alto_texto(14, true);
  // Four text lines (the h2 height serves both the RIF and the period), a 4 px gap and the 2 px
  // rule end 6 px below the text. With the 10 here and the 8 in `arriba`, the body starts 12 px
  // under the rule.
  const double alto_membrete = h1 + h2 + h3 + h2 + 10 * e.f;
  const double alto_pie = e.alto_texto(10, false) + 6 * e.f;
  const double arriba = alto_membrete + 8 * e.f;
  const double abajo = alto_pagina - alto_pie;

  // Pagination first, so each page can say how many there are.
  std::vector<std::vector<Pieza>> paginas(1);
  // The cursor of the first pass: the top of the next piece, in device units.
  double y = arriba;
  // The section and table still open at the cursor. nueva_pagina reads them to know what to
  // repeat, and they point into r.lineas.
  const LineaReporte* seccion_actual = nullptr;
  const LineaReporte* cabecera_actual = nullptr;
  std::vector<int> columnas;
  auto nueva_pagina = [&](const LineaReporte* siguiente) {
    paginas.emplace_back();
    y = arriba;
    // The section (and the table's column titles) the page continues.
    const bool sigue_seccion = siguiente && siguiente->tipo != TipoLinea::seccion && siguiente->tipo != TipoLinea::titulo;
    if (seccion_actual && sigue_seccion) {
      // At the top of the page without the space it had above it.
      const double encima = seccion_actual->encima * e.f;
      // Placed `encima` too high on purpose: dibujar_linea adds that space back, so the title's
      // ink lands exactly at the top of the body.
      paginas.back().push_back({seccion_actual, nullptr, y - encima, alto_de(e, *seccion_actual), {}});
      y += alto_de(e, *seccion_actual) - encima;
    }
    // Column titles come back only when a table row follows; a note or a total line on the new
    // page does not need them.
    if (cabecera_actual && siguiente && siguiente->tipo == TipoLinea::fila) {
      Pieza pz{cabecera_actual, nullptr, y, alto_de(e, *cabecera_actual), columnas};
      paginas.back().push_back(pz);
      y += pz.alto;
    }
  };
  for (std::size_t i = 0; i < r.lineas.size(); ++i) {
    const LineaReporte& l = r.lineas[i];
    double alto = alto_de(e, l);
    // A title or table header is not left alone at the foot of a page.
    double necesita = alto;
    // With a section title of 30 and a next line of 20, the page breaks unless 50 fit. Only the
    // line right after is counted, not the whole table.
    if ((l.tipo == TipoLinea::seccion || l.tipo == TipoLinea::cabecera) && i + 1 < r.lineas.size()) {
      necesita += alto_de(e, r.lineas[i + 1]);
    }
    // An empty page accepts whatever comes, so a piece taller than a page is placed there instead
    // of adding blank pages before it.
    if (y + necesita > abajo && !paginas.back().empty()) nueva_pagina(&l);
    switch (l.tipo) {
      case TipoLinea::titulo:
        seccion_actual = nullptr;
        cabecera_actual = nullptr;
        break;
      case TipoLinea::seccion:
        seccion_actual = &l;
        cabecera_actual = nullptr;
        break;
      case TipoLinea::cabecera:
        cabecera_actual = &l;
        columnas = l.anchos;
        break;
      case TipoLinea::fila:
        break;
      default:
        // A rule, a plain line or a note ends the table, so its column titles are no longer
        // repeated. The section stays open, and `columnas` keeps the last widths for rows that
        // bring none.
        cabecera_actual = nullptr;
        break;
    }
    Pieza pz{&l, nullptr, y, alto, {}};
    // A line's own widths win over those of the last column titles.
    if (l.tipo == TipoLinea::cabecera || l.tipo == TipoLinea::fila) pz.columnas = l.anchos.empty() ? columnas : l.anchos;
    paginas.back().push_back(std::move(pz));
    y += alto;
  }
  for (const BloqueImagen& b : bloques) {
    const double alto = b.alto * e.f;
    if (y + alto > abajo && !paginas.back().empty()) {
      // Blocks follow the whole report and belong to no section or table, so their pages repeat no
      // titles.
      seccion_actual = nullptr;
      cabecera_actual = nullptr;
      nueva_pagina(nullptr);
    }
    paginas.back().push_back({nullptr, &b, y + 8 * e.f, alto, {}});
    y += alto + 8 * e.f;
  }

  const int total = static_cast<int>(paginas.size());
  for (int n = 0; n < total; ++n) {
    // The device already stands on its first page; asking for one at n = 0 would leave a blank
    // sheet in front.
    if (n > 0) dispositivo.newPage();
    double yh = 0;
    p.setPen(QColor(NAVY));
    p.setFont(e.fuente(14, true));
    // The company's name stops at 70% of the width because the date of issue shares this line from
    // the right.
    p.drawText(QRectF(0, yh, ancho, h1), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(p.font(), e.dev).elidedText(qs(m.empresa), Qt::ElideRight, ancho * 0.7));
    p.setFont(e.fuente(10, false));
    p.setPen(QColor(GRAY));
    p.drawText(QRectF(0, yh, ancho, h1), Qt::AlignRight | Qt::AlignVCenter, qs("Emitido: " + m.emitido));
    yh += h1;
    p.setFont(e.fuente(11, false));
    p.drawText(QRectF(0, yh, ancho, h2), Qt::AlignLeft | Qt::AlignVCenter, qs("RIF: " + m.rif));
    yh += h2;
    p.setFont(e.fuente(14, true));
    p.setPen(QColor(NAVY));
    p.drawText(QRectF(0, yh, ancho, h3), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(p.font(), e.dev).elidedText(qs(r.titulo), Qt::ElideRight, ancho));
    yh += h3;
    // Period and currency are joined by " | " only when both are there. With neither, the line
    // stays blank but keeps its height, so the rule does not move.
    std::string linea_periodo = r.periodo.empty() ? "" : "Periodo: " + r.periodo;
    if (!r.moneda.empty()) linea_periodo += (linea_periodo.empty() ? "" : " | ") + r.moneda;
    p.setFont(e.fuente(11, false));
    p.setPen(QColor(GRAY));
    p.drawText(QRectF(0, yh, ancho, h2), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(p.font(), e.dev).elidedText(qs(linea_periodo), Qt::ElideRight, ancho));
    yh += h2 + 4 * e.f;
    p.fillRect(QRectF(0, yh, ancho, 2 * e.f), QColor(NAVY));

    for (const Pieza& pz : paginas[n]) {
      if (pz.bloque) {
        // The block's callback may change pen, font or transform; restoring keeps that out of the
        // pieces after it.
        p.save();
        pz.bloque->dibujar(p, QRectF(0, pz.y, ancho, pz.alto));
        p.restore();
      } else {
        dibujar_linea(p, e, pz, 0, ancho);
      }
    }

    p.setFont(e.fuente(10, false));
    p.setPen(QColor(GRAY));
    p.drawText(QRectF(0, abajo, ancho, alto_pie), Qt::AlignRight | Qt::AlignBottom,
               QString("Pagina %1 de %2").arg(n + 1).arg(total));
  }
  p.end();
  return total;
}

int escribir_pdf(const Reporte& r, const QString& ruta, const Membrete& m, const std::vector<BloqueImagen>& bloques) {
  QPdfWriter w(ruta);
  // Size, margins and resolution are set before painting because the layout is measured from them.
  // On A4, 210 - 30 = 180 mm at 300 dpi is about 2126 units, or 680 report pixels across.
  w.setPageSize(tamano_pagina());
  w.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
  w.setResolution(300);
  w.setTitle(qs(r.titulo));
  w.setCreator("Tavik Cost Suite");
  try {
    return dibujar_documento(w, r, m, bloques);
  } catch (const std::runtime_error&) {
    // Replaces the inner message with one naming the path. A std::runtime_error thrown by a block
    // ends up here too; other exceptions pass unchanged.
    throw std::runtime_error("No se pudo escribir el archivo: " + ruta.toStdString());
  }
}

void exportar_pdf(QWidget* parent, const Reporte* actual, const std::vector<BloqueImagen>& bloques) {
  if (!actual || actual->lineas.empty()) {
    show_message(parent, "Exportar PDF", kMsgSinReporte, "warning");
    return;
  }
  const QString propuesto = QDir::home().filePath(qs(nombre_archivo(*actual, ".pdf")));
  QString ruta = QFileDialog::getSaveFileName(parent, "Exportar PDF", propuesto, "PDF (*.pdf)");
  if (ruta.isEmpty()) return;
  // "informe" becomes "informe.pdf", while "INFORME.PDF" is kept as typed.
  if (!ruta.endsWith(".pdf", Qt::CaseInsensitive)) ruta += ".pdf";
  try {
    escribir_pdf(*actual, ruta, membrete_actual(), bloques);
  } catch (const std::exception& ex) {
    show_message(parent, "Error", QString::fromUtf8(ex.what()), "error");
    return;
  }
  show_message(parent, "Exportar PDF", "PDF guardado: " + ruta, "info");
}

void imprimir(QWidget* parent, const Reporte* actual, const std::vector<BloqueImagen>& bloques) {
  if (!actual || actual->lineas.empty()) {
    show_message(parent, "Imprimir", kMsgSinReporte, "warning");
    return;
  }
  QPrinter printer(QPrinter::HighResolution);
  // Set before the dialog opens, so it starts from these values and the user's choices there come
  // last.
  printer.setPageSize(tamano_pagina());
  printer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
  printer.setDocName(qs(actual->titulo));
  QPrintDialog dialogo(&printer, parent);
  dialogo.setWindowTitle("Imprimir");
  // Cancelling is not a failure, so it ends without a message.
  if (dialogo.exec() != QDialog::Accepted) return;
  try {
    dibujar_documento(printer, *actual, membrete_actual(), bloques);
  } catch (const std::exception& ex) {
    show_message(parent, "Error", QString::fromUtf8(ex.what()), "error");
  }
}

}  // namespace tavik
