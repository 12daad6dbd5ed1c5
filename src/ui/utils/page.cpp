/*
 * Shared widgets from which the pages of the program are put together. ModulePage makes the tabs
 * and hands each tab's body to a Form, which keeps a stack of open layouts and puts every new
 * widget in the innermost one. ReportLines keeps a report as a list of typed lines and shows it
 * either as one laid-out text document or, past a line limit, through a view that paints the rows
 * in sight. Handlers run inside ModulePage::guard, which turns an exception into one message.
 * FiltroLista holds the search text and row limit of a list, and calls the page back when either
 * changes.
 */
#include "utils/page.h"

#include "utils/documento.h"
#include "utils/exportar.h"

#include <QAbstractScrollArea>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <QScrollArea>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QImage>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <map>
#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <exception>

#include "utils/database.h"
#include "utils/format.h"

namespace tavik {

QStringList to_qlist(const std::vector<std::string>& values) {
  QStringList out;
  out.reserve(static_cast<qsizetype>(values.size()));
  for (const auto& s : values) out << qs(s);
  return out;
}

// An empty field yields `vacio`; other text gets whatever parse_decimal makes of it, so the caller
// must check the optional before using the number.
std::optional<double> leer_numero(const LabelEntry* e, double vacio) {
  const std::string text = ss(e->get());
  if (text.empty()) return vacio;
  return parse_decimal(text);
}

// The choice is read before set_values replaces the list, and is put back only if the new list
// still has it; otherwise the combo stays as set_values left it.
void refill_combo(LabelCombo* c, const QStringList& values) {
  const QString actual = c->get();
  c->set_values(values);
  if (values.contains(actual)) c->set(actual);
}

// The switch has no default, so a compiler can warn when a new Tinta is left out; NORMAL leaves
// the switch and takes the dark text colour.
QString tinta(Tinta t) {
  switch (t) {
    case Tinta::NAVY: return NAVY;
    case Tinta::BLUE: return BLUE;
    case Tinta::GREEN: return GREEN;
    case Tinta::ORANGE: return ORANGE;
    case Tinta::TEAL: return TEAL;
    case Tinta::GRAY: return GRAY;
    case Tinta::RED: return RED;
    case Tinta::NORMAL: break;
  }
  return TEXT_DARK;
}

QStringList monedas() { return {"Bs", "USD"}; }

// ---- ReportLines --------------------------------------------------------------------

namespace {

// Sizes are in pixels, not points, because margins, column widths and line heights around the text
// are pixels too. Both report views get their fonts here, which keeps their text the same size.
QFont fuente_px(const QFont& base, int px, bool bold) {
  QFont f = base;
  f.setPixelSize(px);
  f.setBold(bold);
  return f;
}

bool es_cifra(const CeldaReporte& c) { return c.clase != Clase::texto; }

// Where a row's cells go: a figure ends 8 px short of its column's right edge,
// a text starts at its column's left one (the first at the line's start).
struct Columna {
  int x, ancho;
  bool derecha;
};
// Works out the cells from left to right, taking 100 px where no width is given. With widths {200,
// 80} and three cells the columns start at 0, 200 and 280, the last one 100 wide; a figure in the
// second ends at 200 + 80 - 8 = 272. Header cells after the first go to the right whatever their
// class, to stand over figures.
std::vector<Columna> columnas_de(const LineaReporte& l, const std::vector<int>& anchos) {
  std::vector<Columna> out;
  int x = 0;
  for (std::size_t i = 0; i < l.celdas.size(); ++i) {
    const int w = i < anchos.size() ? anchos[i] : 100;
    out.push_back({x, w, es_cifra(l.celdas[i]) || (l.tipo == TipoLinea::cabecera && i > 0)});
    x += w;
  }
  return out;
}

}  // namespace

// A report too long to lay out whole: each line's place is worked out from
// its kind and size alone, and only the lines in sight are painted, so twenty
// thousand rows show as soon as twenty. It draws what the laid-out view
// draws for a short report: the same fonts, colours, rules, tab stops and
// elided texts.
class ReportLines::VistaLarga : public QAbstractScrollArea {
 public:
  explicit VistaLarga(QWidget* parent) : QAbstractScrollArea(parent) {
    setObjectName("report_view_larga");
    setFocusPolicy(Qt::StrongFocus);  // the page keys scroll it
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  }

  // Measures every line once, so that painting only has to look positions up. Two lines of 18 and
  // 20 px give tops_ = {4, 22, 46}: the extra last entry closes the last line and is the full
  // height with both margins. The report is not copied, so it must stay in place and unchanged
  // while this view is shown.
  void mostrar(const Reporte* r) {
    r_ = r;
    tops_.clear();
    tops_.reserve(r->lineas.size() + 1);
    int y = kMargen, ancho = 0;
    std::vector<int> columnas;
    for (const LineaReporte& l : r->lineas) {
      tops_.push_back(y);
      y += alto(l);
      if (l.tipo == TipoLinea::cabecera) columnas = l.anchos;
      if (l.tipo == TipoLinea::cabecera || l.tipo == TipoLinea::fila) {
        const std::vector<int>& a = !l.anchos.empty() ? l.anchos : columnas;
        int w = 0;
        // The 100 px for a missing width has to agree with columnas_de, or the horizontal scroll
        // range would not match what is painted.
        for (std::size_t i = 0; i < l.celdas.size(); ++i) w += i < a.size() ? a[i] : 100;
        ancho = std::max(ancho, w);
      }
    }
    tops_.push_back(y + kMargen);
    ancho_tablas_ = ancho + 2 * kMargen;
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    ajustar_barras();
    viewport()->update();
  }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QAbstractScrollArea::resizeEvent(e);
    // Lines do not wrap, so a new size changes the scroll ranges but none of the positions in
    // tops_.
    ajustar_barras();
  }

  void paintEvent(QPaintEvent* e) override {
    if (!r_ || tops_.empty()) return;
    QPainter p(viewport());
    const int dy = verticalScrollBar()->value(), dx = horizontalScrollBar()->value();
    // The dirty area is moved into report coordinates to compare it with tops_, and the painter is
    // shifted the opposite way so that lines can be drawn at their report positions.
    const QRect zona = e->rect().translated(dx, dy);
    p.translate(-dx, -dy);
    const int derecha = derecha_();
    // The first line in sight, then each until one starts below it.
    auto it = std::upper_bound(tops_.begin(), tops_.end() - 1, zona.top());
    // upper_bound finds the first line that starts below the top of the area, so the one before it
    // is the first in sight. With tops_ {4, 22, 46} and a top of 30 it runs to the end of the two
    // lines and i is 1; a top of 0 falls in the margin and i stays 0. The closing entry is left
    // out of the search because it is no line.
    std::size_t i = it == tops_.begin() ? 0 : static_cast<std::size_t>(it - tops_.begin() - 1);
    // A row without widths of its own takes the last header's, which may lie
    // above the lines in sight.
    std::vector<int> columnas;
    // Walks back from line i itself to the nearest header. Testing j before lowering it lets the
    // unsigned index reach 0 and stop without wrapping round.
    for (std::size_t j = i + 1; j-- > 0;) {
      if (r_->lineas[j].tipo == TipoLinea::cabecera) {
        columnas = r_->lineas[j].anchos;
        break;
      }
    }
    for (; i < r_->lineas.size() && tops_[i] < zona.bottom(); ++i) {
      const LineaReporte& l = r_->lineas[i];
      if (l.tipo == TipoLinea::cabecera) columnas = l.anchos;
      // The box leaves out the space above and below the line. It is as wide as the wider of the
      // view and the widest table, so a header's shading still covers its columns when the table
      // is scrolled sideways.
      const QRect caja(kMargen, tops_[i] + l.encima, std::max(derecha, ancho_tablas_), tops_[i + 1] - tops_[i] - l.encima - l.debajo);
      pintar(p, l, caja, derecha, !l.anchos.empty() ? l.anchos : columnas);
    }
  }

 private:
  // Equal to the document margin set in ReportLines::draw; the two views line up only while both
  // stay the same.
  static constexpr int kMargen = 4;

  QFont fuente(int px, bool negrita) const { return fuente_px(font(), px, negrita); }

  // A line's height: its font's line, or a rule's own, with the space around it.
  int alto(const LineaReporte& l) const {
    // These 2 px are the extra pixel above and below that draw adds to the same kinds of line, and
    // that pintar takes off again with adjusted(0, 1, 0, -1).
    const int extra = (l.tipo == TipoLinea::linea || l.tipo == TipoLinea::cabecera || l.tipo == TipoLinea::fila) ? 2 : 0;
    if (l.tipo == TipoLinea::regla) return std::max(1, l.px) + l.encima + l.debajo;
    return alto_texto(l.px, l.negrita) + l.encima + l.debajo + extra;
  }
  // Font metrics are costly to build for thousands of rows, so each size and weight is measured
  // once. The key keeps weights apart: 12 px plain is 24, 12 px bold is 25.
  int alto_texto(int px, bool negrita) const {
    const int clave = px * 2 + (negrita ? 1 : 0);
    auto it = altos_.find(clave);
    if (it == altos_.end()) it = altos_.emplace(clave, QFontMetrics(fuente(px, negrita)).lineSpacing()).first;
    return it->second;
  }
  // Right edge of values and rules, by the same sum as in draw: a view 800 px wide gives 800 - 8 -
  // 4 = 788, and one under 300 counts as 300.
  int derecha_() const { return std::max(viewport()->width(), 300) - 2 * kMargen - 4; }

  void pintar(QPainter& p, const LineaReporte& l, QRect caja, int derecha, const std::vector<int>& anchos) const {
    switch (l.tipo) {
      case TipoLinea::titulo:
      case TipoLinea::seccion:
      case TipoLinea::nota:
        p.setFont(fuente(l.px, l.negrita));
        p.setPen(QColor(tinta(l.color)));
        p.drawText(caja, Qt::AlignLeft | Qt::AlignVCenter, qs(l.etiqueta));
        return;
      case TipoLinea::linea: {
        p.setFont(fuente(l.px, l.negrita));
        p.setPen(QColor(tinta(l.color)));
        const QRect texto = caja.adjusted(0, 1, 0, -1);
        p.drawText(texto, Qt::AlignLeft | Qt::AlignVCenter, QString(2 * l.indent, ' ') + qs(l.etiqueta));
        // The value is aligned to `derecha` rather than to the box, which may be wider than the
        // view when a table is.
        p.drawText(QRect(texto.left(), texto.top(), derecha, texto.height()), Qt::AlignRight | Qt::AlignVCenter,
                   qs(l.valor));
        return;
      }
      case TipoLinea::regla:
        p.fillRect(QRect(caja.left(), caja.top(), derecha, std::max(1, l.px)), QColor(tinta(l.color)));
        return;
      case TipoLinea::cabecera:
      case TipoLinea::fila: {
        if (l.tipo == TipoLinea::cabecera) p.fillRect(caja, QColor(VERY_LIGHT));
        const QRect fila = caja.adjusted(0, 1, 0, -1);
        const std::vector<Columna> cols = columnas_de(l, anchos);
        for (std::size_t i = 0; i < l.celdas.size(); ++i) {
          const CeldaReporte& c = l.celdas[i];
          const QFont f = fuente(l.px, l.negrita || c.negrita);
          p.setFont(f);
          p.setPen(QColor(tinta(c.color.value_or(l.color))));
          const Columna& col = cols[i];
          if (col.derecha) {
            // A figure is neither shortened nor clipped: one too wide for its column spills out to
            // the left, since a number with digits missing would read as another number.
            p.drawText(QRect(fila.left() + col.x, fila.top(), col.ancho - 8, fila.height()),
                       Qt::AlignRight | Qt::AlignVCenter | Qt::TextDontClip, qs(c.texto));
          } else {
            const int x = i == 0 ? 0 : col.x;
            const QString t = QFontMetrics(f).elidedText(qs(c.texto), Qt::ElideRight, col.ancho - 8);
            p.drawText(QRect(fila.left() + x, fila.top(), col.ancho, fila.height()), Qt::AlignLeft | Qt::AlignVCenter, t);
          }
        }
        return;
      }
    }
  }

  void ajustar_barras() {
    const int alto_total = tops_.empty() ? 0 : tops_.back();
    // The range is what does not fit: 2000 px of lines in a 500 px view scroll from 0 to 1500.
    // When everything fits the range is 0 and the bar goes away.
    verticalScrollBar()->setRange(0, std::max(0, alto_total - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setRange(0, std::max(0, ancho_tablas_ - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
  }

  // Not owned: it points at the reporte_ of the enclosing ReportLines.
  const Reporte* r_ = nullptr;
  std::vector<int> tops_;  // where each line starts, then where the last ends
  int ancho_tablas_ = 0;
  // Line heights by size and weight, mutable because the const measuring methods fill it as they
  // go.
  mutable std::map<int, int> altos_;
};

ReportLines::ReportLines(QWidget* parent, int label_width, int /*px*/)
    : QFrame(parent), label_width_(label_width) {
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);
  view = new QTextEdit(this);
  view->setObjectName("report_view");
  view->setReadOnly(true);
  view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  view->setFrameShape(QFrame::NoFrame);
  view->setLineWrapMode(QTextEdit::NoWrap);
  view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  view->setStyleSheet("QTextEdit#report_view { background: transparent; }");
  view->viewport()->setAutoFillBackground(false);
  view->document()->setUndoRedoEnabled(false);
  // With no report the view takes no height; draw gives it the height of its document.
  view->setFixedHeight(0);
  lay->addWidget(view);
}

void ReportLines::clear() {
  reporte_ = Reporte();
  delete message_;
  message_ = nullptr;
  // A report's own document goes with it (the view keeps the one it made).
  QTextDocument* doc = view->document();
  if (doc->parent() == view && doc->objectName() == "reporte") {
    // The view is given another document before the old one is deleted, so it never holds a
    // pointer to freed memory. The object name tells a document made by draw from the view's own.
    view->setDocument(nullptr);
    delete doc;
  }
  view->clear();
  view->setFixedHeight(0);
  view->show();
  // The long view must be out of sight here: its positions still belong to the previous report
  // while reporte_ is already empty, and a paint would read lines that are gone.
  if (larga_) larga_->hide();
}

void ReportLines::message(const QString& text, const QString& color) {
  // Clearing first removes the report and any earlier message, so at most one message label exists
  // and the queries below find no lines while it shows.
  clear();
  message_ = make_label(this, text, 12, false, color);
  message_->setObjectName("report_message");
  message_->setContentsMargins(0, 20, 0, 20);
  message_->setWordWrap(true);
  static_cast<QVBoxLayout*>(layout())->insertWidget(0, message_);
}

QString ReportLines::message_text() const { return message_ ? message_->text() : QString(); }

// The report is taken by value and kept in reporte_, because the long view paints from it later
// and lines(), entries(), texts() and the lookups read it instead of the screen. Any earlier
// report or message goes first.
void ReportLines::draw(Reporte nuevo) {
  clear();
  reporte_ = std::move(nuevo);
  const Reporte& r = reporte_;
  if (r.lineas.size() > static_cast<std::size_t>(kLineasSinScroll)) {
    // The long view is made the first time a report passes the limit, then hidden and reused.
    if (!larga_) {
      larga_ = new VistaLarga(this);
      larga_->setMinimumHeight(500);
      layout()->addWidget(larga_);
    }
    view->hide();
    larga_->show();
    larga_->mostrar(&reporte_);
    return;
  }
  // Built apart and handed over whole: the view lays out once.
  auto* doc = new QTextDocument(view);
  doc->setObjectName("reporte");
  doc->setUndoRedoEnabled(false);
  doc->setDocumentMargin(4);
  doc->setDefaultFont(fuente_px(font(), 12, false));
  const int ancho = std::max(width(), 300);
  const qreal derecha = ancho - 2 * doc->documentMargin() - 4;
  QTextCursor c(doc);
  c.beginEditBlock();
  bool primero = true;
  std::vector<int> columnas;  // widths of the last table header
  // A new document already holds one empty block, so the first line takes that one over; inserting
  // a block for it would leave a blank line at the top.
  auto bloque = [&](const QTextBlockFormat& bf) {
    if (primero) {
      c.setBlockFormat(bf);
      primero = false;
    } else {
      c.insertBlock(bf);
    }
  };
  auto formato = [&](int px, bool bold, Tinta t) {
    QTextCharFormat cf;
    cf.setFont(fuente_px(font(), px, bold));
    cf.setForeground(QColor(tinta(t)));
    return cf;
  };
  for (const LineaReporte& l : r.lineas) {
    QTextBlockFormat bf;
    bf.setTopMargin(l.encima);
    bf.setBottomMargin(l.debajo);
    switch (l.tipo) {
      case TipoLinea::titulo:
      case TipoLinea::seccion:
      case TipoLinea::nota:
        bloque(bf);
        c.insertText(qs(l.etiqueta), formato(l.px, l.negrita, l.color));
        break;
      case TipoLinea::linea: {
        // The label and value share one paragraph: the tab between them runs to a right-aligned
        // stop at `derecha`, which puts the end of each value on the same edge.
        bf.setTabPositions({QTextOption::Tab(derecha, QTextOption::RightTab)});
        bf.setTopMargin(l.encima + 1);
        bf.setBottomMargin(l.debajo + 1);
        bloque(bf);
        c.insertText(QString(2 * l.indent, ' ') + qs(l.etiqueta) + '\t' + qs(l.valor),
                     formato(l.px, l.negrita, l.color));
        break;
      }
      case TipoLinea::regla: {
        // A bar as an image of the rule's height in a line of 1 px letters:
        // a paragraph's background would take a line of text's height.
        const int alto = std::max(1, l.px);
        const QString nombre = QString("regla:%1:%2").arg(alto).arg(tinta(l.color));
        // The name carries the height and colour, so equal rules in a report share one image and
        // only the first of them creates it.
        if (doc->resource(QTextDocument::ImageResource, QUrl(nombre)).isNull()) {
          QImage barra(static_cast<int>(derecha), alto, QImage::Format_RGB32);
          barra.fill(QColor(tinta(l.color)));
          doc->addResource(QTextDocument::ImageResource, QUrl(nombre), barra);
        }
        bloque(bf);
        QTextCharFormat cf;
        cf.setFont(fuente_px(font(), 1, false));
        c.setBlockCharFormat(cf);
        QTextImageFormat img;
        img.setName(nombre);
        img.setWidth(derecha);
        img.setHeight(alto);
        img.setFont(fuente_px(font(), 1, false));
        c.insertImage(img);
        break;
      }
      case TipoLinea::cabecera:
      case TipoLinea::fila: {
        // This is a reference, and that matters for a header without widths: it then refers to
        // `columnas`, which the assignment below empties, so its cells take the default 100 px
        // instead of the previous table's widths.
        const std::vector<int>& anchos = !l.anchos.empty() ? l.anchos : columnas;
        if (l.tipo == TipoLinea::cabecera) {
          columnas = l.anchos;
          bf.setBackground(QColor(VERY_LIGHT));
        }
        QList<QTextOption::Tab> tabs;
        const std::vector<Columna> cols = columnas_de(l, anchos);
        for (std::size_t i = 0; i < cols.size(); ++i) {
          // Each cell after the first is preceded by one tab character, so the stops must follow
          // the order of the cells. A text in the first column needs none, as it begins at the
          // start of the line.
          if (cols[i].derecha) {
            tabs.append(QTextOption::Tab(cols[i].x + cols[i].ancho - 8, QTextOption::RightTab));
          } else if (i > 0) {
            tabs.append(QTextOption::Tab(cols[i].x, QTextOption::LeftTab));
          }
        }
        bf.setTabPositions(tabs);
        bf.setTopMargin(l.encima + 1);
        bf.setBottomMargin(l.debajo + 1);
        bloque(bf);
        for (std::size_t i = 0; i < l.celdas.size(); ++i) {
          const CeldaReporte& cel = l.celdas[i];
          if (i > 0) c.insertText("\t", formato(l.px, l.negrita, l.color));
          const QTextCharFormat cf = formato(l.px, l.negrita || cel.negrita, cel.color.value_or(l.color));
          QString texto = qs(cel.texto);
          // A text longer than its column ends in "..." rather than running into the next.
          if (!es_cifra(cel) && i < anchos.size()) {
            texto = QFontMetrics(cf.font()).elidedText(texto, Qt::ElideRight, anchos[i] - 8);
          }
          c.insertText(texto, cf);
        }
        break;
      }
    }
  }
  c.endEditBlock();
  view->setDocument(doc);
  doc->setTextWidth(ancho);
  // The height is read after the text width is set, because that lays the document out. The view
  // is made as tall as its content, so the report never scrolls inside itself and its vertical bar
  // can stay off.
  view->setFixedHeight(static_cast<int>(std::ceil(doc->size().height())) + 4);
  view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// Only label and value lines, read from the stored report; labels are trimmed because the report
// may carry spaces in them.
QList<QPair<QString, QString>> ReportLines::lines() const {
  QList<QPair<QString, QString>> out;
  for (const LineaReporte& l : reporte_.lineas) {
    if (l.tipo == TipoLinea::linea) out.append({qs(l.etiqueta).trimmed(), qs(l.valor)});
  }
  return out;
}

// Like lines(), but titles, sections and notes are included with an empty value, in report order.
// Rules and table lines are skipped.
QList<QPair<QString, QString>> ReportLines::entries() const {
  QList<QPair<QString, QString>> out;
  for (const LineaReporte& l : reporte_.lineas) {
    if (l.tipo == TipoLinea::regla || l.tipo == TipoLinea::cabecera || l.tipo == TipoLinea::fila) continue;
    out.append({qs(l.etiqueta).trimmed(), l.tipo == TipoLinea::linea ? qs(l.valor) : QString()});
  }
  return out;
}

// Gives the first line whose trimmed label equals `label`, or null. The pointer leads into
// reporte_, so it is good only until the next draw, message or clear.
const LineaReporte* ReportLines::line_of(const QString& label) const {
  for (const LineaReporte& l : reporte_.lineas) {
    if (l.tipo != TipoLinea::regla && qs(l.etiqueta).trimmed() == label) return &l;
  }
  return nullptr;
}

// Table lines give one text per cell, empty ones included, while the empty value of a label line
// is left out.
QStringList ReportLines::texts() const {
  QStringList out;
  for (const LineaReporte& l : reporte_.lineas) {
    switch (l.tipo) {
      case TipoLinea::regla: break;
      case TipoLinea::linea:
        out << qs(l.etiqueta).trimmed();
        if (!l.valor.empty()) out << qs(l.valor);
        break;
      case TipoLinea::cabecera:
      case TipoLinea::fila:
        for (const CeldaReporte& c : l.celdas) out << qs(c.texto);
        break;
      default:
        out << qs(l.etiqueta);
        break;
    }
  }
  return out;
}

// Searches as line_of does; an empty string means that no line has that label.
QString ReportLines::color_of(const QString& label) const {
  for (const LineaReporte& l : reporte_.lineas) {
    if (l.tipo != TipoLinea::regla && qs(l.etiqueta).trimmed() == label) return tinta(l.color);
  }
  return QString();
}

// ---- Form -------------------------------------------------------------------------

Form::Form(QWidget* body, QVBoxLayout* lay) : body_(body), lay_(lay) { stack_.push_back({lay}); }

// Closes the layout its Scope opened. Scopes have to end in the reverse order of their opening,
// since the top of the stack is what gets removed. A row ends with a stretch, which keeps its
// widgets together at the left.
Form::Scope::~Scope() {
  if (!f_) return;
  Form::Container c = f_->stack_.back();
  f_->stack_.pop_back();
  if (c.is_row) c.layout->addStretch(1);
}

// Moves from the left column to the right one. In a row there is no second layout and nothing
// changes; a second call in columns stays on the right.
void Form::Scope::next() {
  if (!f_) return;
  Form::Container& c = f_->stack_.back();
  if (c.second) c.layout = c.second;
}

// The returned Scope must be held in a variable while the row is filled. If it is dropped, the row
// closes at once and the widgets that follow go to the layout outside it.
Form::Scope Form::row(int spacing) {
  auto* h = new QHBoxLayout;
  h->setSpacing(spacing);
  h->setContentsMargins(0, 0, 0, 0);
  stack_.back().layout->addLayout(h);
  stack_.push_back({h, nullptr, true});
  return Scope(this);
}

// Both columns have stretch 1 and so share the width. Widgets go to the left one until the Scope's
// next() is called.
Form::Scope Form::columns(int spacing) {
  auto* h = new QHBoxLayout;
  h->setSpacing(spacing);
  h->setContentsMargins(0, 0, 0, 0);
  auto* left = new QVBoxLayout;
  auto* right = new QVBoxLayout;
  left->setSpacing(0);
  right->setSpacing(0);
  h->addLayout(left, 1);
  h->addLayout(right, 1);
  stack_.back().layout->addLayout(h);
  stack_.push_back({left, right, false});
  return Scope(this);
}

void Form::place(QWidget* w, int stretch, Qt::Alignment align) {
  stack_.back().layout->addWidget(w, stretch, align);
}

void Form::add(QWidget* w, int stretch, Qt::Alignment align) { place(w, stretch, align); }

QLabel* Form::heading(const QString& text) {
  QLabel* l = make_label(body_, text, 18, true, NAVY);
  place(l);
  space(6);
  return l;
}

QLabel* Form::subheading(const QString& text) { return label(text, 14, true, BLUE); }

QLabel* Form::label(const QString& text, int px, bool bold, const QString& color) {
  QLabel* l = make_label(body_, text, px, bold, color);
  place(l);
  return l;
}

LabelEntry* Form::entry(const QString& label, int width, const QString& placeholder) {
  auto* e = new LabelEntry(body_, label, width, placeholder);
  place(e);
  track(e->entry);
  return e;
}

LabelCombo* Form::combo(const QString& label, const QStringList& values, int width) {
  auto* c = new LabelCombo(body_, label, values, width);
  place(c);
  // Enter in a combo presses the form's main button, as in an entry.
  track(c->combo->lineEdit());
  return c;
}

Buscador* Form::buscador(const QString& label, Catalogo catalogo, int width) {
  auto* b = new Buscador(body_, label, catalogo, width);
  place(b);
  track(b->entry);  // Enter with its list closed presses the tab's main button
  return b;
}

QPushButton* Form::button(const QString& text, const QString& color, int width,
                          std::function<void()> on_click, bool principal, int height, int font_px) {
  QPushButton* b = make_button(body_, text, color, width, height, font_px);
  QObject::connect(b, &QPushButton::clicked, b, [fn = std::move(on_click)] { fn(); });
  // Alone in the tab's column a button keeps its width at the left.
  place(b, 0, stack_.size() == 1 ? Qt::AlignLeft : Qt::Alignment());
  // Only the first main button counts. Entries made before it were waiting in entries_ and are
  // connected now; later ones are connected by bind_enter as they are made. The pointers are
  // guarded, so an entry destroyed meanwhile is passed over.
  if (principal && !main_) {
    main_ = b;
    for (const auto& e : entries_) {
      if (e) QObject::connect(e, &QLineEdit::returnPressed, b, &QPushButton::click);
    }
  }
  return b;
}

ScrollableTable* Form::table(const QStringList& columns, const QList<int>& widths, int height,
                             bool grow) {
  // A growing table gets no fixed height: `height` becomes its minimum and the stretch of 1 lets
  // it take the room left over.
  auto* t = new ScrollableTable(body_, columns, widths, grow ? 0 : height);
  if (grow) t->setMinimumHeight(height);
  place(t, grow ? 1 : 0);
  return t;
}

// Starts on the working period shared by the pages, if the list has it, and writes the user's
// choice back. The activated signal comes from the user and not from code, so the set above it
// does not write the period again.
LabelCombo* Form::periodo(const QString& label, const QStringList& values, int width) {
  LabelCombo* c = combo(label, values, width);
  const QString actual = PeriodoTrabajo::instancia().actual();
  if (values.contains(actual)) c->set(actual);
  QObject::connect(c->combo, &QComboBox::activated, c,
                   [c] { PeriodoTrabajo::instancia().fijar(c->get()); });
  QObject::connect(c->combo->lineEdit(), &QLineEdit::editingFinished, c, [c] {
    // Typed text changes the shared period only when it matches an item of the list; findText
    // gives -1 otherwise.
    if (c->combo->findText(c->get()) >= 0) PeriodoTrabajo::instancia().fijar(c->get());
  });
  return c;
}

void Form::document_buttons(std::function<const Reporte*()> actual,
                            std::function<std::vector<BloqueImagen>()> bloques, bool hojas) {
  // The handlers keep the widget and not the Form, which build_tabs destroys as soon as the tab is
  // built. `actual` is called at each click, so the buttons work on the report shown at that
  // moment.
  QWidget* parent = body_;
  button("Exportar PDF", NAVY, 120, [parent, actual, bloques] {
    exportar_pdf(parent, actual(), bloques ? bloques() : std::vector<BloqueImagen>{});
  });
  button("Imprimir", GRAY, 100, [parent, actual, bloques] {
    imprimir(parent, actual(), bloques ? bloques() : std::vector<BloqueImagen>{});
  });
  if (!hojas) return;
  // The same lines as a spreadsheet; a failure shows as one "Error".
  Guardia guardia = [parent](const std::function<void()>& h) {
    try {
      h();
      return true;
    } catch (const std::exception& e) {
      show_message(parent, "Error", QString::fromUtf8(e.what()), "error");
      return false;
    }
  };
  botones_exportar(*this, guardia, [actual]() -> Exportacion {
    const Reporte* r = actual();
    if (!r || r->lineas.empty()) throw std::runtime_error(kMsgSinReporte);
    // The sheet is built here, while the report is at hand, and the lambda keeps its own copy; it
    // does not depend on the report still being the same when it runs.
    return {nombre_archivo(*r, ""), [h = hoja_de_reporte(*r)] { return std::vector<Hoja>{h}; }};
  });
}

void Form::space(int px) { stack_.back().layout->addSpacing(px); }

void Form::stretch() { stack_.back().layout->addStretch(1); }

void Form::bind_enter(QLineEdit* e) {
  // Before there is a main button the entry waits in entries_, and button() connects it later, so
  // a form can be filled in either order.
  if (main_) QObject::connect(e, &QLineEdit::returnPressed, main_.data(), &QPushButton::click);
  else entries_.emplace_back(e);
}

void Form::track(QLineEdit* e) { bind_enter(e); }

void Form::enter_presses(std::initializer_list<LabelEntry*> entries, QPushButton* b) {
  for (LabelEntry* le : entries) {
    QLineEdit* e = le->entry;
    // An entry may be already connected to the main button or still waiting for one. Both ties are
    // undone, or Enter would press two buttons.
    if (main_) QObject::disconnect(e, &QLineEdit::returnPressed, main_.data(), nullptr);
    std::erase_if(entries_, [e](const QPointer<QLineEdit>& p) { return p == e; });
    QObject::connect(e, &QLineEdit::returnPressed, b, &QPushButton::click);
  }
}

// ---- ModulePage -------------------------------------------------------------------

namespace {

// The session the window works under, empty until it is first asked for.
std::optional<Sesion> g_sesion_ventana;

// Keeps a button off: a page enables its buttons as its records are chosen.
class SinDerecho : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::EnabledChange) {
      auto* w = qobject_cast<QWidget*>(o);
      // The event arrives once the button has been enabled, so it is turned off again. That causes
      // a second event, which finds the button disabled and ends there. Returning false lets the
      // button handle the change as usual.
      if (w && w->isEnabled()) w->setEnabled(false);
    }
    return false;
  }
};

}  // namespace

// Reads the session once and keeps it, even the blank one that stands for a failed read, until
// olvidar_sesion_ventana or fijar_sesion_ventana changes it. The reference leads into that stored
// value, so it should not be held past a reset.
const Sesion& sesion_ventana() {
  if (!g_sesion_ventana) {
    try {
      g_sesion_ventana = sesion_actual();
    } catch (const std::exception&) {
      // Books that cannot be read cannot be written either.
      g_sesion_ventana = Sesion{};
    }
  }
  return *g_sesion_ventana;
}

void olvidar_sesion_ventana() { g_sesion_ventana.reset(); }

void fijar_sesion_ventana(const Sesion& s) { g_sesion_ventana = s; }

QString motivo_sin_derecho(Area area) {
  const Sesion& s = sesion_ventana();
  return "Solo el area " + QString(etiqueta_area(area)) + " registra aqui. Usuario " + qs(s.login) + " (" +
         qs(s.descripcion()) + ").";
}

// The right is checked once, when the button is set up; a session set later does not bring the
// button back. The filter is a child of the button and goes with it.
QPushButton* ModulePage::escribe(Area area, QPushButton* b) {
  if (!b || sesion_ventana().puede(area)) return b;
  b->setEnabled(false);
  b->setToolTip(motivo_sin_derecho(area));
  b->installEventFilter(new SinDerecho(b));
  return b;
}

ModulePage::ModulePage(QWidget* parent, StatusBar* status_bar_)
    : QFrame(parent), status_bar(status_bar_) {
  setObjectName("module_page");
  setStyleSheet("QFrame#module_page { background: transparent; }");
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(5, 5, 5, 5);
  tabs = new QTabWidget(this);
  lay->addWidget(tabs);
}

QWidget* ModulePage::add_tab(const QString& title, QVBoxLayout*& lay) {
  auto* scroll = new QScrollArea(tabs);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll->viewport()->setAutoFillBackground(false);
  auto* inner = new QWidget(scroll);
  inner->setObjectName("tab_inner");
  inner->setStyleSheet("QWidget#tab_inner { background: transparent; }");
  lay = new QVBoxLayout(inner);
  lay->setContentsMargins(15, 10, 15, 10);
  lay->setSpacing(4);
  // The inner widget already has its layout at this point, as QScrollArea requires; from here on
  // the scroll area owns it.
  scroll->setWidget(inner);
  tabs->addTab(scroll, title);
  return inner;
}

// All the tabs are added before any is filled, so a failure while building still leaves every tab
// in place. One guard covers the whole loop: the first failure stops the remaining builds and is
// reported once.
void ModulePage::build_tabs(const std::vector<Tab>& defs) {
  std::vector<std::pair<QWidget*, QVBoxLayout*>> bodies;
  for (const Tab& t : defs) {
    QVBoxLayout* lay = nullptr;
    QWidget* body = add_tab(t.title, lay);
    bodies.emplace_back(body, lay);
  }
  guard([&] {
    for (std::size_t i = 0; i < defs.size(); ++i) {
      Form form(bodies[i].first, bodies[i].second);
      defs[i].build(form);
    }
  });
  tabs->setCurrentIndex(0);
}

bool ModulePage::guard(const std::function<void()>& handler, const QString& duplicado) {
  // Inside another guard (a loader called while the page is built, or from a
  // handler) the failure travels out, so the outermost guard reports it once.
  if (in_guard_) {
    handler();
    return true;
  }
  in_guard_ = true;
  QString message;
  try {
    handler();
    in_guard_ = false;
    return true;
  } catch (const SQLite::Exception& e) {
    message = qs(duplicado.isEmpty() ? mensaje_store(e) : mensaje_store(e, ss(duplicado)));
  } catch (const std::exception& e) {
    // The server's refusal of a repeated key names no record: the page's words do.
    message = !duplicado.isEmpty() && es_duplicado(e) ? duplicado : QString::fromUtf8(e.what());
  }
  // The flag is dropped before the message is shown, so a guard entered from there counts as an
  // outermost one and reports its own failures.
  in_guard_ = false;
  show_error(message);
  return false;
}

bool ModulePage::save(const std::function<void()>& escribir, const std::function<void()>& despues,
                      const QString& duplicado) {
  // The write and the refresh have separate guards. Once the write has succeeded a failed refresh
  // shows its error but the result is still true, so the caller does not take stored data for
  // unsaved.
  if (!guard(escribir, duplicado)) return false;
  if (despues) guard(despues);
  return true;
}

void ModulePage::set_status(const QString& text) {
  if (status_bar) status_bar->set_status(text);
}

// Compares year and month: 2024-05-03 against the period 2024-04 gives 2024-05. No value means
// either that the months agree or that one of the texts could not be read, so it does not prove
// the date valid.
std::optional<QString> ModulePage::mes_de_otra_fecha(const QString& fecha, const QString& periodo) {
  const std::optional<std::string> dia = parse_fecha(ss(fecha.trimmed()));
  const auto am = parse_periodo(ss(periodo));
  if (!dia || !am) return std::nullopt;
  const QString mes = qs(dia->substr(0, 7));
  if (mes == qs(periodo_label(am->anio, am->mes))) return std::nullopt;
  return mes;
}

bool ModulePage::preguntar_mes(const QString& fecha, const QString& periodo) {
  const std::optional<QString> mes = mes_de_otra_fecha(fecha, periodo);
  if (!mes) return true;
  // The date can be parsed again without a check, because `mes` has a value only when it was
  // readable. Passing all the texts in one arg call keeps a % typed in one of them from being
  // taken as a place marker.
  const QString pregunta = QString("La fecha %1 no corresponde al periodo %2. Registrar en %3?")
                               .arg(qs(fmt_fecha(*parse_fecha(ss(fecha.trimmed())))), periodo.trimmed(), *mes);
  return confirm_dialog(this, "Confirmar fecha", pregunta);
}

void ModulePage::show_error(const QString& text) { show_message(this, "Error", text, "error"); }

// ---- FiltroLista ----------------------------------------------------------------------

FiltroLista::FiltroLista(QWidget* parent, std::function<void()> recargar, int paso)
    : QFrame(parent), recargar_(std::move(recargar)), paso_(paso), limite_(paso) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 2, 0, 2);
  row->setSpacing(8);
  filtro = new QLineEdit(this);
  filtro->setClearButtonEnabled(true);
  pista("Filtrar por codigo o descripcion");
  mas = make_button(this, "Ver mas", BLUE, 100, 28, 12);
  mas->hide();
  row->addWidget(filtro);
  row->addWidget(mas);
  row->addStretch(1);
  // A new search goes back to the first step of rows: with a step of 50, two presses of the button
  // reach 150 and the next letter typed returns to 50. The limit is set before recargar_ runs,
  // since the reload is expected to take it from vista().
  connect(filtro, &QLineEdit::textChanged, this, [this] {
    limite_ = paso_;
    recargar_();
  });
  connect(mas, &QPushButton::clicked, this, [this] {
    limite_ += paso_;
    recargar_();
  });
}

void FiltroLista::pista(const QString& texto) {
  filtro->setPlaceholderText(texto);
  filtro->setFixedWidth(std::max(280, filtro->fontMetrics().horizontalAdvance(texto) + 48));
}

VistaLista FiltroLista::vista() const { return {ss(filtro->text().trimmed()), limite_}; }

// The page tells how many rows its last read gave. A full read means there may be more: at a limit
// of 50, 50 rows show the button and 49 hide it.
void FiltroLista::leidas(int filas) { mas->setVisible(filas >= limite_); }

FiltroLista* Form::filtro_lista(std::function<void()> recargar, int paso) {
  auto* f = new FiltroLista(body_, std::move(recargar), paso);
  place(f);
  return f;
}

}  // namespace tavik
