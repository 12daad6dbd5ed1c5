/*
 * Counts rows over one connection to tell how far the setup of a company has come: company data
 * and legal parameters become yes or no, the other four steps stay counts, and inactive materials
 * and workers are left out.
 */
#include "costing/primeros_pasos.h"

#include "utils/database.h"

namespace tavik {

PrimerosPasos primeros_pasos() {
  Conexion db = get_connection();
  auto contar = [&db](const char* sql) { return db.execAndGet(sql).getInt64(); };
  PrimerosPasos p;
  p.empresa = contar("SELECT COUNT(*) FROM empresa WHERE trim(rif) <> ''") > 0;
  // save_parametros dates every value it writes; the seeded ones carry no date.
  p.parametros = contar("SELECT COUNT(*) FROM parametros_legales WHERE vigente_desde <> ''") > 0;
  p.materiales = contar("SELECT COUNT(*) FROM materiales WHERE activo = 1");
  p.trabajadores = contar("SELECT COUNT(*) FROM trabajadores WHERE activo = 1");
  p.departamentos = contar("SELECT COUNT(*) FROM departamentos");
  p.periodos = contar("SELECT COUNT(*) FROM periodos");
  return p;
}

}  // namespace tavik
