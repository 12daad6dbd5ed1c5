#pragma once
// The one import dialog of every page that takes a spreadsheet: choose a CSV
// file, read the preview (the rows as they will be stored, and every refused
// or unchanged line with its number and reason), choose the options, import;
// or save the kind's template.
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include <functional>
#include <optional>

#include "costing/importacion.h"
#include "utils/common.h"

namespace tavik {

class ImportarDialogo : public QDialog {
  Q_OBJECT
 public:
  // `al_importar` runs after rows were committed (the page refills its lists).
  ImportarDialogo(QWidget* parent, TipoImportacion tipo, std::function<void()> al_importar);

  // Reads the file and shows its preview; what "Elegir Archivo" does with the
  // file the user picked.
  void abrir(const QString& ruta);

  QLabel* archivo;
  QLabel* resumen;
  QCheckBox* actualizar;
  QCheckBox* solo_sin_errores;
  ScrollableTable* filas;       // Linea, Accion, then the stored values
  ScrollableTable* observadas;  // refused and unchanged lines
  QPushButton* importar_btn;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void reject() override;

 private:
  void _elegir();
  void _vista_previa();
  void _importar();
  void _guardar_plantilla();
  void _mostrar(const ResultadoImportacion& r);
  // Runs a pass over the file with a progress bar counting its lines; the
  // window keeps answering between chunks. False when it failed (said).
  bool _con_progreso(const QString& texto,
                     const std::function<ResultadoImportacion(const ProgresoImportacion&)>& paso,
                     ResultadoImportacion& out);

  TipoImportacion tipo_;
  std::function<void()> al_importar_;
  std::optional<ArchivoCsv> archivo_;
  bool ocupado_ = false;  // a pass over the file is running
};

// Opens the dialog over `parent` and returns at once.
ImportarDialogo* abrir_importacion(QWidget* parent, TipoImportacion tipo, std::function<void()> al_importar);

}  // namespace tavik
