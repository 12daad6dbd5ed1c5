#pragma once
// The main window: sidebar, content area, status bar, home page and navigation.
#include <QFrame>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <map>
#include <stdexcept>

#include "utils/arranque.h"
#include "utils/common.h"

class QVBoxLayout;

namespace tavik {

// The version the build states once (project VERSION in CMakeLists.txt).
inline const char* const& APP_VERSION = kVersion;
inline constexpr const char* APP_TITLE = "Tavik Cost Suite";

// The store could not be opened or prepared at start-up.
class StartupError : public std::runtime_error {
 public:
  StartupError(const std::string& db_path, const std::string& reason);
  const std::string db_path;
  const std::string reason;
};

// The error dialog shown when the program cannot start (not yet shown).
QMessageBox* startup_error_box(const StartupError& e);
// The dialog shown when another running program has the same file open.
QMessageBox* already_open_box(const std::string& db_path);

// Builds a module page inside the content area.
using PageFactory = std::function<QWidget*(QWidget* content, StatusBar* status_bar)>;

class TavikCostSuite : public QWidget {
  Q_OBJECT
 public:
  // Prepares the store (throws StartupError when it cannot) and builds the window.
  TavikCostSuite();

  // Shows the page of a navigation key ("dashboard", "m0" ... "m7"); a
  // `tab` title opens that tab of the page.
  void _navigate(const QString& key, const QString& tab = QString());

  // Places the window inside a screen's available area: centred when its
  // size fits, maximized when the area is smaller.
  void fit_to_screen(const QRect& area);

  // Navigation keys with their sidebar labels, in sidebar order.
  static const std::vector<std::pair<QString, QString>>& nav_entries();

  // Runs once the books were opened elsewhere (on a server, or back on the
  // file): the program builds its window anew on them. main sets it.
  static std::function<void()>& al_cambiar_libros();

  // The first steps the home page lists, in order, with the page (and tab)
  // where each is done.
  struct FirstStep {
    QString title, key, tab;
  };
  static const std::vector<FirstStep>& first_step_targets();

  std::map<QString, QPushButton*> nav_buttons;
  QFrame* sidebar = nullptr;
  QFrame* content = nullptr;
  StatusBar* status_bar = nullptr;
  QLabel* company_lbl = nullptr;
  QString current_key;

 private:
  void _build_sidebar();
  void _highlight_nav(const QString& key);
  void _clear_content();
  void _show_dashboard();
  void _add_first_steps(QWidget* page, QVBoxLayout* lay);
  void _show_module(const PageFactory& factory);
};

}  // namespace tavik
