// Fills a new database with ten years of a plant's books, for measuring the
// program at that size:
//   tavik_fill <app_root_dir> [--scale S] [--seed N]
// The database is <app_root_dir>/data/tavik_cost.db; start the program or the
// benchmarks on that root to use it.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "fill_lib.h"
#include "utils/database.h"

namespace {

int uso(const char* programa) {
  std::fprintf(stderr, "usage: %s <app_root_dir> [--scale S] [--seed N]\n", programa);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return uso(argv[0]);
  std::string raiz;
  tavik::fill::Opciones o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    try {
      if (arg == "--scale" && i + 1 < argc) {
        o.escala = std::stod(argv[++i]);
      } else if (arg == "--seed" && i + 1 < argc) {
        o.semilla = std::stoull(argv[++i]);
      } else if (raiz.empty() && !arg.starts_with("--")) {
        raiz = arg;
      } else {
        return uso(argv[0]);
      }
    } catch (const std::exception&) {
      return uso(argv[0]);
    }
  }
  if (raiz.empty()) return uso(argv[0]);

  try {
    tavik::set_app_root(raiz);
    tavik::init_db();
    std::printf("Llenando %s (escala %g, semilla %llu)\n", tavik::get_db_path().c_str(), o.escala,
                static_cast<unsigned long long>(o.semilla));
    const tavik::fill::Informe r = tavik::fill::llenar(o);
    long long total = 0;
    for (const auto& c : r.conteos) {
      std::printf("  %-36s %10lld\n", c.tabla.c_str(), c.filas);
      total += c.filas;
    }
    std::printf("  %-36s %10lld\n", "total", total);
    std::printf("Escrito en %.1f s\n", r.segundos);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error: %s\n", e.what());
    return 1;
  }
  return 0;
}
