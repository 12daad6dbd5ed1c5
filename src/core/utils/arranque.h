#pragma once
// How a start is asked for: the command line, and which data folder the books
// live in. Plain functions of their inputs, so the choice is tested without a
// window; main hands in what Qt knows (the user's data folder).
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "utils/entrada.h"
#include "utils/servidor.h"

namespace tavik {

// The program's version, from the one place the build states it.
extern const char* const kVersion;

// What a start does.
enum class StartAction {
  open,     // the window, until the user closes it
  check,    // --comprobar: open the books, build the window, exit 0
  help,     // --help: print the options
  version,  // --version: print the version
};

struct StartOptions {
  StartAction action = StartAction::open;
  std::optional<std::string> data_dir;  // --datos CARPETA, as typed
  std::optional<DatosServidor> servidor;  // --servidor USUARIO@SERVIDOR[:PUERTO]/BASE
  bool local = false;                     // --local: the file, whatever was chosen last
};

inline constexpr const char* kMsgServidorInvalido =
    "Servidor invalido: use USUARIO@SERVIDOR/BASE o USUARIO@SERVIDOR:PUERTO/BASE.";
// "ana@planta.local:5432/tavik" as the server's fields; refused in words
// (kMsgServidorInvalido) when a part is missing or the port is not a number.
DatosServidor leer_servidor(const std::string& texto);

// Reads the arguments after the program's name: --datos CARPETA (or
// --datos=CARPETA), --comprobar, -h/--help, -v/--version. Anything else, a
// --datos without its folder or given twice, is refused with EntradaInvalida
// naming it; the program prints the message and exits 2.
StartOptions parse_arguments(const std::vector<std::string>& args);

// The text --help prints.
std::string help_text();

// A file CMake writes beside the executable it builds. The program finding
// it beside itself runs from a build tree: its books stay in data/ there,
// where `make run` and the tests have always kept them.
inline constexpr const char* kBuildTreeMarker = "tavik-build-tree";

struct DataDirInputs {
  std::filesystem::path exe_dir;           // the folder of the running executable
  bool build_tree = false;                 // kBuildTreeMarker is beside it
  std::filesystem::path user_data_dir;     // the user's data folder for this program; empty if unknown
  std::filesystem::path working_dir;       // a relative --datos is read from here
  std::optional<std::string> data_dir;     // --datos, as typed
};

// The folder that holds the database, its lock and the backups:
// --datos when given (made absolute), else data/ beside the executable in a
// build tree, else the user's own data folder, so an installed program never
// writes beside itself and two users never share books. Refuses an empty
// --datos and an installed start with no user data folder (EntradaInvalida).
std::filesystem::path choose_data_dir(const DataDirInputs& in);

inline constexpr const char* kMsgDatosVacio = "La carpeta de --datos no puede estar vacia.";
inline constexpr const char* kMsgSinCarpetaUsuario =
    "No se encontro la carpeta de datos del usuario; indique una con --datos CARPETA.";

// One program per data folder: a second window on the same file would
// interleave its writes with the first one's without either user knowing.
// On a server several windows write at once; the server keeps them apart.
inline constexpr const char* kMsgYaAbierto = "El programa ya esta abierto con este archivo.";

// Takes the data folder's lock (bloquear_instancia) and keeps it for the rest
// of this process: true when this process holds it (taken now or before),
// false while another running program does. Throws std::system_error when the
// lock file cannot be made. The start takes it before it opens the file.
bool tomar_carpeta_de_datos();

// From the books on a server to the data folder's file ("Usar Archivo
// Local"): the folder's lock first (tomar_carpeta_de_datos), so a start on
// the server that never took it does not open a file another program has
// open; while another holds it, refused in the start's words (EntradaInvalida:
// kMsgYaAbierto and the file) with the books left on the server. Then the
// server's idle connections closed and the file opened and prepared (init_db).
void volver_al_archivo_local();

}  // namespace tavik
