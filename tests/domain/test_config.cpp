#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>

#include "costing/config.h"
#include "temp_store.h"
#include "utils/database.h"

namespace tavik::testing {
namespace {

namespace fs = std::filesystem;

using ConfigTest = TempStore;

std::string empresa_text(const char* column) {
  const Record r = get_empresa();
  const auto it = r.find(column);
  return it == r.end() ? "<absent>" : std::get<std::string>(it->second);
}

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

  save_empresa({"", "X", "", "", "", "", "40", "Euros"});
  EXPECT_EQ(empresa_text("moneda_base"), "Euros");
}

TEST_F(ConfigTest, SaveEmpresaHoursThatDoNotParseStore44) {
  for (const char* horas : {"", "abc", "40,5", "nan", "inf", "1e999"}) {
    save_empresa({"", "X", "", "", "", "", "12", "Bs"});
    save_empresa({"", "X", "", "", "", "", horas, "Bs"});
    EXPECT_EQ(empresa_horas(), 44.0) << "hours typed as '" << horas << "'";
  }
  save_empresa({"", "X", "", "", "", "", " 37.5 ", "Bs"});
  EXPECT_EQ(empresa_horas(), 37.5);
}

TEST_F(ConfigTest, ParametersListInSeededOrderWithTheirValues) {
  const auto params = list_parametros();
  const auto semilla = parametros_semilla();
  ASSERT_EQ(params.size(), semilla.size());
  for (std::size_t i = 0; i < params.size(); ++i) {
    EXPECT_EQ(params[i].clave, semilla[i].clave);
    EXPECT_EQ(params[i].valor, semilla[i].valor);
    EXPECT_EQ(params[i].descripcion, semilla[i].descripcion);
    EXPECT_EQ(params[i].base_legal, semilla[i].base_legal);
  }
}

TEST_F(ConfigTest, SaveParametrosSkipsAndNamesWhatDoesNotParse) {
  const ParametrosGuardados r = save_parametros({
      {"faov", "2.5"},
      {"cepp", ""},
      {"inces", "3,5"},
      {"paro_forzoso", "nan"},
      {"tope_sso_sm", "inf"},
      {"sso_medio", "1e400"},
      {"metodo_inventario", " 2 "},
      {"margen_max_lopj", "-1"},  // no range test: stored as typed
  });
  EXPECT_EQ(r.escritos, 3);
  using Omitido = std::pair<std::string, std::string>;
  EXPECT_EQ(r.omitidos, (std::vector<Omitido>{{"cepp", ""}, {"inces", "3,5"}, {"paro_forzoso", "nan"},
                                             {"tope_sso_sm", "inf"}, {"sso_medio", "1e400"}}));
  EXPECT_EQ(get_param("faov"), 2.5);
  EXPECT_EQ(get_param("cepp"), 9.0);
  EXPECT_EQ(get_param("inces"), 2.0);
  EXPECT_EQ(get_param("paro_forzoso"), 2.0);
  EXPECT_EQ(get_param("tope_sso_sm"), 5.0);
  EXPECT_EQ(get_param("sso_medio"), 10.0);
  EXPECT_EQ(get_param("metodo_inventario"), 2.0);
  EXPECT_EQ(get_param("margen_max_lopj"), -1.0);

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
    std::snprintf(fecha, sizeof fecha, "2026-%02d-%02d", 1 + (d - 1) / 28, 1 + (d - 1) % 28);
    register_tasa(fecha, std::to_string(d));
  }
  const auto tasas = list_tasas();
  ASSERT_EQ(tasas.size(), 50u);
  EXPECT_EQ(tasas.front().tasa_usd, 60.0);
  EXPECT_EQ(tasas.back().tasa_usd, 11.0);
}

TEST_F(ConfigTest, CreatePeriodoAcceptsAWholeYearAndAMonthOfTheCalendarOnce) {
  const std::string invalido = "Ingrese ano y mes validos.";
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
  // as "the period exists".
  {
    SQLite::Database db = get_connection();
    db.exec("CREATE TRIGGER no_periodos BEFORE INSERT ON periodos "
            "BEGIN SELECT RAISE(ABORT, 'periodos bloqueados'); END");
  }
  EXPECT_THROW(create_periodo("2031", "1"), SQLite::Exception);
}

TEST_F(ConfigTest, ListPeriodosGivesThe24Newest) {
  for (int i = 0; i < 30; ++i) {
    create_periodo(std::to_string(2000 + i / 12), std::to_string(1 + i % 12));
  }
  const auto periodos = list_periodos();
  ASSERT_EQ(periodos.size(), 24u);
  // The seeded current month is the newest; 2002-06 (the 30th) the oldest kept.
  EXPECT_EQ(periodos[1].anio, 2002);
  EXPECT_EQ(periodos[1].mes, 6);
  EXPECT_EQ(periodos.back().anio, 2000);
  EXPECT_EQ(periodos.back().mes, 8);
}

TEST_F(ConfigTest, BackupIsANamedFullCopyWithTheFileTimes) {
  register_tasa("2026-02-01", "36.5");
  const fs::path copy(make_backup());
  EXPECT_EQ(copy.parent_path(), get_backup_dir());
  EXPECT_TRUE(std::regex_match(copy.filename().string(),
                               std::regex(R"(tavik_cost_\d{8}_\d{6}\.db)")));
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
  try {
    make_backup();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "<creado>";
}

TEST_F(ConfigTest, BackupWithoutADatabaseFileFails) {
  fs::remove(get_db_path());
  EXPECT_EQ(backup_failure(), "No se pudo crear el respaldo.");
}

TEST_F(ConfigTest, FailedBackupExplainsAndLeavesNoFileUnderABackupName) {
  // Directories already sitting under the names of the next few seconds make
  // the final rename fail after the copy was written.
  fs::create_directories(get_backup_dir());
  std::vector<fs::path> blockers;
  const std::time_t now = std::time(nullptr);
  for (int s = 0; s < 5; ++s) {
    const std::time_t t = now + s;
    std::tm local{};
    localtime_r(&t, &local);
    char name[64];
    std::strftime(name, sizeof name, "tavik_cost_%Y%m%d_%H%M%S.db", &local);
    blockers.push_back(get_backup_dir() / name);
    fs::create_directories(blockers.back() / "x");
  }

  EXPECT_EQ(backup_failure(), "No se pudo crear el respaldo.\nFallo la copia a la carpeta de respaldos.\n(" +
                                  std::make_error_code(std::errc::is_a_directory).message() + ")");
  for (const auto& entry : fs::directory_iterator(get_backup_dir())) {
    EXPECT_TRUE(entry.is_directory()) << "left behind: " << entry.path();
  }

  // A backup folder that cannot be created is reported the same way.
  fs::remove_all(get_backup_dir());
  { std::ofstream(get_backup_dir()) << "not a folder"; }
  EXPECT_NE(backup_failure(), "<creado>");
}

}  // namespace
}  // namespace tavik::testing
