/*
 * Reads a CSV file of materials, opening balances, workers or INPC indices and stores its records
 * through the same domain functions the forms use. The bytes become UTF-8 text, then records with
 * line numbers; the header is mapped to the kind's columns and one decimal habit is settled for
 * the whole file before a record is written. A handler per kind then finds, writes and reads back
 * each record inside its own savepoint. Preview and import share that path and differ only in
 * whether the surrounding transaction is committed. The column tables, the index enums and the
 * handlers depend on one another's order, so they must change together.
 */
#include "costing/importacion.h"

#include <csv.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>

#include "costing/inventory.h"
#include "costing/labor.h"
#include "costing/reajuste.h"
#include "utils/database.h"
#include "utils/format.h"

namespace tavik {

// ---- kinds and their columns ---------------------------------------------------------

const char* titulo_importacion(TipoImportacion tipo) {
  // The switch has no default, so a compiler that checks enum switches can point here when a kind
  // is added. The return after it serves a value outside the enum.
  switch (tipo) {
    case TipoImportacion::materiales: return "Materiales";
    case TipoImportacion::saldos_iniciales: return "Saldos Iniciales";
    case TipoImportacion::trabajadores: return "Trabajadores";
    case TipoImportacion::inpc: return "Indices INPC";
  }
  return "";
}

// The position of a column here is the position of its cell in what celdas_de returns, and the
// enums mat, sal, tra and ipc index those cells. Inserting or moving a column means changing the
// matching enum too. Names and aliases are compared with the output of clave_columna, so they must
// be written in that form: lower case, no accents, underscores between words.
const std::vector<ColumnaImportacion>& columnas_importacion(TipoImportacion tipo) {
  // The tables are function statics, built on the first call and alive until the program ends, so
  // callers may hold the returned reference.
  static const std::vector<ColumnaImportacion> materiales = {
      {"codigo", true, false, "MP-001", "codigo unico del material"},
      {"descripcion", true, false, "Harina de trigo", "nombre del material"},
      {"unidad", false, false, "Kg", "unidad de medida; vacio: Und", {"unidad_medida"}},
      {"tipo", false, false, "directo", "directo o indirecto; vacio: directo"},
      {"categoria", false, false, "", "nombre de una categoria existente; vacio: ninguna"},
      {"proveedor", false, false, "Molinos C.A.", "nombre del proveedor"},
      {"precio_bs", false, true, "12.50", "precio unitario en Bs; vacio: 0",
       {"precio_unitario_bs", "precio_unit_bs", "precio"}},
      {"stock_minimo", false, true, "100", "stock minimo; vacio: 0"},
      {"presentacion", false, false, "Saco 50 kg", "presentacion comercial",
       {"presentacion_comercial"}},
      {"cantidad_por_presentacion", false, true, "50", "cantidad por presentacion; vacio: 1",
       {"cant_pres", "cantidad_presentacion"}},
  };
  // The first flag asks for the column in the header, not for a value in every cell. That is why
  // fecha can be required here while its help text still allows an empty cell.
  static const std::vector<ColumnaImportacion> saldos = {
      {"codigo", true, false, "MP-001", "codigo de un material del catalogo", {"material"}},
      {"cantidad", true, true, "250", "cantidad en existencia, mayor a 0"},
      {"costo_unitario", true, true, "12.50", "costo unitario en Bs", {"costo_unitario_bs", "costo"}},
      {"fecha", true, false, "2026-01-01", "fecha del saldo, AAAA-MM-DD o DD/MM/AAAA; vacio: hoy"},
  };
  static const std::vector<ColumnaImportacion> trabajadores = {
      {"cedula", true, false, "V-12345678", "cedula unica del trabajador"},
      {"nombre", true, false, "Ana Perez", "nombre y apellido", {"nombre_completo"}},
      {"cargo", false, false, "Operador", "cargo"},
      {"departamento", false, false, "", "nombre de un departamento existente; vacio: ninguno",
       {"depto"}},
      {"tipo_mo", false, false, "MOD", "MOD o MOI; vacio: MOD", {"tipo"}},
      {"fecha_ingreso", false, false, "2024-01-15", "AAAA-MM-DD o DD/MM/AAAA; vacio: desconocida"},
      {"salario_basico", false, true, "800.00", "salario basico mensual en Bs; vacio: 0",
       {"salario_basico_mensual", "salario_basico_mensual_bs", "salario"}},
      {"riesgo_ivss", false, false, "minimo", "minimo, medio o maximo; vacio: minimo", {"riesgo"}},
      {"dias_utilidades", false, false, "30", "dias de utilidades por anio; vacio: 30"},
      {"dias_bono_vacacional", false, false, "15", "dias de bono vacacional; vacio: 15",
       {"dias_bono_vac"}},
  };
  // The alias "ano" is what clave_columna makes of a header written with the Spanish letter, since
  // it compares that letter as a plain n.
  static const std::vector<ColumnaImportacion> inpc = {
      {"anio", true, false, "2026", "anio del indice", {"ano"}},
      {"mes", true, false, "1", "mes del indice, 1 a 12"},
      {"valor", true, true, "2345.6789", "valor del INPC, mayor a 0", {"valor_inpc", "inpc"}},
      {"fuente", false, false, "BCV", "fuente; vacio: BCV"},
  };
  switch (tipo) {
    case TipoImportacion::materiales: return materiales;
    case TipoImportacion::saldos_iniciales: return saldos;
    case TipoImportacion::trabajadores: return trabajadores;
    case TipoImportacion::inpc: return inpc;
  }
  return materiales;
}

// These headings follow the order in which each handler's guardado lists its values, which need
// not be the file's order. An opening balance is typed as code, quantity, cost and date, but is
// shown with the description second, the date third and a total the file never holds.
std::vector<std::string> columnas_vista(TipoImportacion tipo) {
  switch (tipo) {
    case TipoImportacion::materiales:
      return {"Codigo", "Descripcion", "Unidad", "Tipo", "Categoria", "Proveedor", "Precio Bs", "Stock Min.",
              "Presentacion", "Cant/Pres."};
    case TipoImportacion::saldos_iniciales:
      return {"Codigo", "Descripcion", "Fecha", "Cantidad", "Costo Unit.", "Total"};
    case TipoImportacion::trabajadores:
      return {"Cedula", "Nombre", "Cargo", "Depto", "Tipo", "Ingreso", "Salario Bs", "Riesgo", "Dias Util.",
              "Dias Bono"};
    case TipoImportacion::inpc:
      return {"Anio", "Mes", "INPC", "Fuente"};
  }
  return {};
}

// Nothing is quoted, so column names and examples must not contain a semicolon, a quote or a line
// break. For INPC the result is "anio;mes;valor;fuente" and below it "2026;1;2345.6789;BCV".
std::string plantilla_csv(TipoImportacion tipo) {
  std::string encabezado, ejemplo;
  for (const ColumnaImportacion& c : columnas_importacion(tipo)) {
    // The header text tells whether this is the first column. The example text could not, because
    // an example may be empty, as the one of categoria is.
    if (!encabezado.empty()) {
      encabezado += ';';
      ejemplo += ';';
    }
    encabezado += c.nombre;
    ejemplo += c.ejemplo;
  }
  return encabezado + "\r\n" + ejemplo + "\r\n";
}

void guardar_plantilla(TipoImportacion tipo, const std::string& ruta) {
  // Binary mode keeps the "\r\n" of the template as written; text mode on Windows would turn it
  // into "\r\r\n".
  std::ofstream out(ruta, std::ios::binary | std::ios::trunc);
  out << plantilla_csv(tipo);
  // Closing before the test flushes the buffer, so a failure that shows only at the last write,
  // such as a full disk, is reported too.
  out.close();
  if (!out) throw std::runtime_error("No se pudo escribir el archivo " + ruta + ".");
}

// ---- text ----------------------------------------------------------------------------

namespace {

// Windows-1252 0x80..0x9F; the five bytes it leaves undefined keep the C1
// code point they have in Latin-1, as Windows itself maps them.
constexpr char32_t kCp1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Appends one code point in one, two or three bytes. There is no four-byte form, so c must stay
// below 0x10000, which holds for the Windows-1252 table and for single bytes. U+20AC takes the
// last branch and becomes E2 82 AC; 0xF1 takes the middle one and becomes C3 B1.
void poner_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool es_utf8(std::string_view s) {
  std::size_t i = 0;
  // Checks the bounds before it reads, so a sequence cut off by the end of the text counts as
  // invalid and is never read past.
  const auto cont = [&](std::size_t k) {
    return k < s.size() && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80;
  };
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
    } else if (c >= 0xC2 && c <= 0xDF) {
      if (!cont(i + 1)) return false;
      i += 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      if (!cont(i + 1) || !cont(i + 2)) return false;
      const unsigned char c1 = static_cast<unsigned char>(s[i + 1]);
      // After E0 a second byte below A0 would be an overlong form, and after ED one from A0 up
      // would be a surrogate.
      if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0)) return false;
      i += 3;
    } else if (c >= 0xF0 && c <= 0xF4) {
      if (!cont(i + 1) || !cont(i + 2) || !cont(i + 3)) return false;
      const unsigned char c1 = static_cast<unsigned char>(s[i + 1]);
      // After F0 a second byte below 90 would be overlong, and after F4 one from 90 up would pass
      // U+10FFFF.
      if ((c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 >= 0x90)) return false;
      i += 4;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

// The choice is made for the whole text: one invalid sequence makes every byte be read as
// Windows-1252. Plain ASCII is valid UTF-8, so it is reported as such. The flag pointer may be
// null when the caller does not need the answer.
std::string texto_utf8(std::string_view bytes, bool* era_windows1252) {
  // The byte order mark goes first; left in place it would stick to the first column's name, and
  // that column would not be recognised.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  const bool utf8 = es_utf8(bytes);
  if (era_windows1252) *era_windows1252 = !utf8;
  if (utf8) return std::string(bytes);
  std::string out;
  // Bytes from 0x80 up grow to two or three bytes, so an eighth more is reserved. It is only an
  // estimate, and the string still grows if needed.
  out.reserve(bytes.size() + bytes.size() / 8);
  for (const char ch : bytes) {
    const unsigned char c = static_cast<unsigned char>(ch);
    // Outside 0x80 to 0x9F a Windows-1252 byte equals its code point, so only those 32 values need
    // the table.
    if (c >= 0x80 && c <= 0x9F) poner_utf8(out, kCp1252[c - 0x80]);
    else poner_utf8(out, c);
  }
  return out;
}

// Reduces a header to the form the column tables use, so that spelling habits do not matter.
// "Precio Unit. Bs" becomes "precio_unit_bs": the point adds an underscore and the blank after it
// adds none. A header made only of separators gives an empty key, which mapear skips.
std::string clave_columna(std::string_view nombre) {
  // The accented letters of Spanish (and a few neighbours) in UTF-8, each
  // with the plain letter it is compared as.
  static const std::pair<const char*, char> kAcentos[] = {
      {"\xC3\xA1", 'a'}, {"\xC3\xA9", 'e'}, {"\xC3\xAD", 'i'}, {"\xC3\xB3", 'o'}, {"\xC3\xBA", 'u'},
      {"\xC3\xBC", 'u'}, {"\xC3\xB1", 'n'}, {"\xC3\x81", 'a'}, {"\xC3\x89", 'e'}, {"\xC3\x8D", 'i'},
      {"\xC3\x93", 'o'}, {"\xC3\x9A", 'u'}, {"\xC3\x9C", 'u'}, {"\xC3\x91", 'n'}, {"\xC3\xA0", 'a'},
      {"\xC3\xA8", 'e'}, {"\xC3\xB2", 'o'}, {"\xC3\xA4", 'a'}, {"\xC3\xB6", 'o'}, {"\xC3\xA7", 'c'},
  };
  std::string out;
  const std::string t = trim(nombre);
  for (std::size_t i = 0; i < t.size();) {
    bool acento = false;
    for (const auto& [utf8, letra] : kAcentos) {
      // Every entry of the table is two bytes long, which is why two bytes are compared and
      // skipped. At the last byte the comparison sees a shorter text and does not match.
      if (t.compare(i, 2, utf8) == 0) {
        out += letra;
        i += 2;
        acento = true;
        break;
      }
    }
    if (acento) continue;
    const unsigned char c = static_cast<unsigned char>(t[i++]);
    if (c == ' ' || c == '-' || c == '.' || c == '/' || c == '_' || c == '\t') {
      // An underscore is added only after some other character, so the key has none at its start
      // and no two in a row.
      if (!out.empty() && out.back() != '_') out += '_';
    } else if (c < 0x80) {
      out += static_cast<char>(std::tolower(c));
    } else {
      // Bytes of letters outside the accent table are kept as they are, so such a header stays
      // distinct and can be listed among the unknown columns.
      out += static_cast<char>(c);
    }
  }
  while (!out.empty() && out.back() == '_') out.pop_back();
  return out;
}

// ---- records -------------------------------------------------------------------------

namespace {

// libcsv reports each field and each record's end through callbacks.
struct Lector {
  csv_parser p{};
  int linea = 0;         // line being fed
  int inicio = 0;        // line the record in progress starts on
  std::vector<std::string> campos;
  std::vector<RegistroCsv> registros;
};

// The field is copied because libcsv reuses its buffer for the next one. A null pointer is taken
// as an empty field.
void al_campo(void* s, std::size_t len, void* data) {
  auto* l = static_cast<Lector*>(data);
  l->campos.emplace_back(s ? static_cast<const char*>(s) : "", s ? len : 0);
}

void al_registro(int, void* data) {
  auto* l = static_cast<Lector*>(data);
  l->registros.push_back({l->inicio, std::move(l->campos)});
  // A moved-from vector is valid but its content is unspecified, so it is cleared before the next
  // record adds to it.
  l->campos.clear();
}

// The separator is the one of ";" and "," the header line holds more of
// outside quotes; "," when it holds neither.
char separador_de(std::string_view texto) {
  int puntoycoma = 0, coma = 0;
  bool comillas = false;
  // The header is the first line that holds anything.
  const std::size_t inicio = texto.find_first_not_of(" \t\r\n");
  if (inicio == std::string_view::npos) return ',';
  // Goes back from the first visible character to the start of its line, dropping the blank lines
  // above the header while keeping the header's own leading blanks.
  texto.remove_prefix(texto.rfind('\n', inicio) == std::string_view::npos ? 0 : texto.rfind('\n', inicio) + 1);
  for (const char c : texto) {
    if (c == '"') comillas = !comillas;
    else if (!comillas && (c == '\n' || c == '\r')) break;
    else if (!comillas && c == ';') ++puntoycoma;
    else if (!comillas && c == ',') ++coma;
  }
  // A tie goes to the comma: "a;b,c" holds one of each and is split at the comma.
  return puntoycoma > coma ? ';' : ',';
}

// A row of bare separators such as ";;;" counts as empty, and so does one with no fields.
// Spreadsheets often leave such rows at the end of a file.
bool registro_vacio(const RegistroCsv& r) {
  return std::all_of(r.campos.begin(), r.campos.end(), [](const std::string& c) { return trim(c).empty(); });
}

}  // namespace

// Turns raw bytes into a header and its data records. Throws EntradaInvalida when a quote is never
// closed or no row holds any text; a header with no data rows is accepted and gives an empty list
// of records.
ArchivoCsv leer_csv(std::string_view bytes) {
  ArchivoCsv a;
  const std::string texto = texto_utf8(bytes, &a.windows1252);
  // The separator is sought in the converted text, so a byte order mark is already gone.
  a.separador = separador_de(texto);

  Lector l;
  if (csv_init(&l.p, 0) != 0) throw std::runtime_error("No se pudo preparar la lectura del archivo.");
  csv_set_delim(&l.p, static_cast<unsigned char>(a.separador));
  // Fed one line at a time, so each record knows the line it starts on: a
  // record begins on the line fed while the parser had no row begun.
  std::size_t pos = 0;
  bool ok = true;
  while (pos < texto.size() && ok) {
    std::size_t fin = texto.find('\n', pos);
    fin = fin == std::string::npos ? texto.size() : fin + 1;
    ++l.linea;
    if (l.p.pstate == 0) l.inicio = l.linea;
    // libcsv returns how many bytes it consumed, and fewer than it was given means it stopped on
    // an error.
    ok = csv_parse(&l.p, texto.data() + pos, fin - pos, al_campo, al_registro, &l) == fin - pos;
    pos = fin;
  }
  // A quoted field still open at the end swallowed the rest of the file.
  const bool abierto = ok && l.p.pstate == 2 && l.p.quoted;
  const int inicio_abierto = l.inicio;
  // Delivers the last record when the file does not end in a line break.
  if (ok && !abierto) csv_fini(&l.p, al_campo, al_registro, &l);
  // Freed before either error is thrown, so that both of those exits release the parser's buffer.
  csv_free(&l.p);
  if (!ok) throw std::runtime_error("No se pudo leer el archivo: memoria insuficiente.");
  if (abierto) {
    throw EntradaInvalida("Linea " + std::to_string(inicio_abierto) +
                          ": comillas sin cerrar hasta el final del archivo.");
  }

  std::vector<RegistroCsv>& rs = l.registros;
  auto it = std::find_if(rs.begin(), rs.end(), [](const RegistroCsv& r) { return !registro_vacio(r); });
  if (it == rs.end()) throw EntradaInvalida("El archivo esta vacio: falta la linea de encabezado.");
  a.linea_encabezado = it->linea;
  a.encabezado = std::move(it->campos);
  for (++it; it != rs.end(); ++it) {
    // Empty rows are dropped but the others keep their own line numbers, so messages still point
    // at the right place in the file.
    if (!registro_vacio(*it)) a.registros.push_back(std::move(*it));
  }
  return a;
}

ArchivoCsv leer_archivo_csv(const std::string& ruta) {
  // Read as binary so the decoder gets the exact bytes, with no line-end conversion on Windows.
  std::ifstream in(ruta, std::ios::binary);
  if (!in) throw EntradaInvalida("No se pudo abrir el archivo " + ruta + ".");
  std::ostringstream ss;
  // An empty file adds nothing to the stream, and leer_csv then refuses the empty text for lack of
  // a header.
  ss << in.rdbuf();
  return leer_csv(ss.str());
}

// ---- decimal habit -------------------------------------------------------------------

namespace {

// What one number cell says about the file's habit. A mark followed by
// exactly three digits after one to three leading digits ("1.234", "1,234")
// could be either a decimal or a thousands mark: weak evidence only.
enum class Evidencia { ninguna, punto, coma, punto_debil, coma_debil };

// Accepts an optional sign, then digits, points and commas with at least one digit. It does not
// judge where the marks stand: "1.2,3.4" passes here and is dealt with by normalizar_decimal. A
// blank or a currency sign inside the cell makes it no number.
bool parece_numero(std::string_view s) {
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  bool digito = false;
  for (const char c : s) {
    if (c >= '0' && c <= '9') digito = true;
    else if (c != '.' && c != ',') return false;
  }
  return digito;
}

Evidencia evidencia(std::string_view celda) {
  std::string s = trim(celda);
  if (!parece_numero(s)) return Evidencia::ninguna;
  if (s[0] == '-' || s[0] == '+') s.erase(0, 1);
  const auto puntos = std::count(s.begin(), s.end(), '.');
  const auto comas = std::count(s.begin(), s.end(), ',');
  if (puntos == 0 && comas == 0) return Evidencia::ninguna;
  // With both marks present the last one is the decimal mark: "1.234,56" speaks for the comma and
  // "1,234.56" for the point.
  if (puntos > 0 && comas > 0) return s.rfind(',') > s.rfind('.') ? Evidencia::coma : Evidencia::punto;
  const char marca = puntos > 0 ? '.' : ',';
  const bool es_punto = marca == '.';
  // A number has one decimal mark at most, so a repeated mark separates thousands and the other
  // one must be the decimal: "1.234.567" speaks for the comma.
  if ((es_punto ? puntos : comas) > 1) return es_punto ? Evidencia::coma : Evidencia::punto;  // thousands
  const std::size_t i = s.find(marca);
  // A leading zero rules out thousands, so "0.125" is strong evidence for the point, and so is
  // "1234.567", whose four leading digits would not form a group. "1.234" stays ambiguous.
  const bool ambigua = s.size() - i - 1 == 3 && i >= 1 && i <= 3 && s[0] != '0';
  if (ambigua) return es_punto ? Evidencia::punto_debil : Evidencia::coma_debil;
  return es_punto ? Evidencia::punto : Evidencia::coma;
}

// Names at most ten lines so that a message on a large file stays readable: thirteen lines give
// the first ten followed by " y 3 mas".
std::string lista_lineas(const std::vector<int>& lineas) {
  std::string out;
  const std::size_t n = std::min<std::size_t>(lineas.size(), 10);
  for (std::size_t i = 0; i < n; ++i) out += (i ? ", " : "") + std::to_string(lineas[i]);
  if (lineas.size() > n) out += " y " + std::to_string(lineas.size() - n) + " mas";
  return out;
}

}  // namespace

// Rewrites a number with a point for decimals and no thousands marks. Under the comma habit
// "-1.234,5" becomes "-1234.5". A cell that does not fit the habit is returned untouched, so the
// form judges the text as typed instead of a guessed figure.
std::string normalizar_decimal(std::string_view celda, HabitoDecimal habito) {
  const std::string t = trim(celda);
  if (!parece_numero(t)) return std::string(celda);
  std::string signo, s = t;
  if (s[0] == '-' || s[0] == '+') {
    signo = s.substr(0, 1);
    s.erase(0, 1);
  }
  const char decimal = habito == HabitoDecimal::coma ? ',' : '.';
  const char miles = habito == HabitoDecimal::coma ? '.' : ',';
  const std::size_t d = s.find(decimal);
  // Two decimal marks cannot be one number, so the cell goes back as it came.
  if (d != std::string::npos && s.find(decimal, d + 1) != std::string::npos) return std::string(celda);
  // When there is no decimal mark d is npos, and substr then takes the whole text as the integer
  // part.
  std::string entero = s.substr(0, d);
  const std::string fraccion = d == std::string::npos ? std::string() : s.substr(d + 1);
  // A thousands mark after the decimal one, as in "1,234.5" under the comma habit, shows that the
  // cell was written the other way round.
  if (fraccion.find(miles) != std::string::npos) return std::string(celda);
  if (entero.find(miles) != std::string::npos) {
    // Thousands groups: one to three digits, then groups of exactly three.
    std::vector<std::string> grupos;
    std::size_t a = 0;
    for (std::size_t b; (b = entero.find(miles, a)) != std::string::npos; a = b + 1) {
      grupos.push_back(entero.substr(a, b - a));
    }
    grupos.push_back(entero.substr(a));
    if (grupos[0].empty() || grupos[0].size() > 3) return std::string(celda);
    for (std::size_t g = 1; g < grupos.size(); ++g) {
      // Under the point habit "12,5" splits into "12" and "5"; the second group is too short, so
      // the cell is left alone and does not turn into 125.
      if (grupos[g].size() != 3) return std::string(celda);
    }
    entero.clear();
    for (const std::string& g : grupos) entero += g;
  }
  return signo + entero + (d == std::string::npos ? std::string() : "." + fraccion);
}

// ---- preview and import ----------------------------------------------------------------

namespace {

std::string plural(int n, const char* singular, const char* varios) {
  return std::to_string(n) + " " + (n == 1 ? singular : varios);
}

// How the file's columns map to the kind's, and how its numbers are written.
struct Mapa {
  std::vector<int> indice;  // per column of the kind: its field in a record, -1 when absent
  std::size_t campos = 0;   // fields of the header
  HabitoDecimal habito = HabitoDecimal::punto;
  std::vector<std::string> avisos;
};

// Settles what holds for the whole file before any record is written. It throws on a repeated
// column, on a missing required one and on mixed decimal marks, because each of these would put
// every record in doubt.
Mapa mapear(TipoImportacion tipo, const ArchivoCsv& a) {
  const auto& cols = columnas_importacion(tipo);
  Mapa m;
  m.indice.assign(cols.size(), -1);
  m.campos = a.encabezado.size();
  std::vector<std::string> desconocidas;
  for (std::size_t i = 0; i < a.encabezado.size(); ++i) {
    const std::string k = clave_columna(a.encabezado[i]);
    if (k.empty()) continue;
    bool conocida = false;
    for (std::size_t c = 0; c < cols.size() && !conocida; ++c) {
      bool nombra = k == cols[c].nombre;
      // An alias and the proper name lead to the same column, so a header with both "precio" and
      // "precio_bs" is refused as a repeat.
      for (const char* al : cols[c].alias) nombra = nombra || k == al;
      if (!nombra) continue;
      conocida = true;
      if (m.indice[c] >= 0) {
        throw EntradaInvalida("La columna " + std::string(cols[c].nombre) + " aparece dos veces.");
      }
      m.indice[c] = static_cast<int>(i);
    }
    // An unknown column does not stop the import; it is named in a notice and its cells are
    // ignored.
    if (!conocida) desconocidas.push_back(trim(a.encabezado[i]));
  }
  std::string faltan;
  for (std::size_t c = 0; c < cols.size(); ++c) {
    if (cols[c].obligatoria && m.indice[c] < 0) faltan += (faltan.empty() ? "" : ", ") + std::string(cols[c].nombre);
  }
  if (!faltan.empty()) throw EntradaInvalida("Faltan columnas obligatorias: " + faltan + ".");

  // The decimal habit, from every number of the decimal columns.
  std::vector<int> con_coma, con_punto, coma_debil, punto_debil;
  for (const RegistroCsv& r : a.registros) {
    // Such a row may have been split at a stray separator, so its cells may sit under the wrong
    // columns and must not count as evidence.
    if (r.campos.size() > m.campos) continue;  // refused on its own
    for (std::size_t c = 0; c < cols.size(); ++c) {
      if (!cols[c].decimal || m.indice[c] < 0 || static_cast<std::size_t>(m.indice[c]) >= r.campos.size()) continue;
      const Evidencia e = evidencia(r.campos[static_cast<std::size_t>(m.indice[c])]);
      if (e == Evidencia::coma) con_coma.push_back(r.linea);
      else if (e == Evidencia::punto) con_punto.push_back(r.linea);
      else if (e == Evidencia::coma_debil) coma_debil.push_back(r.linea);
      else if (e == Evidencia::punto_debil) punto_debil.push_back(r.linea);
    }
  }
  // Records come in file order, so equal line numbers are neighbours and unique needs no sort.
  // They repeat when one row has several decimal cells.
  const auto unicas = [](std::vector<int>& v) { v.erase(std::unique(v.begin(), v.end()), v.end()); };
  unicas(con_coma);
  unicas(con_punto);
  unicas(coma_debil);
  unicas(punto_debil);
  const auto mezcla = [](const std::vector<int>& coma, const std::vector<int>& punto) {
    throw EntradaInvalida("El archivo mezcla decimales con coma (lineas " + lista_lineas(coma) +
                          ") y con punto (lineas " + lista_lineas(punto) +
                          "). Use una sola forma en todo el archivo.");
  };
  // Strong evidence decides alone, and weak evidence counts only without it. In a file with
  // "12,50" and "1.234" the comma wins, and the second cell is later read as 1234. With no
  // evidence at all the point set in Mapa stands.
  if (!con_coma.empty() && !con_punto.empty()) mezcla(con_coma, con_punto);
  if (!con_coma.empty()) m.habito = HabitoDecimal::coma;
  else if (!con_punto.empty()) m.habito = HabitoDecimal::punto;
  else if (!coma_debil.empty() && !punto_debil.empty()) mezcla(coma_debil, punto_debil);
  else if (!coma_debil.empty()) m.habito = HabitoDecimal::coma;

  std::string leido = std::string("Separador '") + a.separador + "', decimales con " +
                      (m.habito == HabitoDecimal::coma ? "coma" : "punto") +
                      (a.windows1252 ? ", texto Windows-1252." : ", texto UTF-8.");
  // The first notice tells how the file was read, so a wrong separator or decimal habit can be
  // noticed in the preview.
  m.avisos.push_back(leido);
  if (!desconocidas.empty()) {
    std::string s = "Columnas desconocidas (no se importan): ";
    for (std::size_t i = 0; i < desconocidas.size(); ++i) s += (i ? ", " : "") + desconocidas[i];
    m.avisos.push_back(s + ".");
  }
  return m;
}

// One record's cells by the kind's columns: trimmed, numbers in the form's
// habit, empty for a column the file lacks.
std::vector<std::string> celdas_de(const Mapa& m, const std::vector<ColumnaImportacion>& cols,
                                   const RegistroCsv& r) {
  std::vector<std::string> out(cols.size());
  for (std::size_t c = 0; c < cols.size(); ++c) {
    const int i = m.indice[c];
    // A row shorter than the header is accepted, and its missing cells at the end count as empty.
    if (i < 0 || static_cast<std::size_t>(i) >= r.campos.size()) continue;
    const std::string t = trim(r.campos[static_cast<std::size_t>(i)]);
    out[c] = cols[c].decimal ? normalizar_decimal(t, m.habito) : t;
  }
  return out;
}

std::string num(double v, int dec) { return fmt_num(v, dec); }

// What a kind does with one record: the key an existing record is found by,
// the write through the form's own domain function, and the stored values.
class Manejador {
 public:
  virtual ~Manejador() = default;
  // The key repeated records are told apart by ("" when the kind has none),
  // with the words that name it in a message ("El codigo MP-1").
  virtual std::string clave(const std::vector<std::string>& c) const = 0;
  virtual std::string nombre_clave(const std::vector<std::string>& c) const = 0;
  virtual std::optional<long long> existente(Base& db, const std::vector<std::string>& c) = 0;
  virtual long long escribir(Base& db, const std::vector<std::string>& c,
                             std::optional<long long> id) = 0;
  virtual std::vector<std::string> guardado(Base& db, long long id) = 0;
  virtual std::string duplicado() const { return kMsgDuplicado; }
};

// Columns of each kind, in columnas_importacion order.
namespace mat { enum { codigo, descripcion, unidad, tipo, categoria, proveedor, precio, stock_min, presentacion, cant_pres }; }
namespace sal { enum { codigo, cantidad, costo, fecha }; }
namespace tra { enum { cedula, nombre, cargo, depto, tipo_mo, ingreso, salario, riesgo, dias_util, dias_bono }; }
namespace ipc { enum { anio, mes, valor, fuente }; }

// Runs a bound search and gives the first column of its first row, or nothing when there is none.
// The reset readies the statement for the next record, and clearing the bindings keeps a key from
// carrying over.
std::optional<long long> id_de(Sentencia& q) {
  std::optional<long long> out;
  if (q.executeStep()) out = q.getColumn(0).getInt64();
  q.reset();
  q.clearBindings();
  return out;
}

class Materiales : public Manejador {
 public:
  explicit Materiales(Base& db)
      : buscar_(db, "SELECT id FROM materiales WHERE codigo = ?"),
        leer_(db,
              "SELECT m.codigo, m.descripcion, m.unidad_medida, m.tipo, c.nombre AS categoria,"
              " m.proveedor, m.precio_unitario_bs, m.stock_minimo, m.presentacion_comercial,"
              " m.cantidad_por_presentacion FROM materiales m"
              " LEFT JOIN categorias_material c ON c.id = m.categoria_id WHERE m.id = ?") {}
  std::string clave(const std::vector<std::string>& c) const override { return c[mat::codigo]; }
  std::string nombre_clave(const std::vector<std::string>& c) const override {
    return "El codigo " + c[mat::codigo];
  }
  std::optional<long long> existente(Base&, const std::vector<std::string>& c) override {
    buscar_.bind(1, c[mat::codigo]);
    return id_de(buscar_);
  }
  // The form is filled from the cells alone and nothing is taken from the stored material. On an
  // update, too, a column the file lacks therefore reaches the form as an empty text, or as the
  // form's own default for unidad and tipo.
  long long escribir(Base& db, const std::vector<std::string>& c,
                     std::optional<long long> id) override {
    MaterialForm f;
    f.codigo = c[mat::codigo];
    f.descripcion = c[mat::descripcion];
    // An empty cell is what the form's combo shows first.
    if (!c[mat::unidad].empty()) f.unidad_medida = c[mat::unidad];
    if (!c[mat::tipo].empty()) f.tipo = c[mat::tipo];
    f.categoria = c[mat::categoria];
    f.proveedor = c[mat::proveedor];
    f.precio_unitario_bs = c[mat::precio];
    f.stock_minimo = c[mat::stock_min];
    f.presentacion_comercial = c[mat::presentacion];
    f.cantidad_por_presentacion = c[mat::cant_pres];
    return guardar_material(db, id, leer_material(f));
  }
  // Reads the row back instead of echoing the cells, so the preview shows what the domain stored,
  // defaults and rounding included. The values must follow the order of columnas_vista.
  std::vector<std::string> guardado(Base&, long long id) override {
    leer_.bind(1, static_cast<int64_t>(id));
    std::vector<std::string> out;
    if (leer_.executeStep()) {
      out = {col_text(leer_, "codigo"), col_text(leer_, "descripcion"), col_text(leer_, "unidad_medida"),
             col_text(leer_, "tipo"), col_text(leer_, "categoria"), col_text(leer_, "proveedor"),
             num(col_double(leer_, "precio_unitario_bs"), 4), num(col_double(leer_, "stock_minimo"), 2),
             col_text(leer_, "presentacion_comercial"), num(col_double(leer_, "cantidad_por_presentacion"), 2)};
    }
    // Resetting ends the read before the savepoint is released or rolled back, and lets the next
    // record bind its id.
    leer_.reset();
    return out;
  }
  std::string duplicado() const override { return "Ya existe un material con ese codigo."; }

 private:
  Sentencia buscar_, leer_;
};

// The id here is that of an inventory movement, not of a material. With an empty key and no
// existing record, an accepted row always counts as new, and the option to update has no effect on
// this kind.
class SaldosIniciales : public Manejador {
 public:
  explicit SaldosIniciales(Base& db)
      : lote_(db),
        leer_(db,
              "SELECT m.codigo, m.descripcion, mv.fecha, mv.cantidad, mv.costo_unitario, mv.costo_total"
              " FROM movimientos_inventario mv JOIN materiales m ON m.id = mv.material_id WHERE mv.id = ?") {}
  // The domain itself refuses a second opening balance of a material.
  std::string clave(const std::vector<std::string>&) const override { return {}; }
  std::string nombre_clave(const std::vector<std::string>&) const override { return {}; }
  std::optional<long long> existente(Base&, const std::vector<std::string>&) override {
    return std::nullopt;
  }
  long long escribir(Base& db, const std::vector<std::string>& c,
                     std::optional<long long>) override {
    const SaldoInicialForm f{c[sal::codigo], c[sal::cantidad], c[sal::costo], c[sal::fecha]};
    return lote_.registrar(leer_saldo_inicial(db, f));
  }
  std::vector<std::string> guardado(Base&, long long id) override {
    leer_.bind(1, static_cast<int64_t>(id));
    std::vector<std::string> out;
    if (leer_.executeStep()) {
      out = {col_text(leer_, "codigo"), col_text(leer_, "descripcion"), col_text(leer_, "fecha"),
             num(col_double(leer_, "cantidad"), 2), num(col_double(leer_, "costo_unitario"), 4),
             fmt_bs(col_double(leer_, "costo_total"))};
    }
    leer_.reset();
    return out;
  }

 private:
  LoteSaldosIniciales lote_;  // one set of statements for the whole file
  Sentencia leer_;
};

class Trabajadores : public Manejador {
 public:
  explicit Trabajadores(Base& db)
      : buscar_(db, "SELECT id FROM trabajadores WHERE cedula = ?"),
        leer_(db,
              "SELECT t.cedula, t.nombre, t.cargo, d.nombre AS depto, t.tipo_mo, t.fecha_ingreso,"
              " t.salario_basico_mensual, t.riesgo_ivss, t.dias_utilidades, t.dias_bono_vacacional"
              " FROM trabajadores t LEFT JOIN departamentos d ON d.id = t.departamento_id WHERE t.id = ?") {}
  std::string clave(const std::vector<std::string>& c) const override { return c[tra::cedula]; }
  std::string nombre_clave(const std::vector<std::string>& c) const override {
    return "La cedula " + c[tra::cedula];
  }
  // Searches with the cedula as it stands in the file, trimmed but not otherwise changed.
  std::optional<long long> existente(Base&, const std::vector<std::string>& c) override {
    buscar_.bind(1, c[tra::cedula]);
    return id_de(buscar_);
  }
  // Unlike a material's unit and type, empty cells are passed on as they are, so the defaults for
  // tipo_mo, riesgo and the days are left to save_trab.
  long long escribir(Base& db, const std::vector<std::string>& c,
                     std::optional<long long> id) override {
    TrabajadorForm f;
    f.cedula = c[tra::cedula];
    f.nombre = c[tra::nombre];
    f.cargo = c[tra::cargo];
    f.departamento = c[tra::depto];
    f.tipo_mo = c[tra::tipo_mo];
    f.fecha_ingreso = c[tra::ingreso];
    f.salario = c[tra::salario];
    f.riesgo_ivss = c[tra::riesgo];
    f.dias_utilidades = c[tra::dias_util];
    f.dias_bono_vacacional = c[tra::dias_bono];
    return save_trab(db, id, f).id;
  }
  std::vector<std::string> guardado(Base&, long long id) override {
    leer_.bind(1, static_cast<int64_t>(id));
    std::vector<std::string> out;
    if (leer_.executeStep()) {
      out = {col_text(leer_, "cedula"), col_text(leer_, "nombre"), col_text(leer_, "cargo"),
             col_text(leer_, "depto"), col_text(leer_, "tipo_mo"), col_text(leer_, "fecha_ingreso"),
             num(col_double(leer_, "salario_basico_mensual"), 2), col_text(leer_, "riesgo_ivss"),
             std::to_string(col_int(leer_, "dias_utilidades")),
             std::to_string(col_int(leer_, "dias_bono_vacacional"))};
    }
    leer_.reset();
    return out;
  }
  std::string duplicado() const override { return kMsgCedulaDuplicada; }

 private:
  Sentencia buscar_, leer_;
};

class Inpc : public Manejador {
 public:
  explicit Inpc(Base& db)
      : buscar_(db, "SELECT id FROM inpc_indices WHERE anio = ? AND mes = ? ORDER BY id LIMIT 1"),
        leer_(db, "SELECT anio, mes, valor, fuente FROM inpc_indices WHERE id = ?") {}
  // The key is built from the parsed year and month, not from the typed text. If either is not a
  // whole number the key is empty, so the repeat check is skipped and the row goes on to
  // save_inpc.
  std::string clave(const std::vector<std::string>& c) const override {
    const auto anio = parse_entero(c[ipc::anio]);
    const auto mes = parse_entero(c[ipc::mes]);
    return anio && mes ? periodo_label(*anio, *mes) : std::string();
  }
  std::string nombre_clave(const std::vector<std::string>& c) const override { return "El INPC de " + clave(c); }
  // The table is searched by year and month; should several rows share them, the lowest id is
  // taken, so the answer does not vary between runs.
  std::optional<long long> existente(Base&, const std::vector<std::string>& c) override {
    const auto anio = parse_entero(c[ipc::anio]);
    const auto mes = parse_entero(c[ipc::mes]);
    if (!anio || !mes) return std::nullopt;
    buscar_.bind(1, static_cast<int64_t>(*anio));
    buscar_.bind(2, static_cast<int64_t>(*mes));
    return id_de(buscar_);
  }
  long long escribir(Base& db, const std::vector<std::string>& c,
                     std::optional<long long> id) override {
    // save_inpc is told only whether the period exists, not which id it has, and returns the id
    // that guardado then reads.
    return save_inpc(db, InpcForm{c[ipc::anio], c[ipc::mes], c[ipc::valor], c[ipc::fuente]}, id.has_value());
  }
  std::vector<std::string> guardado(Base&, long long id) override {
    leer_.bind(1, static_cast<int64_t>(id));
    std::vector<std::string> out;
    if (leer_.executeStep()) {
      out = {std::to_string(col_int(leer_, "anio")), std::to_string(col_int(leer_, "mes")),
             num(col_double(leer_, "valor"), 4), col_text(leer_, "fuente")};
    }
    leer_.reset();
    return out;
  }

 private:
  Sentencia buscar_, leer_;
};

std::unique_ptr<Manejador> manejador(Base& db, TipoImportacion tipo) {
  switch (tipo) {
    case TipoImportacion::materiales: return std::make_unique<Materiales>(db);
    case TipoImportacion::saldos_iniciales: return std::make_unique<SaldosIniciales>(db);
    case TipoImportacion::trabajadores: return std::make_unique<Trabajadores>(db);
    case TipoImportacion::inpc: return std::make_unique<Inpc>(db);
  }
  // Reached only by a value outside the enum. It throws because, unlike the heading functions,
  // there is no harmless handler to return.
  throw std::logic_error("tipo de importacion");
}

std::string en_linea(int linea, const std::string& mensaje) {
  return "Linea " + std::to_string(linea) + ": " + mensaje;
}

constexpr std::size_t kCadaProgreso = 100;

}  // namespace

// Each count takes its own singular or plural, and zero takes the plural: "3 nuevas, 1
// actualizada, 0 existentes sin cambios, 2 rechazadas."
std::string ResultadoImportacion::resumen() const {
  std::string s = plural(nuevas, "nueva", "nuevas") + ", " + plural(actualizadas, "actualizada", "actualizadas") +
                  ", " + plural(existentes, "existente sin cambios", "existentes sin cambios") + ", " +
                  plural(rechazadas, "rechazada", "rechazadas") + ".";
  return s;
}

// Works inside a transaction the caller has opened and never commits it. The result holds one row
// for each record, in file order, and each row adds to exactly one of the four counts. An
// exception from here means the whole run is to be abandoned, not that a record was refused.
ResultadoImportacion procesar_importacion(Base& db, TipoImportacion tipo,
                                          const ArchivoCsv& archivo, const OpcionesImportacion& op,
                                          const ProgresoImportacion& progreso) {
  const auto& cols = columnas_importacion(tipo);
  const Mapa mapa = mapear(tipo, archivo);
  std::unique_ptr<Manejador> h = manejador(db, tipo);

  ResultadoImportacion r;
  r.tipo = tipo;
  r.columnas = columnas_vista(tipo);
  r.avisos = mapa.avisos;
  r.filas.reserve(archivo.registros.size());
  std::map<std::string, int> vistas;  // key -> first line that named it

  const std::size_t total = archivo.registros.size();
  // Asked once before the first record, so a cancellation can take effect before anything is
  // written. An empty progress function is skipped.
  if (progreso && !progreso(0, total)) throw EntradaInvalida(kMsgImportacionCancelada);
  for (std::size_t n = 0; n < total; ++n) {
    const RegistroCsv& reg = archivo.registros[n];
    FilaImportacion fila;
    fila.linea = reg.linea;
    const auto rechazar = [&](const std::string& mensaje) {
      fila.estado = EstadoFila::rechazada;
      fila.mensaje = en_linea(reg.linea, mensaje);
    };
    // Only longer rows are refused. An extra field usually means an unquoted separator inside a
    // value, which shifts the cells after it.
    if (reg.campos.size() > mapa.campos) {
      rechazar("La fila tiene mas campos que el encabezado; revise separadores y comillas.");
    } else {
      const std::vector<std::string> c = celdas_de(mapa, cols, reg);
      const std::string clave = h->clave(c);
      // An empty key never matches, so kinds or rows without one are not compared with each other.
      const auto previa = clave.empty() ? vistas.end() : vistas.find(clave);
      if (previa != vistas.end()) {
        rechazar(h->nombre_clave(c) + " ya aparece en la linea " + std::to_string(previa->second) + ".");
      } else {
        // The key is noted before the write is tried, so a later row with the same key is refused
        // even when this one fails. The line kept is that of the first appearance.
        if (!clave.empty()) vistas.emplace(clave, reg.linea);
        // Each record in its own savepoint: a refusal leaves nothing of it,
        // and a record the options keep unwritten is undone after it was
        // checked by the very write that would store it.
        db.exec("SAVEPOINT fila");
        try {
          // The search comes before the write; afterwards the record would find itself and a new
          // row would be counted as an update.
          const std::optional<long long> id = h->existente(db, c);
          const long long guardado = h->escribir(db, c, id);
          // Read before any rollback, while the written row is still there. A row marked existente
          // thus shows what the file would have stored, not what the database keeps.
          fila.celdas = h->guardado(db, guardado);
          if (id && !op.actualizar_existentes) {
            fila.estado = EstadoFila::existente;
            fila.mensaje = en_linea(reg.linea, h->nombre_clave(c) + " ya existe; no se actualiza.");
            db.exec("ROLLBACK TO fila");
          } else {
            fila.estado = id ? EstadoFila::actualizada : EstadoFila::nueva;
          }
        } catch (const EntradaInvalida& e) {
          db.exec("ROLLBACK TO fila");
          rechazar(e.what());
        } catch (const std::exception& e) {
          // The store's refusal by a rule of the books is this record's
          // alone, in the same words on either engine; any other failure of
          // the engine (busy, a full disk, a lost link, another user's lock)
          // is no record's, and ends the import with nothing written.
          if (!es_rechazo_de_regla(e)) throw;
          db.exec("ROLLBACK TO fila");
          rechazar(mensaje_store(e, h->duplicado()));
        }
        // ROLLBACK TO undoes the work but leaves the savepoint open, so every row that stays in
        // the loop passes through here. Without it the savepoints would pile up, one inside
        // another.
        db.exec("RELEASE fila");
      }
    }
    switch (fila.estado) {
      case EstadoFila::nueva: ++r.nuevas; break;
      case EstadoFila::actualizada: ++r.actualizadas; break;
      case EstadoFila::existente: ++r.existentes; break;
      case EstadoFila::rechazada: ++r.rechazadas; break;
    }
    r.filas.push_back(std::move(fila));
    // Reports every hundred records and at the last one: 250 records give 0, 100, 200 and 250. The
    // call stands outside the try block, so a cancellation leaves the function instead of being
    // counted as a refused record.
    if (progreso && ((n + 1) % kCadaProgreso == 0 || n + 1 == total) && !progreso(n + 1, total)) {
      throw EntradaInvalida(kMsgImportacionCancelada);
    }
  }
  return r;
}

// Runs the real writes, so what it reports comes from the same checks and conversions the import
// applies. It therefore opens a write transaction, with the locking that brings, although nothing
// is kept.
ResultadoImportacion vista_previa(TipoImportacion tipo, const ArchivoCsv& archivo,
                                  const OpcionesImportacion& op, const ProgresoImportacion& progreso) {
  Escritura w;  // never committed: the preview leaves nothing behind
  return procesar_importacion(w.db(), tipo, archivo, op, progreso);
}

ResultadoImportacion importar(TipoImportacion tipo, const ArchivoCsv& archivo, const OpcionesImportacion& op,
                              const ProgresoImportacion& progreso) {
  Escritura w;
  ResultadoImportacion r = procesar_importacion(w.db(), tipo, archivo, op, progreso);
  // With this option a single refused row keeps the whole file out: the function returns before
  // the commit and escrito is not set. Without it the accepted rows are stored, and the refused
  // ones have already been undone by their savepoints.
  if (op.solo_sin_errores && r.rechazadas > 0) return r;
  w.commit();
  // Set only after the commit has returned, so a commit that throws never yields a result marked
  // as written.
  r.escrito = true;
  return r;
}

}  // namespace tavik
