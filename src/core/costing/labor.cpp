/*
 * Turns the texts of the worker and time-ticket forms into checked database rows, and reads rows
 * back as form texts, table cells and combo labels. The write operations come in pairs: the
 * overload without a Base runs the other one inside en_escritura, so a caller that already holds a
 * connection can use it directly. Saves parse and resolve the form before they write, so a refused
 * text stops them ahead of the insert or update. Tickets lean on workers twice: the label gives
 * the worker id, and that worker's payroll row or salary gives the hourly cost stored with the
 * ticket.
 */
#include "costing/labor.h"

#include <cctype>
#include <string_view>

#include "costing/payroll.h"
#include "costing/production.h"
#include "costing/terminados.h"
#include "utils/database.h"
#include "utils/format.h"

namespace tavik {
namespace {

const FuenteEtiqueta kFuenteTrabajador{"trabajadores", "cedula", "nombre"};
// A ticket names its order by the number alone, as typed on the form.
const FuenteEtiqueta kFuenteOrdenBoleta{"ordenes_produccion", "numero", "numero"};

// A hiring date may stay unknown (empty); otherwise it is a date, kept as
// YYYY-MM-DD so the years of service can be counted from it.
std::string fecha_ingreso_de_entrada(const std::string& texto) {
  const std::string t = trim(texto);
  // An empty text must not reach fecha_de_entrada: the ticket form counts on it to read empty as
  // today, which would give the worker a false hiring date.
  return t.empty() ? t : fecha_de_entrada(t);
}

bool igual_sin_mayusculas(std::string_view a, std::string_view b) {
  // Besides being a quick answer, this keeps the loop in bounds, since it indexes b by the length
  // of a.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The casts are needed because std::tolower is undefined for negative values, which the bytes
    // of an accented letter are where char is signed.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// The value of a fixed list that the text names, spelled as the list spells
// it; empty is the list's first value, as the form's combo shows it.
template <std::size_t N>
std::string de_lista(const std::string& texto, const std::array<const char*, N>& lista,
                     const char* mensaje) {
  const std::string t = trim(texto);
  if (t.empty()) return lista[0];
  for (const char* v : lista) {
    // Returning v instead of t is what normalizes the spelling: " mod " is stored as "MOD" and
    // "Medio" as "medio".
    if (igual_sin_mayusculas(t, v)) return v;
  }
  throw EntradaInvalida(mensaje);
}

}  // namespace

// Counts the bytes that start a character and cuts at the start of character n + 1. With n = 3,
// "Peña" takes five bytes; the "a" at index 4 finds chars already at 3, so the result is the first
// four bytes, "Peñ".
std::string primeros_caracteres(const std::string& texto, std::size_t n) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < texto.size(); ++i) {
    // A byte 10xxxxxx continues the character before it.
    if ((static_cast<unsigned char>(texto[i]) & 0xC0) != 0x80) {
      // Tested before counting, so the cut falls between two characters and never splits a
      // multibyte one.
      if (chars == n) return texto.substr(0, i);
      ++chars;
    }
  }
  return texto;
}

// ---- workers -------------------------------------------------------------------

TrabajadorGuardado save_trab(Base& db, std::optional<long long> id,
                             const TrabajadorForm& f) {
  const std::string cedula = trim(f.cedula);
  const std::string nombre = trim(f.nombre);
  // Tested on the trimmed texts, so a field of blanks counts as empty.
  if (cedula.empty() || nombre.empty()) throw EntradaInvalida(kMsgCedulaNombre);
  // The label keeps the cedula up to its first " - ": such a worker could never be picked again.
  validar_clave_etiqueta(cedula, kMsgCedulaSeparador);
  const std::string fecha = fecha_ingreso_de_entrada(f.fecha_ingreso);
  const double salario = leer_decimal(f.salario, Campo{"Salario basico"}, 0.0);
  const long long du = leer_entero(f.dias_utilidades, Campo{"Dias Utilidades"}, kDiasUtilidadesForm);
  const long long dbv = leer_entero(f.dias_bono_vacacional, Campo{"Dias Bono Vac."}, kDiasBonoVacForm);
  const std::string tipo = de_lista(f.tipo_mo, kTiposMO, kMsgTipoMOInvalido);
  const std::string riesgo = de_lista(f.riesgo_ivss, kRiesgosIVSS, kMsgRiesgoInvalido);
  // Resolved before the statement is built, so an unknown department name stops the save; no
  // department gives an empty optional, bound as NULL below.
  const std::optional<long long> depto = departamento_por_nombre(db, f.departamento);

  // Both statements number their first ten parameters alike, so one set of binds serves both; a
  // new column has to keep that match. The update leaves activo alone, so editing an inactive
  // worker does not bring it back.
  Sentencia w(db, id ? "UPDATE trabajadores SET cedula = ?1, nombre = ?2, cargo = ?3,"
                       " departamento_id = ?4, tipo_mo = ?5, fecha_ingreso = ?6,"
                       " salario_basico_mensual = ?7, riesgo_ivss = ?8,"
                       " dias_utilidades = ?9, dias_bono_vacacional = ?10 WHERE id = ?11"
                     : "INSERT INTO trabajadores (cedula, nombre, cargo, departamento_id,"
                       " tipo_mo, fecha_ingreso, salario_basico_mensual, riesgo_ivss,"
                       " dias_utilidades, dias_bono_vacacional)"
                       " VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10)");
  w.bind(1, cedula);
  w.bind(2, nombre);
  w.bind(3, trim(f.cargo));
  if (depto)
    w.bind(4, static_cast<int64_t>(*depto));
  else
    w.bind(4);
  w.bind(5, tipo);
  w.bind(6, fecha);
  w.bind(7, salario);
  w.bind(8, riesgo);
  w.bind(9, static_cast<int64_t>(du));
  w.bind(10, static_cast<int64_t>(dbv));
  // Only the update has a parameter 11; binding it on the insert would fail as out of range.
  if (id) w.bind(11, static_cast<int64_t>(*id));
  // An update that finds no row must not be shown as saved.
  exigir_fila(w.exec());
  // The new rowid belongs to this connection's last insert, so it has to be read from the same db
  // before any other insert.
  return {id ? *id : db.getLastInsertRowid(), nombre, "Trabajador " + nombre + " guardado"};
}

TrabajadorGuardado save_trab(std::optional<long long> id, const TrabajadorForm& form) {
  return en_escritura([&](Base& db) { return save_trab(db, id, form); });
}

void del_trab(Base& db, long long id) {
  // The row stays, so payroll rows and tickets still find their worker, while load_trabs and
  // get_trab_list drop it through their activo = 1 condition. The WHERE tests the id alone, so a
  // worker that is already inactive still matches.
  Sentencia q(db, "UPDATE trabajadores SET activo = 0 WHERE id = ?");
  q.bind(1, static_cast<int64_t>(id));
  exigir_fila(q.exec());
}

void del_trab(long long id) {
  en_escritura([&](Base& db) { del_trab(db, id); });
}

void eliminar_trabajador(Base& db, long long id) {
  // Both lookups come before the delete on the same connection. LIMIT 1 is enough, as one row of
  // either kind already blocks it.
  rechazar_si_hay(db, "SELECT 1 FROM nomina_costos WHERE trabajador_id = ? LIMIT 1", id,
                  kMsgTrabajadorConRegistros);
  rechazar_si_hay(db, "SELECT 1 FROM boletas_trabajo WHERE trabajador_id = ? LIMIT 1", id,
                  kMsgTrabajadorConRegistros);
  borrar_registro(db, "DELETE FROM trabajadores WHERE id = ?", id);
}

void eliminar_trabajador(long long id) {
  en_escritura([&](Base& db) { eliminar_trabajador(db, id); });
}

std::optional<TrabajadorForm> sel_trab(long long id) {
  Conexion db = get_connection();
  // There is no test of activo, so an inactive worker can be loaded too. The department's name
  // needs its alias because t.* already brings a column called nombre, and the LEFT JOIN keeps a
  // worker without a department.
  Sentencia q(db,
              "SELECT t.*, d.nombre AS depto FROM trabajadores t"
              " LEFT JOIN departamentos d ON d.id = t.departamento_id WHERE t.id = ?");
  q.bind(1, static_cast<int64_t>(id));
  if (!q.executeStep()) return std::nullopt;
  // A zero shows as an empty field, as the form's entries show any zero.
  const auto entero = [](long long v) { return v == 0 ? std::string() : std::to_string(v); };
  const double salario = col_double(q, "salario_basico_mensual");
  TrabajadorForm f;
  f.cedula = col_text(q, "cedula");
  f.nombre = col_text(q, "nombre");
  f.cargo = col_text(q, "cargo");
  f.departamento = col_text(q, "depto");
  f.tipo_mo = col_text(q, "tipo_mo");
  f.fecha_ingreso = col_text(q, "fecha_ingreso");
  // The empty text goes back through save_trab as 0, so a zero salary survives loading and saving.
  f.salario = salario == 0 ? std::string() : plain_text(salario);
  f.riesgo_ivss = col_text(q, "riesgo_ivss");
  f.dias_utilidades = entero(col_int(q, "dias_utilidades"));
  f.dias_bono_vacacional = entero(col_int(q, "dias_bono_vacacional"));
  return f;
}

std::vector<FilaManoObra> load_trabs(const VistaLista& vista) {
  Conexion db = get_connection();
  // The SQL text is joined only from fixed column names; the view's own values are bound by
  // enlazar_vista, which must run before the first step because the statement carries :limite.
  Sentencia q(db,
              "SELECT t.id, t.cedula, t.nombre, t.cargo, t.tipo_mo,"
              " t.salario_basico_mensual, d.nombre AS depto FROM trabajadores t"
              " LEFT JOIN departamentos d ON d.id = t.departamento_id"
              " WHERE t.activo = 1 AND " +
                  condicion_filtro({"t.cedula", "t.nombre", "t.cargo", "d.nombre"}) +
                  " ORDER BY t.nombre LIMIT :limite");
  enlazar_vista(q, vista);
  std::vector<FilaManoObra> out;
  while (q.executeStep()) {
    const long long id = col_int(q, "id");
    // The id goes in twice: as the value a click reports and as the text of the first cell. The
    // cells follow the column order of the worker table.
    out.push_back({id,
                   {std::to_string(id), col_text(q, "cedula"), col_text(q, "nombre"),
                    col_text(q, "cargo"), col_text(q, "tipo_mo"),
                    fmt_num(col_double(q, "salario_basico_mensual")), col_text(q, "depto")}});
  }
  return out;
}

std::vector<std::string> get_deptos_trabajador() {
  std::vector<std::string> out = get_dep_nombres();
  // The placeholder begins with "(", which the worker form's department field reads as none, so
  // saving with it selected is accepted.
  if (out.empty()) out.push_back(kSinDeptosTrabajador);
  return out;
}

// ---- worker labels ---------------------------------------------------------------

std::string trab_label(const std::string& cedula, const std::string& nombre) {
  return etiqueta(cedula, nombre);
}

std::vector<std::string> get_trab_list() {
  Conexion db = get_connection();
  Sentencia q(db,
              "SELECT cedula, nombre FROM trabajadores WHERE activo = 1 ORDER BY nombre");
  std::vector<std::string> out;
  while (q.executeStep()) out.push_back(trab_label(col_text(q, "cedula"), col_text(q, "nombre")));
  // This placeholder cannot clash with a real label, because save_trab refuses a cedula that
  // begins with "(".
  if (out.empty()) out.push_back(SIN_TRABAJADORES);
  return out;
}

std::optional<long long> get_trab_id_from_combo(Base& db, const std::string& texto) {
  return resolver_etiqueta(db, kFuenteTrabajador, texto);
}

std::optional<long long> get_trab_id_from_combo(const std::string& texto) {
  Conexion db = get_connection();
  return get_trab_id_from_combo(db, texto);
}

// ---- time tickets ----------------------------------------------------------------

double costo_hora_trabajador(Base& db, long long trabajador_id) {
  // The divisor of both prices below: 40 weekly hours times 4.33 are 173.2 a month, so a monthly
  // cost of 866 gives 5.00 per hour.
  const double horas_mes = horas_mensuales(db);
  // Written as a negation so that NaN is caught along with zero and negative hours; the ticket is
  // then priced at 0 instead of dividing by it.
  if (!(horas_mes > 0)) return 0.0;
  // The row of the period created last, which need not be the latest month.
  Sentencia nom(db,
                "SELECT costo_total_mo FROM nomina_costos WHERE trabajador_id = ?"
                " ORDER BY periodo_id DESC, id DESC LIMIT 1");
  nom.bind(1, static_cast<int64_t>(trabajador_id));
  // Any payroll row wins, even one whose cost is 0; the basic salary is used only when the worker
  // has no payroll row.
  if (nom.executeStep()) return col_double(nom, "costo_total_mo") / horas_mes;
  Sentencia sb(db, "SELECT salario_basico_mensual FROM trabajadores WHERE id = ?");
  sb.bind(1, static_cast<int64_t>(trabajador_id));
  return sb.executeStep() ? col_double(sb, "salario_basico_mensual") / horas_mes : 0.0;
}

BoletaGuardada save_bol(Base& db, const BoletaForm& f) {
  // The checks run in this sequence, so a form with several mistakes reports just the first one.
  exigir_orden_abierta(db, f.orden);
  BoletaGuardada b;
  // Has to come before the lookup, whose result is dereferenced at once: an unselected worker has
  // no id to give.
  if (sin_seleccion(f.trabajador)) throw EntradaInvalida(kMsgBoletaSinTrabajador);
  b.trabajador_id = *resolver_o_rechazar(db, kFuenteTrabajador, f.trabajador, Campo{"Trabajador"});

  // The form's own words for hours, which read as every typed figure does.
  const std::string horas_txt = trim(f.horas);
  // Blank hours leave b.horas at 0, so they are refused as not positive and not as an invalid
  // number.
  if (!horas_txt.empty()) {
    const auto h = parse_decimal(horas_txt);
    if (!h) throw EntradaInvalida(kMsgBoletaHorasInvalidas);
    b.horas = *h;
  }
  if (!(b.horas > 0)) throw EntradaInvalida(kMsgBoletaHorasNoPositivas);
  // The date is normalized first, so the closed-month check sees exactly the value that gets
  // stored.
  b.fecha = fecha_de_entrada(f.fecha);
  exigir_fecha_abierta(db, b.fecha);
  // Stays empty when the form names no order; the insert then writes NULL.
  b.orden_id = resolver_o_rechazar(db, kFuenteOrdenBoleta, f.orden, Campo{"Orden", true});

  b.costo_hora = finito(costo_hora_trabajador(db, b.trabajador_id));
  // Eight hours at 5.00 make 40.00. Rate and total are both stored in the row, so a later payroll
  // or salary change does not reprice the ticket.
  b.costo_total = finito(b.horas * b.costo_hora);

  Sentencia ins(db,
                "INSERT INTO boletas_trabajo (trabajador_id, orden_id, fecha, horas,"
                " costo_hora, costo_total, registrado_por, registrado_en) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
  ins.bind(1, static_cast<int64_t>(b.trabajador_id));
  if (b.orden_id)
    ins.bind(2, static_cast<int64_t>(*b.orden_id));
  else
    ins.bind(2);
  ins.bind(3, b.fecha);
  ins.bind(4, b.horas);
  ins.bind(5, b.costo_hora);
  ins.bind(6, b.costo_total);
  ins.bind(7, db.usuario());
  ins.bind(8, fecha_hora());
  ins.exec();
  b.id = db.getLastInsertRowid();
  b.estado = "Boleta: " + plain_text(b.horas) + " hrs = " + fmt_bs(b.costo_total);
  return b;
}

BoletaGuardada save_bol(const BoletaForm& form) {
  return en_escritura([&](Base& db) { return save_bol(db, form); });
}

void eliminar_boleta(Base& db, long long id) {
  Sentencia q(db, "SELECT fecha, periodo_id FROM boletas_trabajo WHERE id = ?");
  bind_id(q, 1, id);
  if (!q.executeStep()) throw EntradaInvalida(kMsgRegistroNoExiste);
  exigir_fecha_abierta(db, col_text(q, "fecha"));
  // A ticket tied to a period needs that period open as well as the month of its date, since the
  // two are checked separately.
  if (!q.getColumn("periodo_id").isNull()) exigir_periodo_abierto(db, col_int(q, "periodo_id"));
  borrar_registro(db, "DELETE FROM boletas_trabajo WHERE id = ?", id);
}

void eliminar_boleta(long long id) {
  en_escritura([&](Base& db) { eliminar_boleta(db, id); });
}

std::vector<FilaManoObra> load_bols(const VistaLista& vista) {
  Conexion db = get_connection();
  // A filter keeps the tickets of the workers whose cedula or name holds it
  // and those of the order it names.
  const TablaGrande tabla{"boletas_trabajo", "", "", "trabajador_id", "idx_boletas_trabajador",
                          "trabajadores", {"cedula", "nombre"},
                          "t.orden_id IN (SELECT id FROM ordenes_produccion WHERE numero = :texto COLLATE NOCASE)"};
  // Works in two steps: ventana_ids picks the ids of the window, then this query joins names and
  // order numbers for those ids alone. The ids travel as one JSON array, so the SQL stays the same
  // for any number of them. IN keeps no order, hence the ORDER BY; the LEFT JOIN keeps tickets
  // without an order.
  Sentencia q(db,
              "SELECT b.id, b.fecha, t.nombre, b.horas, b.costo_hora, b.costo_total,"
              " o.numero FROM boletas_trabajo b"
              " JOIN trabajadores t ON t.id = b.trabajador_id"
              " LEFT JOIN ordenes_produccion o ON o.id = b.orden_id"
              " WHERE b.id IN (SELECT value FROM json_each(?)) ORDER BY b.id DESC");
  q.bind(1, ids_json(ventana_ids(db, tabla, vista)));
  std::vector<FilaManoObra> out;
  while (q.executeStep()) {
    out.push_back({col_int(q, "id"),
                   {fmt_fecha(col_text(q, "fecha")),
                    primeros_caracteres(col_text(q, "nombre"), kAnchoNombreTabla),
                    fmt_num(col_double(q, "horas")), fmt_num(col_double(q, "costo_hora"), 4),
                    fmt_bs(col_double(q, "costo_total")), col_text(q, "numero")}});
  }
  return out;
}

}  // namespace tavik
