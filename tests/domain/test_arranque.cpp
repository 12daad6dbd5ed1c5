// Which folder a start opens, and what its command line asks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "utils/arranque.h"
#include "utils/database.h"

using namespace tavik;
namespace fs = std::filesystem;

namespace {

// The three folders differ from one another, so the path a case expects tells which of them the
// choice started from.
const fs::path kExe = "/opt/tavik/bin";
const fs::path kUsuario = "/home/ana/.local/share/tavik-cost-suite";
const fs::path kTrabajo = "/home/ana/documentos";

// An absent `datos` means the option was not typed, while an empty string means it was typed with
// nothing in it; the cases below treat the two differently. An empty `usuario` stands for a system
// that names no folder for the user.
DataDirInputs entradas(bool build_tree, std::optional<std::string> datos,
                       fs::path usuario = kUsuario) {
  // Filled by position, so this order must stay that of the fields of DataDirInputs: exchanging
  // two folders would still compile wherever their types agree.
  return DataDirInputs{kExe, build_tree, std::move(usuario), kTrabajo, std::move(datos)};
}

}  // namespace

TEST(Arranque, CarpetaDeDatos) {
  struct Caso {
    const char* que;
    DataDirInputs in;
    fs::path esperada;
  };
  // The order of choice the cases fix: --datos first, then the build tree, then the user's folder.
  // A missing user folder matters only when the choice gets that far. A relative --datos is joined
  // to the working folder and then normalized: "../otra/./libros/" from /home/ana/documentos
  // becomes /home/ana/otra/libros.
  const std::vector<Caso> casos = {
      {"arbol de compilacion: data/ junto al ejecutable", entradas(true, std::nullopt),
       kExe / "data"},
      {"instalado: la carpeta de datos del usuario", entradas(false, std::nullopt), kUsuario},
      {"--datos absoluta gana al arbol", entradas(true, "/srv/empresa2"), "/srv/empresa2"},
      {"--datos absoluta gana a la del usuario", entradas(false, "/srv/empresa2"),
       "/srv/empresa2"},
      {"--datos relativa se lee desde la carpeta de trabajo", entradas(false, "empresa2"),
       kTrabajo / "empresa2"},
      {"--datos con barra final y ..", entradas(false, "../otra/./libros/"),
       "/home/ana/otra/libros"},
      {"--datos sin carpeta del usuario", entradas(false, "/srv/x", fs::path()), "/srv/x"},
      {"arbol sin carpeta del usuario", entradas(true, std::nullopt, fs::path()), kExe / "data"},
  };
  for (const auto& c : casos) {
    // Paths compare element by element as text, without looking at the disk, so a leftover ".." or
    // a final slash in the result would fail here.
    EXPECT_EQ(choose_data_dir(c.in), c.esperada) << c.que;
  }
}

TEST(Arranque, CarpetaDeDatosRechazada) {
  struct Caso {
    const char* que;
    DataDirInputs in;
    // Held as std::string so that the comparison with what() goes by content and not by pointer.
    std::string mensaje;
  };
  const std::vector<Caso> casos = {
      {"--datos vacia", entradas(false, ""), kMsgDatosVacio},
      {"instalado sin carpeta del usuario", entradas(false, std::nullopt, fs::path()),
       kMsgSinCarpetaUsuario},
  };
  for (const auto& c : casos) {
    try {
      choose_data_dir(c.in);
      // Reached only when nothing was thrown. ADD_FAILURE records the failure and lets the loop go
      // on to the next case; an exception of another type would leave the loop and fail the whole
      // test.
      ADD_FAILURE() << c.que << ": aceptada";
    } catch (const EntradaInvalida& e) {
      EXPECT_EQ(e.what(), c.mensaje) << c.que;
    }
  }
}

TEST(Arranque, Argumentos) {
  struct Caso {
    std::vector<std::string> args;
    StartAction accion;
    std::optional<std::string> datos;
  };
  // When several actions are typed, one comes out: help for -h with --version, version for
  // --comprobar with -v. The folder is returned as typed, still relative, beside the action.
  const std::vector<Caso> casos = {
      {{}, StartAction::open, std::nullopt},
      {{"--datos", "/srv/e2"}, StartAction::open, "/srv/e2"},
      {{"--datos=/srv/e2"}, StartAction::open, "/srv/e2"},
      {{"--datos", "mis libros"}, StartAction::open, "mis libros"},
      {{"--comprobar", "--datos", "x"}, StartAction::check, "x"},
      {{"--help"}, StartAction::help, std::nullopt},
      {{"-h", "--version"}, StartAction::help, std::nullopt},
      {{"--comprobar", "-v"}, StartAction::version, std::nullopt},
      {{"--version"}, StartAction::version, std::nullopt},
  };
  for (const auto& c : casos) {
    const StartOptions o = parse_arguments(c.args);
    // front() on an empty vector is undefined, hence the label for the case without arguments.
    const std::string que = c.args.empty() ? "(nada)" : c.args.front();
    EXPECT_EQ(o.action, c.accion) << que;
    EXPECT_EQ(o.data_dir, c.datos) << que;
  }
}

// The server as typed after --servidor: user, host (a name, an address, or a
// local socket's folder), port when given, database.
TEST(Arranque, Servidor) {
  // DatosServidor is written host, port, database, user, while the typed text begins with the
  // user. In the socket case the host itself has slashes, so the database is what follows the last
  // one: /tmp/tavik-pg.X1/postgres splits into /tmp/tavik-pg.X1 and postgres.
  const std::vector<std::pair<std::string, DatosServidor>> casos = {
      {"ana@planta.local/tavik", {"planta.local", "", "tavik", "ana"}},
      {"ana@192.168.1.10:5433/libros", {"192.168.1.10", "5433", "libros", "ana"}},
      {"tavik_prueba@/tmp/tavik-pg.X1/postgres", {"/tmp/tavik-pg.X1", "", "postgres", "tavik_prueba"}},
  };
  for (const auto& [texto, d] : casos) {
    const StartOptions o = parse_arguments({"--servidor", texto});
    // Must stop the test here when empty: the lines below dereference it.
    ASSERT_TRUE(o.servidor.has_value()) << texto;
    EXPECT_EQ(o.servidor->usuario, d.usuario) << texto;
    EXPECT_EQ(o.servidor->host, d.host) << texto;
    EXPECT_EQ(o.servidor->puerto, d.puerto) << texto;
    EXPECT_EQ(o.servidor->base, d.base) << texto;
  }
  EXPECT_TRUE(parse_arguments({"--local"}).local);
  EXPECT_FALSE(parse_arguments({}).servidor.has_value());
}

TEST(Arranque, ArgumentosRechazados) {
  const std::string ayuda = " Use --help para ver las opciones.";
  // A --datos with no value, or with another option where its value should be, is a missing
  // folder; "--datos=" and an explicit empty string are an empty one, with its own message. The
  // --servidor texts each lack or spoil one part: user, database, host or the digits of the port.
  const std::vector<std::pair<std::vector<std::string>, std::string>> casos = {
      {{"--datos"}, "Falta la carpeta despues de --datos." + ayuda},
      {{"--datos", "--comprobar"}, "Falta la carpeta despues de --datos." + ayuda},
      {{"--datos="}, kMsgDatosVacio},
      {{"--datos", ""}, kMsgDatosVacio},
      {{"--datos", "a", "--datos=b"}, "La opcion --datos se indico mas de una vez."},
      {{"--data", "x"}, "Opcion desconocida: --data." + ayuda},
      {{"-platform", "offscreen"}, "Opcion desconocida: -platform." + ayuda},
      {{"libros.db"}, "Argumento no esperado: libros.db." + ayuda},
      {{"--servidor"}, "Falta el servidor despues de --servidor." + ayuda},
      {{"--servidor", "ana@planta/tavik", "--local"}, "Indique --servidor o --local, no ambos." + ayuda},
      {{"--servidor=a@b/c", "--servidor=a@b/c"}, "La opcion --servidor se indico mas de una vez."},
      {{"--servidor", "planta/tavik"}, kMsgServidorInvalido},
      {{"--servidor", "@planta/tavik"}, kMsgServidorInvalido},
      {{"--servidor", "ana@planta"}, kMsgServidorInvalido},
      {{"--servidor", "ana@planta/"}, kMsgServidorInvalido},
      {{"--servidor", "ana@/tavik"}, kMsgServidorInvalido},
      {{"--servidor", "ana@planta:54x2/tavik"}, kMsgServidorInvalido},
      {{"--servidor", "ana@:5432/tavik"}, kMsgServidorInvalido},
  };
  // Each case has at least one argument, which makes front() valid as its label.
  for (const auto& [args, mensaje] : casos) {
    try {
      parse_arguments(args);
      ADD_FAILURE() << args.front() << ": aceptado";
    } catch (const EntradaInvalida& e) {
      EXPECT_EQ(e.what(), mensaje) << args.front();
    }
  }
}

// The lock and the backups live in the folder the start chose, not beside
// the executable.
TEST(Arranque, CerrojoYRespaldosSiguenLaCarpeta) {
  // The process id keeps test processes running at once apart; the removal that follows clears
  // what an earlier process with the same id may have left.
  const fs::path base = fs::temp_directory_path() / ("tavik_carpeta_" + std::to_string(::getpid()));
  fs::remove_all(base);
  set_app_root(base / "raiz");
  // Has to come after set_app_root, which forgets a folder chosen before it, as the end of this
  // test checks.
  set_data_dir(base / "empresa2");
  EXPECT_EQ(get_db_path(), base / "empresa2" / "tavik_cost.db");
  {
    // The returned value holds the lock until the block ends, so the second attempt two lines
    // below is refused even within the same process.
    auto cerrojo = bloquear_instancia();
    ASSERT_TRUE(cerrojo.has_value());
    EXPECT_FALSE(bloquear_instancia().has_value());
    init_db();
    const auto copia = backup_db();
    ASSERT_TRUE(copia.has_value());
    EXPECT_EQ(fs::path(*copia).parent_path(), base / "empresa2" / "backups");
  }
  // The lock's file outlasts the lock, which was released at the end of the block above.
  EXPECT_TRUE(fs::exists(base / "empresa2" / "tavik_cost.db.lock"));
  EXPECT_FALSE(fs::exists(base / "raiz"));
  // Pointing the store at another root forgets the chosen folder.
  set_app_root(base / "raiz");
  EXPECT_EQ(get_db_dir(), base / "raiz" / "data");
  fs::remove_all(base);
}
