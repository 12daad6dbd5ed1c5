#include "costing/payroll.h"

#include "costing/etiquetas.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "utils/database.h"
#include "utils/format.h"

namespace tavik {
namespace {

using std::chrono::year_month_day;

struct ParamDefault {
  const char* clave;
  double valor;
};
// What the payroll (and the ticket price, for the weekly hours) takes for a
// parameter the user removed.
constexpr ParamDefault kParamDefaults[] = {
    {"horas_semanales", 44},
    {"dias_utilidades_min", 30},
    {"dias_bono_vac_base", 15},
    {"sso_minimo", 9},
    {"sso_medio", 9},
    {"sso_maximo", 9},
    {"paro_forzoso", 2},
    {"faov", 2},
    {"inces", 2},
    {"cepp", 9},
    {"tope_sso_sm", 5},
    {"salario_minimo", 130},
};
// The rate of a risk level that has no parameter of its own.
constexpr double kTasaSsoDefault = 9;

// The number of days from the first day to the second.
long long dias_entre(year_month_day desde, year_month_day hasta) {
  return (std::chrono::sys_days(hasta) - std::chrono::sys_days(desde)).count();
}

LineaReporte linea(const std::string& etiqueta, double valor, bool negrita = false, Tinta color = Tinta::NORMAL) {
  return linea_bs(etiqueta, valor, negrita, color);
}
// The whole days an aliquot was computed with (aliquot = daily salary x days
// / 360): the days the stored amount used, which may differ from the worker's
// field (seniority, the legal base for 0). `campo` when no daily salary is stored.
std::string dias_de(double alicuota, double diario, long long campo) {
  if (!(diario > 0) || !std::isfinite(alicuota)) return std::to_string(campo);
  return std::to_string(std::llround(alicuota * 360 / diario));
}

// A group heading: a line without value, bold BLUE, a little smaller.
LineaReporte encabezado(const std::string& texto) {
  LineaReporte l = linea_texto(texto, "", true, Tinta::BLUE);
  l.px = 11;
  l.encima = 4;
  return l;
}

}  // namespace

// ---- the computation -------------------------------------------------------------

ParametrosLegales leer_parametros(Base& db) {
  Sentencia q(db, "SELECT clave, valor FROM parametros_legales");
  ParametrosLegales p;
  while (q.executeStep()) p[col_text(q, "clave")] = col_double(q, "valor");
  return p;
}

double param_nomina(const ParametrosLegales& p, std::string_view clave) {
  if (auto it = p.find(clave); it != p.end()) return it->second;
  for (const auto& d : kParamDefaults) {
    if (clave == d.clave) return d.valor;
  }
  return 0.0;
}

double horas_semanales(const ParametrosLegales& p) { return param_nomina(p, "horas_semanales"); }

double horas_semanales(Base& db) { return horas_semanales(leer_parametros(db)); }

double horas_mensuales(const ParametrosLegales& p) { return horas_semanales(p) * kSemanasPorMes; }

double horas_mensuales(Base& db) { return horas_mensuales(leer_parametros(db)); }

year_month_day fin_de_periodo(AnioMes periodo) {
  return year_month_day{std::chrono::year_month_day_last{
      std::chrono::year{periodo.anio},
      std::chrono::month_day_last{std::chrono::month{static_cast<unsigned>(periodo.mes)}}}};
}

long long anios_servicio(const std::string& fecha_ingreso, year_month_day hasta) {
  const std::string cabeza = fecha_ingreso.substr(0, 10);
  // Only the stored form YYYY-MM-DD counts; parse_fecha also reads DD/MM/YYYY.
  if (cabeza.find('/') != std::string::npos) return 0;
  const auto iso = parse_fecha(cabeza);
  if (!iso) return 0;
  const year_month_day desde{
      std::chrono::year{std::stoi(iso->substr(0, 4))},
      std::chrono::month{static_cast<unsigned>(std::stoi(iso->substr(5, 2)))},
      std::chrono::day{static_cast<unsigned>(std::stoi(iso->substr(8, 2)))}};
  const long long dias = dias_entre(desde, hasta);
  return dias <= 0 ? 0 : dias / 365;
}

std::optional<CostoNomina> costo_nomina(const TrabajadorNomina& t, const ParametrosLegales& p,
                                        year_month_day fin_periodo) {
  const double sb = t.salario_basico_mensual;
  if (!(sb > 0)) return std::nullopt;
  CostoNomina c;
  c.salario_basico_mensual = sb;
  c.salario_normal_diario = sb / 30;
  c.anios_servicio = anios_servicio(t.fecha_ingreso, fin_periodo);
  const double anios = static_cast<double>(c.anios_servicio);
  c.dias_utilidades = t.dias_utilidades != 0 ? static_cast<double>(t.dias_utilidades)
                                             : std::trunc(param_nomina(p, "dias_utilidades_min"));
  // The first year's days grow one a year of service up to the ceiling; days
  // agreed above the ceiling are the worker's and stay.
  const double bono_propio = t.dias_bono_vacacional != 0
                                 ? static_cast<double>(t.dias_bono_vacacional)
                                 : std::trunc(param_nomina(p, "dias_bono_vac_base"));
  c.dias_bono_vac = std::max(bono_propio, std::min(bono_propio + anios, kDiasBonoVacMaximo));
  c.alic_utilidades = c.salario_normal_diario * c.dias_utilidades / 360;
  c.alic_bono_vac = c.salario_normal_diario * c.dias_bono_vac / 360;
  c.salario_integral = c.salario_normal_diario + c.alic_utilidades + c.alic_bono_vac;
  c.salario_integral_mensual = c.salario_integral * 30;

  const std::string riesgo = t.riesgo_ivss.empty() ? std::string("minimo") : t.riesgo_ivss;
  const auto sso = p.find("sso_" + riesgo);
  c.tasa_sso = (sso != p.end() ? sso->second : kTasaSsoDefault) / 100;

  // Social security is charged on the salary up to a number of minimum
  // salaries; a cap of 0 would charge nothing, so it reads as no cap.
  const double tope = param_nomina(p, "tope_sso_sm") * param_nomina(p, "salario_minimo");
  c.base_sso = tope > 0 ? std::min(sb, tope) : sb;

  // Contributions on the basic salary go through the weekly salary, as the
  // social security law states them.
  const double semanal = sb / kSemanasPorMes;
  c.sso_patronal = c.base_sso / kSemanasPorMes * c.tasa_sso * kSemanasPorMes;
  c.paro_forzoso = semanal * (param_nomina(p, "paro_forzoso") / 100) * kSemanasPorMes;
  c.faov = c.salario_integral_mensual * (param_nomina(p, "faov") / 100);
  c.inces = sb * (param_nomina(p, "inces") / 100);
  c.cepp = sb * (param_nomina(p, "cepp") / 100);

  c.prov_prestaciones = c.salario_integral * 15 / 3;  // 15 days of integral salary a quarter
  c.prov_utilidades = c.dias_utilidades / 360 * sb;
  c.prov_bono_vac = c.dias_bono_vac / 360 * sb;
  c.dias_vacaciones = std::min(kDiasVacacionesBase + anios, kDiasVacacionesMaximo);
  c.prov_vacaciones = c.dias_vacaciones / 360 * sb;

  // The aliquots are part of the integral salary only, not benefits of their own.
  c.total_beneficios = c.sso_patronal + c.paro_forzoso + c.faov + c.inces + c.cepp +
                       c.prov_prestaciones + c.prov_utilidades + c.prov_bono_vac +
                       c.prov_vacaciones;
  c.costo_total_mo = sb + c.total_beneficios;
  c.horas_mensuales = horas_mensuales(p);
  c.costo_hora = c.horas_mensuales > 0 ? c.costo_total_mo / c.horas_mensuales : 0.0;
  return c;
}

year_month_day hoy_local() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return year_month_day{std::chrono::year{local.tm_year + 1900},
                        std::chrono::month{static_cast<unsigned>(local.tm_mon + 1)},
                        std::chrono::day{static_cast<unsigned>(local.tm_mday)}};
}

// ---- the calculation ---------------------------------------------------------------

ResultadoNomina calc_nomina(Base& db, const std::string& periodo) {
  const long long per = *get_periodo_id(db, periodo, true);
  // A closed month's payroll is what its reports showed: a worker deactivated
  // since must not drop out of it.
  exigir_periodo_abierto(db, per);
  const year_month_day fin = fin_de_periodo(leer_periodo(periodo));

  ResultadoNomina r;
  r.periodo_id = per;
  const ParametrosLegales params = leer_parametros(db);

  // A period holds the rows of its last calculation only, of every worker.
  Sentencia del(db, "DELETE FROM nomina_costos WHERE periodo_id = ?");
  del.bind(1, static_cast<int64_t>(per));
  del.exec();

  Sentencia q(db,
              "SELECT id, nombre, tipo_mo, salario_basico_mensual, dias_utilidades,"
              " dias_bono_vacacional, riesgo_ivss, fecha_ingreso FROM trabajadores"
              " WHERE activo = 1 ORDER BY id");
  Sentencia ins(db,
                "INSERT INTO nomina_costos (trabajador_id, periodo_id,"
                " salario_normal_diario, alic_utilidades, alic_bono_vac, salario_integral,"
                " sso_patronal, paro_forzoso, faov, inces, cepp, prov_prestaciones,"
                " prov_utilidades, prov_bono_vac, prov_vacaciones, total_beneficios,"
                " costo_total_mo, registrado_por, registrado_en)"
                " VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
  const std::string quien = db.usuario(), cuando = fecha_hora();
  while (q.executeStep()) {
    ++r.trabajadores_leidos;
    TrabajadorNomina t;
    t.id = col_int(q, "id");
    t.nombre = col_text(q, "nombre");
    t.tipo_mo = col_text(q, "tipo_mo");
    t.salario_basico_mensual = col_double(q, "salario_basico_mensual");
    t.dias_utilidades = col_int(q, "dias_utilidades");
    t.dias_bono_vacacional = col_int(q, "dias_bono_vacacional");
    t.riesgo_ivss = col_text(q, "riesgo_ivss");
    t.fecha_ingreso = col_text(q, "fecha_ingreso");
    const auto c = costo_nomina(t, params, fin);
    if (!c) continue;  // no salary, no payroll

    ins.reset();
    ins.bind(1, static_cast<int64_t>(t.id));
    ins.bind(2, static_cast<int64_t>(per));
    const double montos[] = {c->salario_normal_diario,
                             c->alic_utilidades,
                             c->alic_bono_vac,
                             c->salario_integral,
                             c->sso_patronal,
                             c->paro_forzoso,
                             c->faov,
                             c->inces,
                             c->cepp,
                             c->prov_prestaciones,
                             c->prov_utilidades,
                             c->prov_bono_vac,
                             c->prov_vacaciones,
                             c->total_beneficios,
                             c->costo_total_mo};
    int i = 3;
    for (double m : montos) ins.bind(i++, finito(m));
    ins.bind(i++, quien);
    ins.bind(i, cuando);
    ins.exec();

    (t.tipo_mo == "MOD" ? r.total_mod : r.total_moi) += c->costo_total_mo;
    FilaNomina f;
    f.trabajador_id = t.id;
    f.celdas = {primeros_caracteres(t.nombre, kAnchoNombreTabla),
                t.tipo_mo,
                fmt_num(c->salario_basico_mensual),
                fmt_num(c->salario_integral_mensual),
                fmt_num(c->total_beneficios),
                fmt_num(c->costo_total_mo),
                fmt_num(c->costo_hora, 4)};
    f.nombre = std::move(t.nombre);
    f.tipo_mo = std::move(t.tipo_mo);
    f.costo = *c;
    r.filas.push_back(std::move(f));
  }
  r.totales = "MOD: " + fmt_bs(r.total_mod) + " | MOI: " + fmt_bs(r.total_moi) +
              " | TOTAL: " + fmt_bs(r.total_mod + r.total_moi);
  r.estado = "Nomina calculada: " + std::to_string(r.trabajadores_leidos) + " trabajadores";
  return r;
}

ResultadoNomina calc_nomina(const std::string& periodo) {
  return en_escritura([&](Base& db) { return calc_nomina(db, periodo); });
}

// ---- detail of one worker ------------------------------------------------------------

std::optional<DetalleNomina> detalle_trab(const std::string& periodo, long long trabajador_id) {
  Conexion db = get_connection();
  const auto per = get_periodo_id(db, periodo, false);
  if (!per) return std::nullopt;
  Sentencia q(db,
              "SELECT n.*, t.nombre, t.cedula, t.cargo, t.salario_basico_mensual,"
              " t.riesgo_ivss, t.dias_utilidades AS dias_u,"
              " t.dias_bono_vacacional AS dias_bv FROM nomina_costos n"
              " JOIN trabajadores t ON t.id = n.trabajador_id"
              " WHERE n.trabajador_id = ? AND n.periodo_id = ? ORDER BY n.id DESC LIMIT 1");
  q.bind(1, static_cast<int64_t>(trabajador_id));
  q.bind(2, static_cast<int64_t>(*per));
  if (!q.executeStep()) return std::nullopt;

  const std::string nombre = col_text(q, "nombre");
  DetalleNomina d;
  d.periodo = periodo_label(leer_periodo(periodo).anio, leer_periodo(periodo).mes);
  d.titulo = "Detalle - " + nombre;
  d.encabezado = nombre + " (" + col_text(q, "cedula") + ")";
  d.subtitulo = "Cargo: " + col_text(q, "cargo") + " | IVSS: " + etiqueta(col_text(q, "riesgo_ivss"));

  const double si = col_double(q, "salario_integral");
  const double costo = col_double(q, "costo_total_mo");
  const double horas_mes = horas_mensuales(db);

  auto& l = d.lineas;
  l.push_back(linea("Salario Basico Mensual", col_double(q, "salario_basico_mensual")));
  l.push_back(encabezado("--- Salario Integral (LOTTT) ---"));
  const double diario = col_double(q, "salario_normal_diario");
  const double alic_u = col_double(q, "alic_utilidades");
  const double alic_bv = col_double(q, "alic_bono_vac");
  l.push_back(linea("Salario Normal Diario", diario));
  l.push_back(linea("Alic. Utilidades (" + dias_de(alic_u, diario, col_int(q, "dias_u")) + "d/360)",
                    alic_u));
  l.push_back(linea("Alic. Bono Vac. (" + dias_de(alic_bv, diario, col_int(q, "dias_bv")) + "d/360)",
                    alic_bv));
  l.push_back(linea("SALARIO INTEGRAL DIARIO", si, true, Tinta::NAVY));
  l.push_back(linea("SALARIO INTEGRAL MENSUAL", si * 30, true, Tinta::NAVY));
  l.push_back(encabezado("--- Cargas Patronales ---"));
  l.push_back(linea("SSO Patronal", col_double(q, "sso_patronal")));
  l.push_back(linea("Paro Forzoso", col_double(q, "paro_forzoso")));
  l.push_back(linea("FAOV", col_double(q, "faov")));
  l.push_back(linea("INCES", col_double(q, "inces")));
  l.push_back(linea("CEPP", col_double(q, "cepp")));
  l.push_back(encabezado("--- Provisiones ---"));
  l.push_back(linea("Prov. Prestaciones (15d/trim)", col_double(q, "prov_prestaciones")));
  l.push_back(linea("Prov. Utilidades", col_double(q, "prov_utilidades")));
  l.push_back(linea("Prov. Bono Vacacional", col_double(q, "prov_bono_vac")));
  l.push_back(linea("Prov. Vacaciones", col_double(q, "prov_vacaciones")));
  l.push_back(regla(2, Tinta::NAVY, 4));
  l.push_back(linea("TOTAL BENEFICIOS/CARGAS", col_double(q, "total_beneficios"), true,
                    Tinta::ORANGE));
  l.push_back(linea("COSTO TOTAL MO MENSUAL", costo, true, Tinta::NAVY));
  l.push_back(
      linea("COSTO POR HORA", horas_mes > 0 ? costo / horas_mes : 0.0, true, Tinta::TEAL));
  return d;
}

// ---- summary by direct and indirect labor ----------------------------------------------

ResumenNomina gen_res(const std::string& periodo) {
  Conexion db = get_connection();
  const auto per = get_periodo_id(db, periodo, false);

  struct Fila {
    std::string tipo;
    TarjetaResumen tarjeta;
  };
  std::vector<Fila> filas;
  ResumenNomina r;
  {
    const AnioMes m = leer_periodo(periodo);
    r.periodo = periodo_label(m.anio, m.mes);
  }
  if (per) {
    Sentencia q(db,
                "SELECT t.tipo_mo, t.nombre, t.cargo, t.salario_basico_mensual,"
                " n.total_beneficios, n.costo_total_mo FROM nomina_costos n"
                " JOIN trabajadores t ON t.id = n.trabajador_id"
                " WHERE n.periodo_id = ? ORDER BY t.tipo_mo, t.nombre");
    q.bind(1, static_cast<int64_t>(*per));
    while (q.executeStep()) {
      const double costo = col_double(q, "costo_total_mo");
      r.total += costo;
      filas.push_back({col_text(q, "tipo_mo"),
                       {"  " + col_text(q, "nombre") + " - " + col_text(q, "cargo"),
                        "Basico: " + fmt_bs(col_double(q, "salario_basico_mensual")),
                        "Cargas: " + fmt_bs(col_double(q, "total_beneficios")),
                        "TOTAL: " + fmt_bs(costo), col_double(q, "salario_basico_mensual"),
                        col_double(q, "total_beneficios"), costo}});
    }
  }
  if (filas.empty()) {
    r.sin_datos = true;
    r.aviso = kMsgNominaSinDatos;
    return r;
  }

  const struct {
    const char* tipo;
    const char* titulo;
    Tinta color;
  } kinds[] = {{"MOD", "MANO DE OBRA DIRECTA", Tinta::GREEN},
               {"MOI", "MANO DE OBRA INDIRECTA", Tinta::ORANGE}};
  for (const auto& k : kinds) {
    SeccionResumen s;
    s.tipo = k.tipo;
    s.titulo = std::string(k.titulo) + " (" + k.tipo + ")";
    s.color = k.color;
    // A kind that is neither shows in no section; it still counts in the total.
    for (const Fila& f : filas) {
      if (f.tipo != k.tipo) continue;
      s.subtotal += f.tarjeta.costo_total_mo;
      s.tarjetas.push_back(f.tarjeta);
    }
    s.pie = s.tarjetas.empty() ? "  (sin registros)" : "  SUBTOTAL: " + fmt_bs(s.subtotal);
    s.color_pie = s.tarjetas.empty() ? Tinta::GRAY : k.color;
    r.secciones.push_back(std::move(s));
  }
  r.total_texto = "TOTAL COSTO MANO DE OBRA: " + fmt_bs(r.total);
  return r;
}

// ---- as reports -------------------------------------------------------------------------

Reporte reporte_detalle(const DetalleNomina& d) {
  Reporte r;
  r.titulo = d.titulo;
  r.periodo = d.periodo;
  r.archivo = "Nomina_" + d.encabezado + "_" + d.periodo;
  r.ancho_etiqueta = 300;
  r.lineas.push_back(titulo(d.encabezado, 16, true, Tinta::NAVY));
  r.lineas.push_back(titulo(d.subtitulo, 12, false, Tinta::GRAY, 8));
  r.lineas.insert(r.lineas.end(), d.lineas.begin(), d.lineas.end());
  return r;
}

Reporte reporte_resumen(const ResumenNomina& res) {
  Reporte r;
  r.titulo = "Resumen MOD vs MOI";
  r.periodo = res.periodo;
  r.archivo = "Resumen_MOD_MOI_" + res.periodo;
  if (res.sin_datos) {
    r.lineas.push_back(titulo(res.aviso, 14, false, Tinta::ORANGE));
    return r;
  }
  const std::vector<int> anchos = {200, 140, 140, 160};
  for (const SeccionResumen& s : res.secciones) {
    r.lineas.push_back(seccion(s.titulo, s.color, 14, 6, 0));
    for (const TarjetaResumen& t : s.tarjetas) {
      CeldaReporte total = celda_bs(t.costo_total_mo, "TOTAL: ");
      total.negrita = true;
      total.color = s.color;
      LineaReporte f = fila({celda(t.nombre), celda_bs(t.salario_basico, "Basico: "),
                             celda_bs(t.total_beneficios, "Cargas: "), total});
      f.anchos = anchos;
      r.lineas.push_back(std::move(f));
    }
    const bool vacia = s.tarjetas.empty();
    LineaReporte pie = titulo(s.pie, vacia ? 12 : 13, !vacia, s.color_pie);
    if (!vacia) {
      pie.numero = s.subtotal;
      pie.clase = Clase::bolivares;
    }
    r.lineas.push_back(std::move(pie));
  }
  r.lineas.push_back(regla(2, Tinta::NAVY, 6));
  LineaReporte total = titulo(res.total_texto, 16, true, Tinta::NAVY);
  total.numero = res.total;
  total.clase = Clase::bolivares;
  r.lineas.push_back(std::move(total));
  return r;
}

}  // namespace tavik
