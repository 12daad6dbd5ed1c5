/*
 * Sets the application's look and builds the widgets that pages are assembled from: form rows, a
 * table, dialogs and a status bar. Text crosses between std::string and QString through qs and ss,
 * and make_label and make_button style the pieces the larger widgets put together. ScrollableTable
 * drives one view over either of two models, an in-memory TableModel or a ModeloLargo that reads
 * from a source, and which model the view holds is what decides how rows are counted, read and
 * clicked. PeriodoTrabajo and Ventana are process-wide objects that let widgets signal one another
 * without holding pointers; StatusBar follows the first of them. apply_app_theme has to run on the
 * QApplication before windows are shown.
 */
#include "utils/common.h"

#include <QApplication>
#include <QDate>
#include <QFontMetrics>
#include <QColor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLibraryInfo>
#include <QLocale>
#include <QPalette>
#include <QStyleFactory>
#include <QTimer>
#include <QTranslator>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

#include "utils/format.h"
#include "utils/tabla_larga.h"

namespace tavik {

bool install_translations(QApplication& app) {
  // Qt's own texts (the standard buttons "Close", "OK", "Cancel", the
  // context menus of entries) in Spanish, from the translations Qt ships.
  auto* qt = new QTranslator(&app);
  // The locale lookup goes from the specific to the general, so a Spanish file without a country,
  // such as qtbase_es, serves when there is none for Venezuela.
  const bool ok = qt->load(QLocale(QLocale::Spanish, QLocale::Venezuela), "qtbase", "_",
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath));
  // installTranslator does not take ownership. The translator stays alive because app is its
  // parent; one that failed to load is deleted here rather than kept idle until exit.
  if (ok) app.installTranslator(qt);
  else delete qt;
  return ok;
}

// The result of install_translations is not needed here: without the files Qt's own texts stay in
// their default language and the rest of the theme still applies. The style is set before the
// palette so that these colours, and not the style's standard ones, are what widgets end up with.
void apply_app_theme(QApplication& app) {
  install_translations(app);
  app.setStyle(QStyleFactory::create("Fusion"));
  QPalette p;
  p.setColor(QPalette::Window, QColor("#F0F2F5"));
  p.setColor(QPalette::WindowText, QColor(TEXT_DARK));
  p.setColor(QPalette::Base, QColor(WHITE));
  p.setColor(QPalette::AlternateBase, QColor(VERY_LIGHT));
  p.setColor(QPalette::Text, QColor(TEXT_DARK));
  p.setColor(QPalette::Button, QColor("#E4E8EE"));
  p.setColor(QPalette::ButtonText, QColor(TEXT_DARK));
  p.setColor(QPalette::Highlight, QColor(BLUE));
  p.setColor(QPalette::HighlightedText, QColor(WHITE));
  p.setColor(QPalette::PlaceholderText, QColor("#9AA4B0"));
  p.setColor(QPalette::ToolTipBase, QColor(WHITE));
  p.setColor(QPalette::ToolTipText, QColor(TEXT_DARK));
  app.setPalette(p);
  // This sheet reaches every widget in the application, but a sheet set on a widget itself wins
  // over it, which is how make_button and ScrollableTable keep their own look.
  app.setStyleSheet(
      "QLineEdit, QComboBox { background: white; border: 1px solid #C5CED9; border-radius: 5px;"
      " padding: 3px 6px; min-height: 22px; font-size: 13px; color: #222222; }"
      "QLineEdit:focus, QComboBox:focus { border: 1px solid #2E75B6; }"
      "QTabWidget::pane { border: 1px solid #D5DCE5; border-radius: 6px; background: #F7F9FB; top: -1px; }"
      "QTabBar::tab { background: #DCE3EC; color: #1B3A5C; padding: 7px 16px; margin-right: 2px;"
      " border-top-left-radius: 6px; border-top-right-radius: 6px; font-size: 13px; }"
      "QTabBar::tab:selected { background: #2E75B6; color: white; }"
      "QTabBar::tab:hover:!selected { background: #C9D5E3; }"
      "QScrollArea { background: transparent; border: none; }");
}

QString plain(const Value& v) { return qs(plain_text(v)); }

// Size and weight go through the font and only the colour through the style sheet. The transparent
// background lets the parent's colour show, as the dark StatusBar needs.
QLabel* make_label(QWidget* parent, const QString& text, int px, bool bold, const QString& color) {
  auto* l = new QLabel(text, parent);
  QFont f = l->font();
  f.setPixelSize(px);
  f.setBold(bold);
  l->setFont(f);
  l->setStyleSheet(QString("color: %1; background: transparent;").arg(color));
  return l;
}

QPushButton* make_button(QWidget* parent, const QString& text, const QString& color, int width,
                         int height, int font_px, const QString& hover) {
  auto* b = new QPushButton(text, parent);
  // darker(120) divides the colour's HSV value by 1.2: GREEN has a value of 125, so its hover
  // shade comes out near 104. `color` must therefore be text that QColor can read as well as the
  // style sheet.
  const QString h = hover.isEmpty() ? QColor(color).darker(120).name() : hover;
  // The two-argument arg fills %1 and %2 in a single pass; the next arg then fills the lowest
  // marker left, %3, with the font size.
  b->setStyleSheet(QString("QPushButton { background-color: %1; color: white; border: none;"
                           " border-radius: 6px; padding: 0 12px; font-size: %3px; }"
                           "QPushButton:hover { background-color: %2; }"
                           "QPushButton:disabled { background-color: #B0B8C2; }")
                       .arg(color, h)
                       .arg(font_px));
  b->setCursor(Qt::PointingHandCursor);
  // Enter or Return on the focused button presses it, as Space does.
  b->setAutoDefault(true);
  // Zero or a negative size fixes nothing in that direction and leaves it to the layout.
  if (width > 0) b->setFixedWidth(width);
  if (height > 0) b->setFixedHeight(height);
  return b;
}

// ---- LabelEntry -----------------------------------------------------------------

namespace {
// Shared by LabelEntry and LabelCombo: with the same fixed label width and the same spacing,
// fields stacked in a form start at the same x, 160 + 8 = 168 px from the row's left edge.
QLabel* row_label(QWidget* parent, const QString& text) {
  QLabel* l = make_label(parent, text, 13);
  l->setFixedWidth(160);
  l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  return l;
}
}  // namespace

LabelEntry::LabelEntry(QWidget* parent, const QString& label, int width,
                       const QString& placeholder)
    : QFrame(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 2, 0, 2);
  row->setSpacing(8);
  lbl = row_label(this, label);
  entry = new QLineEdit(this);
  entry->setMinimumWidth(width);
  entry->setPlaceholderText(placeholder);
  row->addWidget(lbl);
  row->addWidget(entry, 1);
}

QString LabelEntry::get() const { return entry->text().trimmed(); }

void LabelEntry::set(const Value& v) {
  entry->clear();
  // The entry is already cleared at this point, so returning leaves it blank instead of showing
  // the previous record's value.
  if (is_falsy(v)) return;
  // A figure in the company's habit, so saving the form reads it back unchanged.
  if (const auto* d = std::get_if<double>(&v)) entry->setText(qs(texto_entrada(*d)));
  else entry->setText(plain(v));
}

void LabelEntry::set(const QString& text) {
  entry->clear();
  entry->setText(text);
}

// ---- LabelCombo -----------------------------------------------------------------

namespace {
// A combo that turns with the wheel only while it has focus: the wheel over
// a form scrolls the page rather than silently changing a period or a
// material the pointer happens to pass over.
class ComboConFoco : public QComboBox {
 public:
  using QComboBox::QComboBox;

 protected:
  void wheelEvent(QWheelEvent* e) override {
    if (!hasFocus()) {
      e->ignore();  // passes on to the scroll area below
      return;
    }
    QComboBox::wheelEvent(e);
  }
};
}  // namespace

LabelCombo::LabelCombo(QWidget* parent, const QString& label, const QStringList& values,
                       int width)
    : QFrame(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 2, 0, 2);
  row->setSpacing(8);
  lbl = row_label(this, label);
  combo = new ComboConFoco(this);
  // Tab reaches it and a click gives it focus; the wheel only turns it then.
  combo->setFocusPolicy(Qt::StrongFocus);
  // Being editable is what gives the combo a line edit. The lineEdit() calls below and in set and
  // set_values depend on it, since lineEdit() is null on a combo that is not editable.
  combo->setEditable(true);
  // Text typed and confirmed with Enter stays in the field as the current text but is not added to
  // the offered values.
  combo->setInsertPolicy(QComboBox::NoInsert);
  // The width is fixed: without this the combo measures every label it
  // offers on first show, which for thousands of materials costs a page open.
  combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  combo->setFixedWidth(width);
  combo->addItems(values);
  if (!values.isEmpty()) combo->setCurrentIndex(0);
  // A label longer than the box shows its start (the key), not its end: when
  // a value is chosen or set, never while the user types (that would send
  // the cursor home after every key and spell the word backwards).
  connect(combo, &QComboBox::activated, combo, [c = combo] { c->lineEdit()->home(false); });
  // `activated` fires only when the user picks an item, not when code changes the index, so the
  // constructor, set and set_values each send the cursor home themselves.
  combo->lineEdit()->home(false);
  row->addWidget(lbl);
  row->addWidget(combo);
  row->addStretch(1);
}

QString LabelCombo::get() const { return combo->currentText(); }

void LabelCombo::set(const Value& v) { set(is_falsy(v) ? QString() : plain(v)); }

// The match is exact and case sensitive. When `text` is among the values the index moves to it;
// when it is not, the index stays where it was and only the edit text changes. So get, which reads
// the edit text, is right in both cases, while currentIndex may still point at an earlier item.
void LabelCombo::set(const QString& text) {
  int i = combo->findText(text);
  if (i >= 0) combo->setCurrentIndex(i);
  combo->setEditText(text);
  combo->lineEdit()->home(false);
}

// Clearing and refilling move the current index, so slots connected to currentIndexChanged can run
// before this returns.
void LabelCombo::set_values(const QStringList& values) {
  combo->clear();
  combo->addItems(values);
  if (!values.isEmpty()) combo->setCurrentIndex(0);
  combo->lineEdit()->home(false);
}

// ---- TableModel / ScrollableTable ------------------------------------------------

TableModel::TableModel(QObject* parent, QStringList columns)
    : QAbstractTableModel(parent), columns_(std::move(columns)),
      column_count_(static_cast<int>(columns_.size())) {}

// A valid parent is a cell, and cells of a flat table have no children, so Qt's model rules ask
// for 0 here and in columnCount.
int TableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : column_count_;
}

QVariant celda_de_tabla(const QStringList& valores, int fila, int columna, int role) {
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
      // Rows may be shorter than the table is wide: with two values, column 2 fails 2 < 2 and the
      // cell shows empty text.
      return columna < valores.size() ? valores[columna] : QString();
    case Qt::BackgroundRole:
      // Even rows (the first included) VERY_LIGHT, odd rows WHITE.
      return QColor(fila % 2 == 0 ? VERY_LIGHT : WHITE);
    case Qt::ForegroundRole:
      return QColor(TEXT_DARK);
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    default:
      // An invalid QVariant tells the view to use its own default for that role, for instance the
      // font set on the view.
      return {};
  }
}

// Only the row is checked here; a column past the end of the row's values is handled by
// celda_de_tabla.
QVariant TableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
  return celda_de_tabla(rows_[static_cast<std::size_t>(index.row())].values, index.row(), index.column(), role);
}

QVariant TableModel::headerData(int section, Qt::Orientation o, int role) const {
  if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
  // Columns that append added for rows wider than the headings have no name and get an empty
  // header.
  return section < columns_.size() ? columns_[section] : QString();
}

// Adds rows at the end and, if one of them has more values than the table has columns, widens the
// table first. Each change is wrapped in its own begin/end pair because the view relies on those
// notices to keep its row and column counts in step with the model.
void TableModel::append(std::vector<TableRow> rows) {
  if (rows.empty()) return;
  int widest = column_count_;
  for (const auto& r : rows) widest = std::max(widest, static_cast<int>(r.values.size()));
  if (widest > column_count_) {
    // The bounds are inclusive and zero-based: going from 3 columns to 5 announces columns 3 to 4.
    // ScrollableTable listens to this signal to give the new columns a width.
    beginInsertColumns(QModelIndex(), column_count_, widest - 1);
    column_count_ = widest;
    endInsertColumns();
  }
  const int first = static_cast<int>(rows_.size());
  // The last index is inclusive too: 3 rows added to 10 are announced as 10 to 12. An empty batch,
  // which has no valid range, has already returned above.
  beginInsertRows(QModelIndex(), first, first + static_cast<int>(rows.size()) - 1);
  // The first fill takes over the whole vector. rows_ itself remains the same object, so the
  // reference ScrollableTable keeps in rows_data stays valid.
  if (rows_.empty()) {
    rows_ = std::move(rows);
  } else {
    rows_.insert(rows_.end(), std::make_move_iterator(rows.begin()),
                 std::make_move_iterator(rows.end()));
  }
  endInsertRows();
}

namespace {

// How a cell orders: a figure, a date, or its text.
struct Clave {
  int clase = 2;  // 0 figure, 1 date, 2 text (figures first, then dates, then texts)
  double valor = 0;
  QString texto;
};

// Tries the cell as a figure, then as a date, and falls back to text.
Clave clave_de(const QString& celda) {
  Clave k;
  if (auto v = cifra_mostrada(ss(celda))) {
    k.clase = 0;
    k.valor = *v;
    return k;
  }
  const QDate d = QDate::fromString(celda.trimmed(), "dd/MM/yyyy");
  if (d.isValid()) {
    k.clase = 1;
    // The Julian day turns a date into a number that grows by one a day, so 31/01/2026 comes just
    // before 01/02/2026, although as text it would come after it.
    k.valor = static_cast<double>(d.toJulianDay());
    return k;
  }
  k.texto = celda;
  return k;
}

}  // namespace

// Sorts in three steps: builds one key per row, sorts the keys together with their original
// positions, then moves the rows into the new order. Parsing each cell once matters because the
// sort makes many more comparisons than there are rows. Fewer than two rows need no ordering.
void TableModel::sort(int column, Qt::SortOrder order) {
  if (column < 0 || column >= column_count_ || rows_.size() < 2) return;
  emit layoutAboutToBeChanged();
  std::vector<std::pair<Clave, std::size_t>> claves;
  claves.reserve(rows_.size());
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const QStringList& v = rows_[i].values;
    // A row too short to reach this column sorts as an empty cell.
    claves.emplace_back(clave_de(column < v.size() ? v[column] : QString()), i);
  }
  // The class decides first, so a figure is never compared with a date or a text. Cells holding 5,
  // "x" and 3 come out ascending as 3, 5, "x".
  auto menor = [](const Clave& a, const Clave& b) {
    if (a.clase != b.clase) return a.clase < b.clase;
    if (a.clase < 2) return a.valor < b.valor;
    return QString::localeAwareCompare(a.texto, b.texto) < 0;
  };
  // Descending order swaps the arguments instead of negating the result. Negation would make equal
  // cells count as less than each other, which std::stable_sort does not allow; swapped, equal
  // rows keep their relative order in both directions.
  std::stable_sort(claves.begin(), claves.end(), [&](const auto& a, const auto& b) {
    return order == Qt::AscendingOrder ? menor(a.first, b.first) : menor(b.first, a.first);
  });
  std::vector<TableRow> ordenadas;
  ordenadas.reserve(rows_.size());
  // Each original position occurs once in `claves`, so no row is moved from twice. The tag and
  // on_click travel with the values, which keeps clicks right after a sort.
  for (const auto& c : claves) ordenadas.push_back(std::move(rows_[c.second]));
  rows_ = std::move(ordenadas);
  emit layoutChanged();
}

void TableModel::clear() {
  beginResetModel();
  rows_.clear();
  // Drops the extra columns that wide rows had added. A reset emits no columnsInserted, so
  // ScrollableTable::clear_rows restores the widths itself.
  column_count_ = static_cast<int>(columns_.size());
  endResetModel();
}

// Builds both models at the start and puts the in-memory one in the view. rows_data is a reference
// into `model`, so `model` has to be declared before it in the class: members are initialised in
// declaration order. The models and the view are children of this frame and go with it.
ScrollableTable::ScrollableTable(QWidget* parent, const QStringList& columns_,
                                 const QList<int>& widths_, int height)
    : QFrame(parent),
      columns(columns_),
      widths(widths_),
      model(new TableModel(this, columns_)),
      view(new QTableView(this)),
      rows_data(model->rows()),
      largo_(new ModeloLargo(this, columns_)) {
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(view);

  view->setModel(model);
  view->setShowGrid(false);
  view->setWordWrap(false);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  view->setFocusPolicy(Qt::NoFocus);
  QFont f = view->font();
  f.setPixelSize(12);
  view->setFont(f);

  QHeaderView* vh = view->verticalHeader();
  vh->hide();
  // One fixed height for all rows means the view need not measure their contents, whatever the
  // length of the list.
  vh->setSectionResizeMode(QHeaderView::Fixed);
  vh->setDefaultSectionSize(24);

  QHeaderView* hh = view->horizontalHeader();
  hh->setSectionResizeMode(QHeaderView::Interactive);
  hh->setStretchLastSection(true);
  hh->setHighlightSections(false);
  hh->setSectionsClickable(true);
  // No column is ordered until the user clicks one: rows come in the list's order.
  hh->setSortIndicator(-1, Qt::AscendingOrder);
  // Enabling sorting makes the view sort at once by the current indicator. With the indicator
  // already at -1, TableModel::sort receives a negative column and returns without touching the
  // rows, so the indicator has to be set first.
  view->setSortingEnabled(true);
  hh->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  hh->setMinimumSectionSize(10);
  hh->setFixedHeight(28);

  view->setStyleSheet(QString("QTableView { background: white; border: 1px solid #D5DCE5;"
                              " selection-background-color: #CFE2F7; selection-color: %1; }"
                              "QTableView::item { padding: 3px 2px; border: none; }"
                              "QTableView::item:selected { background: #CFE2F7; color: %1; }"
                              "QHeaderView { background: %1; }"
                              "QHeaderView::section { background-color: %1; color: white;"
                              " font-weight: bold; font-size: 12px; padding: 4px 4px;"
                              " border: none; border-right: 1px solid #2C4D73; }")
                          .arg(NAVY));
  // A height of 0 leaves the table free to grow with its layout.
  if (height > 0) setFixedHeight(height);

  apply_widths();
  connect(model, &QAbstractItemModel::columnsInserted, this, [this] { apply_widths(); });
  connect(view, &QAbstractItemView::clicked, this, [this](const QModelIndex& idx) {
    // The rows of a long list carry no tag.
    if (!idx.isValid() || es_larga()) return;
    // The index row can be used directly because sorting reorders the stored rows themselves, with
    // no proxy model in between.
    const TableRow& r = rows_data[static_cast<std::size_t>(idx.row())];
    if (r.on_click) r.on_click(r.tag);
  });
}

// Returns each column to the width the page gave it, or kDefaultWidth where `widths` has no entry.
// The count comes from `model` even while a long list is shown; mostrar clears it first, so it
// then equals the number of headings.
void ScrollableTable::apply_widths() {
  for (int c = 0; c < model->columnCount(); ++c) {
    view->setColumnWidth(c, c < widths.size() ? widths[c] : kDefaultWidth);
  }
}

// Widens each column to its widest header or cell among the new rows (the
// first rows of a long list only: its cells are alike), never narrower than
// the width the page gave it, nor wider than kMaxContentWidth.
void ScrollableTable::fit_widths(int first_row) {
  constexpr int kFilasMedidas = 500;
  const QFontMetrics fm(view->font());
  QFont bold = view->font();
  bold.setBold(true);
  const QFontMetrics fh(bold);
  // The last column is left out because the header stretches it over the space that remains.
  const int ultima = model->columnCount() - 1;
  for (int c = 0; c < ultima; ++c) {
    int ancho = c < columns.size() ? fh.horizontalAdvance(columns[c]) + 14 : 0;
    // At most 500 rows are measured from first_row on: a fill of 3000 starting at 0 stops at 500,
    // while 20 rows added after 100 stop at 120.
    const int fin = std::min(row_count(), first_row + kFilasMedidas);
    for (int r = first_row; r < fin; ++r) {
      const QStringList v = row_values(r);
      if (c < v.size()) ancho = std::max(ancho, fm.horizontalAdvance(v[c]) + 12);
    }
    // The cap applies before the comparison and widths only grow here. A widest cell of 120 px
    // makes 132 and widens an 80 px column; one of 500 px is held to 420; a column already 450 px
    // wide stays as it is.
    ancho = std::min(ancho, kMaxContentWidth);
    if (ancho > view->columnWidth(c)) view->setColumnWidth(c, ancho);
  }
}

void ScrollableTable::add_row(const QStringList& values, const QVariant& tag, RowClick on_click) {
  std::vector<TableRow> one;
  one.push_back(TableRow{values, tag, std::move(on_click)});
  add_rows(std::move(one));
}

void ScrollableTable::add_rows(std::vector<TableRow> rows) {
  // Leaves the long list first, so that the count taken next and the append below both refer to
  // the in-memory model.
  if (es_larga()) clear_rows();
  // Taken before the append, so fit_widths measures only the rows being added.
  const int first = row_count();
  model->append(std::move(rows));
  fit_widths(first);
}

// Empties the table whichever model is in view and always ends on the in-memory one, with no
// column ordered and the page's own widths.
void ScrollableTable::clear_rows() {
  if (es_larga()) {
    largo_->vaciar();
    usar_modelo(model);
  }
  model->clear();
  view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  apply_widths();
}

void ScrollableTable::usar_modelo(QAbstractItemModel* m) {
  // Asking for the model already in view changes nothing, so its selection model is kept.
  if (view->model() == m) return;
  // The view makes a selection model per model and leaves the old one to us.
  QItemSelectionModel* antes = view->selectionModel();
  view->setModel(m);
  delete antes;
}

// The order matters: `model` is emptied so rows_data holds nothing, then the view switches so that
// es_larga is true, and only then is the source handed over. fit_widths comes last because it
// reads its rows through row_count and row_values, which by now go to the long model.
void ScrollableTable::mostrar(std::shared_ptr<FuenteFilas> fuente) {
  model->clear();
  usar_modelo(largo_);
  largo_->mostrar(std::move(fuente));
  view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  apply_widths();
  fit_widths(0);
}

// The view's current model is the only record of the mode; there is no separate flag to keep in
// step.
bool ScrollableTable::es_larga() const { return view->model() == largo_; }

int ScrollableTable::row_count() const {
  return es_larga() ? largo_->rowCount() : static_cast<int>(rows_data.size());
}

QStringList ScrollableTable::row_values(int r) const {
  if (es_larga()) return largo_->fila(r);
  // An index out of range gives an empty list instead of reading past the rows.
  return r >= 0 && r < row_count() ? rows_data[static_cast<std::size_t>(r)].values : QStringList();
}

// ---- dialogs -----------------------------------------------------------------------

QDialog* show_message(QWidget* master, const QString& title, const QString& message,
                      const QString& msg_type) {
  const QString color = msg_type == "success" ? GREEN : msg_type == "error" ? RED : BLUE;
  // Without a master the dialog has no owner window, but it still blocks input to the whole
  // application through its modality.
  QWidget* owner = master ? master->window() : nullptr;
  auto* dlg = new QDialog(owner);
  // The dialog deletes itself when closed, so the returned pointer is good only until then; a
  // caller that keeps it should hold it in a QPointer.
  dlg->setAttribute(Qt::WA_DeleteOnClose);
  dlg->setWindowTitle(title);
  dlg->setFixedSize(400, 180);
  dlg->setWindowModality(Qt::ApplicationModal);
  dlg->setStyleSheet("QDialog { background: white; }");

  auto* lay = new QVBoxLayout(dlg);
  lay->setContentsMargins(20, 20, 20, 20);
  lay->setSpacing(0);
  QLabel* head = make_label(dlg, title, 16, true, color);
  QLabel* body = make_label(dlg, message, 13);
  body->setWordWrap(true);
  body->setFixedWidth(340);
  body->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QPushButton* ok = make_button(dlg, "Aceptar", color, 100, 30);
  ok->setDefault(true);
  QObject::connect(ok, &QPushButton::clicked, dlg, &QDialog::accept);
  lay->addWidget(head);
  lay->addSpacing(10);
  lay->addWidget(body);
  lay->addSpacing(15);
  lay->addWidget(ok, 0, Qt::AlignHCenter);
  lay->addStretch(1);

  dlg->show();
  // Raising and focusing wait 100 ms, until the window is on screen. With dlg as the timer's
  // context, the lambda does not run if the dialog was closed and deleted in the meantime.
  QTimer::singleShot(100, dlg, [dlg, ok] {
    dlg->activateWindow();
    ok->setFocus();
  });
  return dlg;
}

// Unlike show_message this blocks: exec runs its own event loop until the user answers, so the
// dialog can live on the stack. Timers and signals keep being served meanwhile, and the caller's
// state may have changed when it returns.
bool confirm_dialog(QWidget* master, const QString& title, const QString& message) {
  QDialog dlg(master ? master->window() : nullptr);
  dlg.setWindowTitle(title);
  dlg.setFixedSize(420, 180);
  dlg.setWindowModality(Qt::ApplicationModal);
  dlg.setStyleSheet("QDialog { background: white; }");

  auto* lay = new QVBoxLayout(&dlg);
  lay->setContentsMargins(20, 20, 20, 20);
  lay->setSpacing(0);
  QLabel* body = make_label(&dlg, message, 13);
  body->setWordWrap(true);
  body->setFixedWidth(360);
  lay->addSpacing(10);
  lay->addWidget(body);
  lay->addSpacing(20);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(20);
  buttons->addStretch(1);
  QPushButton* si = make_button(&dlg, "Si", GREEN, 80, 30);
  QPushButton* no = make_button(&dlg, "No", RED, 80, 30);
  buttons->addWidget(si);
  buttons->addWidget(no);
  buttons->addStretch(1);
  lay->addLayout(buttons);
  lay->addStretch(1);
  QObject::connect(si, &QPushButton::clicked, &dlg, &QDialog::accept);
  QObject::connect(no, &QPushButton::clicked, &dlg, &QDialog::reject);
  // Only "Si" accepts; "No", Escape and the window's close control reject.
  return dlg.exec() == QDialog::Accepted;
}

// ---- StatusBar -------------------------------------------------------------------------

StatusBar::StatusBar(QWidget* parent) : QFrame(parent) {
  setObjectName("StatusBar");
  setFixedHeight(30);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The selector names this object because QLabel is itself a QFrame: a plain QFrame rule would
  // also match the labels inside the bar.
  setStyleSheet(QString("QFrame#StatusBar { background-color: %1; }").arg(NAVY));
  auto* lay = new QHBoxLayout(this);
  lay->setContentsMargins(10, 0, 10, 0);
  status_lbl = make_label(this, "Listo", 11, false, "#CCCCCC");
  periodo_lbl = make_label(this, QString(), 11, true, "#FFFFFF");
  right_lbl = make_label(this, QString(), 11, false, "#CCCCCC");
  lay->addWidget(status_lbl);
  lay->addStretch(1);
  lay->addWidget(periodo_lbl);
  lay->addSpacing(20);
  lay->addWidget(right_lbl);
  auto mostrar = [this](const QString& p) {
    periodo_lbl->setText(p.isEmpty() ? QString() : "Periodo de trabajo: " + p);
  };
  // Shows the present month once, since cambiado fires only on later changes. The connection uses
  // `this` as its context and ends with the bar, while the PeriodoTrabajo object lives on.
  mostrar(PeriodoTrabajo::instancia().actual());
  connect(&PeriodoTrabajo::instancia(), &PeriodoTrabajo::cambiado, this, mostrar);
}

// Created on the first call and kept until the program exits, so the page that emits a request and
// the window that listens share the same object.
Ventana& Ventana::instancia() {
  static Ventana v;
  return v;
}

PeriodoTrabajo& PeriodoTrabajo::instancia() {
  static PeriodoTrabajo p;
  return p;
}

// The text is parsed and written again in the standard label form, so different spellings of one
// month compare as equal and do not count as a change.
void PeriodoTrabajo::fijar(const QString& periodo) {
  const auto am = parse_periodo(ss(periodo));
  if (!am) return;
  const QString texto = qs(periodo_label(am->anio, am->mes));
  // Stops echoes: a selector that sets itself on cambiado and calls fijar again ends here instead
  // of looping.
  if (texto == actual_) return;
  // Stored before the signal, so a slot that calls actual() or fijar already sees the new month.
  actual_ = texto;
  emit cambiado(actual_);
}

void StatusBar::set_status(const QString& text) { status_lbl->setText(text); }
void StatusBar::set_right(const QString& text) { right_lbl->setText(text); }

}  // namespace tavik
