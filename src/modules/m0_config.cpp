/*
 * Builds a settings panel of five tabs and carries their contents between the widgets and the
 * functions that load and store them. The constructor makes the pages first, then runs one builder
 * per page; a builder creates the widgets, connects the buttons and, where there is stored data,
 * shows it at once. A click runs a save handler, which gathers the field texts, calls the storing
 * function and then reports the outcome in a dialog or the status bar. Storage calls that may
 * throw go through one shared wrapper, which turns an exception into an error message and tells
 * the handler to stop.
 */
#include "modules/m0_config.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <exception>

#include "costing/config.h"
#include "utils/database.h"
#include "utils/format.h"

namespace tavik {
namespace {

// A transparent, vertically scrollable area filling `tab`; gives the layout
// of its contents, with a 10-pixel margin.
QVBoxLayout* scroll_body(QWidget* tab) {
  // The layout installs itself on the tab, so the tab must not have a layout yet. The scroll area
  // is its only item and takes the full page.
  auto* outer = new QVBoxLayout(tab);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(tab);
  // Lets the body widget follow the width of the viewport. With the horizontal bar switched off, a
  // body of fixed size could have parts at the right that no one can reach.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->viewport()->setAutoFillBackground(false);
  auto* body = new QWidget(scroll);
  body->setAutoFillBackground(false);
  scroll->setWidget(body);
  outer->addWidget(scroll);
  auto* lay = new QVBoxLayout(body);
  lay->setContentsMargins(10, 10, 10, 10);
  lay->setSpacing(0);
  // Callers need the body as parent for their widgets and get it back from this layout through
  // parentWidget().
  return lay;
}

// A transparent area filling `tab` with a 10-pixel margin.
QVBoxLayout* plain_body(QWidget* tab) {
  // Here the tab itself is the parent of the contents, unlike in scroll_body, where an inner
  // widget is.
  auto* lay = new QVBoxLayout(tab);
  lay->setContentsMargins(10, 10, 10, 10);
  lay->setSpacing(0);
  return lay;
}

QLabel* heading(QWidget* parent, const QString& text) {
  return make_label(parent, text, 18, true, NAVY);
}

// The fixed width is what makes the columns of the parameter list line up, since the header and
// each row are separate layouts.
QLabel* fixed_label(QWidget* parent, const QString& text, int width, int px, bool bold,
                    const QString& color) {
  QLabel* l = make_label(parent, text, px, bold, color);
  l->setFixedWidth(width);
  l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  return l;
}

// A horizontal band with a background colour and rounded corners.
QFrame* band(QWidget* parent, const QString& color, int radius) {
  auto* f = new QFrame(parent);
  // The style rule selects by this object name. Without the selector, Qt would pass the background
  // and radius on to the labels and line edits inside the band.
  f->setObjectName("band");
  f->setStyleSheet(
      QString("QFrame#band { background-color: %1; border-radius: %2px; }").arg(color).arg(radius));
  return f;
}

// One text field of the company form. The column is both the key of the value in the loaded record
// and the key of the widget in emp_fields; the other two members are only shown.
struct EmpresaCampo {
  const char* column;
  const char* label;
  const char* placeholder;
};

// The form shows its text fields in this order. _save_empresa looks the widgets up by the same
// column names, and a lookup with a name that is not listed here would give a null pointer that is
// then dereferenced, so a renamed or removed column has to change in both places.
const EmpresaCampo kEmpresaCampos[] = {
    {"rif", "RIF", "J-12345678-9"},
    {"razon_social", "Razon Social", "Nombre de la empresa"},
    {"direccion", "Direccion", "Direccion completa"},
    {"telefono", "Telefono", "0412-1234567"},
    {"actividad_economica", "Actividad Economica", "Manufactura, Comercio, etc."},
    {"clasificacion_sundde", "Clasificacion SUNDDE", "Productor, Importador, etc."},
};

}  // namespace

// The status bar is optional: a null pointer is accepted and _set_status then does nothing. Child
// widgets belong to their Qt parents, so the panel deletes none of them itself.
M0Config::M0Config(QWidget* parent, StatusBar* status_bar_)
    : QFrame(parent), status_bar(status_bar_) {
  setObjectName("M0Config");
  setStyleSheet("QFrame#M0Config { background: transparent; }");
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(5, 5, 5, 5);
  tabs = new QTabWidget(this);
  lay->addWidget(tabs);

  // The position in this list ties a title to its page: names[2] labels pages[2], which is the
  // page handed to _build_bcv_tab. A new tab needs a title, a larger array and loop bound, and a
  // builder call with the matching index.
  const char* names[] = {"Empresa", "Parametros Legales", "Tasa BCV", "Periodos", "Respaldos"};
  QWidget* pages[5];
  for (int i = 0; i < 5; ++i) {
    pages[i] = new QWidget(tabs);
    tabs->addTab(pages[i], names[i]);
  }
  _build_empresa_tab(pages[0]);
  _build_params_tab(pages[1]);
  _build_bcv_tab(pages[2]);
  _build_periodos_tab(pages[3]);
  _build_backup_tab(pages[4]);
  tabs->setCurrentIndex(0);
}

// Runs the action at once, so lambdas may capture locals by reference. The result is true only if
// the action ran to its end; save handlers return on false, while loaders go on with the empty
// list they started from. Exceptions not derived from std::exception pass through.
bool M0Config::_guard(const std::function<void()>& action) {
  try {
    action();
    return true;
  } catch (const std::exception& e) {
    show_message(this, "Error", QString::fromUtf8(e.what()), "error");
    return false;
  }
}

void M0Config::_set_status(const QString& text) {
  if (status_bar) status_bar->set_status(text);
}

// ---- Empresa -------------------------------------------------------------------------

void M0Config::_build_empresa_tab(QWidget* tab) {
  QVBoxLayout* lay = scroll_body(tab);
  // The body made inside scroll_body, not the tab, is the parent for all widgets of this page, so
  // that they scroll with it.
  QWidget* body = lay->parentWidget();
  lay->addWidget(heading(body, "Datos de la Empresa"));
  lay->addSpacing(15);

  // Puts 4 pixels above and below a row, which makes 8 between two neighbouring rows because the
  // layout's own spacing is 0.
  auto add_row = [lay](QWidget* row) {
    lay->addSpacing(4);
    lay->addWidget(row);
    lay->addSpacing(4);
  };
  for (const EmpresaCampo& c : kEmpresaCampos) {
    auto* field = new LabelEntry(body, c.label, 350, c.placeholder);
    // Keeps the widget under its column name, so that loading and saving can find it without a
    // member for each field.
    emp_fields[c.column] = field;
    add_row(field);
  }
  hrs_entry = new LabelEntry(body, "Horas Semanales", 100, "44");
  add_row(hrs_entry);
  moneda_combo = new LabelCombo(body, "Moneda Base", {"Bs", "USD"});
  add_row(moneda_combo);

  QPushButton* save = make_button(body, "Guardar Datos", GREEN, 160);
  connect(save, &QPushButton::clicked, this, [this] { _save_empresa(); });
  lay->addSpacing(20);
  lay->addWidget(save, 0, Qt::AlignLeft);
  lay->addSpacing(20);
  lay->addStretch(1);

  // Must come last, because loading writes into emp_fields, hrs_entry and moneda_combo.
  _load_empresa();
}

// Fills the form from the stored company record. With no record yet, the form keeps its initial
// state and only the placeholders show.
void M0Config::_load_empresa() {
  _guard([this] {
    const Record emp = get_empresa();
    if (emp.empty()) return;
    // A column missing from the record gives an empty Value instead of an error. The plain text
    // fields take that as it is; hours and currency are checked for null below and get a default.
    auto value = [&emp](const char* column) {
      auto it = emp.find(column);
      return it == emp.end() ? Value{} : it->second;
    };
    for (auto& [column, field] : emp_fields) field->set(value(column.c_str()));
    const Value horas = value("horas_semanales");
    hrs_entry->set(is_null(horas) ? Value{kHorasSemanalesDefault} : horas);
    const Value moneda = value("moneda_base");
    moneda_combo->set(is_null(moneda) ? Value{std::string("Bs")} : moneda);
  });
}

// Passes every field on as text, including the weekly hours, and does no checking of its own. When
// save_empresa throws, the error has been shown by _guard and the entered text stays in the form
// for another try.
void M0Config::_save_empresa() {
  EmpresaForm form;
  form.rif = ss(emp_fields["rif"]->get());
  form.razon_social = ss(emp_fields["razon_social"]->get());
  form.direccion = ss(emp_fields["direccion"]->get());
  form.telefono = ss(emp_fields["telefono"]->get());
  form.actividad_economica = ss(emp_fields["actividad_economica"]->get());
  form.clasificacion_sundde = ss(emp_fields["clasificacion_sundde"]->get());
  form.horas_semanales = ss(hrs_entry->get());
  form.moneda_base = ss(moneda_combo->get());
  if (!_guard([&form] { save_empresa(form); })) return;
  _set_status("Datos de empresa guardados correctamente");
  show_message(this, "Guardado", "Datos de empresa actualizados.", "success");
}

// ---- Parametros Legales -----------------------------------------------------------------

void M0Config::_build_params_tab(QWidget* tab) {
  QVBoxLayout* lay = scroll_body(tab);
  QWidget* body = lay->parentWidget();
  lay->addWidget(heading(body, "Parametros Legales Editables"));
  lay->addSpacing(5);
  lay->addWidget(make_label(
      body,
      "Estos valores se usan para calcular cargas patronales, salario integral y estructura SUNDDE.",
      12, false, GRAY));
  lay->addSpacing(15);

  QFrame* header = band(body, NAVY, 4);
  auto* hl = new QHBoxLayout(header);
  hl->setContentsMargins(4, 4, 4, 4);
  hl->setSpacing(4);
  // The widths 280, 80 and 200 are repeated in each row below, as are the left margin and spacing
  // of 4. So the value column starts at 4 + 280 + 4 = 288 pixels in both header and rows, and the
  // legal basis at 288 + 80 + 4 = 372. Change them together.
  hl->addWidget(fixed_label(header, "Parametro", 280, 12, true, WHITE));
  hl->addWidget(fixed_label(header, "Valor %", 80, 12, true, WHITE));
  hl->addWidget(fixed_label(header, "Base Legal", 200, 12, true, WHITE));
  hl->addStretch(1);
  lay->addWidget(header);
  lay->addSpacing(2);

  std::vector<ParametroLegal> params;
  // If reading fails, params stays empty: the page then has its header and button but no rows.
  _guard([&params] { params = list_parametros(); });
  for (std::size_t i = 0; i < params.size(); ++i) {
    const ParametroLegal& p = params[i];
    // Rows alternate in colour, starting with the light shade: indexes 0, 2, 4 get VERY_LIGHT and
    // 1, 3, 5 get WHITE.
    QFrame* row = band(body, i % 2 == 0 ? VERY_LIGHT : WHITE, 2);
    auto* rl = new QHBoxLayout(row);
    rl->setContentsMargins(4, 1, 4, 1);
    rl->setSpacing(4);
    rl->addWidget(fixed_label(row, qs(p.descripcion), 280, 12, false, TEXT_DARK));
    auto* entry = new QLineEdit(qs(plain_text(p.valor)), row);
    entry->setFixedWidth(80);
    entry->setStyleSheet("QLineEdit { font-size: 12px; }");
    rl->addWidget(entry);
    rl->addWidget(fixed_label(row, qs(p.base_legal), 200, 11, false, GRAY));
    rl->addStretch(1);
    // Ties the editor to the key of its parameter. _save_params relies on these pairs, since the
    // row itself shows only the description.
    param_entries.emplace_back(p.clave, entry);
    lay->addSpacing(1);
    lay->addWidget(row);
    lay->addSpacing(1);
  }

  QPushButton* save = make_button(body, "Guardar Parametros", GREEN, 180);
  connect(save, &QPushButton::clicked, this, [this] { _save_params(); });
  lay->addSpacing(15);
  lay->addWidget(save, 0, Qt::AlignLeft);
  lay->addSpacing(15);
  lay->addStretch(1);
}

// Sends the key and current text of each row in a single call, whether or not the text was edited.
// The rows are not rebuilt afterwards, so the editors go on showing what was typed.
void M0Config::_save_params() {
  std::vector<std::pair<std::string, std::string>> valores;
  for (const auto& [clave, entry] : param_entries) valores.emplace_back(clave, ss(entry->text()));
  if (!_guard([&valores] { save_parametros(valores); })) return;
  _set_status("Parametros legales actualizados");
  show_message(this, "Guardado", "Parametros legales actualizados.", "success");
}

// ---- Tasa BCV --------------------------------------------------------------------------

void M0Config::_build_bcv_tab(QWidget* tab) {
  QVBoxLayout* lay = plain_body(tab);
  lay->addWidget(heading(tab, "Tasa de Cambio BCV (Bs/USD)"));
  lay->addSpacing(15);

  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 5, 0, 5);
  row->setSpacing(10);
  const QString hoy = qs(fecha_hoy());
  bcv_fecha = new LabelEntry(tab, "Fecha", 130, hoy);
  // Today's date is real content as well as the placeholder, so a rate for today needs only the
  // amount.
  bcv_fecha->set(hoy);
  bcv_tasa = new LabelEntry(tab, "Tasa USD", 130, "0.00");
  QPushButton* save = make_button(tab, "Registrar", GREEN, 100);
  connect(save, &QPushButton::clicked, this, [this] { _save_bcv(); });
  row->addWidget(bcv_fecha);
  row->addWidget(bcv_tasa);
  row->addWidget(save);
  row->addStretch(1);
  lay->addLayout(row);

  lay->addSpacing(20);
  lay->addWidget(make_label(tab, "Historial de Tasas", 14, true, BLUE));
  lay->addSpacing(5);
  bcv_table = new ScrollableTable(tab, {"Fecha", "Tasa Bs/USD", "Fuente"}, {150, 150, 120});
  bcv_table->setMinimumHeight(250);
  lay->addWidget(bcv_table, 1);

  // Needs bcv_table, so it runs after the table is created.
  _load_bcv();
}

// Rebuilds the history from storage. The table is emptied first, so calling it again after a save
// does not double the rows.
void M0Config::_load_bcv() {
  bcv_table->clear_rows();
  std::vector<TasaBcv> tasas;
  _guard([&tasas] { tasas = list_tasas(); });
  for (const TasaBcv& t : tasas) {
    bcv_table->add_row({qs(fmt_fecha(t.fecha)), qs(fmt_num(t.tasa_usd, 4)), qs(t.fuente)});
  }
}

// Hands both fields over as text and lets register_tasa judge the rate. Only the two refusals are
// told apart here; another outcome is treated as stored. A refused rate stays in its field to be
// corrected.
void M0Config::_save_bcv() {
  const QString fecha = bcv_fecha->get();
  const QString tasa_text = bcv_tasa->entry->text();
  TasaResult r;
  if (!_guard([&] { r = register_tasa(ss(fecha), ss(tasa_text)); })) return;
  if (r.outcome == TasaOutcome::invalida) {
    show_message(this, "Error", "Ingrese una tasa valida.", "error");
    return;
  }
  if (r.outcome == TasaOutcome::no_positiva) {
    show_message(this, "Error", "La tasa debe ser mayor a 0.", "error");
    return;
  }
  bcv_tasa->entry->clear();
  _load_bcv();
  // Shows the rate from the result, not the typed text. The two-argument arg() fills both places
  // in one pass, so a percent sign in the typed date cannot be taken for a placeholder.
  _set_status(QString("Tasa BCV %1 registrada para %2").arg(qs(plain_text(r.tasa)), fecha));
}

// ---- Periodos ---------------------------------------------------------------------------

void M0Config::_build_periodos_tab(QWidget* tab) {
  QVBoxLayout* lay = plain_body(tab);
  lay->addWidget(heading(tab, "Periodos Contables"));
  lay->addSpacing(15);

  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 5, 0, 5);
  row->setSpacing(10);
  per_anio = new LabelEntry(tab, "Ano", 80, "2026");
  QStringList meses;
  // Offers the months as plain numbers from 1 to 12; _add_periodo passes the chosen text on
  // unchanged.
  for (int m = 1; m <= 12; ++m) meses << QString::number(m);
  per_mes = new LabelCombo(tab, "Mes", meses, 80);
  QPushButton* add = make_button(tab, "Crear Periodo", GREEN, 120);
  connect(add, &QPushButton::clicked, this, [this] { _add_periodo(); });
  row->addWidget(per_anio);
  row->addWidget(per_mes);
  row->addWidget(add);
  row->addStretch(1);
  lay->addLayout(row);

  lay->addSpacing(10);
  per_table = new ScrollableTable(tab, {"Ano", "Mes", "Estado"}, {120, 80, 120});
  per_table->setMinimumHeight(250);
  lay->addWidget(per_table, 1);
  lay->addSpacing(10);

  _load_periodos();
}

void M0Config::_load_periodos() {
  per_table->clear_rows();
  std::vector<Periodo> periodos;
  _guard([&periodos] { periodos = list_periodos(); });
  for (const Periodo& p : periodos) {
    per_table->add_row({QString::number(p.anio), QString::number(p.mes), qs(p.estado)});
  }
}

// Both values go to create_periodo as text, and its outcome picks the message. Only a created
// period changes the table, so only that case reloads it.
void M0Config::_add_periodo() {
  PeriodoAlta r;
  const std::string anio = ss(per_anio->entry->text());
  const std::string mes = ss(per_mes->get());
  if (!_guard([&] { r = create_periodo(anio, mes); })) return;
  switch (r.outcome) {
    case PeriodoAltaOutcome::invalido:
      show_message(this, "Error", "Ingrese ano y mes validos.", "error");
      return;
    case PeriodoAltaOutcome::existe:
      show_message(this, "Error", "Ese periodo ya existe.", "error");
      return;
    case PeriodoAltaOutcome::creado:
      _load_periodos();
      // Month and year come from the result: 3 and 2026 read as "Periodo 3/2026 creado".
      _set_status(QString("Periodo %1/%2 creado").arg(r.mes).arg(r.anio));
      return;
  }
}

// ---- Respaldos --------------------------------------------------------------------------

void M0Config::_build_backup_tab(QWidget* tab) {
  QVBoxLayout* lay = plain_body(tab);
  lay->addWidget(heading(tab, "Respaldo de Base de Datos"));
  lay->addSpacing(15);
  lay->addWidget(make_label(tab, "Crear una copia de seguridad de todos los datos del sistema.", 13));
  lay->addSpacing(20);
  QPushButton* backup = make_button(tab, "Crear Respaldo Ahora", GREEN, 200, 40, 14);
  connect(backup, &QPushButton::clicked, this, [this] { _do_backup(); });
  lay->addWidget(backup, 0, Qt::AlignLeft);
  lay->addSpacing(10);
  backup_label = make_label(tab, QString(), 12, false, TEAL);
  // Lets the user select the path with the mouse and copy it.
  backup_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  lay->addWidget(backup_label);
  lay->addSpacing(10);
  lay->addStretch(1);
}

// Runs without _guard and relies on the outcome that make_backup returns. The path is read only
// when a copy was created, and the reason only when the attempt failed.
void M0Config::_do_backup() {
  const BackupResult r = make_backup();
  switch (r.outcome) {
    case BackupOutcome::creado:
      backup_label->setText("Respaldo creado: " + qs(r.path));
      _set_status("Respaldo creado exitosamente");
      show_message(this, "Respaldo", "Archivo guardado en:\n" + qs(r.path), "success");
      return;
    case BackupOutcome::sin_base:
      show_message(this, "Error", "No se pudo crear el respaldo.", "error");
      return;
    case BackupOutcome::fallido:
      show_message(this, "Error", "No se pudo crear el respaldo.\n" + qs(r.motivo), "error");
      return;
  }
}

}  // namespace tavik
