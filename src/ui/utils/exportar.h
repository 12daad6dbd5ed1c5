#pragma once
// "Exportar Excel" and "Exportar CSV" beside a list table: the user picks
// where to save under a proposed name, the domain builds the whole list as
// typed sheets (utils/hoja.h) and the writer makes the file.
#include <QString>

#include <functional>
#include <string>
#include <vector>

#include "utils/hoja.h"
#include "utils/page.h"

namespace tavik {

// The page's guard: runs a handler and shows any failure as one "Error".
using Guardia = std::function<bool(const std::function<void()>&)>;

// What a list exports: the proposed file name without extension
// ("Kardex_MP-001") and its sheets (the .xlsx holds them all, the CSV the
// first). Built when the user clicks, under the guard, so a refusal (no
// material chosen) shows as an "Error" before any dialog opens.
struct Exportacion {
  std::string nombre;
  std::function<std::vector<Hoja>()> hojas;
};

// Adds the two buttons at the form's current place (open a row around it to
// set them beside other buttons).
void botones_exportar(Form& f, Guardia guardia, std::function<Exportacion()> que);

// A list under a fixed name, of one sheet.
std::function<Exportacion()> lista_fija(std::string nombre, Hoja (*hoja)());

// A file name from any text: characters a file system refuses and blanks
// become "_" ("Kardex_MP/001 a" -> "Kardex_MP_001_a").
QString nombre_archivo(const std::string& texto);

// Where the user chose to save: `propuesto` is the proposed full path; an
// empty answer means the user cancelled. Tests replace the dialog with their
// own answer; an empty function restores the save dialog.
using DialogoGuardar =
    std::function<QString(QWidget* parent, const QString& titulo, const QString& propuesto, const QString& filtro)>;
void set_dialogo_guardar(DialogoGuardar dialogo);

}  // namespace tavik
