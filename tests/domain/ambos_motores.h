#pragma once
// What the domain tests ask of the books the same way on the file and on the
// server, where each engine spells it otherwise: the whole store as text, a
// store failure provoked at a chosen insert, and the kinds of refusal.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "utils/database.h"
#include "utils/servidor.h"

namespace tavik::testing {

// Every row of every table, as text, the rows of each table sorted: two equal
// dumps are the same store. `fuera` names tables left out; SQLite's own
// tables (sqlite_sequence) are left out too unless `internas`.
inline std::string volcado_de_libros(const std::set<std::string>& fuera = {}, bool internas = true) {
  Conexion db = get_connection();
  std::vector<std::string> tablas;
  {
    Sentencia q(db, db.en_servidor() ? "SELECT table_name FROM information_schema.tables"
                                       " WHERE table_schema = current_schema() AND table_type = 'BASE TABLE'"
                                     : "SELECT name FROM sqlite_master WHERE type = 'table'");
    while (q.executeStep()) tablas.push_back(q.getColumn(0).getString());
  }
  std::sort(tablas.begin(), tablas.end());
  std::string out;
  for (const std::string& t : tablas) {
    if (fuera.count(t) || (!internas && t.rfind("sqlite_", 0) == 0)) continue;
    std::vector<std::string> filas;
    Sentencia q(db, "SELECT * FROM \"" + t + "\"");
    while (q.executeStep()) {
      std::string fila;
      for (int i = 0; i < q.getColumnCount(); ++i) fila += (q.isColumnNull(i) ? "<nulo>" : q.getColumn(i).getString()) + "|";
      filas.push_back(std::move(fila));
    }
    std::sort(filas.begin(), filas.end());
    out += "[" + t + "]\n";
    for (const std::string& f : filas) out += f + "\n";
  }
  return out;
}

// Makes the store refuse each insert into `tabla` whose new row meets
// `cuando` (SQL over NEW, common to both engines; empty: every insert), as a
// full disk or a broken link would: a failure of the engine, neither a
// refusal of the domain's nor a rule of the books (on the file an error of
// the statement, not a constraint; on the server no class 23).
inline void rechazar_inserciones(const std::string& tabla, const std::string& cuando = "") {
  Conexion db = get_connection();
  if (db.en_servidor()) {
    db.exec("CREATE FUNCTION tv_rechazo_" + tabla +
            "() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RAISE EXCEPTION ''rechazado''; END'");
    db.exec("CREATE TRIGGER tv_rechazo BEFORE INSERT ON " + tabla + " FOR EACH ROW" +
            (cuando.empty() ? "" : " WHEN (" + cuando + ")") + " EXECUTE FUNCTION tv_rechazo_" + tabla + "()");
  } else {
    db.exec("CREATE TRIGGER tv_rechazo_" + tabla + " BEFORE INSERT ON " + tabla +
            (cuando.empty() ? "" : " WHEN " + cuando) + " BEGIN SELECT json('rechazado'); END");
  }
}

// Whether `fn` fails in the engine (SQLite::Exception on the file,
// ErrorServidor on the server); a refusal of the domain's travels on.
template <class F>
bool falla_en_el_motor(F&& fn) {
  try {
    fn();
  } catch (const SQLite::Exception&) {
    return true;
  } catch (const ErrorServidor&) {
    return true;
  }
  return false;
}

// Whether `fn` is refused by the store for a repeated key, on either engine.
template <class F>
bool rechazado_por_duplicado(F&& fn) {
  try {
    fn();
  } catch (const EntradaInvalida&) {
    throw;
  } catch (const std::exception& e) {
    return es_duplicado(e);
  }
  return false;
}

}  // namespace tavik::testing
