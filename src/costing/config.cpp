/*
 * Moves configuration data between typed text and the store. Functions that query here open a
 * connection for that one call, so no state is kept between calls. Typed numbers are parsed before
 * they are bound, and what happens to text that does not parse differs: a default, a skipped entry
 * or an outcome for the caller. Store exceptions pass through, except a duplicate period and a
 * failed backup, which become results.
 */
#include "costing/config.h"

#include <sqlite3.h>

#include <system_error>

#include "utils/database.h"
#include "utils/format.h"

namespace tavik {

void save_empresa(const EmpresaForm& form) {
  // The default replaces only text that does not parse; a number that parses is stored with no
  // range check here.
  const double horas = parse_decimal(form.horas_semanales).value_or(kHorasSemanalesDefault);
  update_empresa({
      {"rif", form.rif},
      {"razon_social", form.razon_social},
      {"direccion", form.direccion},
      {"telefono", form.telefono},
      {"actividad_economica", form.actividad_economica},
      {"clasificacion_sundde", form.clasificacion_sundde},
      {"horas_semanales", horas},
      {"moneda_base", form.moneda_base},
  });
}

std::vector<ParametroLegal> list_parametros() {
  SQLite::Database db = get_connection();
  SQLite::Statement q(db,
                      "SELECT clave, valor, descripcion, base_legal FROM parametros_legales "
                      "ORDER BY id");
  std::vector<ParametroLegal> out;
  while (q.executeStep()) {
    // Columns are fetched by name, but the values fill the struct by position: reordering the
    // fields of ParametroLegal means reordering this list.
    out.push_back({col_text(q, "clave"), col_double(q, "valor"), col_text(q, "descripcion"),
                   col_text(q, "base_legal")});
  }
  return out;
}

int save_parametros(const std::vector<std::pair<std::string, std::string>>& valores) {
  SQLite::Database db = get_connection();
  SQLite::Transaction tx(db);
  SQLite::Statement upd(db, "UPDATE parametros_legales SET valor = ? WHERE clave = ?");
  int written = 0;
  for (const auto& [clave, texto] : valores) {
    const auto valor = parse_decimal(texto);
    // Skipped before the statement is touched, so the stored value stays and the entry is not
    // counted.
    if (!valor) continue;
    upd.reset();
    upd.bind(1, *valor);
    upd.bind(2, clave);
    // exec gives the rows changed, so an unknown key adds 0. Three pairs, one unparsable and one
    // with an unknown key, give 1.
    written += upd.exec();
  }
  // An exception before this point undoes the updates already made in the loop.
  tx.commit();
  return written;
}

std::vector<TasaBcv> list_tasas() {
  SQLite::Database db = get_connection();
  // Dates are compared as text, which matches calendar order for year-first dates; one stored day
  // first would sort by its day.
  SQLite::Statement q(db,
                      "SELECT fecha, tasa_usd, fuente FROM tasas_bcv ORDER BY fecha DESC LIMIT ?");
  q.bind(1, kTasasListadas);
  std::vector<TasaBcv> out;
  while (q.executeStep()) {
    out.push_back({col_text(q, "fecha"), col_double(q, "tasa_usd"), col_text(q, "fuente")});
  }
  return out;
}

TasaResult register_tasa(const std::string& fecha, std::string_view tasa_text) {
  const auto tasa = parse_decimal(tasa_text);
  if (!tasa) return {TasaOutcome::invalida, 0.0};
  // The refused number goes back to the caller: a parsed -3 gives no_positiva with -3, while
  // unparsable text gives 0.0.
  if (*tasa <= 0.0) return {TasaOutcome::no_positiva, *tasa};

  SQLite::Database db = get_connection();
  SQLite::Statement ins(db,
                        "INSERT INTO tasas_bcv (fecha, tasa_usd, fuente) VALUES (?, ?, 'manual')");
  ins.bind(1, fecha);
  ins.bind(2, *tasa);
  ins.exec();
  return {TasaOutcome::registrada, *tasa};
}

std::vector<Periodo> list_periodos() {
  SQLite::Database db = get_connection();
  SQLite::Statement q(db,
                      "SELECT anio, mes, estado FROM periodos "
                      "ORDER BY anio DESC, mes DESC LIMIT ?");
  q.bind(1, kPeriodosListados);
  std::vector<Periodo> out;
  while (q.executeStep()) {
    out.push_back({col_int(q, "anio"), col_int(q, "mes"), col_text(q, "estado")});
  }
  return out;
}

PeriodoAlta create_periodo(std::string_view anio_text, std::string_view mes_text) {
  const auto anio = parse_entero(anio_text);
  const auto mes = parse_entero(mes_text);
  // The year and month in this result stay 0, even if one of the two texts did parse.
  if (!anio || !mes) return {PeriodoAltaOutcome::invalido};

  SQLite::Database db = get_connection();
  // `estado` is not given, so a new period takes the column's default.
  SQLite::Statement ins(db, "INSERT INTO periodos (anio, mes) VALUES (?, ?)");
  // int64_t names one bind overload exactly; long long can be a distinct type and make the call
  // ambiguous.
  ins.bind(1, static_cast<int64_t>(*anio));
  ins.bind(2, static_cast<int64_t>(*mes));
  try {
    ins.exec();
  } catch (const SQLite::Exception& e) {
    // Only the uniqueness of (anio, mes) means "exists"; a locked or broken
    // store must not be reported as a duplicate.
    if (e.getExtendedErrorCode() == SQLITE_CONSTRAINT_UNIQUE) {
      return {PeriodoAltaOutcome::existe, *anio, *mes};
    }
    throw;
  }
  return {PeriodoAltaOutcome::creado, *anio, *mes};
}

namespace {

// What went wrong with a backup, in the user's words.
std::string backup_reason(const std::error_code& ec) {
  // Comparing with std::errc goes through portable conditions, so the platform's own error numbers
  // need not be listed. A read-only disk is reported as lack of permission.
  if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted ||
      ec == std::errc::read_only_file_system) {
    return "Sin permiso para escribir en la carpeta de respaldos.";
  }
  if (ec == std::errc::no_space_on_device || ec == std::errc::file_too_large) {
    return "No hay espacio suficiente en el disco.";
  }
  return "Fallo la copia a la carpeta de respaldos.";
}

}  // namespace

BackupResult make_backup() {
  try {
    // An empty result means there was no database to copy, which is told apart from a failure.
    // File system errors derive from std::system_error, so the first handler takes them too.
    auto path = backup_db();
    if (!path) return {BackupOutcome::sin_base, "", ""};
    return {BackupOutcome::creado, *path, ""};
  } catch (const std::system_error& e) {
    // The code's own text rather than what(): the paths it adds do not fit a dialog.
    return {BackupOutcome::fallido, "", backup_reason(e.code()) + "\n(" + e.code().message() + ")"};
  } catch (const SQLite::Exception& e) {
    // The log could not be folded into the file (locked or damaged store).
    return {BackupOutcome::fallido, "",
            std::string("No se pudo leer la base de datos.\n(") + e.what() + ")"};
  }
}

}  // namespace tavik
