// Renders the main window on a fresh database, offscreen, and writes a PNG of
// the home page and of every tab of every module page into a folder:
//   tavik_snapshot <folder>
// It is how the program is looked at without a display.
#include <QApplication>
#include <QDir>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QRegularExpression>

#include <clocale>
#include <cstdio>

#include "costing/config.h"
#include "main_window.h"
#include "utils/database.h"

namespace {

// Sample records so that lists and tables have something to show. Each module
// adds its own records here through its domain functions.
void seed_demo_data() {
  tavik::register_tasa("2026-02-02", "36.5");
  tavik::register_tasa("2026-02-03", "36.72");
  tavik::register_tasa("2026-02-04", "37.0125");
}

QString slug(QString text) {
  text = text.toLower();
  QString out;
  for (QChar c : text) out += c.isLetterOrNumber() ? c : QChar('_');
  while (out.contains("__")) out.replace("__", "_");
  return out.remove(QRegularExpression("^_|_$"));
}

void settle() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

bool save(QWidget& w, const QDir& dir, const QString& name) {
  settle();
  const QString path = dir.filePath(name + ".png");
  if (!w.grab().save(path)) {
    std::fprintf(stderr, "could not write %s\n", qPrintable(path));
    return false;
  }
  std::printf("%s\n", qPrintable(path));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  tavik::apply_app_theme(app);

  QDir out(QString::fromLocal8Bit(argv[1]));
  if (!out.mkpath(".")) {
    std::fprintf(stderr, "cannot create %s\n", argv[1]);
    return 1;
  }
  QTemporaryDir root;
  tavik::set_app_root(root.path().toStdString());

  tavik::init_db();
  seed_demo_data();
  tavik::TavikCostSuite window;
  window.resize(1280, 760);
  window.show();

  bool ok = save(window, out, "home");
  for (const auto& [key, label] : tavik::TavikCostSuite::nav_entries()) {
    if (key == "dashboard") continue;
    window._navigate(key);
    settle();
    auto* tabs = window.content->findChild<QTabWidget*>();
    if (!tabs) continue;  // no page for this entry yet
    for (int i = 0; i < tabs->count(); ++i) {
      tabs->setCurrentIndex(i);
      ok = save(window, out, QString("%1_%2_%3").arg(key).arg(i + 1).arg(slug(tabs->tabText(i)))) && ok;
    }
  }
  window._navigate("dashboard");
  return ok ? 0 : 1;
}
