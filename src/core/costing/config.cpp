#include "costing/config.h"

#include <sqlite3.h>

#include <stdexcept>
#include <system_error>

#include "utils/database.h"
#include "utils/format.h"

namespace tavik {

void save_empresa(const EmpresaForm& form) {
  en_escritura([&](Base& db) { save_empresa(db, form); });
  // Only once the row is written: a refused save leaves the habit as it was.
  fijar_formato_numeros(formato_de_muestra(form.formato_numeros).value_or(FormatoNumeros::punto_decimal));
}

void save_empresa(Base& db, const EmpresaForm& form) {
  const double horas =
      leer_decimal(form.horas_semanales, {"Horas Semanales", true, true}, kHorasSemanalesDefault,
                   Signo::positivo);
  const auto formato = trim(form.formato_numeros).empty()
                           ? std::optional<FormatoNumeros>(FormatoNumeros::punto_decimal)
                           : formato_de_muestra(form.formato_numeros);
  if (!formato) throw EntradaInvalida(kMsgFormatoNumeros);
  if (db.execAndGet("SELECT COUNT(*) FROM empresa WHERE id = 1").getInt() == 0) {
    throw EntradaInvalida(kMsgRegistroNoExiste);
  }
  update_empresa(db, {
      {"rif", form.rif},
      {"razon_social", form.razon_social},
      {"direccion", form.direccion},
      {"telefono", form.telefono},
      {"actividad_economica", form.actividad_economica},
      {"clasificacion_sundde", form.clasificacion_sundde},
      {"horas_semanales", horas},
      {"moneda_base", form.moneda_base},
      {"formato_numeros", std::string(muestra_formato(*formato))},
  });
}

std::vector<ParametroLegal> list_parametros() {
  Conexion db = get_connection();
  Sentencia q(db,
              "SELECT clave, valor, descripcion, base_legal FROM parametros_legales "
              "ORDER BY id");
  std::vector<ParametroLegal> out;
  while (q.executeStep()) {
    out.push_back({col_text(q, "clave"), col_double(q, "valor"), col_text(q, "descripcion"),
                   col_text(q, "base_legal")});
  }
  return out;
}

int save_parametros(Base& db,
                    const std::vector<std::pair<std::string, std::string>>& valores) {
  // Every text is read before the first write, so a refusal writes nothing
  // even for a caller that commits what it holds.
  Sentencia desc(db, "SELECT descripcion FROM parametros_legales WHERE clave = ?");
  std::vector<double> leidos;
  for (const auto& [clave, texto] : valores) {
    desc.reset();
    desc.bind(1, clave);
    if (!desc.executeStep()) throw EntradaInvalida("Parametro no encontrado: " + clave + ".");
    const std::string nombre = col_text(desc, "descripcion");
    leidos.push_back(leer_decimal(texto, {nombre.c_str()}, std::nullopt));
  }
  // Each value saved is in force from today; the seeded ones carry no date
  // until the user has reviewed them (the home page's first steps).
  Sentencia upd(db,
                "UPDATE parametros_legales SET valor = ?, vigente_desde = ? WHERE clave = ?");
  const std::string hoy = fecha_hoy();
  int escritos = 0;
  for (std::size_t i = 0; i < valores.size(); ++i) {
    upd.reset();
    upd.bind(1, leidos[i]);
    upd.bind(2, hoy);
    upd.bind(3, valores[i].first);
    escritos += upd.exec();
  }
  return escritos;
}

int save_parametros(const std::vector<std::pair<std::string, std::string>>& valores) {
  return en_escritura([&](Base& db) { return save_parametros(db, valores); });
}

std::vector<TasaBcv> list_tasas(const VistaLista& vista) {
  Conexion db = get_connection();
  // A date is found as stored or as shown (DD/MM/YYYY).
  Sentencia q(db,
              "SELECT fecha, tasa_usd, fuente FROM tasas_bcv WHERE " +
                  condicion_filtro({"fecha", "strftime('%d/%m/%Y', fecha)", "fuente"}) +
                  " ORDER BY fecha DESC LIMIT :limite");
  enlazar_vista(q, vista);
  std::vector<TasaBcv> out;
  while (q.executeStep()) {
    out.push_back({col_text(q, "fecha"), col_double(q, "tasa_usd"), col_text(q, "fuente")});
  }
  return out;
}

double register_tasa(Base& db, const std::string& fecha, std::string_view tasa_text) {
  const auto tasa = parse_decimal(tasa_text);
  if (!tasa) throw EntradaInvalida("Ingrese una tasa valida.");
  if (*tasa <= 0.0) throw EntradaInvalida("La tasa debe ser mayor a 0.");
  const std::string dia = fecha_de_entrada(fecha);

  Sentencia ins(db,
                "INSERT INTO tasas_bcv (fecha, tasa_usd, fuente) VALUES (?, ?, 'manual')");
  ins.bind(1, dia);
  ins.bind(2, *tasa);
  ins.exec();
  return *tasa;
}

double register_tasa(const std::string& fecha, std::string_view tasa_text) {
  return en_escritura([&](Base& db) { return register_tasa(db, fecha, tasa_text); });
}

std::vector<Periodo> list_periodos() {
  Conexion db = get_connection();
  Sentencia q(db,
              "SELECT anio, mes, estado, fecha_cierre FROM periodos "
              "ORDER BY anio DESC, mes DESC LIMIT ?");
  q.bind(1, kPeriodosListados);
  std::vector<Periodo> out;
  while (q.executeStep()) {
    out.push_back({col_int(q, "anio"), col_int(q, "mes"), col_text(q, "estado"),
                   col_text(q, "fecha_cierre")});
  }
  return out;
}

std::string periodo_de_trabajo_inicial(Base& db) {
  Sentencia q(db,
              "SELECT anio, mes FROM periodos ORDER BY"
              " CASE WHEN estado = ?1 THEN 1 ELSE 0 END,"
              " CASE WHEN estado = ?1 THEN -(anio * 12 + mes) ELSE anio * 12 + mes END"
              " LIMIT 1");
  q.bind(1, kPeriodoCerrado);
  if (!q.executeStep()) return {};
  return periodo_label(col_int(q, "anio"), col_int(q, "mes"));
}

std::string periodo_de_trabajo_inicial() {
  Conexion db = get_connection();
  return periodo_de_trabajo_inicial(db);
}

Periodo create_periodo(Base& db, std::string_view anio_text, std::string_view mes_text) {
  const auto anio = parse_entero(anio_text);
  const auto mes = parse_entero(mes_text);
  // A month outside 1..12 would be a period no calendar has.
  if (!anio || !mes || *anio < kAnioMinimo || *anio > kAnioMaximo || *mes < 1 || *mes > 12) {
    throw EntradaInvalida("Ingrese ano y mes validos.");
  }

  // Looked up before the insert rather than read off a refused one: on the
  // server a refused statement ends the caller's whole transaction. Any
  // failure of the insert itself (a locked or broken store) passes on as the
  // store's, never as "exists".
  Sentencia hay(db, "SELECT 1 FROM periodos WHERE anio = ? AND mes = ?");
  hay.bind(1, static_cast<int64_t>(*anio));
  hay.bind(2, static_cast<int64_t>(*mes));
  if (hay.executeStep()) throw EntradaInvalida("Ese periodo ya existe.");
  Sentencia ins(db, "INSERT INTO periodos (anio, mes) VALUES (?, ?)");
  ins.bind(1, static_cast<int64_t>(*anio));
  ins.bind(2, static_cast<int64_t>(*mes));
  ins.exec();
  return {*anio, *mes, kPeriodoAbierto, ""};
}

Periodo create_periodo(std::string_view anio_text, std::string_view mes_text) {
  return en_escritura([&](Base& db) { return create_periodo(db, anio_text, mes_text); });
}

namespace {

// Sets the state of an existing period; `cerrar` stamps today as its closing date.
Periodo cambiar_estado(Base& db, const std::string& periodo, bool cerrar) {
  const AnioMes am = leer_periodo(periodo);
  const std::string label = periodo_label(am.anio, am.mes);
  Sentencia q(db, "SELECT id, estado FROM periodos WHERE anio = ? AND mes = ?");
  q.bind(1, am.anio);
  q.bind(2, am.mes);
  if (!q.executeStep()) throw EntradaInvalida("Periodo no encontrado: " + label + ".");
  const long long id = col_int(q, "id");
  const bool cerrado = col_text(q, "estado") == kPeriodoCerrado;
  if (cerrar && cerrado) throw EntradaInvalida("El periodo " + label + " ya esta cerrado.");
  if (!cerrar && !cerrado) throw EntradaInvalida("El periodo " + label + " ya esta abierto.");
  Periodo p{am.anio, am.mes, cerrar ? kPeriodoCerrado : kPeriodoAbierto,
            cerrar ? fecha_hoy() : std::string()};
  Sentencia w(db, "UPDATE periodos SET estado = ?, fecha_cierre = ?, estado_por = ?, estado_en = ? WHERE id = ?");
  w.bind(1, p.estado);
  w.bind(2, p.fecha_cierre);
  w.bind(3, db.usuario());
  w.bind(4, fecha_hora());
  w.bind(5, static_cast<int64_t>(id));
  exigir_fila(w.exec());
  return p;
}

}  // namespace

Periodo cerrar_periodo(Base& db, const std::string& periodo) {
  return cambiar_estado(db, periodo, true);
}

Periodo cerrar_periodo(const std::string& periodo) {
  return en_escritura([&](Base& db) { return cerrar_periodo(db, periodo); });
}

Periodo reabrir_periodo(Base& db, const std::string& periodo) {
  return cambiar_estado(db, periodo, false);
}

Periodo reabrir_periodo(const std::string& periodo) {
  return en_escritura([&](Base& db) { return reabrir_periodo(db, periodo); });
}

namespace {

// What went wrong with a backup, in the user's words.
std::string backup_reason(const std::error_code& ec) {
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

std::string make_backup() {
  static const std::string kFallo = "No se pudo crear el respaldo.";
  // Books on a server are copied by the server's own tool, into the same folder.
  if (servidor_en_uso()) return respaldar_servidor_en_uso();
  std::optional<std::string> path;
  try {
    path = backup_db();
  } catch (const std::system_error& e) {
    // The code's own text rather than what(): the paths it adds do not fit a dialog.
    throw std::runtime_error(kFallo + "\n" + backup_reason(e.code()) + "\n(" + e.code().message() + ")");
  } catch (const SQLite::Exception& e) {
    // The store could not be read (locked or damaged).
    throw std::runtime_error(kFallo + "\nNo se pudo leer la base de datos.\n(" + e.what() + ")");
  } catch (const std::exception& e) {
    // The copy was made but did not pass its check; it was removed.
    throw std::runtime_error(kFallo + "\n" + e.what());
  }
  if (!path) throw std::runtime_error(kFallo);
  return *path;
}

}  // namespace tavik
