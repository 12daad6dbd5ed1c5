/*
 * Turns the command line into start options, picks the data folder and holds that folder's lock
 * for the process. The parsing and folder functions depend only on their arguments and refuse bad
 * input by throwing EntradaInvalida. The lock lives in two file-level variables that change
 * together, and going back from a server to the local file takes it before anything is switched.
 */
#include "utils/arranque.h"

#include "utils/database.h"

namespace tavik {
namespace fs = std::filesystem;

namespace {

// Begins with a space because it is appended to a finished sentence.
const std::string kVerAyuda = " Use --help para ver las opciones.";

// The data folder's lock this process holds, and the folder it is of.
std::optional<BloqueoInstancia> g_carpeta_tomada;
// Means something only while g_carpeta_tomada holds a lock.
fs::path g_carpeta;

}  // namespace

// Calling again for the same folder is free and returns true. If the data folder has changed
// since, the new lock is obtained before the old one is replaced, so a failure leaves the earlier
// lock held.
bool tomar_carpeta_de_datos() {
  if (g_carpeta_tomada && g_carpeta == get_db_dir()) return true;
  std::optional<BloqueoInstancia> b = bloquear_instancia();
  if (!b) return false;
  g_carpeta_tomada = std::move(b);
  g_carpeta = get_db_dir();
  return true;
}

// The refusal comes before any change, so a throw there leaves the server in use. The server must
// be unset before init_db, which then prepares the file.
void volver_al_archivo_local() {
  if (!tomar_carpeta_de_datos()) {
    throw EntradaInvalida(std::string(kMsgYaAbierto) + "\nArchivo: " + get_db_path().string());
  }
  cerrar_conexiones_ociosas();
  usar_servidor(std::nullopt);
  init_db();
}

StartOptions parse_arguments(const std::vector<std::string>& args) {
  StartOptions out;
  bool help = false, version = false, check = false;
  // Shared by both spellings of --datos, so giving one of each is also caught as a repeat.
  auto set_data_dir = [&](const std::string& value) {
    if (out.data_dir) throw EntradaInvalida("La opcion --datos se indico mas de una vez.");
    if (value.empty()) throw EntradaInvalida(kMsgDatosVacio);
    out.data_dir = value;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-h" || a == "--help") {
      help = true;
    } else if (a == "-v" || a == "--version") {
      version = true;
    } else if (a == "--comprobar") {
      check = true;
    } else if (a == "--datos") {
      // An option in the folder's place means the folder was left out.
      if (i + 1 >= args.size() || (args[i + 1].size() > 1 && args[i + 1][0] == '-')) {
        throw EntradaInvalida("Falta la carpeta despues de --datos." + kVerAyuda);
      }
      // Advancing i consumes the folder, so the loop does not read it as an argument of its own. A
      // lone "-" is accepted as a folder name.
      set_data_dir(args[++i]);
    } else if (a.starts_with("--datos=")) {
      // 8 is the length of "--datos=". This form takes a folder starting with a dash, as in
      // --datos=-viejo, which the two-word form refuses.
      set_data_dir(a.substr(8));
    } else if (a == "--servidor" || a.starts_with("--servidor=")) {
      if (out.servidor) throw EntradaInvalida("La opcion --servidor se indico mas de una vez.");
      if (a == "--servidor" && (i + 1 >= args.size() || args[i + 1].starts_with("-"))) {
        throw EntradaInvalida("Falta el servidor despues de --servidor." + kVerAyuda);
      }
      // 11 is the length of "--servidor=". The text is checked here, so a malformed server stops
      // the parsing.
      out.servidor = leer_servidor(a == "--servidor" ? args[++i] : a.substr(11));
    } else if (a == "--local") {
      out.local = true;
    } else if (a.starts_with("-")) {
      throw EntradaInvalida("Opcion desconocida: " + a + "." + kVerAyuda);
    } else {
      throw EntradaInvalida("Argumento no esperado: " + a + "." + kVerAyuda);
    }
  }
  // Tested after the loop, so the order of the two options does not matter.
  if (out.servidor && out.local) throw EntradaInvalida("Indique --servidor o --local, no ambos." + kVerAyuda);
  // With several given, help wins over version and version over check. Every argument has been
  // read by now, so --help beside an unknown option is still refused.
  if (help) {
    out.action = StartAction::help;
  } else if (version) {
    out.action = StartAction::version;
  } else if (check) {
    out.action = StartAction::check;
  }
  return out;
}

DatosServidor leer_servidor(const std::string& texto) {
  const auto arroba = texto.find('@');
  // The database after the last "/": a local socket's folder may hold others.
  const auto barra = texto.rfind('/');
  // barra <= arroba + 1 catches an empty host, as in "ana@/tavik", where "@" is at 3 and "/" at 4.
  if (arroba == std::string::npos || arroba == 0 || barra == std::string::npos || barra <= arroba + 1 ||
      barra + 1 >= texto.size()) {
    throw EntradaInvalida(kMsgServidorInvalido);
  }
  DatosServidor d;
  d.usuario = texto.substr(0, arroba);
  std::string lugar = texto.substr(arroba + 1, barra - arroba - 1);
  d.base = texto.substr(barra + 1);
  // Without a colon, puerto keeps the default of DatosServidor.
  if (const auto dos = lugar.rfind(':'); dos != std::string::npos) {
    d.puerto = lugar.substr(dos + 1);
    lugar.erase(dos);
    if (d.puerto.empty() || d.puerto.find_first_not_of("0123456789") != std::string::npos || lugar.empty()) {
      throw EntradaInvalida(kMsgServidorInvalido);
    }
  }
  d.host = lugar;
  return d;
}

std::string help_text() {
  return "Uso: tavik-cost-suite [opciones]\n"
         "\n"
         "Tavik Cost Suite: contabilidad de costos de una empresa manufacturera.\n"
         "\n"
         "Opciones:\n"
         "  --datos CARPETA  Abre los libros guardados en CARPETA (la crea si no existe),\n"
         "                   por ejemplo los de una segunda empresa.\n"
         "  --servidor USUARIO@SERVIDOR[:PUERTO]/BASE\n"
         "                   Abre los libros de una base de datos PostgreSQL (la clave,\n"
         "                   del archivo ~/.pgpass o pedida al abrir).\n"
         "  --local          Abre el archivo local aunque la ultima vez se usara un servidor.\n"
         "  --comprobar      Abre los libros y prepara la ventana sin mostrarla; termina\n"
         "                   con estado 0 si todo esta en orden.\n"
         "  -h, --help       Muestra esta ayuda y termina.\n"
         "  -v, --version    Muestra la version y termina.\n"
         "\n"
         "Sin --datos, el programa instalado guarda sus libros en la carpeta de datos\n"
         "del usuario (~/.local/share/tavik-cost-suite/); compilado desde el codigo, en\n"
         "data/ junto al ejecutable. Un solo programa abierto por carpeta; los respaldos\n"
         "quedan en la subcarpeta backups/ de la misma carpeta.\n";
}

// The first source that applies wins: --datos, then the build tree, then the user's folder. The
// user's folder may therefore be empty as long as one of the others decides.
fs::path choose_data_dir(const DataDirInputs& in) {
  if (in.data_dir) {
    if (in.data_dir->empty()) throw EntradaInvalida(kMsgDatosVacio);
    fs::path p(*in.data_dir);
    if (p.is_relative()) p = in.working_dir / p;
    // "libros/../otra/" and "otra" name one folder: one lock, one title.
    p = p.lexically_normal();
    // A trailing slash leaves an empty filename after normalising: from /home/ana, "otra/" becomes
    // "/home/ana/otra/", and the parent path drops the slash.
    if (p.has_parent_path() && p.filename().empty()) p = p.parent_path();
    return p;
  }
  if (in.build_tree) return in.exe_dir / "data";
  if (in.user_data_dir.empty()) throw EntradaInvalida(kMsgSinCarpetaUsuario);
  return in.user_data_dir;
}

}  // namespace tavik
