// Several clerks writing the same books at once, each in a process of its
// own, on either engine: no figure comes out as no order of their writes
// would have left it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <vector>

#include "costing/inventory.h"
#include "costing/labor.h"
#include "costing/payroll.h"
#include "temp_store.h"

namespace tavik::testing {
namespace {

class Escritores : public TempStore {
 protected:
  // Runs each body in a process of its own, all at once; each gives how
  // many of its writes went through (the others were refused in words).
  // Nothing of this process's connections goes with them.
  std::vector<int> a_la_vez(const std::vector<std::function<int()>>& cuerpos) {
    cerrar_conexiones_ociosas();
    std::vector<std::pair<pid_t, int>> hijos;
    for (const auto& cuerpo : cuerpos) {
      int tubo[2];
      if (pipe(tubo) != 0) ADD_FAILURE() << "pipe";
      const pid_t pid = fork();
      if (pid == 0) {
        close(tubo[0]);
        int hechas = -1;
        try {
          hechas = cuerpo();
        } catch (...) {
        }
        (void)!write(tubo[1], &hechas, sizeof hechas);
        _exit(0);
      }
      close(tubo[1]);
      hijos.emplace_back(pid, tubo[0]);
    }
    std::vector<int> hechas;
    for (const auto& [pid, fd] : hijos) {
      int n = -1;
      if (read(fd, &n, sizeof n) != sizeof n) n = -1;
      close(fd);
      waitpid(pid, nullptr, 0);
      hechas.push_back(n);
    }
    return hechas;
  }
};

// Two clerks issue the last units of one material, one unit at a time, as
// fast as they can: together they take exactly the stock, never more, and
// the kardex ends at zero with one line per issue.
TEST_F(Escritores, DosSalidasDelMismoMaterialNuncaPasanDelStock) {
  MaterialDatos d;
  d.codigo = "MP-1";
  d.descripcion = "Harina";
  const long long mat = guardar_material(std::nullopt, d);
  constexpr int kStock = 40;
  registrar_entrada({mat, kStock, 2.5, "F-1", "", "2026-02-01", ""});

  const auto sacar = [mat] {
    int hechas = 0;
    for (int i = 0; i < kStock; ++i) {
      try {
        registrar_salida({mat, 1, "2026-02-02", ""});
        ++hechas;
      } catch (const EntradaInvalida&) {
        // "stock insuficiente": the other clerk took it first
      }
    }
    return hechas;
  };
  const std::vector<int> hechas = a_la_vez({sacar, sacar});
  ASSERT_GE(hechas[0], 0);
  ASSERT_GE(hechas[1], 0);
  EXPECT_EQ(hechas[0] + hechas[1], kStock);

  Conexion db = get_connection();
  EXPECT_EQ(db.execAndGet("SELECT stock_actual FROM materiales WHERE codigo = 'MP-1'").getDouble(), 0.0);
  EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM movimientos_inventario WHERE tipo = 'salida'").getInt64(), kStock);
  EXPECT_EQ(db.execAndGet("SELECT total_saldo FROM kardex ORDER BY id DESC LIMIT 1").getDouble(), 0.0);
  EXPECT_NEAR(db.execAndGet("SELECT SUM(costo_total) FROM movimientos_inventario WHERE tipo = 'salida'").getDouble(),
              kStock * 2.5, 1e-9);
}

// A payroll recomputed, twice at once, while tickets are typed: the period
// keeps one payroll row per worker, and every ticket is costed at the hourly
// cost the payroll gives, as if the writes had come one after the other.
TEST_F(Escritores, NominaRecalculadaMientrasSeEscribenBoletas) {
  const char* cedulas[] = {"V-1", "V-2", "V-3"};
  for (const char* cedula : cedulas) {
    TrabajadorForm t;
    t.cedula = cedula;
    t.nombre = std::string("Trabajador ") + cedula;
    t.fecha_ingreso = "2020-01-15";
    t.salario = "1500.50";
    save_trab(std::nullopt, t);
  }
  const std::string periodo = "2026-02";
  calc_nomina(periodo);

  const auto recalcular = [&] {
    for (int i = 0; i < 15; ++i) calc_nomina(periodo);
    return 15;
  };
  const auto boletas = [&] {
    int hechas = 0;
    for (int i = 0; i < 30; ++i) {
      save_bol(BoletaForm{trab_label(cedulas[i % 3], std::string("Trabajador ") + cedulas[i % 3]), "2026-02-10",
                          "2.5", ""});
      ++hechas;
    }
    return hechas;
  };
  const std::vector<int> hechas = a_la_vez({recalcular, boletas, recalcular});
  EXPECT_EQ(hechas, (std::vector<int>{15, 30, 15}));

  Conexion db = get_connection();
  EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM nomina_costos").getInt64(), 3);
  EXPECT_EQ(db.execAndGet("SELECT COUNT(DISTINCT trabajador_id) FROM nomina_costos").getInt64(), 3);
  Sentencia q(db, "SELECT b.costo_hora, b.costo_total, b.horas, b.trabajador_id FROM boletas_trabajo b ORDER BY b.id");
  int n = 0;
  while (q.executeStep()) {
    ++n;
    const double esperado = costo_hora_trabajador(db, q.getColumn(3).getInt64());
    EXPECT_GT(esperado, 0.0);
    EXPECT_DOUBLE_EQ(q.getColumn(0).getDouble(), esperado) << "boleta " << n;
    EXPECT_DOUBLE_EQ(q.getColumn(1).getDouble(), q.getColumn(2).getDouble() * esperado) << "boleta " << n;
  }
  EXPECT_EQ(n, 30);
}

}  // namespace
}  // namespace tavik::testing
