// Moving a plant's file to the server, and copies of the books kept there,
// against the throwaway server that `make test` starts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "costing/inventory.h"
#include "costing/labor.h"
#include "costing/payroll.h"
#include "temp_store.h"
#include "utils/traslado.h"

namespace tavik::testing {
namespace {

class Traslado : public TempStore {
 protected:
  void SetUp() override {
    TempStore::SetUp();
    SOLO_ARCHIVO();  // the books start in a file, and go to a database of their own
    if (!std::getenv("TAVIK_PG_PRUEBA")) GTEST_SKIP() << "sin servidor de prueba (make test lo inicia)";
    std::random_device rd;
    destino_ = "tavik_traslado_" + std::to_string(rd()) + "_" + std::to_string(rd());
    Servidor(servidor_de_prueba("postgres")).ejecutar("CREATE DATABASE " + destino_);
  }
  void TearDown() override {
    cerrar_conexiones_ociosas();
    usar_servidor(std::nullopt);
    if (!destino_.empty()) {
      Servidor(servidor_de_prueba("postgres")).ejecutar("DROP DATABASE IF EXISTS " + destino_ + " WITH (FORCE)");
    }
    TempStore::TearDown();
  }

  // A few books of every kind the sums check: stock, kardex, payroll.
  void libros() {
    MaterialDatos d;
    d.codigo = "MP-1";
    d.descripcion = "Harina";
    const long long mat = guardar_material(std::nullopt, d);
    registrar_entrada({mat, 10, 2.5, "F-1", "", "2026-02-01", ""});
    registrar_entrada({mat, 5, 3.1, "F-2", "", "2026-02-03", ""});
    registrar_salida({mat, 4.5, "2026-02-04", ""});
    TrabajadorForm t;
    t.cedula = "V-1";
    t.nombre = "Ana";
    t.fecha_ingreso = "2020-01-15";
    t.salario = "1500.50";
    save_trab(std::nullopt, t);
    calc_nomina("2026-02");
  }

  std::string destino_;
};

TEST_F(Traslado, LosLibrosLleganEnterosYSiguenVivos) {
  libros();
  Conexion antes = get_connection();
  const double stock = antes.execAndGet("SELECT stock_actual FROM materiales").getDouble();
  const double saldo = antes.execAndGet("SELECT total_saldo FROM kardex ORDER BY id DESC LIMIT 1").getDouble();
  const long long movimientos = antes.execAndGet("SELECT COUNT(*) FROM movimientos_inventario").getInt64();

  const InformeTraslado r = llevar_libros_al_servidor(get_db_path(), servidor_de_prueba(destino_));
  EXPECT_EQ(r.stock, stock);
  EXPECT_GT(r.nomina, 0.0);
  bool vio_kardex = false;
  for (const auto& [tabla, n] : r.filas) {
    if (tabla == "kardex") vio_kardex = n == 3;
  }
  EXPECT_TRUE(vio_kardex);

  // The program opened on the server reads the same books and goes on
  // writing them: new ids after the copied ones, sums kept by its triggers.
  usar_servidor(servidor_de_prueba(destino_));
  init_db();
  Conexion db = get_connection();
  EXPECT_EQ(db.execAndGet("SELECT stock_actual FROM materiales").getDouble(), stock);
  EXPECT_EQ(db.execAndGet("SELECT total_saldo FROM kardex ORDER BY id DESC LIMIT 1").getDouble(), saldo);
  EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM movimientos_inventario").getInt64(), movimientos);
  const long long mat = db.execAndGet("SELECT id FROM materiales").getInt64();
  const long long nuevo = registrar_entrada({mat, 1, 4.0, "F-3", "", "2026-02-05", ""});
  EXPECT_EQ(nuevo, movimientos + 1);
  EXPECT_EQ(db.execAndGet("SELECT valor FROM contadores WHERE nombre = 'movimientos'").getInt64(), movimientos + 1);
  const double cierre = inventario_al_cierre(db, {"2026-02"}).at("2026-02");
  EXPECT_NEAR(cierre, saldo + 4.0, 1e-9);
}

TEST_F(Traslado, UnaBaseQueNoEstaVaciaNoSeToca) {
  libros();
  Servidor(servidor_de_prueba(destino_)).ejecutar("CREATE TABLE ajena (x integer)");
  try {
    llevar_libros_al_servidor(get_db_path(), servidor_de_prueba(destino_));
    FAIL() << "copiada sobre una base con datos";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), kMsgServidorNoVacio);
  }
  EXPECT_EQ(Servidor(servidor_de_prueba(destino_))
                .ejecutar("SELECT count(*) FROM pg_tables WHERE schemaname = 'public'")
                .entero(0, 0),
            1);
}

// A copy of the books on the server lands in the backup folder, made by the
// server's own tool; a server that cannot be reached says so.
TEST_F(Traslado, ElRespaldoDelServidorEsUnVolcado) {
  usar_servidor(servidor_de_prueba(destino_));
  init_db();
  const std::string ruta = respaldo_servidor(servidor_de_prueba(destino_));
  EXPECT_EQ(std::filesystem::path(ruta).parent_path(), get_backup_dir());
  EXPECT_GT(std::filesystem::file_size(ruta), 0u);
  std::ifstream f(ruta, std::ios::binary);
  std::string cabecera(5, '\0');
  f.read(cabecera.data(), 5);
  EXPECT_EQ(cabecera, "PGDMP");
  DatosServidor otro = servidor_de_prueba("no_existe_esta_base");
  EXPECT_THROW(respaldo_servidor(otro), std::runtime_error);
  for (const auto& e : std::filesystem::directory_iterator(get_backup_dir())) {
    EXPECT_EQ(e.path().extension(), ".dump") << e.path();  // nothing partial left
  }
}

// A kept connection the server cut while it sat idle is made again without
// a word; one cut inside a write says so, and nothing of the write remains.
TEST_F(Traslado, UnaConexionCortadaSeRehaceFueraDeUnaEscritura) {
  usar_servidor(servidor_de_prueba(destino_));
  init_db();
  Servidor admin(servidor_de_prueba("postgres"));
  const auto cortar = [&](Base& db) {
    const std::string pid = std::to_string(db.execAndGet("SELECT pg_backend_pid()").getInt64());
    admin.ejecutar("SELECT pg_terminate_backend($1::int)", {pid});
    for (int i = 0; i < 500 && admin.ejecutar("SELECT count(*) FROM pg_stat_activity WHERE pid = $1::int", {pid})
                                       .entero(0, 0) > 0;
         ++i) {
      usleep(10000);
    }
  };
  {
    Conexion db = get_connection();
    cortar(db);
  }
  EXPECT_EQ(get_param("metodo_inventario"), get_param("metodo_inventario"));
  Conexion db = get_connection();
  EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM empresa").getInt64(), 1);

  try {
    Transaccion tx(db, true);
    db.exec("INSERT INTO tasas_bcv (fecha, tasa_usd) VALUES ('2026-02-01', 36.5)");
    cortar(db);
    db.exec("INSERT INTO tasas_bcv (fecha, tasa_usd) VALUES ('2026-02-02', 36.6)");
    tx.commit();
    FAIL() << "la conexion cortada no se noto";
  } catch (const ErrorServidor& e) {
    EXPECT_STREQ(e.what(), kMsgConexionPerdida);
  }
  Conexion otra = get_connection();
  EXPECT_EQ(otra.execAndGet("SELECT COUNT(*) FROM tasas_bcv").getInt64(), 0);
}

}  // namespace
}  // namespace tavik::testing
