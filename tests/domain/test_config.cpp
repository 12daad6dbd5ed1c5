/*
 * Drives the company record, legal parameters, exchange rates, accounting periods and backups
 * through the same calls that receive typed text, on a store that starts out seeded. A refusal is
 * compared word for word through mensaje_de, and the store is then read back to show that the
 * refused text changed nothing. The list tests fill in more rows than the list gives, so that both
 * its order and its cut are visible. The backup tests work on real files in get_backup_dir() and
 * prepare that folder themselves before calling make_backup.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>

#include <unistd.h>

#include "costing/config.h"
#include "temp_store.h"
#include "utils/database.h"

namespace tavik::testing {
namespace {

namespace fs = std::filesystem;

using ConfigTest = TempStore;

// A column missing from the record gives "<absent>", so it cannot pass for an empty text in a
// comparison with "". A value held as another type makes std::get throw, which fails the test too.
std::string empresa_text(const char* column) {
  const Record r = get_empresa();
  const auto it = r.find(column);
  return it == r.end() ? "<absent>" : std::get<std::string>(it->second);
}

// Needs the hours held as a double: at() throws if the column is missing, std::get if the value is
// of another type.
double empresa_horas() { return std::get<double>(get_empresa().at("horas_semanales")); }

TEST_F(ConfigTest, SaveEmpresaStoresEveryFieldAsTyped) {
  save_empresa({"J-1", "", "Av. 1", "0412", "Manufactura", "Productor", "40", "USD"});
  EXPECT_EQ(empresa_text("rif"), "J-1");
  EXPECT_EQ(empresa_text("razon_social"), "");  // an empty company name is allowed
  EXPECT_EQ(empresa_text("direccion"), "Av. 1");
  EXPECT_EQ(empresa_text("telefono"), "0412");
  EXPECT_EQ(empresa_text("actividad_economica"), "Manufactura");
  EXPECT_EQ(empresa_text("clasificacion_sundde"), "Productor");
  EXPECT_EQ(empresa_horas(), 40.0);
  EXPECT_EQ(empresa_text("moneda_base"), "USD");

  // The currency is not limited to the codes used elsewhere: "Euros" is stored as typed.
  save_empresa({"", "X", "", "", "", "", "40", "Euros"});
  EXPECT_EQ(empresa_text("moneda_base"), "Euros");
}

TEST_F(ConfigTest, SaveEmpresaHoursEmptyStore44AndHoursThatDoNotReadAreRefused) {
  // Storing 12 first shows that the 44 below comes from the empty text, not from a value that was
  // already there.
  save_empresa({"", "X", "", "", "", "", "12", "Bs"});
  save_empresa({"", "X", "", "", "", "", "", "Bs"});
  EXPECT_EQ(empresa_horas(), 44.0);
  // Spaces around the number are dropped. 37.5 also differs from the default of 44, so a refused
  // save below that fell back to the default would be noticed.
  save_empresa({"", "X", "", "", "", "", " 37.5 ", "Bs"});
  EXPECT_EQ(empresa_horas(), 37.5);

  const std::string invalido = "Horas Semanales invalidas: use numeros con punto decimal.";
  // nan, inf and 1e999, which overflows a double, count as unreadable text. -40 and 0 do read as
  // numbers, and each is refused in its own words.
  const struct {
    const char* horas;
    std::string mensaje;
  } casos[] = {{"abc", invalido}, {"40,5", invalido}, {"nan", invalido}, {"inf", invalido},
               {"1e999", invalido}, {"-40", "Horas Semanales no pueden ser negativas."},
               {"0", "Horas Semanales deben ser mayores a 0."}};
  for (const auto& c : casos) {
    // The refused form carries the rif "J-9" while the stored one is empty, so a save that wrote
    // part of the form would show.
    EXPECT_EQ(mensaje_de([&] { save_empresa({"J-9", "Otra", "", "", "", "", c.horas, "Bs"}); }),
              c.mensaje)
        << c.horas;
    EXPECT_EQ(empresa_horas(), 37.5) << c.horas;
    EXPECT_EQ(empresa_text("rif"), "") << c.horas;  // nothing of the form was stored
  }
}

TEST_F(ConfigTest, ParametersListInSeededOrderWithTheirValues) {
  const auto params = list_parametros();
  const auto semilla = parametros_semilla();
  // Must stop the test on a mismatch, because the loop indexes both lists by the same position.
  ASSERT_EQ(params.size(), semilla.size());
  for (std::size_t i = 0; i < params.size(); ++i) {
    EXPECT_EQ(params[i].clave, semilla[i].clave);
    EXPECT_EQ(params[i].valor, semilla[i].valor);
    EXPECT_EQ(params[i].descripcion, semilla[i].descripcion);
    EXPECT_EQ(params[i].base_legal, semilla[i].base_legal);
  }
}

TEST_F(ConfigTest, SaveParametrosWritesAllOrNoneAndNamesTheParameterRefused) {
  // One bad text among good ones refuses the whole save, naming the parameter.
  const struct {
    const char* clave;
    const char* texto;
    std::string mensaje;
  } casos[] = {
      {"cepp", "", "CEPP Proteccion Pensiones es obligatorio."},
      {"inces", "3,5", "INCES Patronal invalido: use numeros con punto decimal."},
      {"paro_forzoso", "nan", "Paro Forzoso Patronal invalido: use numeros con punto decimal."},
      {"tope_sso_sm", "inf", "Tope SSO (salarios minimos) invalido: use numeros con punto decimal."},
      {"sso_medio", "1e400", "SSO Patronal (riesgo medio) invalido: use numeros con punto decimal."},
      {"margen_max_lopj", "-1", "Margen Maximo Ganancia LOPJ no puede ser negativo."},
      {"no_existe", "1", "Parametro no encontrado: no_existe."},
  };
  for (const auto& c : casos) {
    // A valid faov of 2.5 goes along with each bad text. It must still read 2.0 afterwards, so
    // storing just the good half would be caught.
    EXPECT_EQ(mensaje_de([&] { save_parametros({{"faov", "2.5"}, {c.clave, c.texto}}); }), c.mensaje)
        << c.clave;
    EXPECT_EQ(get_param("faov"), 2.0) << c.clave;
  }

  // The result is the number of parameters saved, here 2, and " 2 " is read without its spaces.
  EXPECT_EQ(save_parametros({{"faov", "2.5"}, {"metodo_inventario", " 2 "}}), 2);
  EXPECT_EQ(get_param("faov"), 2.5);
  EXPECT_EQ(get_param("metodo_inventario"), 2.0);

  // Only valor changes: descriptions and legal bases stay as seeded.
  for (const auto& p : list_parametros()) {
    if (p.clave == "faov") {
      EXPECT_EQ(p.descripcion, "FAOV Patronal");
    }
  }
}

TEST_F(ConfigTest, RegisterTasaRefusesWhatIsNotAPositiveNumber) {
  const std::string invalida = "Ingrese una tasa valida.";
  const std::string no_positiva = "La tasa debe ser mayor a 0.";
  // The last two rows pair a good rate with a bad date, so their refusal can come from the date
  // alone. Zero and -3 are readable numbers and get the second message.
  const struct {
    const char* fecha;
    const char* text;
    std::string mensaje;
  } cases[] = {
      {"2026-02-01", "", invalida},          {"2026-02-01", "36,5", invalida},
      {"2026-02-01", "abc", invalida},       {"2026-02-01", "nan", invalida},
      {"2026-02-01", "inf", invalida},       {"2026-02-01", "1e400", invalida},
      {"2026-02-01", "0", no_positiva},      {"2026-02-01", "-3", no_positiva},
      {"2026-02-30", "36.5", kMsgFechaInvalida}, {"mañana", "36.5", kMsgFechaInvalida},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mensaje_de([&] { register_tasa(c.fecha, c.text); }), c.mensaje) << c.text;
  }
  EXPECT_TRUE(list_tasas().empty());

  // The typed date is read day first: 03/02/2026 is 3 February.
  EXPECT_EQ(register_tasa("03/02/2026", " 36.5 "), 36.5);
  const auto tasas = list_tasas();
  ASSERT_EQ(tasas.size(), 1u);
  EXPECT_EQ(tasas[0].fecha, "2026-02-03");  // a typed date is stored as YYYY-MM-DD
  EXPECT_EQ(tasas[0].tasa_usd, 36.5);
  EXPECT_EQ(tasas[0].fuente, "manual");
}

TEST_F(ConfigTest, ListTasasGivesThe50GreatestDates) {
  for (int d = 1; d <= 60; ++d) {
    char fecha[16];
    // Months of 28 days keep each date real: d = 28 gives 2026-01-28, d = 29 gives 2026-02-01 and
    // d = 60 gives 2026-03-04. The rate equals d, so it tells which date a row has.
    std::snprintf(fecha, sizeof fecha, "2026-%02d-%02d", 1 + (d - 1) / 28, 1 + (d - 1) % 28);
    register_tasa(fecha, std::to_string(d));
  }
  const auto tasas = list_tasas();
  ASSERT_EQ(tasas.size(), 50u);
  EXPECT_EQ(tasas.front().tasa_usd, 60.0);
  // Of rates 1 to 60, the 50 latest run from 60 down to 11; the ten oldest dates fall off.
  EXPECT_EQ(tasas.back().tasa_usd, 11.0);
}

TEST_F(ConfigTest, CreatePeriodoAcceptsAWholeYearAndAMonthOfTheCalendarOnce) {
  const std::string invalido = "Ingrese ano y mes validos.";
  // The year must be written as a whole number: "2026.0" is refused although its value is whole.
  for (const auto& [anio, mes] : std::vector<std::pair<const char*, const char*>>{
           {"2026", ""}, {"2026.0", "3"}, {"abc", "3"}, {"2030", "13"}, {"2030", "0"}}) {
    EXPECT_EQ(mensaje_de([&] { create_periodo(anio, mes); }), invalido) << anio << "-" << mes;
  }

  const Periodo alta = create_periodo(" 2030 ", "12");
  EXPECT_EQ(alta.anio, 2030);
  EXPECT_EQ(alta.mes, 12);
  EXPECT_EQ(mensaje_de([] { create_periodo("2030", "12"); }), "Ese periodo ya existe.");

  const auto periodos = list_periodos();
  ASSERT_FALSE(periodos.empty());
  EXPECT_EQ(periodos.front().anio, 2030);
  EXPECT_EQ(periodos.front().mes, 12);
  EXPECT_EQ(periodos.front().estado, "abierto");
  EXPECT_EQ(get_periodos().front(), "2030-12");
}

TEST_F(ConfigTest, CreatePeriodoPassesOnFailuresOtherThanADuplicate) {
  // A store that refuses the insert for another reason must not be reported
  // as "the period exists", not even for another key it holds (here one
  // period per state, which the seeded open month already takes).
  {
    Conexion db = get_connection();
    // 2031-01 is a new year and month, so the insert clashes on estado alone. That is still a
    // uniqueness error, which create_periodo has to tell apart from a repeated period.
    db.exec("CREATE UNIQUE INDEX un_periodo_por_estado ON periodos (estado)");
  }
  EXPECT_THROW(create_periodo("2031", "1"), std::runtime_error);  // the engine's own refusal
  EXPECT_EQ(count_rows("periodos"), 1);
}

TEST_F(ConfigTest, ListPeriodosGivesThe24Newest) {
  for (int i = 0; i < 30; ++i) {
    // i counts months from 2000-01: i = 11 gives 2000-12, i = 12 gives 2001-01 and i = 29 gives
    // 2002-06.
    create_periodo(std::to_string(2000 + i / 12), std::to_string(1 + i % 12));
  }
  const auto periodos = list_periodos();
  ASSERT_EQ(periodos.size(), 24u);
  // The seeded current month is the newest; 2002-06 (the 30th) the oldest kept.
  EXPECT_EQ(periodos[1].anio, 2002);
  EXPECT_EQ(periodos[1].mes, 6);
  // The seeded month takes one of the 24 places, which leaves 23 for i = 29 down to i = 7, and i =
  // 7 is 2000-08.
  EXPECT_EQ(periodos.back().anio, 2000);
  EXPECT_EQ(periodos.back().mes, 8);
}

TEST_F(ConfigTest, BackupIsANamedFullCopyWithTheFileTimes) {
  SOLO_ARCHIVO();  // a copy of the file
  register_tasa("2026-02-01", "36.5");
  const fs::path copy(make_backup());
  EXPECT_EQ(copy.parent_path(), get_backup_dir());
  EXPECT_TRUE(std::regex_match(copy.filename().string(),
                               std::regex(R"(tavik_cost_\d{8}_\d{6}\.db)")));
  // The copy takes over the write time and permissions of the database file; the moment of the
  // backup is told by its name.
  EXPECT_EQ(fs::last_write_time(copy), fs::last_write_time(get_db_path()));
  EXPECT_EQ(fs::status(copy).permissions(), fs::status(get_db_path()).permissions());

  // Nothing else is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(get_backup_dir()), fs::directory_iterator()), 1);
  // The committed rate is in the copy although it was written through the log.
  SQLite::Database db(copy, SQLite::OPEN_READONLY);
  EXPECT_EQ(db.execAndGet("SELECT tasa_usd FROM tasas_bcv").getDouble(), 36.5);
}

// What a failed backup shows: the first line, then the reason.
std::string backup_failure() {
  // An exception of another type passes through and fails the calling test. A backup that succeeds
  // gives "<creado>", which matches none of the expected messages.
  try {
    make_backup();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "<creado>";
}

TEST_F(ConfigTest, BackupWithoutADatabaseFileFails) {
  SOLO_ARCHIVO();  // a copy of the file
  fs::remove(get_db_path());
  EXPECT_EQ(backup_failure(), "No se pudo crear el respaldo.");
}

// The backup names of the next few seconds.
std::vector<fs::path> nombres_proximos(int segundos) {
  std::vector<fs::path> out;
  const std::time_t now = std::time(nullptr);
  // Starts at the current second, so three names cover now and the two seconds after it. They are
  // built in local time, as they must equal the names make_backup picks.
  for (int s = 0; s < segundos; ++s) {
    const std::time_t t = now + s;
    std::tm local{};
    localtime_r(&t, &local);
    char name[64];
    std::strftime(name, sizeof name, "tavik_cost_%Y%m%d_%H%M%S.db", &local);
    out.push_back(get_backup_dir() / name);
  }
  return out;
}

TEST_F(ConfigTest, BackupsTakenWithinOneSecondAreAllKept) {
  SOLO_ARCHIVO();  // a copy of the file
  fs::create_directories(get_backup_dir());
  // Earlier backups already hold the names of the next few seconds.
  std::vector<fs::path> previos = nombres_proximos(3);
  for (const fs::path& p : previos) std::ofstream(p) << "respaldo anterior";

  // Must start within the seconds covered above: its plain name is then taken and the copy gets
  // the suffix _2.
  const fs::path copy(make_backup());
  EXPECT_TRUE(std::regex_match(copy.filename().string(),
                               std::regex(R"(tavik_cost_\d{8}_\d{6}_2\.db)")))
      << copy;
  // Its exact name depends on whether the clock has moved on to another second, so only the
  // difference is checked.
  const fs::path otra(make_backup());
  EXPECT_NE(otra, copy);
  for (const fs::path& p : previos) {
    std::ifstream in(p);
    std::string texto;
    std::getline(in, texto);
    EXPECT_EQ(texto, "respaldo anterior") << p;
  }
  EXPECT_TRUE(fs::exists(copy));
}

TEST_F(ConfigTest, PartialCopiesOfAnInterruptedBackupAreRemovedByTheNext) {
  SOLO_ARCHIVO();  // a copy of the file
  fs::create_directories(get_backup_dir());
  const fs::path parcial = get_backup_dir() / ".tavik_cost_20260101_120000.db.part";
  // The database engine's side files add their suffix after ".part", so the search below finds all
  // three leftovers.
  for (const char* suf : {"", "-journal", "-wal"}) std::ofstream(parcial.string() + suf) << "x";
  std::ofstream(get_backup_dir() / "notas.txt") << "del usuario";

  make_backup();
  for (const auto& entry : fs::directory_iterator(get_backup_dir())) {
    EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos)
        << "left behind: " << entry.path();
  }
  EXPECT_TRUE(fs::exists(get_backup_dir() / "notas.txt"));  // only the program's own leftovers go
}

TEST_F(ConfigTest, FailedBackupNamesTheFolderAndLeavesNoFileUnderABackupName) {
  SOLO_ARCHIVO();  // a copy of the file
  // A backup folder that is a file cannot be written into.
  { std::ofstream(get_backup_dir()) << "not a folder"; }
  const std::string fallo = backup_failure();
  // rfind from position 0 tests how the message begins; the system's own reason after the bracket
  // is left open.
  EXPECT_EQ(fallo.rfind("No se pudo crear el respaldo.\nFallo la copia a la carpeta de respaldos.\n(", 0), 0u)
      << fallo;
  // A failure on the destination side must not be blamed on reading the database.
  EXPECT_EQ(fallo.find("leer la base"), std::string::npos) << fallo;
  // The plain file has to go before a folder can be created at the same path.
  fs::remove(get_backup_dir());

  // A folder without permission to write (root writes anyway).
  if (::geteuid() != 0) {
    fs::create_directories(get_backup_dir());
    // Read and execute let the folder be listed and entered, while creating a file in it fails.
    fs::permissions(get_backup_dir(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(backup_failure(), "No se pudo crear el respaldo.\nSin permiso para escribir en la carpeta de "
                                "respaldos.\n(" +
                                    std::make_error_code(std::errc::permission_denied).message() + ")");
    // Write permission is given back so that the folder can be cleaned up; the check after it
    // shows that no partial copy stayed.
    fs::permissions(get_backup_dir(), fs::perms::owner_all);
    EXPECT_TRUE(fs::is_empty(get_backup_dir()));
  }
}

}  // namespace
}  // namespace tavik::testing
