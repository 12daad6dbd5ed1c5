#pragma once
// A fresh database in a temporary folder for each test.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "costing/dominio.h"
#include "utils/database.h"

namespace tavik::testing {

class TempStore : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    root_ = std::filesystem::temp_directory_path() /
            ("tavik_test_" + std::to_string(rd()) + "_" + std::to_string(rd()));
    std::filesystem::create_directories(root_);
    set_app_root(root_);
    if (init_on_setup()) init_db();
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  // Fixtures that build an older file first override this to return false.
  virtual bool init_on_setup() const { return true; }

  std::filesystem::path root_;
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
