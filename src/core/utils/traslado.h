#pragma once
// Moving the books of a local file to a server ("Llevar libros al servidor"),
// and copies of the books kept on a server.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "utils/servidor.h"

namespace tavik {

// What was copied, and the sums that were found the same on both sides.
struct InformeTraslado {
  std::vector<std::pair<std::string, long long>> filas;  // table -> rows, in copy order
  double stock = 0;   // the materials' stock, in units
  double kardex = 0;  // the kardex's balances, in Bs
  double nomina = 0;  // the payroll's labor cost, in Bs
  std::string aviso_derechos;  // why the areas could not be made; empty when they were
};

// Copies every row of the books in `archivo` (a file of this version: an
// older one is opened by the program first) into the empty database of
// `destino`, in one transaction: the schema, the rows with their ids, the
// kept sums as the file has them, the ids' counters past the last id. Then
// counts every table and adds the stock, the kardex balances and the payroll
// on both sides; only when all agree is it committed. Refused in words,
// leaving the server as it was: a file that is not of this program or not of
// this version, a server database that is not empty, a table the server does
// not know, a count or sum that differs.
InformeTraslado llevar_libros_al_servidor(const std::filesystem::path& archivo, const DatosServidor& destino,
                                          const std::string& clave = {});

inline constexpr const char* kMsgServidorNoVacio =
    "La base de datos del servidor no esta vacia. Los libros solo se llevan a una base vacia.";
inline constexpr const char* kMsgSinPgDump =
    "No se encontro pg_dump. Instale el paquete postgresql-client para respaldar los libros del servidor.";

// A copy of the books on the server (pg_dump, custom format) in the backup
// folder, named tavik_servidor_YYYYMMDD_HHMMSS.dump; gives its path. Refused
// in words when pg_dump is not installed or fails (its message kept).
std::string respaldo_servidor(const DatosServidor& d, const std::string& clave = {});

}  // namespace tavik
