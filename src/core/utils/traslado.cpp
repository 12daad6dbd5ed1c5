/*
 * Copies the rows of a SQLite file into PostgreSQL through shared wrappers, and separately runs
 * pg_dump to back a server up. In the copy, the file is vetted before the server is contacted;
 * then one server transaction covers the schema, the rows, the id counters, the comparison and the
 * rights, and a throw at any step leaves before the commit. The column list read back from the
 * server decides what may be written, and the row counts gathered while copying are what the later
 * check relies on. The backup shares only the connection data: it starts a child process, waits
 * for it, and gives the dump its final name after a clean exit.
 */
#include "utils/traslado.h"

#include "utils/derechos.h"

#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <ctime>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>

#include "utils/database.h"
#include "utils/derechos.h"

extern char** environ;

namespace tavik {
namespace fs = std::filesystem;

namespace {

// The sums compared on both sides: each engine adds in its own order, so
// they agree to far below the cent, not bit for bit.
struct Sumas {
  double stock = 0, kardex = 0, nomina = 0;
};
// The same queries run on both engines. In SQLite, TOTAL gives 0.0 over no rows where SUM gives
// NULL, so an empty table still has a number to compare.
Sumas sumas_de(Base& db) {
  Sumas s;
  s.stock = db.execAndGet("SELECT TOTAL(stock_actual) FROM materiales").getDouble();
  s.kardex = db.execAndGet("SELECT TOTAL(total_saldo) FROM kardex").getDouble();
  s.nomina = db.execAndGet("SELECT TOTAL(costo_total_mo) FROM nomina_costos").getDouble();
  return s;
}
// The margin is a fixed 1e-6 plus a part that grows with the figure: at 1,000,000,000 it is
// 0.001001. A NaN on either side fails the comparison and so counts as a difference.
bool iguales(double a, double b) { return std::fabs(a - b) <= 1e-6 + 1e-12 * std::fabs(a); }


// PostgreSQL folds unquoted names to lower case; quoting keeps them spelled as the file has them.
std::string comillas(const std::string& nombre) { return "\"" + nombre + "\""; }

}  // namespace

InformeTraslado llevar_libros_al_servidor(const fs::path& archivo, const DatosServidor& destino,
                                          const std::string& clave) {
  std::error_code ec;
  // With an error code passed, a path that cannot be examined is reported as missing instead of
  // throwing a file system error.
  if (!fs::exists(archivo, ec)) throw std::runtime_error("No existe el archivo " + archivo.string() + ".");
  SQLite::Database lite(archivo, SQLite::OPEN_READONLY);
  BaseSqlite origen(lite);
  // Tested before the version, because any SQLite file has a user_version and the number means
  // nothing in a foreign one.
  const bool nuestro =
      origen.execAndGet("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'empresa'").getInt() == 1;
  if (!nuestro) throw std::runtime_error(kMsgBaseAjena);
  if (origen.execAndGet("PRAGMA user_version").getInt() != kVersionEsquema) {
    throw std::runtime_error(
        "El archivo es de otra version del programa. Abralo primero con esta version y vuelva a intentarlo.");
  }

  Conexion pg(std::make_unique<ConexionServidor>(destino, clave));
  // PostgreSQL rolls back table creation and trigger changes along with rows, so the emptiness
  // test, the schema and the copy can share this transaction.
  Transaccion tx(pg, true);
  if (!servidor_vacio(pg)) throw std::runtime_error(kMsgServidorNoVacio);
  crear_esquema_servidor(pg);

  // The server's tables and columns: the only names this copy writes.
  std::set<std::pair<std::string, std::string>> columnas_servidor;
  {
    Sentencia q(pg,
                "SELECT table_name, column_name FROM information_schema.columns WHERE table_schema = current_schema()");
    while (q.executeStep()) columnas_servidor.emplace(q.getColumn(0).getString(), q.getColumn(1).getString());
  }

  InformeTraslado informe;
  // In the order the file created them: a table after those it refers to.
  std::vector<std::string> tablas;
  {
    // The name filter leaves out SQLite's internal tables, such as sqlite_sequence.
    Sentencia q(origen, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' ORDER BY rowid");
    while (q.executeStep()) tablas.push_back(q.getColumn(0).getString());
  }
  // The server's triggers (the kept sums, the signatures) set aside while the
  // rows are copied as the file holds them: its sums, its signatures.
  std::vector<std::string> con_disparadores;
  for (const std::string& t : tablas) {
    // The empty string sorts before any column name, so lower_bound lands on the first column of
    // `t` if the server has that table. Otherwise it lands on a later table or the end, hence both
    // tests. An unknown table is passed over here and refused in the copy loop.
    if (columnas_servidor.lower_bound({t, ""}) != columnas_servidor.end() &&
        columnas_servidor.lower_bound({t, ""})->first == t) {
      con_disparadores.push_back(t);
      // USER leaves the internal triggers behind foreign keys active, so a row still needs its
      // parent present: the table order above matters.
      pg.exec("ALTER TABLE " + comillas(t) + " DISABLE TRIGGER USER");
    }
  }
  for (const std::string& tabla : tablas) {
    std::vector<std::string> columnas;
    {
      Sentencia q(origen, "SELECT name FROM pragma_table_info(?) ORDER BY cid");
      q.bind(1, tabla);
      while (q.executeStep()) columnas.push_back(q.getColumn(0).getString());
    }
    std::string lista, marcas;
    for (std::size_t i = 0; i < columnas.size(); ++i) {
      // A column unknown to the server stops the copy, so data is not dropped unnoticed. A server
      // column that the file lacks is simply not listed in the INSERT and takes its default.
      if (!columnas_servidor.count({tabla, columnas[i]})) {
        throw std::runtime_error("El servidor no conoce la columna " + tabla + "." + columnas[i] +
                                 " del archivo. No se copio nada.");
      }
      // Both strings grow in step, so column i of the SELECT feeds parameter i + 1 of the INSERT:
      // two columns give two quoted names and "?, ?".
      lista += (i ? ", " : "") + comillas(columnas[i]);
      marcas += (i ? ", ?" : "?");
    }
    Sentencia leer(origen, "SELECT " + lista + " FROM " + comillas(tabla) + " ORDER BY rowid");
    Sentencia escribir(pg, "INSERT INTO " + comillas(tabla) + " (" + lista + ") VALUES (" + marcas + ")");
    long long n = 0;
    while (leer.executeStep()) {
      escribir.reset();
      for (int i = 0; i < static_cast<int>(columnas.size()); ++i) {
        const ValorColumna v = leer.getColumn(i);
        // SQLite types each cell, not the column, so the choice is made again for every value.
        // Binding an index without a value stores NULL.
        switch (v.getType()) {
          case SQLITE_INTEGER: escribir.bind(i + 1, v.getInt64()); break;
          case SQLITE_FLOAT: escribir.bind(i + 1, v.getDouble()); break;
          case SQLITE_NULL: escribir.bind(i + 1); break;
          default: escribir.bind(i + 1, v.getString()); break;
        }
      }
      escribir.exec();
      ++n;
    }
    informe.filas.emplace_back(tabla, n);
    // The next id the server gives follows the last one copied.
    if (columnas_servidor.count({tabla, "id"})) {
      // Rows inserted with explicit ids do not advance the sequence, and the next insert would
      // reuse an id. The false makes the given number itself the next one: a highest id of 57
      // gives 58, an empty table gives 1. An id without a sequence yields NULL and sets nothing.
      pg.execAndGet("SELECT setval(pg_get_serial_sequence('" + tabla + "', 'id'), coalesce(max(id), 0) + 1, false) FROM " +
                    comillas(tabla));
    }
  }
  // Done inside the same transaction, so the committed tables have their triggers on again.
  for (const std::string& t : con_disparadores) pg.exec("ALTER TABLE " + comillas(t) + " ENABLE TRIGGER USER");

  // Checked on both sides before anything is said.
  for (const auto& [tabla, n] : informe.filas) {
    // Counts what the table really holds, so rows that did not come from the file also show up as
    // a difference.
    const long long en_servidor = pg.execAndGet("SELECT COUNT(*) FROM " + comillas(tabla)).getInt64();
    if (en_servidor != n) {
      throw std::runtime_error("La copia no cuadra: " + tabla + " tiene " + std::to_string(n) + " filas en el archivo y " +
                               std::to_string(en_servidor) + " en el servidor. No se copio nada.");
    }
  }
  const Sumas a = sumas_de(origen), b = sumas_de(pg);
  const auto comparar = [](const char* que, double x, double y) {
    if (!iguales(x, y)) {
      std::ostringstream m;
      // 17 significant digits tell any two different doubles apart; with the default 6, 1234567.1
      // and 1234567.9 would both print as 1.23457e+06.
      m.precision(17);
      m << "La copia no cuadra: " << que << " suma " << x << " en el archivo y " << y
        << " en el servidor. No se copio nada.";
      throw std::runtime_error(m.str());
    }
  };
  comparar("el stock", a.stock, b.stock);
  comparar("el kardex", a.kardex, b.kardex);
  comparar("la nomina", a.nomina, b.nomina);
  // The areas, and the mover as the books' first administrador.
  informe.aviso_derechos = preparar_derechos(pg);
  // A text in aviso_derechos does not hold back the commit: the books are moved and the notice
  // travels in the report.
  tx.commit();
  informe.stock = a.stock;
  informe.kardex = a.kardex;
  informe.nomina = a.nomina;
  return informe;
}

std::string respaldo_servidor(const DatosServidor& d, const std::string& clave) {
  fs::create_directories(get_backup_dir());
  std::time_t ahora = std::time(nullptr);
  std::tm local{};
  localtime_r(&ahora, &local);
  char sello[32];
  std::strftime(sello, sizeof sello, "%Y%m%d_%H%M%S", &local);
  fs::path destino = get_backup_dir() / (std::string("tavik_servidor_") + sello + ".dump");
  // Two backups within one second share a stamp; the later one takes _2, then _3, instead of
  // overwriting.
  for (int i = 2; fs::exists(destino); ++i) {
    destino = get_backup_dir() / (std::string("tavik_servidor_") + sello + "_" + std::to_string(i) + ".dump");
  }
  // pg_dump writes to the .part name, so an interrupted dump does not pass for a finished one.
  // Both names lie in the same folder, which keeps the final step a plain rename.
  const fs::path parcial = destino.string() + ".part", errores = destino.string() + ".err";

  // The server is named through pg_dump's environment, never its command
  // line: a field typed in the dialog cannot become an option or a
  // connection string there, and the password is not shown to `ps`.
  std::vector<std::string> entorno;
  // Inherited PG variables are dropped so that the user's own settings cannot redirect the dump.
  // rfind with position 0 matches only at the start of the entry.
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    if (v.rfind("PG", 0) != 0) entorno.push_back(v);
  }
  // An empty field is left out, not sent empty, so the client library applies its own default.
  if (!d.host.empty()) entorno.push_back("PGHOST=" + d.host);
  if (!d.puerto.empty()) entorno.push_back("PGPORT=" + d.puerto);
  entorno.push_back("PGDATABASE=" + d.base);
  if (!d.usuario.empty()) entorno.push_back("PGUSER=" + d.usuario);
  if (!clave.empty()) entorno.push_back("PGPASSWORD=" + clave);
  // These pointers refer to the strings in `entorno`, which must not change or go away before the
  // spawn.
  std::vector<char*> envp;
  for (auto& v : entorno) envp.push_back(v.data());
  envp.push_back(nullptr);
  // With --no-password a missing password makes pg_dump fail instead of waiting at a prompt nobody
  // sees.
  std::string a0 = "pg_dump", a1 = "--format=custom", a2 = "--no-password", a3 = "--file=" + parcial.string();
  char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};

  posix_spawn_file_actions_t acciones;
  posix_spawn_file_actions_init(&acciones);
  // Error output goes to a file readable by its owner only. Unlike a pipe, it cannot fill up and
  // block the child while this process waits.
  posix_spawn_file_actions_addopen(&acciones, 2, errores.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "pg_dump", &acciones, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&acciones);
  std::error_code ec;
  // posix_spawnp returns the error number itself. The error file is removed here too, since it may
  // have been created before the start failed.
  if (rc != 0) {
    fs::remove(errores, ec);
    if (rc == ENOENT) throw std::runtime_error(kMsgSinPgDump);
    throw std::runtime_error("No se pudo iniciar pg_dump.");
  }
  int estado = 0;
  waitpid(pid, &estado, 0);
  std::ifstream f(errores);
  std::string mensaje((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  fs::remove(errores, ec);
  // A child ended by a signal counts as a failure as well. Status 127 is how a spawn can report
  // that the program could not be executed after the child had already been created.
  if (!WIFEXITED(estado) || WEXITSTATUS(estado) != 0) {
    fs::remove(parcial, ec);
    if (WIFEXITED(estado) && WEXITSTATUS(estado) == 127) throw std::runtime_error(kMsgSinPgDump);
    while (!mensaje.empty() && (mensaje.back() == '\n' || mensaje.back() == ' ')) mensaje.pop_back();
    throw std::runtime_error("No se pudo crear el respaldo del servidor.\n(" + mensaje + ")");
  }
  fs::rename(parcial, destino);
  return destino.string();
}

}  // namespace tavik
