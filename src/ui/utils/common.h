#pragma once
// Shared pieces of every page: palette, labelled entry and combo rows, the
// scrollable table, message and confirmation dialogs and the status bar.
#include <QAbstractTableModel>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTableView>
#include <QVariant>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "utils/value.h"

class QApplication;

namespace tavik {

// ---- palette ------------------------------------------------------------------
inline constexpr const char* NAVY = "#1B3A5C";
inline constexpr const char* BLUE = "#2E75B6";
inline constexpr const char* VERY_LIGHT = "#EDF2F9";
inline constexpr const char* WHITE = "#FFFFFF";
inline constexpr const char* GREEN = "#2E7D32";
inline constexpr const char* RED = "#C62828";
inline constexpr const char* ORANGE = "#E65100";
inline constexpr const char* TEAL = "#00796B";
inline constexpr const char* GRAY = "#666666";
inline constexpr const char* ACCENT = "#4FC3F7";
inline constexpr const char* TEXT_DARK = "#333333";  // normal report lines

// Light appearance with a blue accent and Qt's own texts in Spanish, set
// once before any window exists.
void apply_app_theme(QApplication& app);
// Loads Qt's Spanish translations (standard buttons read "Cerrar",
// "Aceptar", "Cancelar"); false when they are not installed.
bool install_translations(QApplication& app);

// ---- text at the page boundary ---------------------------------------------
inline QString qs(const std::string& s) { return QString::fromStdString(s); }
inline std::string ss(const QString& s) { return s.toStdString(); }
// The plain text form of a stored value (44.0, 2026, text unchanged).
QString plain(const Value& v);

// ---- small builders ----------------------------------------------------------
// A label with a pixel font size, weight and colour.
QLabel* make_label(QWidget* parent, const QString& text, int px, bool bold = false,
                   const QString& color = TEXT_DARK);
// A flat coloured button with white text and rounded corners; width 0 leaves
// the width to the layout. The hover colour defaults to a darker shade.
QPushButton* make_button(QWidget* parent, const QString& text, const QString& color,
                         int width = 0, int height = 32, int font_px = 13,
                         const QString& hover = QString());

// ---- LabelEntry ----------------------------------------------------------------
// A label 160 px wide, 8 px of space, then an entry that stretches.
class LabelEntry : public QFrame {
  Q_OBJECT
 public:
  LabelEntry(QWidget* parent, const QString& label, int width = 200,
             const QString& placeholder = QString());

  // The entry's text without surrounding blanks.
  QString get() const;
  // Shows the plain text form; a value that counts as false leaves it empty.
  void set(const Value& v);
  void set(const QString& text);
  void set(const char* text) { set(QString::fromUtf8(text)); }
  void set(double v) { set(Value(v)); }
  void set(int v) { set(Value(static_cast<long long>(v))); }
  void set(long long v) { set(Value(v)); }

  QLabel* lbl;
  QLineEdit* entry;
};

// ---- LabelCombo ----------------------------------------------------------------
// A label 160 px wide, 8 px of space, then an editable combo box of fixed width.
class LabelCombo : public QFrame {
  Q_OBJECT
 public:
  LabelCombo(QWidget* parent, const QString& label, const QStringList& values,
             int width = 200);

  // The current text, untrimmed; it may be text that is not among the values.
  QString get() const;
  // Shows the plain text form (empty for a value that counts as false).
  void set(const Value& v);
  void set(const QString& text);
  void set(const char* text) { set(QString::fromUtf8(text)); }
  void set(double v) { set(Value(v)); }
  void set(int v) { set(Value(static_cast<long long>(v))); }
  // Replaces the offered values and shows the first one.
  void set_values(const QStringList& values);

  QLabel* lbl;
  QComboBox* combo;
};

// ---- ScrollableTable ------------------------------------------------------------
class FuenteFilas;
class ModeloLargo;

// What a table shows for cell (fila, columna) in `role`: the cell's text
// (also as its tooltip), rows alternating VERY_LIGHT (the first) and WHITE,
// TEXT_DARK letters, left aligned.
QVariant celda_de_tabla(const QStringList& valores, int fila, int columna, int role);

using RowClick = std::function<void(const QVariant& tag)>;

struct TableRow {
  QStringList values;
  QVariant tag;
  RowClick on_click;
};

class TableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  TableModel(QObject* parent, QStringList columns);
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;

  void append(std::vector<TableRow> rows);
  void clear();
  const std::vector<TableRow>& rows() const { return rows_; }
  // Orders the rows by a column: figures (as the formatters write them) as
  // numbers, dates dd/mm/yyyy as dates, anything else as text; equal cells
  // keep their order. A column below 0 leaves the order as it is.
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

 private:
  QStringList columns_;
  std::vector<TableRow> rows_;
  int column_count_;
};

// A table with a NAVY header band and alternating VERY_LIGHT / WHITE rows;
// a click on any cell of a row reports the row's tag to its on_click.
// Columns are widened by dragging their border and ordered by a click on
// their header; the last one takes the width left. Each fill widens a column
// to its widest cell (up to kMaxContentWidth), so a figure is never cut while
// the table has room; a refill returns to the list's own order.
// A list too long to hold is shown with mostrar(): the table then reads only
// the rows it paints from the list's FuenteFilas (utils/tabla_larga.h).
class ScrollableTable : public QFrame {
  Q_OBJECT
 public:
  ScrollableTable(QWidget* parent, const QStringList& columns, const QList<int>& widths = {},
                  int height = 0);

  void add_row(const QStringList& values, const QVariant& tag = QVariant(),
               RowClick on_click = nullptr);
  // Appends many rows at once (one model notification): for long lists.
  void add_rows(std::vector<TableRow> rows);
  void clear_rows();
  // Shows the rows of a long list, read as they come into sight; the rows
  // added before go. rows_data stays empty and a click reports nothing; the
  // next add_row or add_rows returns to a list held whole.
  void mostrar(std::shared_ptr<FuenteFilas> fuente);
  bool es_larga() const;
  int row_count() const;
  // The cell texts of row `r`, whichever way the table holds it.
  QStringList row_values(int r) const;

  const QStringList columns;
  const QList<int> widths;
  TableModel* model;
  QTableView* view;
  // Each row's values and tag, in order (read-only; use add_row / clear_rows).
  const std::vector<TableRow>& rows_data;

  static constexpr int kDefaultWidth = 120;
  static constexpr int kMaxContentWidth = 420;

 private:
  void apply_widths();
  void fit_widths(int first_row);
  void usar_modelo(QAbstractItemModel* m);

  ModeloLargo* largo_;
};

// ---- dialogs -------------------------------------------------------------------
// Opens a modal message dialog over master's window and returns at once.
// msg_type "success" is GREEN, "error" RED, anything else BLUE.
QDialog* show_message(QWidget* master, const QString& title, const QString& message,
                      const QString& msg_type = "info");

// Asks a yes/no question; true only when "Si" is clicked.
bool confirm_dialog(QWidget* master, const QString& title, const QString& message);

// ---- the working month ---------------------------------------------------------
// The one period the user works on during a session ("2026-03"): every
// period selector opens on it and choosing another month in any of them
// makes that the working month. Empty until the window sets it.
class PeriodoTrabajo : public QObject {
  Q_OBJECT
 public:
  static PeriodoTrabajo& instancia();
  QString actual() const { return actual_; }
  // Takes `periodo` when it reads as a period ("YYYY-MM"); other text is ignored.
  void fijar(const QString& periodo);

 signals:
  void cambiado(const QString& periodo);

 private:
  QString actual_;
};

// ---- requests to the window ----------------------------------------------------
// What a page asks of the main window without knowing it: open another page
// (at one of its tabs), or show a company name just saved.
class Ventana : public QObject {
  Q_OBJECT
 public:
  static Ventana& instancia();

 signals:
  // `clave` is a navigation key ("m4"); `pestana` a tab title, empty for the first.
  void abrir(const QString& clave, const QString& pestana);
  void empresa_guardada(const QString& razon_social);
};

// ---- StatusBar -----------------------------------------------------------------
// The status text at the left, the working month, and the program at the right.
class StatusBar : public QFrame {
  Q_OBJECT
 public:
  explicit StatusBar(QWidget* parent);
  void set_status(const QString& text);
  void set_right(const QString& text);
  QString status_text() const { return status_lbl->text(); }
  QString right_text() const { return right_lbl->text(); }
  QString periodo_text() const { return periodo_lbl->text(); }

  QLabel* status_lbl;
  QLabel* periodo_lbl;
  QLabel* right_lbl;
};

}  // namespace tavik
