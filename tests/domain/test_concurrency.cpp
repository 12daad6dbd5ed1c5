// The store under other connections and processes: consistent backups while
// others write or read, writers that wait their turn, one program per file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "costing/config.h"
#include "costing/inventory.h"
#include "temp_store.h"
#include "utils/arranque.h"

namespace tavik::testing {
namespace {

using namespace std::chrono_literals;

class Concurrency : public TempStore {
 protected:
  void TearDown() override {
    set_espera_ocupado_ms(kEsperaOcupadoMs);
    TempStore::TearDown();
  }

  long long material() {
    MaterialDatos d;
    d.codigo = "MP-001";
    d.descripcion = "Harina";
    return guardar_material(std::nullopt, d);
  }

  static long long count_in(const std::string& path, const char* table) {
    SQLite::Database db(path, SQLite::OPEN_READONLY);
    return db.execAndGet(std::string("SELECT COUNT(*) FROM ") + table).getInt64();
  }

  static std::string integrity(const std::string& path) {
    SQLite::Database db(path, SQLite::OPEN_READONLY);
    return db.execAndGet("PRAGMA integrity_check").getString();
  }
};

// Backups taken while another thread commits receipts as fast as it can: each
// copy is sound and holds at least every receipt committed before it began.
TEST_F(Concurrency, BackupWhileAnotherConnectionWrites) {
  SOLO_ARCHIVO();  // a copy of the file
  const long long mat = material();
  for (int i = 0; i < 200; ++i) registrar_entrada({mat, 1, 2.0, "F", "", "2026-02-01", ""});

  std::atomic<bool> stop{false};
  std::atomic<long long> committed{200};
  std::thread writer([&] {
    while (!stop) {
      registrar_entrada({mat, 1, 2.0, "F", "", "2026-02-01", ""});
      ++committed;
    }
  });
  for (int i = 0; i < 5; ++i) {
    const long long before = committed;
    const std::string copy = make_backup();
    EXPECT_EQ(integrity(copy), "ok");
    const long long in_copy = count_in(copy, "movimientos_inventario");
    EXPECT_GE(in_copy, before);
    EXPECT_EQ(count_in(copy, "kardex"), in_copy);  // never half a receipt
    std::filesystem::remove(copy);
    std::this_thread::sleep_for(1100ms);  // the next backup gets a new name
  }
  stop = true;
  writer.join();
}

// A reader that keeps an old snapshot open does not hide later commits from
// the backup (folding the log could not complete beside it).
TEST_F(Concurrency, BackupBesideAnOpenReaderHoldsTheLastReceipt) {
  SOLO_ARCHIVO();  // a copy of the file
  const long long mat = material();
  registrar_entrada({mat, 1, 2.0, "F-1", "", "2026-02-01", ""});
  Conexion reader = get_connection();
  reader.exec("BEGIN");
  EXPECT_EQ(reader.execAndGet("SELECT COUNT(*) FROM movimientos_inventario").getInt64(), 1);
  registrar_entrada({mat, 1, 2.0, "F-2", "", "2026-02-02", ""});

  const std::string copy = make_backup();
  EXPECT_EQ(integrity(copy), "ok");
  EXPECT_EQ(count_in(copy, "movimientos_inventario"), 2);
  // A backup is one self-contained file.
  EXPECT_FALSE(std::filesystem::exists(copy + "-wal"));
  reader.exec("COMMIT");
}

// Another connection holds the write lock: an issue waits for it within the
// busy timeout and succeeds; past the timeout it fails as busy, storing
// nothing (on the server, the lock held past the same wait).
TEST_F(Concurrency, WriterWaitsForTheLockThenGivesUpAsBusy) {
  const long long mat = material();
  registrar_entrada({mat, 10, 2.0, "", "", "2026-02-01", ""});
  const SalidaDatos salida{mat, 1, "2026-02-02", ""};

  auto hold_lock = [](std::chrono::milliseconds for_how_long, std::atomic<bool>& held) {
    return std::thread([for_how_long, &held] {
      Conexion db = get_connection();
      db.exec("BEGIN IMMEDIATE");
      held = true;
      std::this_thread::sleep_for(for_how_long);
      db.exec("COMMIT");
    });
  };

  std::atomic<bool> held{false};
  std::thread t = hold_lock(1000ms, held);
  while (!held) std::this_thread::yield();
  EXPECT_NO_THROW(registrar_salida(salida));
  t.join();
  EXPECT_EQ(get_material(mat)->stock_actual, 9.0);

  set_espera_ocupado_ms(200);
  held = false;
  t = hold_lock(1500ms, held);
  while (!held) std::this_thread::yield();
  try {
    registrar_salida(salida);
    ADD_FAILURE() << "the issue did not wait for the lock";
  } catch (const SQLite::Exception& e) {
    EXPECT_EQ(e.getErrorCode(), SQLITE_BUSY);
  } catch (const ErrorServidor& e) {
    EXPECT_EQ(e.tipo(), ErrorServidor::Tipo::concurrencia) << e.what();
    EXPECT_EQ(e.sqlstate(), "55P03");
  }
  t.join();
  EXPECT_EQ(get_material(mat)->stock_actual, 9.0);
  EXPECT_EQ(count_rows("kardex"), 2);
}

// One program per data folder; a holder killed with -9 leaves no lock behind.
TEST_F(Concurrency, OneProgramPerFileAndNoStaleLock) {
  {
    auto first = bloquear_instancia();
    ASSERT_TRUE(first.has_value());
    EXPECT_FALSE(bloquear_instancia().has_value());
  }
  EXPECT_TRUE(bloquear_instancia().has_value());  // released when its holder ended

  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto held = bloquear_instancia();
    const char c = held ? 'y' : 'n';
    (void)!write(ready[1], &c, 1);
    pause();
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  EXPECT_FALSE(bloquear_instancia().has_value());  // another process holds it
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_TRUE(bloquear_instancia().has_value());
  close(ready[0]);
  close(ready[1]);
}

// Back from a server to the file, whose lock the start on the server never
// took: while another program holds the folder the switch is refused in the
// start's words and the books stay on the server; once taken, the lock stays
// with this process.
TEST_F(Concurrency, AlVolverAlArchivoTomaLaCarpetaOSeQuedaEnElServidor) {
  // On the file's suite a server never reached: nothing connects before the switch.
  if (!servidor_en_uso()) usar_servidor(DatosServidor{"/no/hay/servidor", "", "libros", "nadie"});
  const std::string servidor = libros_abiertos();
  {
    auto otro = bloquear_instancia();  // another program opened on the same folder
    ASSERT_TRUE(otro.has_value());
    EXPECT_EQ(mensaje_de([] { volver_al_archivo_local(); }),
              std::string(kMsgYaAbierto) + "\nArchivo: " + get_db_path().string());
    EXPECT_EQ(libros_abiertos(), servidor);
  }
  volver_al_archivo_local();
  EXPECT_EQ(libros_abiertos(), get_db_path().string());
  EXPECT_GT(count_rows("parametros_legales"), 0);  // the file, prepared
  EXPECT_FALSE(bloquear_instancia().has_value());  // held on by this process
  EXPECT_TRUE(tomar_carpeta_de_datos());
}

}  // namespace
}  // namespace tavik::testing
