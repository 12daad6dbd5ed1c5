#pragma once
// The kit every module page is built from: the page frame with its tabs, the
// builders of a tab's form, the readers of typed numbers, the combo refill and
// the one guard through which every handler reports a failure.
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "costing/busqueda.h"
#include "costing/lineas.h"
#include "costing/usuarios.h"
#include "utils/documento.h"
#include "utils/buscador.h"
#include "utils/common.h"

namespace tavik {

// ---- small readers --------------------------------------------------------------
QStringList to_qlist(const std::vector<std::string>& values);
// The entry's number: `vacio` when it is empty, nothing when it does not parse.
std::optional<double> leer_numero(const LabelEntry* e, double vacio);
// Replaces the values offered by a combo, keeping its current choice when that
// value is still offered.
void refill_combo(LabelCombo* c, const QStringList& values);

// ---- reports ------------------------------------------------------------------------
// The one renderer of a report on screen (costing/lineas.h): a read-only text
// view, so every figure can be selected and copied, and a register of
// thousands of assets is laid out as plain paragraphs rather than a widget
// per line. Each line's label sits at the left and its value right-aligned
// against the area's right edge; table rows put each cell in its column.
// A report of up to kLineasSinScroll lines takes its own height (the tab
// scrolls); a longer one scrolls inside the area.
class ReportLines : public QFrame {
  Q_OBJECT
 public:
  static constexpr int kLineasSinScroll = 400;

  ReportLines(QWidget* parent, int label_width = 350, int px = 12);

  // Replaces what the area shows with the report.
  void draw(Reporte r);  // a report built for the area is moved in, not copied
  // Words shown instead of a report ("Periodo no encontrado."), 20 px of space around.
  void message(const QString& text, const QString& color);
  void clear();

  // The report drawn last; empty when the area shows none.
  const Reporte& reporte() const { return reporte_; }
  bool has_report() const { return !reporte_.lineas.empty(); }

  // Each line's label (trimmed) and value, in order (titles, rules and table rows are not lines).
  QList<QPair<QString, QString>> lines() const;
  // Every line, title, section and note with its value (empty but for a
  // line), in order; rules and table rows are left out.
  QList<QPair<QString, QString>> entries() const;
  // The first line, title or section whose trimmed label reads `label`.
  const LineaReporte* line_of(const QString& label) const;
  // Every text in drawing order: titles, sections, notes, line labels
  // (trimmed) and values, and table cells.
  QStringList texts() const;
  // The palette colour the line, title or section with this (trimmed) text
  // was drawn in; empty when none.
  QString color_of(const QString& label) const;
  // The words of message(), empty when none.
  QString message_text() const;

  QTextEdit* view;  // a report of up to kLineasSinScroll lines, laid out whole

 private:
  int label_width_;
  Reporte reporte_;
  QLabel* message_ = nullptr;
  class VistaLarga;
  VistaLarga* larga_ = nullptr;  // a longer one, drawn as it scrolls
};

// The palette colour of a report colour role.
QString tinta(Tinta t);
// The values of a "Moneda" combo: "Bs", "USD".
QStringList monedas();

// ---- a long list ---------------------------------------------------------------------
// The filter field and "Ver mas" of a list the page reads a window of
// (costing/busqueda.h VistaLista): typing in the filter refills the list
// from its first `paso` rows; "Ver mas" refills it with `paso` rows more and
// hides itself once a fill comes back short of the limit.
class FiltroLista : public QFrame {
  Q_OBJECT
 public:
  FiltroLista(QWidget* parent, std::function<void()> recargar, int paso = kFilasLista);

  // The filter's hint ("Filtrar por material"); the field widens to show it whole.
  void pista(const QString& texto);
  // What the next fill reads.
  VistaLista vista() const;
  // Called by the page after each fill with the rows it read.
  void leidas(int filas);
  // The rows `leer` gives for the window the list shows, noted as read.
  template <class Leer>
  auto leer(Leer&& leer) {
    auto filas = leer(vista());
    leidas(static_cast<int>(filas.size()));
    return filas;
  }

  QLineEdit* filtro;
  QPushButton* mas;

 private:
  std::function<void()> recargar_;
  int paso_;
  int limite_;
};

// ---- a tab's form -----------------------------------------------------------------
// Builds the body of one tab from top to bottom. Elements go into the current
// container: the tab's column, a row opened with row(), or a column of a
// two-column block opened with columns().
class Form {
 public:
  Form(QWidget* body, QVBoxLayout* lay);
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  QWidget* body() const { return body_; }

  QLabel* heading(const QString& text);     // 18 px bold NAVY
  QLabel* subheading(const QString& text);  // 14 px bold BLUE
  QLabel* label(const QString& text, int px, bool bold = false, const QString& color = TEXT_DARK);
  LabelEntry* entry(const QString& label, int width = 200, const QString& placeholder = QString());
  LabelCombo* combo(const QString& label, const QStringList& values, int width = 200);
  // A searching chooser of a material, worker, product, order or concept.
  Buscador* buscador(const QString& label, Catalogo catalogo, int width = 200);
  // A period selector: opens on the working month when it is offered, and a
  // month the user picks or types becomes the working month.
  LabelCombo* periodo(const QString& label, const QStringList& values, int width = 200);
  // A button calling `on_click`; `principal` makes it the button Enter presses
  // in every entry and combo of this form.
  QPushButton* button(const QString& text, const QString& color, int width,
                      std::function<void()> on_click, bool principal = false, int height = 32,
                      int font_px = 13);
  // A table `height` px high; with `grow` at least that high and taking the
  // height the tab leaves free.
  ScrollableTable* table(const QStringList& columns, const QList<int>& widths, int height,
                         bool grow = false);
  // "Exportar PDF" and "Imprimir" for the report `actual` gives (nullptr
  // when none is drawn); `bloques` adds the drawings printed after its lines.
  // With `hojas`, also "Exportar Excel" and "Exportar CSV" of its lines; a
  // report that is a list the page already exports passes false.
  void document_buttons(std::function<const Reporte*()> actual,
                        std::function<std::vector<BloqueImagen>()> bloques = {}, bool hojas = true);
  // A list's filter and "Ver mas" (FiltroLista) calling `recargar`.
  FiltroLista* filtro_lista(std::function<void()> recargar, int paso = kFilasLista);
  // Any other widget, created with body() as parent.
  void add(QWidget* w, int stretch = 0, Qt::Alignment align = Qt::Alignment());
  void space(int px);
  // Lets the tab's column grow below the last element, so the form stays on top.
  void stretch();

  // Entry rows of a line edit that is not a LabelEntry also press the main button.
  void track(QLineEdit* e);
  // Enter in these entries presses `b` instead of the main button.
  void enter_presses(std::initializer_list<LabelEntry*> entries, QPushButton* b);

  // Until the returned guard ends, elements go side by side in one row
  // (left aligned, `spacing` apart).
  class Scope {
   public:
    explicit Scope(Form* f) : f_(f) {}
    Scope(Scope&& o) noexcept : f_(o.f_) { o.f_ = nullptr; }
    ~Scope();
    // In a columns() block: further elements go into the right column.
    void next();

   private:
    Form* f_;
  };
  [[nodiscard]] Scope row(int spacing = 10);
  // Until the returned guard ends, elements go into the left column; after
  // next() into the right one. Both columns share the width equally.
  [[nodiscard]] Scope columns(int spacing = 20);

 private:
  void place(QWidget* w, int stretch = 0, Qt::Alignment align = Qt::Alignment());
  void bind_enter(QLineEdit* e);

  QWidget* body_;
  QVBoxLayout* lay_;
  struct Container {
    QBoxLayout* layout;
    QBoxLayout* second = nullptr;  // the right column of a columns() block
    bool is_row = false;
  };
  std::vector<Container> stack_;
  std::vector<QPointer<QLineEdit>> entries_;  // bound to the main button
  QPointer<QPushButton> main_;
};

// ---- rights --------------------------------------------------------------------------
// Who the window was built for and what they may write (costing/usuarios.h):
// read once per window, forgotten when the books change.
const Sesion& sesion_ventana();
void olvidar_sesion_ventana();
// Builds the next pages for `s` instead (the snapshot tool and the tests
// draw a clerk's window on the file).
void fijar_sesion_ventana(const Sesion& s);
// Why a button is off for this session ("Solo el area Almacen registra aqui.").
QString motivo_sin_derecho(Area area);

// ---- the page ---------------------------------------------------------------------
// A module page: a tab view whose tabs each sit in a vertical scroll area
// (so a small window never cuts a form off), the shared status bar, and the
// guard every handler runs under.
class ModulePage : public QFrame {
  Q_OBJECT
 public:
  ModulePage(QWidget* parent, StatusBar* status_bar);

  QTabWidget* tabs;
  StatusBar* status_bar;

 protected:
  struct Tab {
    QString title;
    std::function<void(Form&)> build;
  };
  // Adds every tab, then builds each in order under one guard: a store that
  // fails while the page is built gives one "Error", not one per tab, and the
  // tabs not yet built stay empty.
  void build_tabs(const std::vector<Tab>& tabs);

  // Runs a handler. Any std::exception from the domain or the store shows
  // exactly one "Error" dialog: a refusal's own text, a store failure in the
  // user's words (mensaje_store; `duplicado` for a repeated key). Gives
  // whether the handler ran to its end.
  bool guard(const std::function<void()>& handler, const QString& duplicado = QString());

  // The one way a form saves: `escribir` reads the form and calls the
  // domain's write, under the guard. On any failure the form stays exactly as
  // the user left it (nothing is cleared, the record being edited stays
  // chosen) and the dialog says why; `duplicado` replaces the generic words
  // for a repeated key ("Ya existe un material con ese codigo."). Only after
  // the write succeeded `despues` runs (clear the form, refill the lists and
  // combos, set the status), under its own guard. Gives whether the write
  // succeeded.
  bool save(const std::function<void()>& escribir, const std::function<void()>& despues = {},
            const QString& duplicado = QString());

  void set_status(const QString& text);
  void show_error(const QString& text);

  // A button that writes in `area` (the page's own, area_escritura, when
  // none is named): for a user outside that area it stays disabled, whatever
  // the page does with it later, and its tooltip says why. The server
  // refuses such a write on its own as well.
  QPushButton* escribe(QPushButton* b) { return escribe(area_escritura, b); }
  QPushButton* escribe(Area area, QPushButton* b);
  Area area_escritura = Area::administrador;

  // Before filing a write dated `fecha` in a month other than `periodo`
  // asks "La fecha 15/03/2026 no corresponde al periodo 2026-12. Registrar
  // en 2026-03?". An empty date (its form's default applies) or a wrong one
  // (the domain refuses it) asks nothing.
  // For a form filed by its date alone, `periodo` is the working month and
  // the answer is whether to file at all ("No" files nothing).
  bool confirmar_fecha(const QString& fecha) {
    return preguntar_mes(fecha, PeriodoTrabajo::instancia().actual());
  }
  // For a form with a period of its own, the period to file in: the date's
  // month when the user agrees, the chosen `periodo` when not.
  QString periodo_para_fecha(const QString& fecha, const QString& periodo) {
    const std::optional<QString> mes = mes_de_otra_fecha(fecha, periodo);
    return mes && preguntar_mes(fecha, periodo) ? *mes : periodo;
  }

 private:
  QWidget* add_tab(const QString& title, QVBoxLayout*& lay);
  // The month ("2026-03") of a date that falls outside `periodo`; nothing
  // when it falls in it or either text does not read.
  static std::optional<QString> mes_de_otra_fecha(const QString& fecha, const QString& periodo);
  // Asks when the date falls outside `periodo`; true when it does not or "Si".
  bool preguntar_mes(const QString& fecha, const QString& periodo);
  bool in_guard_ = false;
};

}  // namespace tavik
