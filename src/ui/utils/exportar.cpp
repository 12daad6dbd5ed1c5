/*
 * Runs an export from button click to saved file: build the name and sheet source, ask for a path,
 * then create the sheets and write them. Building and writing each run under the page's guard,
 * with the dialog between them, outside it. The replaceable dialog and the last folder used are
 * function-local statics shared by all exports in the process.
 */
#include "utils/exportar.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace tavik {

namespace {

DialogoGuardar& dialogo() {
  static DialogoGuardar d;
  return d;
}

// The folder of the last export in this run, so a series of exports lands together.
QString& ultima_carpeta() {
  static QString c;
  return c;
}

// The remembered folder may have been removed since, so it is checked on each export.
QString carpeta_inicial() {
  if (!ultima_carpeta().isEmpty() && QDir(ultima_carpeta()).exists()) return ultima_carpeta();
  const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return docs.isEmpty() ? QDir::homePath() : docs;
}

QString preguntar_ruta(QWidget* parent, const QString& titulo, const QString& propuesto,
                       const QString& filtro) {
  if (dialogo()) return dialogo()(parent, titulo, propuesto, filtro);
  return QFileDialog::getSaveFileName(parent, titulo, propuesto, filtro);
}

// Tied to scope, so the normal cursor returns even when writing throws.
struct CursorOcupado {
  CursorOcupado() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~CursorOcupado() { QApplication::restoreOverrideCursor(); }
};

void exportar(QWidget* parent, const Guardia& guardia, const std::function<Exportacion()>& que, bool xlsx) {
  Exportacion e;
  // A refusal ends here, before the user is asked for a path.
  if (!guardia([&] { e = que(); })) return;
  const QString ext = xlsx ? ".xlsx" : ".csv";
  const QString propuesto = QDir(carpeta_inicial()).filePath(nombre_archivo(e.nombre) + ext);
  QString ruta = preguntar_ruta(parent, xlsx ? "Exportar Excel" : "Exportar CSV", propuesto,
                                xlsx ? "Libro de Excel (*.xlsx)" : "Texto separado por comas (*.csv)");
  if (ruta.isEmpty()) return;
  if (!ruta.endsWith(ext, Qt::CaseInsensitive)) ruta += ext;
  size_t filas = 0;
  const bool hecho = guardia([&] {
    CursorOcupado cursor;
    const std::vector<Hoja> hojas = e.hojas();
    if (hojas.empty()) return;
    // Counts the first sheet only, also for a workbook of several.
    filas = hojas.front().filas.size();
    if (xlsx) {
      escribir_xlsx(ss(ruta), hojas);
    } else {
      escribir_csv(ss(ruta), hojas.front());
    }
  });
  if (!hecho) return;
  // Remembered only after a successful write.
  ultima_carpeta() = QFileInfo(ruta).absolutePath();
  // Climbs from the button's parent to the nearest page, whose status bar reports the result.
  for (QWidget* w = parent; w; w = w->parentWidget()) {
    if (auto* page = qobject_cast<ModulePage*>(w)) {
      if (page->status_bar) {
        page->status_bar->set_status(QString("Exportado: %1 (%2 filas)").arg(QDir::toNativeSeparators(ruta)).arg(filas));
      }
      break;
    }
  }
}

}  // namespace

QString nombre_archivo(const std::string& texto) {
  QString n = qs(texto).trimmed();
  for (QChar& ch : n) {
    if (ch.isSpace() || QStringLiteral("/\\:*?\"<>|").contains(ch)) ch = '_';
  }
  return n.isEmpty() ? QStringLiteral("Exportacion") : n;
}

std::function<Exportacion()> lista_fija(std::string nombre, Hoja (*hoja)()) {
  // `hoja` is not called here but when the sheets are requested, after a path is chosen.
  return [nombre = std::move(nombre), hoja] {
    return Exportacion{nombre, [hoja] { return std::vector<Hoja>{hoja()}; }};
  };
}

void set_dialogo_guardar(DialogoGuardar d) { dialogo() = std::move(d); }

void botones_exportar(Form& f, Guardia guardia, std::function<Exportacion()> que) {
  QWidget* parent = f.body();
  // The handlers copy the guard and `que`, since they run long after this function has returned.
  f.button("Exportar Excel", GREEN, 120, [=] { exportar(parent, guardia, que, true); }, false, 28, 12);
  f.button("Exportar CSV", TEAL, 110, [=] { exportar(parent, guardia, que, false); }, false, 28, 12);
}

}  // namespace tavik
