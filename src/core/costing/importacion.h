#pragma once
// Data in from a spreadsheet: the material catalog, the opening stock, the
// workers and the INPC series, each read from a CSV file as a spreadsheet
// saves it.
//
// A file goes through three steps:
// 1. leer_csv: the bytes become text and records. Valid UTF-8 is taken as
//    UTF-8, anything else as Windows-1252 (what a spreadsheet in Spanish
//    saves by default). The separator (";" or ",") is the one the header
//    line holds outside quotes. Fields are split by libcsv, so quoted fields
//    may hold separators, quotes and line breaks. Each record keeps the line
//    of the file it starts on.
// 2. vista_previa: every record is written by the same domain function the
//    form calls (guardar_material, registrar_saldo_inicial, save_trab,
//    save_inpc), each inside its own savepoint of one transaction that is
//    rolled back at the end. A refused record gives the form's own message
//    ("Linea 17: Salario basico invalido: use numeros con punto decimal."),
//    an accepted one the values as they are stored. Nothing stays written.
// 3. importar: the same run, committed in one transaction: every accepted
//    record, or nothing when `solo_sin_errores` is chosen and some record was
//    refused.
// Records whose key (material code, cedula, year and month) is already
// stored are reported as existing and written only with
// `actualizar_existentes`. The whole file is refused (EntradaInvalida) when
// a required column is missing, a column is named twice, or its numbers mix
// the decimal comma with the decimal point.
#include <SQLiteCpp/SQLiteCpp.h>

#include "utils/base.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "costing/dominio.h"

namespace tavik {

enum class TipoImportacion { materiales, saldos_iniciales, trabajadores, inpc };

// "Materiales", "Saldos Iniciales", "Trabajadores", "Indices INPC".
const char* titulo_importacion(TipoImportacion tipo);

// One column a file may hold. Header names are compared without regard to
// case, accents, blanks or hyphens ("Precio Bs" names precio_bs); `alias`
// lists other names accepted for it.
struct ColumnaImportacion {
  const char* nombre;
  bool obligatoria;
  bool decimal;  // read with the file's decimal habit
  const char* ejemplo;
  const char* descripcion;
  std::vector<const char*> alias = {};
};
const std::vector<ColumnaImportacion>& columnas_importacion(TipoImportacion tipo);

// The titles of the values a preview shows for each stored row.
std::vector<std::string> columnas_vista(TipoImportacion tipo);

// The template of a kind: the header line and one example line, ";"
// separated, decimals with a point.
std::string plantilla_csv(TipoImportacion tipo);
// Writes the template to `ruta` (std::runtime_error when it cannot).
void guardar_plantilla(TipoImportacion tipo, const std::string& ruta);

// ---- reading the file ------------------------------------------------------------

struct RegistroCsv {
  int linea = 0;  // line of the file the record starts on (the header is line 1)
  std::vector<std::string> campos;
};

struct ArchivoCsv {
  char separador = ',';
  bool windows1252 = false;  // the bytes were not UTF-8 and were converted
  int linea_encabezado = 1;
  std::vector<std::string> encabezado;
  std::vector<RegistroCsv> registros;  // without the header and blank records
};

// The text of `bytes` as UTF-8: unchanged when it is valid UTF-8 (a leading
// byte order mark dropped), else read as Windows-1252.
std::string texto_utf8(std::string_view bytes, bool* era_windows1252 = nullptr);

// Reads a CSV file's bytes. Refuses (EntradaInvalida) a file without a
// header line and one whose last quoted field never closes.
ArchivoCsv leer_csv(std::string_view bytes);
// The same from a file on disk; a file that cannot be read is refused.
ArchivoCsv leer_archivo_csv(const std::string& ruta);

// A header name as columns are compared: lower case, no accents, blanks,
// hyphens, points and slashes as "_" ("Salario Básico" gives salario_basico).
std::string clave_columna(std::string_view nombre);

// How the numbers of a file write decimals.
enum class HabitoDecimal { punto, coma };

// A number cell in the file's habit as the forms read numbers: "1.234,56"
// (coma) and "1,234.56" or "1234.56" (punto) give "1234.56". A cell that
// does not look like a number, or whose thousands groups are not of three
// digits, is left as it is, for the form's reader to refuse.
std::string normalizar_decimal(std::string_view celda, HabitoDecimal habito);

// ---- preview and import ----------------------------------------------------------

struct OpcionesImportacion {
  bool actualizar_existentes = false;
  bool solo_sin_errores = false;
};

enum class EstadoFila { nueva, actualizada, existente, rechazada };

struct FilaImportacion {
  int linea = 0;
  EstadoFila estado = EstadoFila::nueva;
  std::vector<std::string> celdas;  // as stored (nueva, actualizada) or as it would be (existente)
  std::string mensaje;              // "Linea 17: ..." for existente and rechazada
};

struct ResultadoImportacion {
  TipoImportacion tipo = TipoImportacion::materiales;
  std::vector<std::string> columnas;  // titles of `celdas`
  std::vector<FilaImportacion> filas;  // every record, in file order
  std::vector<std::string> avisos;     // unknown columns, how the file was read
  int nuevas = 0, actualizadas = 0, existentes = 0, rechazadas = 0;
  bool escrito = false;  // importar: the accepted rows were committed
  // "3 nuevas, 1 actualizada, 1 existente sin cambios, 1 rechazada."
  std::string resumen() const;
};

// Called every few records with the records done and the total; returning
// false stops the run, which is then refused ("Importacion cancelada...")
// with nothing written.
using ProgresoImportacion = std::function<bool(std::size_t hechas, std::size_t total)>;

inline constexpr const char* kMsgImportacionCancelada = "Importacion cancelada: no se guardo nada.";

// The composing form: writes the accepted records on the caller's write
// transaction (each refused record leaves nothing behind) and gives what
// happened to each. The caller commits or rolls back; `escrito` is not set.
ResultadoImportacion procesar_importacion(Base& db, TipoImportacion tipo,
                                          const ArchivoCsv& archivo, const OpcionesImportacion& op,
                                          const ProgresoImportacion& progreso = {});

// What importar would do, with nothing written.
ResultadoImportacion vista_previa(TipoImportacion tipo, const ArchivoCsv& archivo,
                                  const OpcionesImportacion& op,
                                  const ProgresoImportacion& progreso = {});
// Writes the accepted records in one transaction; nothing when
// `solo_sin_errores` and a record was refused (escrito false).
ResultadoImportacion importar(TipoImportacion tipo, const ArchivoCsv& archivo,
                              const OpcionesImportacion& op, const ProgresoImportacion& progreso = {});

}  // namespace tavik
