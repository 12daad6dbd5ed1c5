#include "utils/page.h"

#include <QHBoxLayout>
#include <QScrollArea>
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

std::optional<double> leer_numero(const LabelEntry* e, double vacio) {
  const std::string text = ss(e->get());
  if (text.empty()) return vacio;
  return parse_decimal(text);
}

void refill_combo(LabelCombo* c, const QStringList& values) {
  const QString actual = c->get();
  c->set_values(values);
  if (values.contains(actual)) c->set(actual);
}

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

// ---- ReportLines --------------------------------------------------------------------

ReportLines::ReportLines(QWidget* parent, int label_width, int px)
    : QFrame(parent), label_width_(label_width), px_(px) {
  lay_ = new QVBoxLayout(this);
  lay_->setContentsMargins(0, 0, 0, 0);
  lay_->setSpacing(1);
}

void ReportLines::ln(const QString& label, const QString& value, bool bold, const QString& color,
                     int indent, int px) {
  const int size = px > 0 ? px : px_;
  auto* line = new QFrame(this);
  line->setObjectName("report_line");
  auto* h = new QHBoxLayout(line);
  h->setContentsMargins(4, 1, 4, 1);
  h->setSpacing(6);
  QLabel* l = make_label(line, QString(indent * 2, ' ') + label, size, bold, color);
  l->setMinimumWidth(label_width_);
  QLabel* v = make_label(line, value, size, bold, color);
  v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  l->setProperty("report_role", "label");
  v->setProperty("report_role", "value");
  h->addWidget(l);
  h->addStretch(1);
  h->addWidget(v);
  lay_->addWidget(line);
}

void ReportLines::rule(int px, const QString& color) {
  auto* r = new QFrame(this);
  r->setObjectName("report_rule");
  r->setFixedHeight(px);
  r->setStyleSheet(QString("background-color: %1;").arg(color));
  lay_->addWidget(r);
}

void ReportLines::space(int px) { lay_->addSpacing(px); }

QLabel* ReportLines::text(const QString& text, int px, bool bold, const QString& color) {
  QLabel* l = make_label(this, text, px, bold, color);
  l->setObjectName("report_text");
  lay_->addWidget(l);
  return l;
}

void ReportLines::draw(const std::vector<LineaReporte>& lineas) {
  for (const LineaReporte& l : lineas) {
    if (l.encima > 0) space(l.encima);
    switch (l.tipo) {
      case TipoLinea::titulo:
      case TipoLinea::seccion:
      case TipoLinea::nota:
        text(qs(l.etiqueta), l.px, l.negrita, tinta(l.color));
        break;
      case TipoLinea::linea:
        ln(qs(l.etiqueta), qs(l.valor), l.negrita, tinta(l.color), l.indent, l.px);
        break;
      case TipoLinea::regla_fina:
        rule(1, GRAY);
        break;
      case TipoLinea::regla_gruesa:
        rule(3, NAVY);
        break;
    }
    if (l.debajo > 0) space(l.debajo);
  }
}

void ReportLines::clear() {
  while (QLayoutItem* item = lay_->takeAt(0)) {
    if (QWidget* w = item->widget()) delete w;
    delete item;
  }
}

QList<QPair<QString, QString>> ReportLines::lines() const {
  QList<QPair<QString, QString>> out;
  for (int i = 0; i < lay_->count(); ++i) {
    QWidget* w = lay_->itemAt(i)->widget();
    if (!w || w->objectName() != "report_line") continue;
    QString label, value;
    for (auto* l : w->findChildren<QLabel*>()) {
      if (l->property("report_role") == "label") label = l->text().trimmed();
      else value = l->text();
    }
    out.append({label, value});
  }
  return out;
}

// ---- Form -------------------------------------------------------------------------

Form::Form(QWidget* body, QVBoxLayout* lay) : body_(body), lay_(lay) { stack_.push_back({lay}); }

Form::Scope::~Scope() {
  if (!f_) return;
  Form::Container c = f_->stack_.back();
  f_->stack_.pop_back();
  if (c.is_row) c.layout->addStretch(1);
}

void Form::Scope::next() {
  if (!f_) return;
  Form::Container& c = f_->stack_.back();
  if (c.second) c.layout = c.second;
}

Form::Scope Form::row(int spacing) {
  auto* h = new QHBoxLayout;
  h->setSpacing(spacing);
  h->setContentsMargins(0, 0, 0, 0);
  stack_.back().layout->addLayout(h);
  stack_.push_back({h, nullptr, true});
  return Scope(this);
}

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
  return c;
}

QPushButton* Form::button(const QString& text, const QString& color, int width,
                          std::function<void()> on_click, bool principal, int height, int font_px) {
  QPushButton* b = make_button(body_, text, color, width, height, font_px);
  QObject::connect(b, &QPushButton::clicked, b, [fn = std::move(on_click)] { fn(); });
  // Alone in the tab's column a button keeps its width at the left.
  place(b, 0, stack_.size() == 1 ? Qt::AlignLeft : Qt::Alignment());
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
  auto* t = new ScrollableTable(body_, columns, widths, grow ? 0 : height);
  if (grow) t->setMinimumHeight(height);
  place(t, grow ? 1 : 0);
  return t;
}

ReportLines* Form::report(int label_width, int px) {
  auto* r = new ReportLines(body_, label_width, px);
  place(r);
  return r;
}

void Form::space(int px) { stack_.back().layout->addSpacing(px); }

void Form::stretch() { stack_.back().layout->addStretch(1); }

void Form::bind_enter(QLineEdit* e) {
  if (main_) QObject::connect(e, &QLineEdit::returnPressed, main_.data(), &QPushButton::click);
  else entries_.emplace_back(e);
}

void Form::track(QLineEdit* e) { bind_enter(e); }

void Form::enter_presses(std::initializer_list<LabelEntry*> entries, QPushButton* b) {
  for (LabelEntry* le : entries) {
    QLineEdit* e = le->entry;
    if (main_) QObject::disconnect(e, &QLineEdit::returnPressed, main_.data(), nullptr);
    std::erase_if(entries_, [e](const QPointer<QLineEdit>& p) { return p == e; });
    QObject::connect(e, &QLineEdit::returnPressed, b, &QPushButton::click);
  }
}

// ---- ModulePage -------------------------------------------------------------------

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
  scroll->setWidget(inner);
  tabs->addTab(scroll, title);
  return inner;
}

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
    message = QString::fromUtf8(e.what());
  }
  in_guard_ = false;
  show_error(message);
  return false;
}

bool ModulePage::save(const std::function<void()>& escribir, const std::function<void()>& despues,
                      const QString& duplicado) {
  if (!guard(escribir, duplicado)) return false;
  if (despues) guard(despues);
  return true;
}

void ModulePage::set_status(const QString& text) {
  if (status_bar) status_bar->set_status(text);
}

void ModulePage::show_error(const QString& text) { show_message(this, "Error", text, "error"); }

}  // namespace tavik
