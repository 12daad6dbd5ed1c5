// The inventory at a month's close is read from closes the kardex keeps as it
// is written (cierres_inventario). After any mix of writes they must give what
// summing every material's balance gives, to the cent and far below it.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "costing/config.h"
#include "costing/importacion.h"
#include "costing/inventory.h"
#include "fill_lib.h"
#include "temp_store.h"
#include "utils/database.h"
#include "utils/format.h"
#include "escrituras_azar.h"

namespace tavik::testing {
namespace {

// The close computed the direct way, one step per material: each material's
// kardex line with the greatest (month, id) at or before `mes`, summed here
// with the error of each addition carried (two-sum). A plain SUM rounds at
// every step, so at an exact half cent its cent would hang on the order the
// engine reads the materials in.
double cierre_por_material(Base& db, const std::string& mes) {
  Sentencia q(db,
                      "SELECT (SELECT k.total_saldo FROM kardex k WHERE k.material_id = m.id"
                      " AND substr(k.fecha, 1, 7) <= ?1 ORDER BY substr(k.fecha, 1, 7) DESC, k.id DESC LIMIT 1)"
                      " FROM materiales m ORDER BY m.id");
  q.bind(1, mes);
  double s = 0, e = 0;
  while (q.executeStep()) {
    if (q.getColumn(0).isNull()) continue;
    const double v = q.getColumn(0).getDouble();
    const double t = s + v;
    const double b = t - s;
    e += (s - (t - b)) + (v - b);
    s = t;
  }
  return s + e;
}

// Every month of `meses` kept against the direct sum: the same cent, and
// within 1e-6 before rounding. Gives the first disagreement, empty if none.
std::string desacuerdo(const std::vector<std::string>& meses) {
  Conexion db = get_connection();
  const std::map<std::string, double> guardados =
      inventario_al_cierre(db, std::set<std::string>(meses.begin(), meses.end()));
  for (const std::string& mes : meses) {
    const double directo = cierre_por_material(db, mes);
    const double guardado = guardados.at(mes);
    if (redondear_centimos(directo) != redondear_centimos(guardado) || std::fabs(directo - guardado) > 1e-6) {
      return mes + ": kept " + std::to_string(guardado) + ", direct " + std::to_string(directo);
    }
  }
  return "";
}

// The months the writes date into, the back-dated ones included.
const std::vector<std::string> kMeses = meses_entre(2025, 10, 7);  // 2025-10 .. 2026-04

// Random writes of every kind that moves stock, under both valuations and on
// dates across several months (back-dated ones included), plus a write rolled
// back after its lines went in, and lines deleted, moved and revalued in the
// store directly, as a repair would.
class Escrituras : public EscriturasAzar {
 public:
  explicit Escrituras(unsigned semilla) : EscriturasAzar(semilla, kMeses) {}

  std::string una() {
    const auto materiales = ids("SELECT id FROM materiales");
    try {
      const int caso = materiales.size() < 3 ? 0 : entre(0, 12);
      if (auto hecha = de_existencias(caso, materiales, false)) return *hecha;
      switch (caso) {
        case 8:
          save_parametros({{"metodo_inventario", entre(0, 1) == 0 ? "1" : "2"}});
          return "cambio de valuacion";
        case 9: {
          // Written, then rolled back: the closes go back with the lines.
          const long long mat = una_de(materiales);
          try {
            en_escritura([&](Base& db) {
              registrar_entrada(db, EntradaDatos{mat, 7, costo(), "", "", fecha(), ""});
              registrar_salida(db, SalidaDatos{mat, 3, fecha(), ""});
              throw std::runtime_error("deshecha");
            });
          } catch (const std::runtime_error&) {
          }
          return "escritura deshecha";
        }
        case 10: {
          const auto lineas = ids("SELECT id FROM kardex");
          if (lineas.empty()) return "nada";
          Conexion db = get_connection();
          Sentencia q(db, "DELETE FROM kardex WHERE id = ?");
          q.bind(1, static_cast<int64_t>(una_de(lineas)));
          q.exec();
          return "linea borrada";
        }
        case 11: {
          const auto lineas = ids("SELECT id FROM kardex");
          if (lineas.empty()) return "nada";
          Conexion db = get_connection();
          // -1 keeps the material: the line only changes month and balance.
          Sentencia k(db,
                              "UPDATE kardex SET total_saldo = ?1, fecha = ?2,"
                              " material_id = CASE WHEN ?3 < 0 THEN material_id ELSE ?3 END WHERE id = ?4");
          k.bind(1, entre(0, 50000) / 7.0);
          k.bind(2, fecha());
          k.bind(3, static_cast<int64_t>(entre(0, 2) == 0 ? una_de(materiales) : -1));
          k.bind(4, static_cast<int64_t>(una_de(lineas)));
          k.exec();
          return "linea corregida";
        }
        default: {
          Conexion db = get_connection();
          Sentencia q(db, "DELETE FROM kardex WHERE material_id = ? AND fecha >= ?");
          q.bind(1, static_cast<int64_t>(una_de(materiales)));
          q.bind(2, fecha());
          q.exec();
          return "lineas de un material borradas desde una fecha";
        }
      }
    } catch (const EntradaInvalida& e) {
      return std::string("rechazo: ") + e.what();
    }
  }

};

using CierresInventario = TempStore;

TEST_F(CierresInventario, SiguenACadaEscritura) {
  EXPECT_EQ(desacuerdo(kMeses), "");
  Escrituras e(5);
  std::set<std::string> hechas;
  for (int i = 0; i < 400; ++i) {
    const std::string que = e.una();
    hechas.insert(que);
    ASSERT_EQ(desacuerdo(kMeses), "") << "after write " << i << ": " << que;
  }
  // The mix reached every kind of write and left stock in several months.
  EXPECT_GE(hechas.size(), 12u);
  Conexion db = get_connection();
  EXPECT_GT(cierre_por_material(db, "2026-03"), 0);
}

// A file from before the closes were kept (of version 3, or of version 4
// without them) builds them from its kardex at its next start, once; writes
// keep them from then on.
TEST_F(CierresInventario, UnArchivoSinEllasLasConstruyeAlAbrir) {
  SOLO_ARCHIVO();  // an older file's migration
  for (const int version : {3, 4}) {
    SCOPED_TRACE(version);
    Escrituras e(static_cast<unsigned>(version));
    for (int i = 0; i < 80; ++i) e.una();
    {
      Conexion db = get_connection();
      for (const char* t : {"trg_cierres_kardex_alta", "trg_cierres_kardex_baja", "trg_cierres_kardex_cambio"}) {
        db.exec(std::string("DROP TRIGGER ") + t);
      }
      db.exec("DROP TABLE cierres_inventario");
      db.exec("PRAGMA user_version = " + std::to_string(version));
    }
    // Lines an older program wrote with nothing kept.
    for (int i = 0; i < 40; ++i) e.una();
    init_db();
    EXPECT_EQ(desacuerdo(kMeses), "");
    init_db();
    EXPECT_EQ(desacuerdo(kMeses), "");
    ASSERT_EQ(escribir_comprobando(e, 40, [] { return desacuerdo(kMeses); }), "");
  }
}

// A file whose closing triggers an earlier program wrote differently gets
// this program's at its next start (here the earlier ones did nothing at all).
TEST_F(CierresInventario, UnDisparadorDistintoSeReemplazaAlAbrir) {
  SOLO_ARCHIVO();  // triggers in SQLite's words, replaced as a file opens
  Escrituras e(3);
  for (int i = 0; i < 30; ++i) e.una();
  {
    Conexion db = get_connection();
    for (const char* t : {"trg_cierres_kardex_alta", "trg_cierres_kardex_baja", "trg_cierres_kardex_cambio"}) {
      db.exec(std::string("DROP TRIGGER ") + t);
      db.exec(std::string("CREATE TRIGGER ") + t + " AFTER INSERT ON kardex BEGIN SELECT 1; END");
    }
  }
  init_db();
  ASSERT_EQ(escribir_comprobando(e, 60, [] { return desacuerdo(kMeses); }), "");
}

// The filler sets the closing triggers aside while it loads and builds the
// closes once at the end: every month of its ten years is right, and writes
// after it keep them.
TEST_F(CierresInventario, LasDelLlenadoSonLasDelKardex) {
  SOLO_ARCHIVO();  // the filler writes the file
  fill::llenar({0.002, 7});
  const std::vector<std::string> meses = meses_entre(2015, 12, fill::kMeses + 2);
  EXPECT_EQ(desacuerdo(meses), "");
  {
    Conexion db = get_connection();
    ASSERT_GT(cierre_por_material(db, "2025-12"), 0);
  }
  Escrituras e(9);
  for (int i = 0; i < 30; ++i) e.una();
  EXPECT_EQ(desacuerdo(meses), "");
}

// An import of materials with opening balances writes thousands of kardex
// lines through statements prepared once: its preview (taken back), an import
// refused whole, one keeping its good rows around refused ones, and writes
// after it all leave the closes those lines give.
TEST_F(CierresInventario, UnaImportacionDeSaldosLasDejaAlDia) {
  Escrituras e(11);
  for (int i = 0; i < 40; ++i) e.una();
  std::string con_lineas;
  {
    Conexion db = get_connection();
    Sentencia q(db,
                        "SELECT m.codigo FROM materiales m WHERE EXISTS"
                        " (SELECT 1 FROM kardex k WHERE k.material_id = m.id) ORDER BY m.id LIMIT 1");
    ASSERT_TRUE(q.executeStep());
    con_lineas = q.getColumn(0).getString();
  }
  std::string materiales = "codigo;descripcion;unidad;tipo;categoria;proveedor;precio_bs;stock_minimo\n";
  std::string saldos = "codigo;cantidad;costo_unitario;fecha\n";
  int rechazos = 0;
  for (int i = 1; i <= 60; ++i) {
    const std::string codigo = "IM-" + std::to_string(i);
    const int dia = i % 28 + 1;
    materiales += codigo + ";Importado " + std::to_string(i) + ";Kg;directo;Materia Prima;Proveedor;1,5;0\n";
    // Costs with three decimals, on dates across the months.
    saldos += codigo + ";" + std::to_string(1 + i % 40) + ";" + std::to_string(i % 9) + "," +
              std::to_string(101 + i) + ";" + kMeses[1 + i % 5] + (dia < 10 ? "-0" : "-") + std::to_string(dia) + "\n";
    // Refused between accepted rows: a second balance of a material given one
    // above, and one of a material that has lines already.
    if (i % 7 == 0) {
      saldos += codigo + ";1;1;" + kMeses[2] + "-15\n";
      ++rechazos;
    }
    if (i % 20 == 0) {
      saldos += con_lineas + ";3;1;" + kMeses[3] + "-10\n";
      ++rechazos;
    }
  }
  ASSERT_EQ(importar(TipoImportacion::materiales, leer_csv(materiales), {}).nuevas, 60);
  Conexion db = get_connection();
  const double antes = cierre_por_material(db, kMeses.back());

  const ArchivoCsv archivo = leer_csv(saldos);
  EXPECT_EQ(vista_previa(TipoImportacion::saldos_iniciales, archivo, {}).nuevas, 60);
  EXPECT_EQ(desacuerdo(kMeses), "");
  OpcionesImportacion todo_o_nada;
  todo_o_nada.solo_sin_errores = true;
  EXPECT_FALSE(importar(TipoImportacion::saldos_iniciales, archivo, todo_o_nada).escrito);
  EXPECT_EQ(desacuerdo(kMeses), "");
  EXPECT_EQ(cierre_por_material(db, kMeses.back()), antes);

  const ResultadoImportacion r = importar(TipoImportacion::saldos_iniciales, archivo, {});
  EXPECT_EQ(r.nuevas, 60);
  EXPECT_EQ(r.rechazadas, rechazos);
  EXPECT_EQ(desacuerdo(kMeses), "");
  EXPECT_GT(cierre_por_material(db, kMeses.back()), antes);
  ASSERT_EQ(escribir_comprobando(e, 40, [] { return desacuerdo(kMeses); }), "");
}

// Many small balances summed far from the cent they round to: the kept close
// rounds as the direct sum does, however many lines moved it.
TEST_F(CierresInventario, MuchasLineasRedondeanComoLaSumaDirecta) {
  Conexion db = get_connection();
  en_escritura([&](Base& w) {
    for (int m = 1; m <= 40; ++m) {
      MaterialDatos d;
      d.codigo = "MP-" + std::to_string(m);
      d.descripcion = "Material";
      const long long id = guardar_material(w, std::nullopt, d);
      for (int i = 0; i < 25; ++i) {
        const std::string f = std::string(i % 2 == 0 ? "2026-01-" : "2026-02-") + (i % 28 < 9 ? "0" : "") +
                              std::to_string(i % 28 + 1);
        registrar_entrada(w, EntradaDatos{id, 3, 0.1 + 0.001 * m + 0.0001 * i, "", "", f, ""});
      }
    }
  });
  EXPECT_EQ(desacuerdo(meses_entre(2025, 12, 4)), "");
}

}  // namespace
}  // namespace tavik::testing
