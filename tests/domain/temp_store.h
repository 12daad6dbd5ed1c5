#pragma once
// A fresh database in a temporary folder for each test.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "costing/dominio.h"
#include "utils/database.h"
#include "utils/servidor.h"

namespace tavik::testing {

// The engine the domain tests keep the books on: the data folder's file, or,
// with TAVIK_PRUEBA_MOTOR=servidor (CTest runs the suite once so, beside the
// throwaway server of scripts/servidor_de_prueba.sh), a new database of
// that server for each test.
inline bool prueba_en_servidor() {
  const char* m = std::getenv("TAVIK_PRUEBA_MOTOR");
  return m && std::string(m) == "servidor";
}

// The throwaway server's own database, to create and drop the tests' ones.
inline DatosServidor servidor_de_prueba(const std::string& base) {
  const char* carpeta = std::getenv("TAVIK_PG_PRUEBA");
  const char* usuario = std::getenv("TAVIK_PG_PRUEBA_USUARIO");
  return {carpeta ? carpeta : "", "", base, usuario ? usuario : ""};
}

// A test of what only the file has (its pages, pragmas, backups, older
// versions): skipped when the suite runs on the server.
#define SOLO_ARCHIVO()                                                   \
  do {                                                                   \
    if (::tavik::testing::prueba_en_servidor()) GTEST_SKIP() << "solo el archivo SQLite"; \
  } while (0)

class TempStore : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    const std::string sello = std::to_string(rd()) + "_" + std::to_string(rd());
    root_ = std::filesystem::temp_directory_path() / ("tavik_test_" + sello);
    std::filesystem::create_directories(root_);
    set_app_root(root_);
    if (prueba_en_servidor()) {
      if (!std::getenv("TAVIK_PG_PRUEBA") || !std::getenv("TAVIK_PG_PRUEBA_USUARIO")) {
        GTEST_SKIP() << "sin servidor de prueba (make test lo inicia)";
      }
      if (!init_on_setup()) GTEST_SKIP() << "solo el archivo SQLite";
      base_ = "tavik_prueba_" + std::to_string(::getpid()) + "_" + sello;
      Servidor(servidor_de_prueba("postgres")).ejecutar("CREATE DATABASE " + base_);
      usar_servidor(servidor_de_prueba(base_));
    }
    if (init_on_setup()) init_db();
  }
  void TearDown() override {
    if (!base_.empty()) {
      cerrar_conexiones_ociosas();
      usar_servidor(std::nullopt);
      Servidor(servidor_de_prueba("postgres")).ejecutar("DROP DATABASE IF EXISTS " + base_ + " WITH (FORCE)");
    }
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  // Fixtures that build an older file first override this to return false.
  virtual bool init_on_setup() const { return true; }

  std::filesystem::path root_;
  std::string base_;  // the test's database on the server, when it runs there
};

// The user's message of the refusal `fn` throws; "<aceptado>" when it throws none.
template <class F>
std::string mensaje_de(F&& fn) {
  try {
    fn();
  } catch (const EntradaInvalida& e) {
    return e.what();
  }
  return "<aceptado>";
}

inline long long count_rows(const std::string& table) {
  Conexion db = get_connection();
  return db.execAndGet("SELECT COUNT(*) FROM " + table).getInt64();
}

}  // namespace tavik::testing
