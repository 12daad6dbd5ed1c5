#pragma once
// The one report model. Every report (job cost sheet, statement, dashboard,
// comparison, payroll detail and summary, overhead variance, cost structure,
// fair price check, restatement, equity, kardex) is a Reporte: a title, a
// period and its lines in drawing order. The domain decides what each line
// says and how it looks; the screen, the PDF, the printer and the
// spreadsheets draw the same lines.
//
// Each figure keeps its unrounded number beside the text it shows
// (`numero`), so a spreadsheet gets numbers and a conversion to dollars
// rewrites the texts from the figures: amounts are never parsed back.
#include <optional>
#include <string>
#include <vector>

#include "utils/hoja.h"

namespace tavik {

// Colour roles of report text; NORMAL is the dark gray of ordinary lines.
enum class Tinta { NORMAL, NAVY, BLUE, GREEN, ORANGE, TEAL, GRAY, RED };

enum class TipoLinea {
  titulo,    // a heading on its own row: `px`, bold or not, `color`
  seccion,   // a section title; a printed page that begins inside the section repeats it
  linea,     // label at the left, value right-aligned; `indent` levels of two blanks
  nota,      // a small note at the left
  regla,     // a bar `px` high in `color`
  cabecera,  // the column titles of a table (`celdas`, `anchos`); repeated like a section
  fila,      // one row of a table: `celdas` under the columns of the last cabecera
};

// What a figure is: it decides how its text is written and whether a change
// of currency converts it.
enum class Clase {
  texto,      // no figure
  bolivares,  // an amount in Bs: "1,234.56 Bs", or "$33.82" in dollars
  numero,     // a quantity, factor or percentage: never converted
};

struct CeldaReporte {
  std::string texto;              // as shown: prefijo and the figure written for its class
  std::optional<double> numero;
  Clase clase = Clase::texto;
  int decimales = 2;
  std::string prefijo;            // words before the figure: "Basico: "
  bool negrita = false;           // bold even in a row that is not
  std::optional<Tinta> color;     // its own colour instead of the row's
};

struct LineaReporte {
  TipoLinea tipo = TipoLinea::linea;
  std::string etiqueta;
  std::string valor;              // the value as shown
  std::optional<double> numero;   // the figure behind `valor`, unrounded
  Clase clase = Clase::texto;
  int decimales = 2;              // of a Clase::numero value
  bool negrita = false;
  Tinta color = Tinta::NORMAL;
  int indent = 0;
  int px = 12;                    // font size; a rule's height
  int encima = 0;                 // space above, px
  int debajo = 0;                 // space below, px
  std::vector<CeldaReporte> celdas;      // cabecera, fila
  // cabecera: the width of each column, px; a fila with widths of its own
  // is laid out by them instead of the last cabecera's.
  std::vector<int> anchos;
};

struct Reporte {
  std::string titulo;   // "Estado de Costo de Produccion y Ventas": the printed header names it
  std::string periodo;  // "2026-02"; empty for a report of no period
  std::string archivo;  // the proposed file name without extension: "Estructura_PROD-001_2026-02"
  // The rate a report in dollars was converted at, for its header
  // ("Montos en USD a tasa BCV 36.50 Bs/USD del 2026-02-27"); empty in bolivares.
  std::string moneda;
  int ancho_etiqueta = 350;  // the label field of a line, px
  std::vector<LineaReporte> lineas;
};

// ---- building lines ------------------------------------------------------------------
LineaReporte titulo(const std::string& texto, int px, bool negrita, Tinta color, int debajo = 0);
LineaReporte seccion(const std::string& texto, Tinta color, int px, int encima, int debajo);
LineaReporte nota(const std::string& texto, Tinta color = Tinta::ORANGE, int px = 10);
LineaReporte regla(int px, Tinta color, int margen);
// An amount in bolivares.
LineaReporte linea_bs(const std::string& etiqueta, double monto, bool negrita = false,
                      Tinta color = Tinta::NORMAL, int indent = 0);
// A quantity, factor or count: fmt_num with `decimales`.
LineaReporte linea_num(const std::string& etiqueta, double numero, int decimales = 2, bool negrita = false,
                       Tinta color = Tinta::NORMAL, int indent = 0);
// A value that is words.
LineaReporte linea_texto(const std::string& etiqueta, const std::string& valor, bool negrita = false,
                         Tinta color = Tinta::NORMAL, int indent = 0);
LineaReporte cabecera(const std::vector<std::string>& columnas, const std::vector<int>& anchos);
LineaReporte fila(std::vector<CeldaReporte> celdas, bool negrita = false, Tinta color = Tinta::NORMAL);
CeldaReporte celda(const std::string& texto);
CeldaReporte celda_bs(double monto, const std::string& prefijo = "");
CeldaReporte celda_num(double numero, int decimales = 2);

// The report's proposed file name with `extension` (".pdf"): every
// character a file name cannot hold on any system (/ \ : * ? " < > | and
// control characters) and every blank becomes "_".
std::string nombre_archivo(const Reporte& r, const std::string& extension);

// ---- currency ------------------------------------------------------------------------
enum class Moneda { bolivares, dolares };

// The report with every amount in bolivares (lines and cells of
// Clase::bolivares) divided by `tasa` (Bs per dollar) and written with
// fmt_usd; the header states the rate and its date. The one conversion:
// pages never convert a figure themselves.
void a_dolares(Reporte& r, double tasa, const std::string& fecha_tasa);

// ---- spreadsheet -----------------------------------------------------------------------
// The report as one sheet, figures as numbers. A report that is one table
// (kardex, comparison, restatement) takes that table's columns; any other
// has "Concepto" and "Valor", with its section titles, notes and the rows of
// any table it holds in the rows between. Rules are left out.
Hoja hoja_de_reporte(const Reporte& r);

}  // namespace tavik
