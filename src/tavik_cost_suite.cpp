// Tavik Cost Suite: cost accounting of a manufacturing company in one local file.
#include <QApplication>
#include <QIcon>
#include <QScreen>
#include <QTimer>
#include <QStandardPaths>

#include <clocale>
#include <filesystem>
#include <iostream>
#include <memory>

#include "main_window.h"
#include "utils/arranque.h"
#include "utils/database.h"
#include "utils/servidor_dialogo.h"

namespace {

namespace fs = std::filesystem;

// A start that cannot go on: the dialog for the user at the desktop, its text
// on stderr for a terminal. --comprobar runs with nobody to close a dialog.
int fail(QMessageBox* box_raw, bool show) {
  std::unique_ptr<QMessageBox> box(box_raw);
  std::cerr << box->text().toStdString() << "\n";
  if (!box->informativeText().isEmpty()) std::cerr << box->informativeText().toStdString() << "\n";
  if (show) box->exec();
  return 1;
}

// The data folder for this start, from the command line and where the
// executable runs (a build tree or an installed copy).
fs::path data_dir_for(const tavik::StartOptions& opts) {
  std::error_code ec;
  const fs::path exe_dir = tavik::get_app_root();
  tavik::DataDirInputs in;
  in.exe_dir = exe_dir;
  in.build_tree = fs::exists(exe_dir / tavik::kBuildTreeMarker, ec);
  in.user_data_dir =
      QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString();
  in.working_dir = fs::current_path(ec);
  in.data_dir = opts.data_dir;
  return tavik::choose_data_dir(in);
}

}  // namespace

int main(int argc, char** argv) {
  // --help and --version answer before Qt starts, so they work without a display.
  tavik::StartOptions opts;
  try {
    opts = tavik::parse_arguments(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const tavik::EntradaInvalida& e) {
    std::cerr << e.what() << "\n";
    return 2;
  }
  if (opts.action == tavik::StartAction::help) {
    std::cout << tavik::help_text();
    return 0;
  }
  if (opts.action == tavik::StartAction::version) {
    std::cout << tavik::APP_TITLE << " " << tavik::kVersion << "\n";
    return 0;
  }
  const bool interactive = opts.action == tavik::StartAction::open;

  // The name gives the user's data folder (~/.local/share/tavik-cost-suite).
  QCoreApplication::setApplicationName("tavik-cost-suite");
  QCoreApplication::setApplicationVersion(tavik::kVersion);
  QApplication app(argc, argv);
  QGuiApplication::setDesktopFileName("tavik-cost-suite");
  QApplication::setWindowIcon(QIcon::fromTheme("tavik-cost-suite"));
  // Qt adopts the user's locale; keep C number formatting for the C library.
  std::setlocale(LC_NUMERIC, "C");
  tavik::apply_app_theme(app);

  try {
    tavik::set_data_dir(data_dir_for(opts));
  } catch (const std::exception& e) {
    return fail(tavik::startup_error_box(tavik::StartupError(opts.data_dir.value_or(""), e.what())),
                interactive);
  }

  // The books on a server: named on the command line, or where this user
  // last opened them (unless --local or --datos asks for a file).
  std::optional<tavik::DatosServidor> servidor = opts.servidor;
  if (!servidor && !opts.local && !opts.data_dir) servidor = tavik::servidor_recordado();
  if (servidor) {
    if (interactive) {
      if (!tavik::abrir_en_servidor(nullptr, *servidor)) {
        // Not reached or given up: the file, as the user can switch again from the window.
        tavik::usar_servidor(std::nullopt);
      }
    } else {
      tavik::usar_servidor(*servidor);
    }
  }

  // One program per file (kMsgYaAbierto); the lock is kept to the end, and
  // taken at the switch to the file when the start was on a server.
  if (!tavik::servidor_en_uso()) {
    bool tomada = false;
    try {
      tomada = tavik::tomar_carpeta_de_datos();
    } catch (const std::exception& e) {
      return fail(tavik::startup_error_box(tavik::StartupError(tavik::get_db_path().string(), e.what())),
                  interactive);
    }
    if (!tomada) return fail(tavik::already_open_box(tavik::get_db_path().string()), interactive);
  }

  std::unique_ptr<tavik::TavikCostSuite> window;
  try {
    window = std::make_unique<tavik::TavikCostSuite>();
  } catch (const tavik::StartupError& e) {
    return fail(tavik::startup_error_box(e), interactive);
  }
  if (!interactive) {
    std::cout << "Libros en orden: " << tavik::libros_abiertos() << "\n";
    return 0;
  }
  // Books opened elsewhere from the window: a new window on them, where the old one stood.
  tavik::TavikCostSuite::al_cambiar_libros() = [&window] {
    QTimer::singleShot(0, [&window] {
      std::unique_ptr<tavik::TavikCostSuite> nueva;
      try {
        nueva = std::make_unique<tavik::TavikCostSuite>();
      } catch (const tavik::StartupError& e) {
        fail(tavik::startup_error_box(e), true);
        return;
      }
      nueva->setGeometry(window->geometry());
      nueva->show();
      window.release()->deleteLater();
      window = std::move(nueva);
    });
  };
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    window->fit_to_screen(screen->availableGeometry());
  }
  window->show();
  return app.exec();
}
