/*
 * Opens the books and builds the main window around them: a sidebar, a content area that holds one
 * page at a time, and a status bar. Sidebar buttons, their shortcuts, the home page's buttons and
 * the Ventana::abrir signal lead to _navigate, which deletes the page on view and builds the next
 * one, from a table of factories or, for the home page, in _show_dashboard. The constructor must
 * create the content area and the status bar before the first page, because pages are parented to
 * one and write to the other. The dialogs for a start that fails are built here too, and main
 * shows them.
 */
#include "main_window.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QShortcut>
#include <QVBoxLayout>

#include "costing/inicio.h"
#include "costing/config.h"
#include "costing/primeros_pasos.h"
#include "modules/m0_config.h"
#include "modules/m1_inventarios.h"
#include "modules/m2_mano_obra.h"
#include "modules/m3_cif.h"
#include "modules/m4_produccion.h"
#include "modules/m5_reportes.h"
#include "modules/m6_sundde.h"
#include "modules/m7_reajuste.h"
#include "utils/database.h"
#include "utils/page.h"

namespace tavik {
namespace {

// Gives page classes of different types one function signature, so they fit in a single map. The
// content area is passed as the parent: _clear_content and the tab search in _navigate look for
// pages among its direct children.
template <class Page>
QWidget* make_page(QWidget* content, StatusBar* status_bar) {
  return new Page(content, status_bar);
}

// Module pages by navigation key. A key with no page leaves the content empty.
const std::map<QString, PageFactory>& page_factories() {
  static const std::map<QString, PageFactory> factories = {
      {"m0", make_page<M0Config>},
      {"m1", make_page<M1Inventarios>},
      {"m2", make_page<M2ManoObra>},
      {"m3", make_page<M3CIF>},
      {"m4", make_page<M4Produccion>},
      {"m5", make_page<M5Reportes>},
      {"m6", make_page<M6SUNDDE>},
      {"m7", make_page<M7Reajuste>},
  };
  return factories;
}

// The active colour is also the hover colour in nav_style, so the entry of the open page looks the
// same with the pointer on it.
const QString kNavIdle = "transparent";
const QString kNavActive = "#2a4a6c";

QString nav_style(const QString& background) {
  return QString("QPushButton { background-color: %1; color: white; border: none;"
                 " border-radius: 6px; text-align: left; padding-left: 8px; font-size: 13px; }"
                 "QPushButton:hover { background-color: #2a4a6c; }")
      .arg(background);
}

QString title_text() { return QString("%1 v%2").arg(APP_TITLE, APP_VERSION); }

}  // namespace

// Returns a reference to one shared function, so main can assign it and the pages can call it. It
// starts empty, and calling an empty std::function throws, so callers test it first.
std::function<void()>& TavikCostSuite::al_cambiar_libros() {
  static std::function<void()> f;
  return f;
}

// what() carries the whole sentence, while path and reason are also kept apart so that
// startup_error_box can put them on separate lines.
StartupError::StartupError(const std::string& path, const std::string& why)
    : std::runtime_error("No se pudo abrir la base de datos " + path + ": " + why),
      db_path(path),
      reason(why) {}

// The box has no parent, so the caller owns it; main's fail() takes it into a unique_ptr.
QMessageBox* startup_error_box(const StartupError& e) {
  auto* box = new QMessageBox(QMessageBox::Critical, title_text(),
                              "No se pudo abrir la base de datos.");
  box->setInformativeText(QString("Archivo: %1\nMotivo: %2\n\nEl archivo no fue modificado.")
                              .arg(qs(e.db_path), qs(e.reason)));
  box->setStandardButtons(QMessageBox::Close);
  return box;
}

// Ownership passes to the caller here as well.
QMessageBox* already_open_box(const std::string& db_path) {
  auto* box = new QMessageBox(QMessageBox::Warning, title_text(), kMsgYaAbierto);
  box->setInformativeText(QString("Archivo: %1\n\nUse la ventana que ya esta abierta.")
                              .arg(qs(db_path)));
  box->setStandardButtons(QMessageBox::Close);
  return box;
}

// The order counts twice: the sidebar follows it, and the shortcut digits are taken from it, so
// "dashboard" is Ctrl+1, "m1" is Ctrl+3 and "m7" is Ctrl+9. Except for "dashboard", which
// _navigate handles itself, a key needs an entry in page_factories to show a page.
const std::vector<std::pair<QString, QString>>& TavikCostSuite::nav_entries() {
  static const std::vector<std::pair<QString, QString>> entries = {
      {"dashboard", "Inicio"},
      {"m0", "Configuracion"},
      {"m1", "Materiales e Inventario"},
      {"m2", "Mano de Obra"},
      {"m3", "Costos Indirectos"},
      {"m4", "Ordenes de Produccion"},
      {"m5", "Reportes y Analisis"},
      {"m6", "Precios SUNDDE"},
      {"m7", "Reajuste por Inflacion"},
  };
  return entries;
}

TavikCostSuite::TavikCostSuite() : QWidget(nullptr) {
  try {
    // The store comes before the widgets because the sidebar and the home page already read from
    // it. A failure leaves the constructor as a StartupError, with no window on screen.
    init_db();
  } catch (const SQLite::Exception& e) {
    // SQLite::Exception derives from std::exception, so its handler has to come first; otherwise
    // the general one would catch it and mensaje_store would not be used.
    throw StartupError(libros_abiertos(), mensaje_store(e));
  } catch (const std::exception& e) {
    throw StartupError(libros_abiertos(), e.what());
  }

  // Several companies can be kept in several folders or servers: the title names the open one.
  setWindowTitle(title_text() + " - " + qs(servidor_en_uso() ? libros_abiertos() : get_db_dir().string()));
  resize(1280, 760);
  setMinimumSize(1024, 600);
  setObjectName("TavikCostSuite");
  // The object name limits the rule to this window. A rule without a selector would pass its
  // background on to the child widgets.
  setStyleSheet("QWidget#TavikCostSuite { background: #F0F2F5; }");

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  // Column 1 and row 0 take the spare space, so enlarging the window enlarges the content area
  // while the sidebar keeps its width and the status bar its height.
  grid->setColumnStretch(0, 0);
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(0, 1);
  grid->setRowStretch(1, 0);

  _build_sidebar();
  grid->addWidget(sidebar, 0, 0);

  content = new QFrame(this);
  content->setObjectName("content");
  content->setStyleSheet("QFrame#content { background-color: #F0F2F5; }");
  content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // This layout starts empty; _show_module and _show_dashboard reach it through content->layout()
  // to add their page.
  auto* content_layout = new QVBoxLayout(content);
  content_layout->setContentsMargins(0, 0, 0, 0);
  content_layout->setSpacing(0);
  grid->addWidget(content, 0, 1);

  // The session works on one month from the start; any period selector changes it.
  PeriodoTrabajo::instancia().fijar(qs(periodo_de_trabajo_inicial()));
  status_bar = new StatusBar(this);
  // Which books are open, always in sight: the file or the server, and on a
  // server who is working and in which area.
  olvidar_sesion_ventana();
  QString derecha = title_text() + "  |  " + qs(libros_abiertos());
  if (servidor_en_uso()) derecha += "  |  " + qs(sesion_ventana().descripcion());
  status_bar->set_right(derecha);
  grid->addWidget(status_bar, 1, 0, 1, 2);

  // Queued: the page asking is replaced, so it must be done with its own event first.
  connect(
      &Ventana::instancia(), &Ventana::abrir, this,
      [this](const QString& key, const QString& tab) { _navigate(key, tab); }, Qt::QueuedConnection);
  // A direct connection is enough here: only a label changes and no page is replaced. The fallback
  // name and the cut at 25 characters are those of _build_sidebar.
  connect(&Ventana::instancia(), &Ventana::empresa_guardada, this, [this](const QString& nombre) {
    company_lbl->setText((nombre.isEmpty() ? QString("Mi Empresa") : nombre).left(25));
  });

  // Called directly, since there is no earlier page to clear.
  _show_dashboard();
}

// Runs once, from the constructor, and fills nav_buttons and company_lbl, which later navigation
// and the company signal rely on.
void TavikCostSuite::_build_sidebar() {
  sidebar = new QFrame(this);
  sidebar->setObjectName("sidebar");
  sidebar->setFixedWidth(220);
  sidebar->setStyleSheet(QString("QFrame#sidebar { background-color: %1; }").arg(NAVY));
  auto* lay = new QVBoxLayout(sidebar);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);

  auto* logo = new QVBoxLayout;
  logo->setContentsMargins(15, 20, 15, 0);
  logo->setSpacing(0);
  logo->addWidget(make_label(sidebar, "TAVIK", 24, true, ACCENT));
  logo->addWidget(make_label(sidebar, "Cost Suite", 14, false, "#8899AA"));
  lay->addLayout(logo);

  auto* rule = new QFrame(sidebar);
  rule->setFixedHeight(2);
  rule->setStyleSheet("background-color: #2a4a6c;");
  auto* rule_row = new QHBoxLayout;
  rule_row->setContentsMargins(10, 10, 10, 10);
  rule_row->addWidget(rule);
  lay->addLayout(rule_row);

  QString name = qs(datos_empresa().razon_social);
  if (name.isEmpty()) name = "Mi Empresa";
  company_lbl = make_label(sidebar, name.left(25), 11, false, "#7799BB");
  company_lbl->setContentsMargins(15, 0, 0, 0);
  lay->addWidget(company_lbl);
  lay->addSpacing(15);

  for (const auto& [key, label] : nav_entries()) {
    auto* b = new QPushButton("  " + label, sidebar);
    b->setFixedHeight(36);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(nav_style(kNavIdle));
    b->setAutoDefault(true);  // Enter on the focused entry opens its page
    auto* row = new QHBoxLayout;
    row->setContentsMargins(8, 2, 8, 2);
    row->addWidget(b);
    lay->addLayout(row);
    nav_buttons[key] = b;
    // The key is copied under a new name because a structured binding cannot be captured directly
    // before C++20.
    connect(b, &QPushButton::clicked, this, [this, k = key] { _navigate(k); });
    // Ctrl+1 ... Ctrl+9 open the sidebar's pages in order.
    const int n = static_cast<int>(nav_buttons.size());
    // The button is already in the map, so n counts from 1: the first entry gets Key_0 + 1, the
    // digit 1, and the ninth Key_0 + 9. A tenth would run past the digit keys, so it would get a
    // button and no shortcut.
    if (n <= 9) {
      auto* atajo = new QShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_0 + n)), this);
      connect(atajo, &QShortcut::activated, this, [this, k = key] { _navigate(k); });
    }
  }

  lay->addStretch(1);
  QLabel* version = make_label(sidebar, QString("v%1").arg(APP_VERSION), 10, false, "#445566");
  version->setAlignment(Qt::AlignHCenter);
  version->setContentsMargins(0, 10, 0, 10);
  lay->addWidget(version);
}

// With the initial 1280 x 760 on an area of 1920 x 1040 at the origin, the window moves to (320,
// 140). An area of 1366 x 728 is wide enough but too low, so the window is maximized. An empty
// area changes nothing.
void TavikCostSuite::fit_to_screen(const QRect& area) {
  if (area.isEmpty()) return;
  if (area.width() < width() || area.height() < height()) {
    setGeometry(area);
    setWindowState(windowState() | Qt::WindowMaximized);
    return;
  }
  move(area.topLeft() + QPoint((area.width() - width()) / 2, (area.height() - height()) / 2));
}

// Deletes the current page before building the next, so pointers into the old page are invalid
// once this has run. The highlight and current_key change before the build and stay changed if it
// fails.
void TavikCostSuite::_navigate(const QString& key, const QString& tab) {
  _clear_content();
  _highlight_nav(key);
  current_key = key;
  // The previous page's last words do not belong to the next one.
  status_bar->set_status("Listo");
  try {
    if (key == "dashboard") {
      _show_dashboard();
      return;
    }
    const auto& factories = page_factories();
    if (auto it = factories.find(key); it != factories.end()) _show_module(it->second);
    if (tab.isEmpty()) return;
    // The page was just added as a direct child of the content area. The tab is matched by its
    // visible title, so the titles in first_step_targets must equal those the pages give to
    // build_tabs; a title with no match leaves the page on the tab it opened with.
    for (auto* page : content->findChildren<ModulePage*>(QString(), Qt::FindDirectChildrenOnly)) {
      for (int i = 0; i < page->tabs->count(); ++i) {
        if (page->tabs->tabText(i) == tab) page->tabs->setCurrentIndex(i);
      }
    }
  } catch (const std::exception& e) {
    // A store that fails while a page reads its lists must not take the
    // window down: say why and leave the content area empty.
    _clear_content();
    show_message(this, "Error", qs(e.what()), "error");
  }
}

void TavikCostSuite::_highlight_nav(const QString& key) {
  // Restyling the whole set turns the previous entry idle without having to remember which it was.
  // An unknown key leaves them idle.
  for (auto& [k, b] : nav_buttons) b->setStyleSheet(nav_style(k == key ? kNavActive : kNavIdle));
}

// Works on the children rather than on the layout, so it also removes a home page whose building
// failed before it joined the layout. The deletion is immediate, the layout drops a deleted widget
// by itself, and the layout object stays because it is not a widget.
void TavikCostSuite::_clear_content() {
  const auto children = content->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
  for (QWidget* w : children) delete w;
}

// If the factory throws, nothing has been added to the layout yet; _navigate catches the error and
// reports it.
void TavikCostSuite::_show_module(const PageFactory& factory) {
  QWidget* page = factory(content, status_bar);
  page->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  content->layout()->addWidget(page);
}

// _add_first_steps pairs these entries by index with its own state and done arrays, so adding,
// removing or moving a step means changing the three lists together.
const std::vector<TavikCostSuite::FirstStep>& TavikCostSuite::first_step_targets() {
  static const std::vector<FirstStep> steps = {
      {"Datos de la empresa", "m0", "Empresa"},
      {"Parametros legales", "m0", "Parametros Legales"},
      {"Materiales", "m1", "Catalogo Materiales"},
      {"Trabajadores", "m2", "Trabajadores"},
      {"Departamentos", "m4", "Departamentos"},
      {"Primer periodo", "m0", "Periodos"},
  };
  return steps;
}

void TavikCostSuite::_add_first_steps(QWidget* page, QVBoxLayout* lay) {
  // Read once per build: the list shows the state at that moment and is brought up to date when
  // the home page is built again.
  const PrimerosPasos p = primeros_pasos();
  // Gives "Pendiente: ninguno registrado" for 0, "Listo: 1 registrado" for 1 and "Listo: 3
  // registrados" for 3.
  auto registrados = [](long long n) {
    return n == 0 ? QString("Pendiente: ninguno registrado")
                  : QString("Listo: %1 registrado%2").arg(n).arg(n == 1 ? "" : "s");
  };
  const QString states[] = {
      p.empresa ? QString("Listo: RIF registrado") : QString("Pendiente: RIF y razon social"),
      p.parametros ? QString("Listo: revisados") : QString("Pendiente: revise los valores de ley"),
      registrados(p.materiales),
      registrados(p.trabajadores),
      registrados(p.departamentos),
      p.periodos > 0 ? "Listo: periodo de trabajo " + PeriodoTrabajo::instancia().actual()
                     : QString("Pendiente: cree el primer periodo"),
  };
  // Uses the same conditions as the texts above, so colour and wording agree: a finished step has
  // a gray button and green text, a pending one a blue button and bold orange text.
  const bool done[] = {p.empresa, p.parametros, p.materiales > 0, p.trabajadores > 0,
                       p.departamentos > 0, p.periodos > 0};

  lay->addWidget(make_label(page, "Primeros pasos", 16, true, NAVY));
  lay->addSpacing(6);
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(14);
  grid->setVerticalSpacing(4);
  const auto& steps = first_step_targets();
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const int r = static_cast<int>(i);
    const FirstStep& s = steps[i];
    QPushButton* b = make_button(page, QString("%1. %2").arg(r + 1).arg(s.title),
                                 done[i] ? GRAY : BLUE, 210, 28, 13);
    b->setObjectName("first_step");
    // Appended to the existing style, since setStyleSheet on its own would replace the colours
    // make_button gave.
    b->setStyleSheet(b->styleSheet() + "QPushButton { text-align: left; }");
    connect(b, &QPushButton::clicked, this, [this, s] { _navigate(s.key, s.tab); });
    QLabel* state = make_label(page, states[i], 13, !done[i], done[i] ? GREEN : ORANGE);
    state->setObjectName("first_step_state");
    grid->addWidget(b, r, 0);
    grid->addWidget(state, r, 1);
  }
  // Column 2 holds nothing and takes the spare width, which keeps buttons and states together on
  // the left.
  grid->setColumnStretch(2, 1);
  lay->addLayout(grid);
}

void TavikCostSuite::_show_dashboard() {
  // Repeated here for the constructor, which comes without passing through _navigate.
  _highlight_nav("dashboard");
  current_key = "dashboard";

  auto* page = new QFrame(content);
  auto* lay = new QVBoxLayout(page);
  lay->setContentsMargins(30, 30, 30, 30);
  lay->setSpacing(0);

  lay->addWidget(make_label(page, "Bienvenido a Tavik Cost Suite", 26, true, NAVY));
  lay->addSpacing(5);
  lay->addWidget(make_label(page, qs(datos_empresa().razon_social), 16, false, BLUE));
  lay->addSpacing(20);
  lay->addWidget(make_label(
      page, "Sistema de Contabilidad de Costos adaptado al marco legal venezolano", 14, false,
      GRAY));
  lay->addSpacing(30);

  const ResumenInicio r = resumen_inicio();
  struct Card {
    QString title, value, line;
    const char* color;
  };
  const Card cards[] = {
      {"Materiales", QString::number(r.materiales_activos), "Registrados en catalogo", GREEN},
      {"Movimientos", QString::number(r.movimientos), "Entradas y salidas", BLUE},
      {"Trabajadores", QString::number(r.trabajadores_activos), "Personal activo", TEAL},
  };
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  row->setContentsMargins(0, 5, 0, 5);
  for (const Card& c : cards) {
    auto* card = new QFrame(page);
    card->setObjectName("card");
    card->setStyleSheet(
        "QFrame#card { background-color: #FFFFFF; border: 1px solid #E0E0E0; border-radius: 10px; }");
    auto* cl = new QVBoxLayout(card);
    cl->setContentsMargins(15, 12, 15, 12);
    cl->setSpacing(2);
    cl->addWidget(make_label(card, c.title, 12, false, GRAY));
    QLabel* value = make_label(card, c.value, 28, true, c.color);
    value->setObjectName("card_value");
    cl->addWidget(value);
    cl->addWidget(make_label(card, c.line, 11, false, "#AAAAAA"));
    // Equal stretch factors share the width evenly among the cards.
    row->addWidget(card, 1);
  }
  lay->addLayout(row);

  lay->addSpacing(20);
  _add_first_steps(page, lay);

  lay->addSpacing(20);
  lay->addWidget(make_label(page, "Accesos Rapidos", 16, true, NAVY));
  lay->addSpacing(10);
  auto* quick = new QHBoxLayout;
  quick->setSpacing(8);
  QPushButton* config = make_button(page, "Configurar Empresa", GREEN, 180, 38, 13);
  QPushButton* mats = make_button(page, "Gestionar Materiales", BLUE, 180, 38, 13);
  connect(config, &QPushButton::clicked, this, [this] { _navigate("m0"); });
  connect(mats, &QPushButton::clicked, this, [this] { _navigate("m1"); });
  quick->addWidget(config);
  quick->addWidget(mats);
  quick->addStretch(1);
  lay->addLayout(quick);
  lay->addStretch(1);

  // The page joins the layout once it is complete. Until then it is already a child of the content
  // area, which therefore owns it.
  content->layout()->addWidget(page);
  status_bar->set_status("Listo - Tavik Cost Suite");
}

}  // namespace tavik
