// What a chooser lists as the user types: key prefixes (letter case aside),
// part of a name, a whole label, nothing, wildcards taken literally, only
// active records, and the limit.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "costing/busqueda.h"
#include "costing/inventory.h"
#include "costing/labor.h"
#include "costing/overhead.h"
#include "costing/production.h"
#include "temp_store.h"

namespace tavik::testing {
namespace {

using Etiquetas = std::vector<std::string>;

// Loads one small set of records for the five catalogs. They are stored out of key order, so that
// a list sorted by key, by name or by age cannot come out right by accident, and one code is in
// lower case to tell matching from sorting.
class Busqueda : public TempStore {
 protected:
  void SetUp() override {
    TempStore::SetUp();
    // The first element spells out std::pair so that the list's type can be deduced; the plain
    // braces after it convert to that type.
    for (auto [codigo, nombre] : {std::pair{"MP-002", "Azucar refinada"}, {"MP-001", "Harina de trigo"},
                                  {"mp-010", "Sal fina"}, {"AB-1", "Harina integral"},
                                  {"T-1", "Tela 50% algodon"}, {"MP-099", "Harina vieja"}}) {
      MaterialDatos m;
      m.codigo = codigo;
      m.descripcion = nombre;
      guardar_material(std::nullopt, m);
    }
    // Stored like the others and then deactivated: its name contains "arina" and its code begins
    // with "MP-0", so it would show up in several cases if inactive records were listed.
    desactivar_material(*get_mat_id_from_combo("MP-099"));
    for (auto [cedula, nombre] : {std::pair{"V-10", "Luis Ana"}, {"V-1", "Ana Rojas"}, {"E-5", "Pedro Perez"}}) {
      TrabajadorForm t;
      t.cedula = cedula;
      t.nombre = nombre;
      t.salario = "1000";
      save_trab(std::nullopt, t);
    }
    guardar_producto(std::nullopt, {"P2", "Bolsa", "Und"});
    guardar_producto(std::nullopt, {"P1", "Caja", "Und"});
    // X-7 is stored last, so it leads the newest-first list, while a search by number prefix puts
    // ORD-001 before ORD-003.
    for (auto [numero, producto] : {std::pair{"ORD-001", "P1"}, {"ORD-002", "P2"}, {"ORD-003", "P1"},
                                    {"X-7", "P2"}}) {
      guardar_orden(std::nullopt, {numero, producto, "1", "2026-02-01", "2026-02", "abierta"});
    }
    // Concepts have no code of their own: their label begins with the row's number, so in a fresh
    // store this order gives "1 - Energia" and "2 - Alquiler".
    for (const char* c : {"Energia", "Alquiler"}) {
      ConceptoForm f;
      f.descripcion = c;
      save_cat(f);
    }
  }
};

TEST_F(Busqueda, ListaLoQueElUsuarioEscribe) {
  struct Caso {
    const char* que;
    Catalogo catalogo;
    const char* texto;
    Etiquetas esperado;
  };
  // Two orders meet here. Key matches come sorted by key, name matches after them by age. For "a",
  // AB-1 leads by its key and appears once although its name matches too; then come MP-002,
  // MP-001, mp-010 and T-1 as they were stored. In the empty list capitals sort before small
  // letters, so T-1 precedes mp-010. "5_" would find the "50" of T-1 if the underscore were a
  // wildcard.
  const std::vector<Caso> casos = {
      {"empty: the list's first records, by code", Catalogo::material, "",
       {"AB-1 - Harina integral", "MP-001 - Harina de trigo", "MP-002 - Azucar refinada", "T-1 - Tela 50% algodon",
        "mp-010 - Sal fina"}},
      {"key prefix, letter case aside", Catalogo::material, "mp-0",
       {"MP-001 - Harina de trigo", "MP-002 - Azucar refinada", "mp-010 - Sal fina"}},
      {"blanks around the text", Catalogo::material, "  MP-00 ",
       {"MP-001 - Harina de trigo", "MP-002 - Azucar refinada"}},
      {"part of the description, oldest first, inactive left out", Catalogo::material, "ARINA",
       {"MP-001 - Harina de trigo", "AB-1 - Harina integral"}},
      {"key matches before name matches", Catalogo::material, "a",
       {"AB-1 - Harina integral", "MP-002 - Azucar refinada", "MP-001 - Harina de trigo", "mp-010 - Sal fina",
        "T-1 - Tela 50% algodon"}},
      {"no match", Catalogo::material, "zz", {}},
      {"exact label", Catalogo::material, "MP-002 - Azucar refinada", {"MP-002 - Azucar refinada"}},
      {"key and another name resolve as today", Catalogo::material, "MP-001 - otro nombre",
       {"MP-001 - Harina de trigo"}},
      {"an inactive one is not offered by its label", Catalogo::material, "MP-099 - Harina vieja", {}},
      {"% is a character, not a wildcard", Catalogo::material, "50%", {"T-1 - Tela 50% algodon"}},
      {"_ is a character, not a wildcard", Catalogo::material, "5_", {}},
      {"workers: empty is by name", Catalogo::trabajador, "",
       {"V-1 - Ana Rojas", "V-10 - Luis Ana", "E-5 - Pedro Perez"}},
      {"workers: cedula prefix", Catalogo::trabajador, "v-1", {"V-1 - Ana Rojas", "V-10 - Luis Ana"}},
      {"workers: part of the name", Catalogo::trabajador, "ana", {"V-1 - Ana Rojas", "V-10 - Luis Ana"}},
      {"products: code prefix", Catalogo::producto, "p", {"P1 - Caja", "P2 - Bolsa"}},
      {"orders: empty is newest first", Catalogo::orden, "",
       {"X-7 - Bolsa", "ORD-003 - Caja", "ORD-002 - Bolsa", "ORD-001 - Caja"}},
      {"orders: number prefix", Catalogo::orden, "ord-00",
       {"ORD-001 - Caja", "ORD-002 - Bolsa", "ORD-003 - Caja"}},
      {"orders: their product's description, newest first", Catalogo::orden, "caj",
       {"ORD-003 - Caja", "ORD-001 - Caja"}},
      {"orders: exact label", Catalogo::orden, "ORD-002 - Bolsa", {"ORD-002 - Bolsa"}},
      {"orders: no match", Catalogo::orden, "ORD-9", {}},
      {"concepts: by number", Catalogo::concepto, "2", {"2 - Alquiler"}},
      {"concepts: by name", Catalogo::concepto, "energ", {"1 - Energia"}},
  };
  for (const Caso& c : casos) {
    // Vectors compare position by position, so a right set of labels in the wrong order fails as
    // well.
    EXPECT_EQ(buscar_etiquetas(c.catalogo, c.texto), c.esperado) << c.que;
  }
}

TEST_F(Busqueda, NoPasaDelLimite) {
  EXPECT_EQ(buscar_etiquetas(Catalogo::material, "", 2),
            (Etiquetas{"AB-1 - Harina integral", "MP-001 - Harina de trigo"}));
  // Both product descriptions, Bolsa and Caja, contain an "a", so all four orders match and the
  // limit is what leaves three.
  EXPECT_EQ(buscar_etiquetas(Catalogo::orden, "a", 3).size(), 3u);
  // A limit of zero means no rows, unlike the -1 used for a window further down, which means no
  // limit.
  EXPECT_EQ(buscar_etiquetas(Catalogo::orden, "", 0), Etiquetas{});
  EXPECT_EQ(sin_registros(Catalogo::orden), std::string(SIN_ORDENES));
}

// A window of a large table gives the rows a plain query gives, newest
// first, each once, within the limit: whether few catalog records match
// (each one's rows read through its index), many match (the newest rows
// walked), or the text is a row's reference.
TEST(VentanaGrande, DaLasFilasDeLaConsultaSimple) {
  // Lives in memory with tables of its own, so it needs no TempStore and runs the same whichever
  // engine the suite is set to.
  SQLite::Database memoria(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  BaseSqlite db(memoria);
  db.exec("CREATE TABLE cat (id INTEGER PRIMARY KEY, clave TEXT, nombre TEXT);"
          "CREATE TABLE fila (id INTEGER PRIMARY KEY, cat_id INTEGER, tipo TEXT, ref TEXT);"
          "CREATE INDEX idx_fila_cat ON fila (cat_id, tipo);"
          "CREATE INDEX idx_fila_tipo ON fila (tipo, id);");
  {
    // One transaction for the 14,500 inserts; otherwise SQLite would commit after each of them.
    Transaccion t(db);
    Sentencia c(db, "INSERT INTO cat VALUES (?, ?, ?)");
    for (int i = 1; i <= 2500; ++i) {
      char clave[16];
      std::snprintf(clave, sizeof clave, "K-%04d", i);
      c.bind(1, i);
      c.bind(2, clave);
      // Five records are rare (500, 1000, 1500, 2000 and 2500) and 2,495 common: one word with few
      // matches and one with many.
      c.bind(3, i % 500 == 0 ? "Pieza rara" : "Pieza comun");
      c.exec();
      // A statement that has run must be reset before it can be bound and run again.
      c.reset();
    }
    Sentencia f(db, "INSERT INTO fila VALUES (?, ?, ?, ?)");
    for (int i = 1; i <= 12000; ++i) {
      f.bind(1, i);
      // 7 and 2500 share no factor, so any 2,500 rows in a row touch each record once, and 12,000
      // rows give each record four or five, spread over the whole table. Row 1 goes to record 8,
      // row 358 to record 7.
      f.bind(2, (i * 7) % 2500 + 1);
      // Multiples of three are "b", which leaves 8,000 rows of type "a" and 4,000 that the window
      // has to leave out.
      f.bind(3, i % 3 ? "a" : "b");
      f.bind(4, "R-" + std::to_string(i));
      f.exec();
      f.reset();
    }
    t.commit();
  }
  // The index names must be those created above, and the conditions name the row's table as `t`;
  // `:tipo` is bound by the function handed to ventana_ids, `:texto` is the text searched for.
  const TablaGrande tabla{"fila", "t.tipo = :tipo", "idx_fila_tipo", "cat_id", "idx_fila_cat", "cat",
                          {"clave", "nombre"}, "t.ref = :texto"};
  // The yardstick: a join and a filter with no shortcuts. An empty text accepts every row, the
  // reference must be equal while key and name need only contain the text, and a limit of -1 is
  // SQLite's way of saying none.
  auto simple = [&](const VistaLista& v) {
    Sentencia q(db,
                        "SELECT f.id FROM fila f JOIN cat c ON c.id = f.cat_id WHERE f.tipo = 'a' AND (?1 = ''"
                        " OR c.clave LIKE ?2 ESCAPE '\\' OR c.nombre LIKE ?2 ESCAPE '\\' OR f.ref = ?1)"
                        " ORDER BY f.id DESC LIMIT ?3");
    q.bind(1, v.filtro);
    q.bind(2, patron_contiene(v.filtro));
    q.bind(3, v.limite);
    std::vector<long long> ids;
    while (q.executeStep()) ids.push_back(q.getColumn(0).getInt64());
    return ids;
  };
  // "R-7" gives row 7 alone, not row 77, since a reference matches whole. "K-000" names nine
  // records with at least two "a" rows each, so its limit of 7 cuts. "%" and "nada" must give
  // nothing.
  for (const VistaLista& v : {VistaLista{"", 30}, VistaLista{"", -1}, VistaLista{"rara", 30},
                              VistaLista{"rara", -1}, VistaLista{"K-000", 7}, VistaLista{"comun", 30},
                              VistaLista{"COMUN", 400}, VistaLista{"R-7", 30}, VistaLista{"R-77", 30},
                              VistaLista{"K-0011", 200}, VistaLista{"%", 30}, VistaLista{"nada", 30}}) {
    SCOPED_TRACE(v.filtro + " " + std::to_string(v.limite));
    const std::vector<long long> esperado = simple(v);
    // Ids are compared in order, so a row repeated, missing or out of place fails the case.
    EXPECT_EQ(ventana_ids(db, tabla, v, [](Sentencia& q) { q.bind(":tipo", "a"); }), esperado);
  }
  // "comun" names more records than are read one by one: the walk is exercised.
  EXPECT_GT(db.execAndGet("SELECT COUNT(*) FROM cat WHERE nombre LIKE '%comun%'").getInt(), 2000);
}

}  // namespace
}  // namespace tavik::testing
