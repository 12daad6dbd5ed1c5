/*
 * A dialog that imports records from a CSV file in two passes over the same parsed file: a preview
 * that fills the tables and decides whether Importar is enabled, then the import itself. Both
 * passes run through _con_progreso, which shows a cancellable bar and keeps the window responsive.
 * Because events are handled during a pass, ocupado_ is raised meanwhile, and the handlers that
 * open, preview, import, save a template or close return at once while it is set. The parsed file
 * lives in archivo_, so a changed option can be previewed again without reading the disk.
 */
#include "utils/importar_dialogo.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QProgressDialog>
#include <QVBoxLayout>

#include <algorithm>

#include "utils/database.h"

namespace tavik {
namespace {

QString columnas_documentadas(TipoImportacion tipo) {
  QStringList partes;
  for (const ColumnaImportacion& c : columnas_importacion(tipo)) {
    // All three values go in by one arg() call, so a "%1" inside a name or description is not
    // taken for a placeholder.
    partes << QString("%1%2: %3").arg(c.nombre, c.obligatoria ? " (obligatoria)" : "", c.descripcion);
  }
  return "Columnas, en cualquier orden (separador \";\" o \",\"; decimales con punto o con coma):\n" + partes.join("\n");
}

QString nombre_archivo_plantilla(TipoImportacion tipo) {
  switch (tipo) {
    case TipoImportacion::materiales: return "plantilla_materiales.csv";
    case TipoImportacion::saldos_iniciales: return "plantilla_saldos_iniciales.csv";
    case TipoImportacion::trabajadores: return "plantilla_trabajadores.csv";
    case TipoImportacion::inpc: return "plantilla_inpc.csv";
  }
  return "plantilla.csv";
}

QStringList celdas(const std::vector<std::string>& v) {
  QStringList out;
  for (const std::string& s : v) out << qs(s);
  return out;
}

}  // namespace

// Builds the window for one kind of import; `tipo` decides the title, the documented columns and
// those of the preview table. `al_importar` may be empty and is kept until an import has written
// its rows.
ImportarDialogo::ImportarDialogo(QWidget* parent, TipoImportacion tipo, std::function<void()> al_importar)
    : QDialog(parent), tipo_(tipo), al_importar_(std::move(al_importar)) {
  setWindowTitle(QString("Importar %1").arg(titulo_importacion(tipo)));
  setStyleSheet(QString("QDialog { background: %1; }").arg(WHITE));
  resize(940, 640);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(16, 12, 16, 12);
  lay->setSpacing(6);

  lay->addWidget(make_label(this, QString("Importar %1 desde CSV").arg(titulo_importacion(tipo)), 18, true, NAVY));
  QLabel* doc = make_label(this, columnas_documentadas(tipo), 11, false, GRAY);
  doc->setWordWrap(true);
  lay->addWidget(doc);

  auto* fila_archivo = new QHBoxLayout();
  auto* elegir = make_button(this, "Elegir Archivo", BLUE, 140);
  fila_archivo->addWidget(elegir);
  archivo = make_label(this, "Ningun archivo elegido.", 12);
  fila_archivo->addWidget(archivo, 1);
  auto* plantilla = make_button(this, "Guardar Plantilla", TEAL, 150);
  fila_archivo->addWidget(plantilla);
  lay->addLayout(fila_archivo);
  connect(elegir, &QPushButton::clicked, this, [this] { _elegir(); });
  connect(plantilla, &QPushButton::clicked, this, [this] { _guardar_plantilla(); });

  auto* opciones = new QHBoxLayout();
  actualizar = new QCheckBox("Actualizar existentes", this);
  // Read when a pass starts; ticking it does not run the preview again.
  solo_sin_errores = new QCheckBox("Solo si no hay errores", this);
  opciones->addWidget(actualizar);
  opciones->addSpacing(20);
  opciones->addWidget(solo_sin_errores);
  opciones->addStretch(1);
  lay->addLayout(opciones);
  // Whether an existing record is written changes what the preview shows.
  connect(actualizar, &QCheckBox::toggled, this, [this] { _vista_previa(); });

  resumen = make_label(this, QString(), 12, true, TEAL);
  resumen->setWordWrap(true);
  lay->addWidget(resumen);

  QStringList cols{"Linea", "Accion"};
  // The list already holds two widths when the loop begins, so a size of 3 there means the second
  // value is being added.
  QList<int> anchos{50, 80};
  for (const std::string& c : columnas_vista(tipo)) {
    cols << qs(c);
    // The second value of every kind is the long one: a description or a name.
    anchos << (anchos.size() == 3 ? 170 : 90);
  }
  lay->addWidget(make_label(this, "Filas a guardar", 14, true, BLUE));
  filas = new ScrollableTable(this, cols, anchos, 220);
  lay->addWidget(filas, 2);
  lay->addWidget(make_label(this, "Lineas rechazadas o sin cambios", 14, true, BLUE));
  observadas = new ScrollableTable(this, {"Estado", "Detalle"}, {90, 760}, 120);
  lay->addWidget(observadas, 1);

  auto* botones = new QHBoxLayout();
  importar_btn = make_button(this, "Importar", GREEN, 140);
  // Stays off until a preview finds something to write.
  importar_btn->setEnabled(false);
  auto* cerrar = make_button(this, "Cerrar", GRAY, 100);
  botones->addWidget(importar_btn);
  botones->addWidget(cerrar);
  botones->addStretch(1);
  lay->addLayout(botones);
  connect(importar_btn, &QPushButton::clicked, this, [this] { _importar(); });
  connect(cerrar, &QPushButton::clicked, this, &QDialog::close);
}

// Runs `paso` with a progress bar and puts its result in `out`. True means `out` can be used;
// false means the error has already been shown, so callers only tidy up.
bool ImportarDialogo::_con_progreso(
    const QString& texto, const std::function<ResultadoImportacion(const ProgresoImportacion&)>& paso,
    ResultadoImportacion& out) {
  QProgressDialog barra(texto, "Cancelar", 0, 1, this);
  barra.setWindowTitle(windowTitle());
  barra.setWindowModality(Qt::WindowModal);
  barra.setMinimumDuration(400);  // a short file never flashes a bar
  // By default the bar resets and hides on reaching its maximum. With 50 of 50 lines reported, the
  // pass may still have work to do, so it stays until closed below.
  barra.setAutoClose(false);
  barra.setAutoReset(false);
  const ProgresoImportacion progreso = [&](std::size_t hechas, std::size_t total) {
    // A range from 0 to 0 would turn the bar into a busy indicator, so an empty file counts as 1.
    barra.setMaximum(static_cast<int>(std::max<std::size_t>(total, 1)));
    barra.setValue(static_cast<int>(hechas));
    barra.setLabelText(QString("%1: linea %2 de %3").arg(texto).arg(hechas).arg(total));
    // Clicks are handled here, in the middle of a pass, and can re-enter this dialog's own
    // handlers; ocupado_ is what turns them away.
    QCoreApplication::processEvents();
    // False tells the running pass that the user pressed Cancelar.
    return !barra.wasCanceled();
  };
  // Kept as text so the message is shown only once ocupado_ is down and the bar is closed.
  QString error;
  // The window answers between chunks; nothing may start another pass or
  // close it meanwhile.
  ocupado_ = true;
  // A record the store refuses by a rule of the books comes back as a
  // refused row; a failure of the engine (either one) ends the pass, said in
  // the store's words, and nothing of it is shown as imported.
  try {
    out = paso(progreso);
  } catch (const std::exception& e) {
    error = qs(mensaje_store(e));
  }
  ocupado_ = false;
  barra.close();
  if (error.isEmpty()) return true;
  show_message(this, "Error", error, "error");
  return false;
}

// Loads `ruta` and previews it at once. Whatever was there before is dropped first, so a file that
// cannot be read leaves no older rows on screen and nothing to import.
void ImportarDialogo::abrir(const QString& ruta) {
  if (ocupado_) return;
  archivo_.reset();
  filas->clear_rows();
  observadas->clear_rows();
  importar_btn->setEnabled(false);
  archivo->setText(QFileInfo(ruta).fileName());
  try {
    archivo_ = leer_archivo_csv(ss(ruta));
  } catch (const std::exception& e) {
    resumen->setText(QString());
    show_message(this, "Error", QString::fromUtf8(e.what()), "error");
    return;
  }
  _vista_previa();
}

void ImportarDialogo::_elegir() {
  if (ocupado_) return;
  const QString ruta = QFileDialog::getOpenFileName(this, "Elegir Archivo", QString(),
                                                    "Archivos CSV (*.csv *.txt);;Todos (*)");
  if (!ruta.isEmpty()) abrir(ruta);
}

void ImportarDialogo::_vista_previa() {
  if (ocupado_) return;
  // The checkbox also leads here, possibly before any file has been chosen.
  if (!archivo_) return;
  const OpcionesImportacion op{actualizar->isChecked(), solo_sin_errores->isChecked()};
  ResultadoImportacion r;
  if (!_con_progreso("Revisando", [&](const ProgresoImportacion& p) { return vista_previa(tipo_, *archivo_, op, p); },
                     r)) {
    // Rows from an earlier preview may no longer match the options, so they go and Importar is
    // disabled with them.
    filas->clear_rows();
    observadas->clear_rows();
    resumen->setText(QString());
    importar_btn->setEnabled(false);
    return;
  }
  _mostrar(r);
  resumen->setText(QString("Vista previa: %1 %2").arg(qs(r.resumen()), qs(r.avisos.empty() ? "" : r.avisos.front())));
  for (std::size_t i = 1; i < r.avisos.size(); ++i) resumen->setText(resumen->text() + " " + qs(r.avisos[i]));
  // A file with 3 existing rows and no new or updated ones leaves the button off.
  importar_btn->setEnabled(r.nuevas + r.actualizadas > 0);
}

// Shows the result of either pass: rows written or to be written go to the upper table with their
// cells, unchanged and refused ones to the lower with their message. Each row carries its line in
// the file as its value.
void ImportarDialogo::_mostrar(const ResultadoImportacion& r) {
  filas->clear_rows();
  observadas->clear_rows();
  std::vector<TableRow> guardar, otras;
  for (const FilaImportacion& f : r.filas) {
    switch (f.estado) {
      case EstadoFila::nueva:
      case EstadoFila::actualizada:
        guardar.push_back({QStringList{QString::number(f.linea),
                                       f.estado == EstadoFila::nueva ? "Nueva" : "Actualiza"} +
                               celdas(f.celdas),
                           QVariant(f.linea), nullptr});
        break;
      case EstadoFila::existente:
        otras.push_back({{"Sin cambios", qs(f.mensaje)}, QVariant(f.linea), nullptr});
        break;
      case EstadoFila::rechazada:
        otras.push_back({{"Rechazada", qs(f.mensaje)}, QVariant(f.linea), nullptr});
        break;
    }
  }
  filas->add_rows(std::move(guardar));
  observadas->add_rows(std::move(otras));
}

// Passes the parsed file and the options as they stand now; the preview's result is not reused, so
// the rows are judged again and the tables refilled from this pass.
void ImportarDialogo::_importar() {
  if (ocupado_) return;
  if (!archivo_) return;
  const OpcionesImportacion op{actualizar->isChecked(), solo_sin_errores->isChecked()};
  ResultadoImportacion r;
  if (!_con_progreso("Importando", [&](const ProgresoImportacion& p) { return importar(tipo_, *archivo_, op, p); },
                     r)) {
    // The preview and the enabled button are left as they were, so the user can try again.
    return;
  }
  _mostrar(r);
  // Nothing was written because of the "Solo si no hay errores" option. The button stays enabled,
  // so the user can untick it and import the good rows.
  if (!r.escrito) {
    resumen->setText(QString("No se importo nada: %1").arg(qs(r.resumen())));
    show_message(this, "Importar",
                 QString("No se importo nada: hay %1 y se eligio \"Solo si no hay errores\".")
                     .arg(r.rechazadas == 1 ? "1 linea rechazada" : QString("%1 lineas rechazadas").arg(r.rechazadas)),
                 "error");
    return;
  }
  // The same file again would only meet its own rows as existing.
  importar_btn->setEnabled(false);
  resumen->setText(QString("Importado: %1").arg(qs(r.resumen())));
  if (al_importar_) {
    // The rows are committed; a list that fails to refill says so, no more.
    try {
      al_importar_();
    } catch (const std::exception& e) {
      show_message(this, "Error", qs(mensaje_store(e)), "error");
    }
  }
  // Reached even when the refill above failed, since the rows themselves are already stored.
  show_message(this, "Importar", QString("Importacion completada: %1").arg(qs(r.resumen())), "success");
}

void ImportarDialogo::_guardar_plantilla() {
  if (ocupado_) return;
  const QString ruta =
      QFileDialog::getSaveFileName(this, "Guardar Plantilla", nombre_archivo_plantilla(tipo_), "Archivos CSV (*.csv)");
  if (ruta.isEmpty()) return;
  try {
    guardar_plantilla(tipo_, ss(ruta));
    show_message(this, "Guardar Plantilla", "Plantilla guardada: " + ruta, "success");
  } catch (const std::exception& e) {
    show_message(this, "Error", QString::fromUtf8(e.what()), "error");
  }
}

// Covers Cerrar and the window's own close button; closing during a pass would take away the
// dialog the pass is still using.
void ImportarDialogo::closeEvent(QCloseEvent* e) {
  if (ocupado_) e->ignore();
  else QDialog::closeEvent(e);
}

// Escape calls reject() without a close event, so it needs the same check.
void ImportarDialogo::reject() {
  if (!ocupado_) QDialog::reject();
}

// Returns as soon as the window is shown; the import happens later and is announced through
// `al_importar`. The dialog deletes itself on closing, so the returned pointer must not be used
// after that, and whatever `al_importar` captures has to last as long as the window.
ImportarDialogo* abrir_importacion(QWidget* parent, TipoImportacion tipo, std::function<void()> al_importar) {
  auto* d = new ImportarDialogo(parent, tipo, std::move(al_importar));
  d->setAttribute(Qt::WA_DeleteOnClose);
  d->setWindowModality(Qt::WindowModal);
  d->show();
  return d;
}

}  // namespace tavik
