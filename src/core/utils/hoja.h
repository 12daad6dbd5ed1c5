#pragma once
// A table of typed cells, written as a spreadsheet (.xlsx) or as comma
// separated text. Lists and reports build a Hoja from the domain's figures,
// never from the text a screen shows: a number stays a number (a spreadsheet
// can sum it) and a date stays a date (it sorts and filters as one).
#include <stdexcept>
#include <string>
#include <vector>

namespace tavik {

struct Celda {
  enum class Tipo { vacia, texto, numero, fecha };
  Tipo tipo = Tipo::vacia;
  std::string texto;  // texto; fecha as YYYY-MM-DD (or "YYYY-MM-DD HH:MM:SS")
  double numero = 0;
  int decimales = 2;  // how a numero is shown; the value itself is kept whole

  static Celda vacia() { return {}; }
  static Celda de_texto(std::string t) { return {Tipo::texto, std::move(t), 0, 2}; }
  // A figure shown with `decimales` decimals (2 for money; 0 for a year or a count).
  static Celda de_numero(double v, int decimales = 2) { return {Tipo::numero, {}, v, decimales}; }
  // A date in the store's form. Text that is not a calendar day is written
  // as text, so nothing the books hold is lost on the way out.
  static Celda de_fecha(std::string iso) { return {Tipo::fecha, std::move(iso), 0, 2}; }
};

struct Hoja {
  std::string titulo;                     // first row of the sheet; also names the sheet
  std::vector<std::string> columnas;      // the header row
  std::vector<std::vector<Celda>> filas;  // one vector per row, in column order
};

// A file that could not be written; what() is the user's message in Spanish.
class ArchivoNoEscrito : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One workbook with one sheet per Hoja: the title in bold in the first row,
// the header row in bold below it (frozen, with a filter), numbers as numbers
// in a "#,##0.00" style (decimals as each cell asks), dates as date serials
// in a dd/mm/yyyy style, and every column as wide as its widest content.
// The file is written beside its name and takes the name only when whole, so
// a failed export never leaves half a file nor destroys the one there was.
// Throws ArchivoNoEscrito.
void escribir_xlsx(const std::string& ruta, const std::vector<Hoja>& hojas);

// Comma separated text (RFC 4180): UTF-8 with a byte order mark (so a
// spreadsheet opens accents right), the header row first, lines ended by
// CRLF, a field quoted when it holds a comma, a semicolon, a quote or a line
// break (quotes doubled). Numbers plain with their decimals and the habit's
// separator ("-1234.50", in the "1.234,56" habit "-1234,50", whose fields
// are then separated by semicolons), dates as YYYY-MM-DD. The title is not
// written: a CSV is one table.
// Throws ArchivoNoEscrito.
void escribir_csv(const std::string& ruta, const Hoja& hoja);

// The text escribir_csv writes for one cell (without quoting).
std::string texto_csv(const Celda& c);

}  // namespace tavik
