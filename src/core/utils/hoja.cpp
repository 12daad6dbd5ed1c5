/*
 * Turns tables of typed cells into .xlsx workbooks through libxlsxwriter, or into CSV text. Both
 * writers build their output under a partial name beside the target and call tomar_nombre only
 * after closing or flushing has succeeded, so an earlier failure leaves the target as it was. For
 * a workbook, the styles are created once and shared, each sheet gets a distinct name, and
 * escribir_hoja writes rows from top to bottom while gathering column widths. CSV cells go through
 * texto_csv and then agregar_campo; separator and decimal mark both follow the process-wide number
 * habit, so it must not change during an export.
 */
#include "utils/hoja.h"

#include "utils/format.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

#include "utils/format.h"

namespace tavik {

namespace {

// Builds the exception without throwing it. Callers pass the name the user asked for, not the
// partial one, so the message shows a path the user knows.
ArchivoNoEscrito no_escrito(const std::string& ruta) {
  return ArchivoNoEscrito("No se pudo escribir el archivo " + ruta +
                          ". Verifique que la carpeta exista, que tenga permiso de escritura y "
                          "que el archivo no este abierto en otro programa.");
}

// The file is written under a neighbour name and renamed when complete.
std::string ruta_parcial(const std::string& ruta) { return ruta + ".parcial"; }

// The last step of both writers; the file must be closed by then. A failed rename removes the
// partial file, and reusing ec there is harmless to the outcome because no_escrito is thrown
// whatever the removal gives.
void tomar_nombre(const std::string& parcial, const std::string& ruta) {
  std::error_code ec;
  std::filesystem::rename(parcial, ruta, ec);
  if (ec) {
    std::filesystem::remove(parcial, ec);
    throw no_escrito(ruta);
  }
}

// con_hora selects the cell style later: date with time, or date alone.
struct FechaHora {
  lxw_datetime dt{};
  bool con_hora = false;
};

// Reads exactly n digits from pos. A missing or non-digit character gives -1, which the range
// checks in leer_fecha reject along with other impossible values.
int digitos(std::string_view s, size_t pos, size_t n) {
  int v = 0;
  for (size_t i = pos; i < pos + n; ++i) {
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return -1;
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

// "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS" naming a real moment, from 1900 on
// (a spreadsheet's serial dates start there).
std::optional<FechaHora> leer_fecha(std::string_view s) {
  // The length test comes first because the fixed positions read below, up to s[16], rely on it.
  if (s.size() != 10 && s.size() != 19) return std::nullopt;
  if (s[4] != '-' || s[7] != '-') return std::nullopt;
  FechaHora f;
  f.dt.year = digitos(s, 0, 4);
  f.dt.month = digitos(s, 5, 2);
  f.dt.day = digitos(s, 8, 2);
  if (f.dt.year < 1900 || f.dt.month < 1 || f.dt.month > 12 || f.dt.day < 1 ||
      !dia_valido(f.dt.year, f.dt.month, f.dt.day)) {
    return std::nullopt;
  }
  if (s.size() == 19) {
    if (s[10] != ' ' || s[13] != ':' || s[16] != ':') return std::nullopt;
    f.dt.hour = digitos(s, 11, 2);
    f.dt.min = digitos(s, 14, 2);
    // Read into an int first, so the -1 of digitos is tested before the value goes into the
    // library's seconds field.
    int seg = digitos(s, 17, 2);
    if (f.dt.hour < 0 || f.dt.hour > 23 || f.dt.min < 0 || f.dt.min > 59 || seg < 0 || seg > 59) {
      return std::nullopt;
    }
    f.dt.sec = seg;
    f.con_hora = true;
  }
  return f;
}

// Keeps the count within 0 to 6, the indices of Estilos::numero. Widening this range means
// enlarging that array and the loop in crear_estilos too.
int decimales_validos(int d) { return std::clamp(d, 0, 6); }

// Characters a text takes on screen: UTF-8 code points.
size_t ancho_texto(std::string_view s) {
  size_t n = 0;
  for (unsigned char ch : s) {
    // Bytes of the form 10xxxxxx continue a character and are not counted: "Año" has 4 bytes and
    // gives 3.
    if ((ch & 0xC0) != 0x80) ++n;
  }
  return n;
}

// Characters of a number in the "#,##0.00" style.
size_t ancho_numero(double v, int decimales) {
  if (!std::isfinite(v)) return 0;
  double a = std::fabs(v);
  // Below 1 there is one integer digit, and log10 never sees zero. For 1234.5 with 2 decimals: 4
  // digits, 1 grouping comma and 3 for the point and decimals give 8, the length of "1,234.50".
  size_t enteros = a < 1 ? 1 : static_cast<size_t>(std::floor(std::log10(a))) + 1;
  return (v < 0 ? 1 : 0) + enteros + (enteros - 1) / 3 + (decimales > 0 ? decimales + 1 : 0);
}

size_t ancho_celda(const Celda& c) {
  switch (c.tipo) {
    case Celda::Tipo::vacia: return 0;
    case Celda::Tipo::texto: return ancho_texto(c.texto);
    case Celda::Tipo::numero: return ancho_numero(c.numero, decimales_validos(c.decimales));
    // The stored form and the displayed one have equal length, 10 characters for a date and 19
    // with the time.
    case Celda::Tipo::fecha: return ancho_texto(c.texto);
  }
  return 0;
}

// A sheet name: at most 31 characters, none of []:*?/\, not quoted, unique.
std::string nombre_hoja(const std::string& titulo, size_t indice, std::set<std::string>& usados) {
  std::string base;
  for (char ch : titulo) {
    if (std::string_view("[]:*?/\\").find(ch) != std::string_view::npos) ch = '-';
    base += ch;
  }
  while (!base.empty() && (base.front() == '\'' || base.front() == ' ')) base.erase(0, 1);
  // The index counts from zero, so an untitled first sheet becomes "Hoja1".
  if (base.empty()) base = "Hoja" + std::to_string(indice + 1);
  auto recortar = [](std::string s, size_t max) {
    // Cut at a code point boundary so the name stays valid UTF-8.
    size_t puntos = 0, i = 0;
    for (; i < s.size(); ++i) {
      if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
        if (puntos == max) break;
        ++puntos;
      }
    }
    s.resize(i);
    while (!s.empty() && (s.back() == '\'' || s.back() == ' ')) s.pop_back();
    return s;
  };
  // Spreadsheets treat sheet names differing only in letter case as the same, so usados holds
  // lowercase keys while the sheet keeps its own spelling.
  auto clave = [](std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char ch) { return std::tolower(ch); });
    return s;
  };
  std::string nombre = recortar(base, 31);
  // Tries " (2)", " (3)" and so on until the key is free. The base is cut to make room: with a
  // 4-character suffix it keeps at most 27, so the whole stays within 31.
  for (int n = 2; usados.count(clave(nombre)); ++n) {
    std::string sufijo = " (" + std::to_string(n) + ")";
    nombre = recortar(base, 31 - sufijo.size()) + sufijo;
  }
  usados.insert(clave(nombre));
  return nombre;
}

// The workbook owns these formats and frees them on closing; they cannot be used with another
// workbook. numero[d] shows d decimals.
struct Estilos {
  lxw_format* titulo;
  lxw_format* cabecera;
  lxw_format* fecha;
  lxw_format* fecha_hora;
  lxw_format* numero[7];
};

Estilos crear_estilos(lxw_workbook* wb) {
  Estilos e{};
  e.titulo = workbook_add_format(wb);
  format_set_bold(e.titulo);
  format_set_font_size(e.titulo, 13);
  e.cabecera = workbook_add_format(wb);
  format_set_bold(e.cabecera);
  format_set_bottom(e.cabecera, LXW_BORDER_THIN);
  e.fecha = workbook_add_format(wb);
  format_set_num_format(e.fecha, "dd/mm/yyyy");
  e.fecha_hora = workbook_add_format(wb);
  format_set_num_format(e.fecha_hora, "dd/mm/yyyy hh:mm:ss");
  for (int d = 0; d <= 6; ++d) {
    e.numero[d] = workbook_add_format(wb);
    std::string estilo = "#,##0";
    if (d > 0) estilo += "." + std::string(static_cast<size_t>(d), '0');
    format_set_num_format(e.numero[d], estilo.c_str());
  }
  return e;
}

void escribir_hoja(lxw_workbook* wb, const Estilos& est, const Hoja& h, const std::string& nombre) {
  lxw_worksheet* ws = workbook_add_worksheet(wb, nombre.c_str());
  if (!ws) throw ArchivoNoEscrito("No se pudo crear la hoja " + nombre + ".");
  lxw_row_t fila = 0;
  if (!h.titulo.empty()) {
    worksheet_write_string(ws, fila, 0, h.titulo.c_str(), est.titulo);
    fila += 2;  // a blank row keeps the title out of the table a spreadsheet detects
  }
  // Row 2 under a title, row 0 without one; the freeze and the filter below start from it.
  const lxw_row_t cabecera = fila;
  size_t ncols = h.columnas.size();
  // A row may hold more cells than there are headers, and ancho needs an entry for each of them.
  for (const auto& f : h.filas) ncols = std::max(ncols, f.size());
  std::vector<size_t> ancho(ncols, 0);
  for (size_t c = 0; c < h.columnas.size(); ++c) {
    worksheet_write_string(ws, fila, static_cast<lxw_col_t>(c), h.columnas[c].c_str(), est.cabecera);
    ancho[c] = ancho_texto(h.columnas[c]);
  }
  ++fila;
  for (const auto& f : h.filas) {
    for (size_t c = 0; c < f.size(); ++c) {
      const Celda& x = f[c];
      auto col = static_cast<lxw_col_t>(c);
      switch (x.tipo) {
        case Celda::Tipo::vacia: break;
        case Celda::Tipo::texto:
          if (!x.texto.empty()) worksheet_write_string(ws, fila, col, x.texto.c_str(), nullptr);
          break;
        case Celda::Tipo::numero:
          // A spreadsheet has no infinity nor NaN; such a figure stays empty.
          if (std::isfinite(x.numero)) {
            worksheet_write_number(ws, fila, col, x.numero, est.numero[decimales_validos(x.decimales)]);
          }
          break;
        case Celda::Tipo::fecha:
          // Text that leer_fecha refuses, such as "2026-02-30", is written as plain text.
          if (auto fh = leer_fecha(x.texto)) {
            worksheet_write_datetime(ws, fila, col, &fh->dt, fh->con_hora ? est.fecha_hora : est.fecha);
          } else if (!x.texto.empty()) {
            worksheet_write_string(ws, fila, col, x.texto.c_str(), nullptr);
          }
          break;
      }
      ancho[c] = std::max(ancho[c], ancho_celda(x));
    }
    ++fila;
  }
  for (size_t c = 0; c < ncols; ++c) {
    // Widths run from 8 to 62, padding included. The title is not measured, so a long one does not
    // stretch the first column.
    double w = static_cast<double>(std::clamp<size_t>(ancho[c], 6, 60)) + 2;
    worksheet_set_column(ws, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), w, nullptr);
  }
  // Without headers there is nothing to filter, and size() - 1 would wrap around.
  if (!h.columnas.empty()) {
    worksheet_freeze_panes(ws, cabecera + 1, 0);
    // With a title and 3 rows, cabecera is 2 and fila ends at 6, so the filter spans rows 2 to 5.
    // With no rows it covers the header alone.
    worksheet_autofilter(ws, cabecera, 0, fila > cabecera + 1 ? fila - 1 : cabecera,
                         static_cast<lxw_col_t>(h.columnas.size() - 1));
  }
}

// The field separator: a comma, or in the "1.234,56" habit, whose decimal
// comma it would split, a semicolon (as spreadsheets of that habit expect).
char separador_csv() { return separador_decimal() == ',' ? ';' : ','; }

void agregar_campo(std::string& linea, const std::string& t) {
  // Under the semicolon separator a comma also calls for quotes, so the figure 1234,50 goes out
  // quoted.
  if (t.find_first_of(separador_csv() == ';' ? ",;\"\r\n" : ",\"\r\n") == std::string::npos) {
    linea += t;
    return;
  }
  linea += '"';
  for (char ch : t) {
    if (ch == '"') linea += '"';
    linea += ch;
  }
  linea += '"';
}

}  // namespace

std::string texto_csv(const Celda& c) {
  switch (c.tipo) {
    case Celda::Tipo::vacia: return {};
    case Celda::Tipo::texto: return c.texto;
    case Celda::Tipo::fecha: return c.texto;
    case Celda::Tipo::numero: {
      if (!std::isfinite(c.numero)) return {};
      int d = decimales_validos(c.decimales);
      char buf[64];
      auto r = std::to_chars(buf, buf + sizeof buf, c.numero, std::chars_format::fixed, d);
      std::string t(buf, r.ptr);
      // A figure that rounds to zero is "0.00", never "-0.00".
      if (t.front() == '-' && t.find_first_not_of("-0.") == std::string::npos) t.erase(0, 1);
      // to_chars writes a point whatever the locale. The swap must follow the zero check above,
      // which recognises only "-0." characters and would miss "-0,00".
      if (separador_decimal() == ',') {
        if (auto p = t.find('.'); p != std::string::npos) t[p] = ',';
      }
      return t;
    }
  }
  return {};
}

void escribir_xlsx(const std::string& ruta, const std::vector<Hoja>& hojas) {
  const std::string parcial = ruta_parcial(ruta);
  lxw_workbook_options opciones{};
  opciones.use_zip64 = LXW_TRUE;
  // Rows go to the file as they are written, not into a tree of cells: a
  // kardex of 100,000 lines takes a fraction of the time and memory.
  opciones.constant_memory = LXW_TRUE;
  // With constant_memory a row can no longer be changed once a later one is begun, so
  // escribir_hoja must keep its top-down order.
  lxw_workbook* wb = workbook_new_opt(parcial.c_str(), &opciones);
  if (!wb) throw no_escrito(ruta);
  try {
    Estilos est = crear_estilos(wb);
    // Shared by all sheets of the workbook, as names must differ across the whole of it.
    std::set<std::string> usados;
    if (hojas.empty()) {
      escribir_hoja(wb, est, Hoja{}, nombre_hoja("", 0, usados));
    }
    for (size_t i = 0; i < hojas.size(); ++i) {
      escribir_hoja(wb, est, hojas[i], nombre_hoja(hojas[i].titulo, i, usados));
    }
  } catch (...) {
    // Closing releases the workbook but may also produce the file, so the removal comes after it.
    workbook_close(wb);
    std::error_code ec;
    std::filesystem::remove(parcial, ec);
    throw;
  }
  // The .xlsx package is assembled here, so a full disk may show up only now. The workbook is
  // freed even on error and must not be closed again.
  if (workbook_close(wb) != LXW_NO_ERROR) {
    std::error_code ec;
    std::filesystem::remove(parcial, ec);
    throw no_escrito(ruta);
  }
  tomar_nombre(parcial, ruta);
}

void escribir_csv(const std::string& ruta, const Hoja& hoja) {
  const std::string parcial = ruta_parcial(ruta);
  {
    // Binary mode keeps the explicit CRLF from being expanded on Windows.
    std::ofstream out(parcial, std::ios::binary | std::ios::trunc);
    if (!out) throw no_escrito(ruta);
    out << "\xEF\xBB\xBF";
    std::string linea;
    for (size_t c = 0; c < hoja.columnas.size(); ++c) {
      if (c) linea += separador_csv();
      agregar_campo(linea, hoja.columnas[c]);
    }
    linea += "\r\n";
    out << linea;
    for (const auto& f : hoja.filas) {
      linea.clear();
      for (size_t c = 0; c < f.size(); ++c) {
        if (c) linea += separador_csv();
        agregar_campo(linea, texto_csv(f[c]));
      }
      linea += "\r\n";
      out << linea;
    }
    // Pushes out buffered bytes so that the test below sees their failure too; errors from earlier
    // writes remain set in the stream.
    out.flush();
    if (!out) {
      out.close();
      std::error_code ec;
      std::filesystem::remove(parcial, ec);
      throw no_escrito(ruta);
    }
  }
  // Placed after the block so that the stream is already closed: Windows may refuse to rename an
  // open file.
  tomar_nombre(parcial, ruta);
}

}  // namespace tavik
