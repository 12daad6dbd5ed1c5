// Tavik Cost Suite: cost accounting of a manufacturing company in one local file.
#include <QApplication>

#include <clocale>
#include <memory>

#include "main_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Qt adopts the user's locale; keep C number formatting for the C library.
  std::setlocale(LC_NUMERIC, "C");
  tavik::apply_app_theme(app);

  std::unique_ptr<tavik::TavikCostSuite> window;
  try {
    window = std::make_unique<tavik::TavikCostSuite>();
  } catch (const tavik::StartupError& e) {
    std::unique_ptr<QMessageBox> box(tavik::startup_error_box(e));
    box->exec();
    return 1;
  }
  window->show();
  return app.exec();
}
