// The lists as files: every row, not the window a table shows, with figures
// as numbers and dates as dates.
#include <gtest/gtest.h>

#include "costing/inventory.h"
#include "costing/listas.h"
#include "costing/reajuste.h"
#include "temp_store.h"

namespace tavik {
namespace {

using testing::mensaje_de;

class Listas : public testing::TempStore {
 protected:
  // Quotes and a comma in the description let the tests below check that this text comes through
  // unchanged in cells, in the kardex title and in the label that names a material.
  long long material() {
    MaterialDatos d;
    d.codigo = "MP-001";
    d.descripcion = "Harina de trigo, \"extra\"";
    return guardar_material(std::nullopt, d);
  }
};

// A movements list shows a window, newest first: the latest by default,
// more on request, and a filter over the material (part of its code or
// description, read literally) or the whole invoice (letter case aside) or
// note.
TEST_F(Listas, LosMovimientosSeFiltranYSeVenMas) {
  const long long id = material();
  // Five receipts more than the window, so the first five entered fall outside the latest rows.
  // The third carries a literal percent sign, which must not act as a wildcard.
  for (int i = 1; i <= ULTIMOS_MOVIMIENTOS + 5; ++i) {
    registrar_entrada(EntradaDatos{id, 1, 2.5, i == 3 ? "F-50%" : "F-" + std::to_string(i), "", "2026-02-05", ""});
  }
  registrar_salida(SalidaDatos{id, 4, "2026-02-06", "OP-77"});
  registrar_salida(SalidaDatos{id, 1, "2026-02-06", "Mantenimiento"});
  struct Caso {
    const char* filtro;
    int limite;
    std::size_t filas;
  };
  // "F-1" must not bring in "F-10", and "F-" finds nothing, because an invoice matches whole.
  // "P-00" lies inside the code MP-001, so a part is enough there. "OP-77" belongs to an issue and
  // finds no receipt.
  for (const Caso& c : {Caso{"", ULTIMOS_MOVIMIENTOS, ULTIMOS_MOVIMIENTOS}, Caso{"", 2 * ULTIMOS_MOVIMIENTOS, ULTIMOS_MOVIMIENTOS + 5},
                        Caso{"F-1", ULTIMOS_MOVIMIENTOS, 1}, Caso{"f-50%", ULTIMOS_MOVIMIENTOS, 1},
                        Caso{"F-", ULTIMOS_MOVIMIENTOS, 0}, Caso{"%", ULTIMOS_MOVIMIENTOS, 0},
                        Caso{"harina", 5, 5}, Caso{"P-00", ULTIMOS_MOVIMIENTOS, ULTIMOS_MOVIMIENTOS},
                        Caso{"OP-77", ULTIMOS_MOVIMIENTOS, 0}}) {
    EXPECT_EQ(ultimas_entradas({c.filtro, c.limite}).size(), c.filas) << c.filtro << " " << c.limite;
  }
  // This is the third receipt entered, so with a limit of 1 it is found only if the filter applies
  // before the limit; limiting first would leave just the newest receipt.
  EXPECT_EQ(ultimas_entradas({"F-50%", 1}).front().referencia, "F-50%");
  EXPECT_EQ(ultimas_salidas({"EXTRA", ULTIMOS_MOVIMIENTOS}).size(), 2u);
  for (const char* orden : {"OP-77", "Mantenimiento"}) {
    SCOPED_TRACE(orden);
    ASSERT_EQ(ultimas_salidas({orden, ULTIMOS_MOVIMIENTOS}).size(), 1u);
  }
  EXPECT_EQ(ultimas_salidas({"OP-7", ULTIMOS_MOVIMIENTOS}).size(), 0u);
}

TEST_F(Listas, LosMovimientosYElKardexSeExportanCompletosYTipados) {
  const long long id = material();
  const int n = ULTIMOS_MOVIMIENTOS + 5;
  for (int i = 1; i <= n; ++i) {
    // Each quantity differs, so a row tells which receipt it is. The dates are all equal, so
    // newest first has to follow the order of entry.
    registrar_entrada(EntradaDatos{id, 10.0 * i, 2.5, "F-" + std::to_string(i), "", "2026-02-05", ""});
  }
  registrar_salida(SalidaDatos{id, 4, "2026-02-06", "OP-1"});
  ASSERT_EQ(ultimas_entradas().size(), static_cast<size_t>(ULTIMOS_MOVIMIENTOS));

  const Hoja entradas = hoja_entradas();
  ASSERT_EQ(entradas.filas.size(), static_cast<size_t>(n));
  const auto& primera = entradas.filas.front();  // newest first
  EXPECT_EQ(primera[0].tipo, Celda::Tipo::fecha);
  EXPECT_EQ(primera[0].texto, "2026-02-05");
  EXPECT_EQ(primera[1].texto, "Harina de trigo, \"extra\"");
  EXPECT_EQ(primera[2].tipo, Celda::Tipo::numero);
  EXPECT_DOUBLE_EQ(primera[2].numero, 10.0 * n);
  EXPECT_EQ(primera[3].decimales, 4);
  // Quantity by unit cost: 10n at 2.5 gives 25n.
  EXPECT_DOUBLE_EQ(primera[4].numero, 25.0 * n);
  EXPECT_EQ(primera[5].texto, "F-" + std::to_string(n));
  EXPECT_EQ(hoja_salidas().filas.at(0)[5].texto, "OP-1");

  const Hoja kardex = hoja_kardex(id);
  EXPECT_EQ(kardex.titulo, "Kardex MP-001 - Harina de trigo, \"extra\"");
  // One line per receipt plus the issue. The kardex runs oldest first, unlike the receipts sheet,
  // so the issue is its last line.
  ASSERT_EQ(kardex.filas.size(), static_cast<size_t>(n + 1));
  const auto& salida = kardex.filas.back();
  // A receipt's cells of an issue line stay empty, as on the screen.
  EXPECT_EQ(salida[2].tipo, Celda::Tipo::vacia);
  EXPECT_DOUBLE_EQ(salida[5].numero, 4);
  // The balance is the sum of 10, 20, ... 10n, less the 4 issued; with n = 3 it would be 60 - 4 =
  // 56.
  EXPECT_DOUBLE_EQ(salida[8].numero, 10.0 * n * (n + 1) / 2 - 4);
}

TEST_F(Listas, ElMaterialDelKardexSeNombraOSeRechaza) {
  material();
  EXPECT_EQ(material_para_kardex("MP-001 - Harina de trigo, \"extra\"").codigo, "MP-001");
  const struct {
    const char* texto;
    const char* mensaje;
  } casos[] = {
      {"", kMsgSinMaterial},
      {SIN_MATERIALES, kMsgSinMaterial},
      {"MP-9 - Otro", "Material no encontrado: MP-9 - Otro."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    // The refusal repeats the whole text given, not only the code before the dash.
    EXPECT_EQ(mensaje_de([&] { material_para_kardex(c.texto); }), c.mensaje);
  }
}

TEST_F(Listas, ElPatrimonioLlevaSusTotalesYRechazaUnPeriodoMalEscrito) {
  {
    // The month is created before any item is saved in it, and the block closes this connection
    // first.
    Conexion db = get_connection();
    get_periodo_id(db, "2026-02", true);
  }
  PatrimonioForm a{"2026-02", "Maquinaria", kTiposPatrimonio[0], "1000", "1500"};
  PatrimonioForm b{"2026-02", "Prestamo", kTiposPatrimonio[1], "300", "300.5"};
  save_pf(a);
  save_pf(b);
  const std::vector<Hoja> h = hojas_patrimonio("2026-02");
  ASSERT_EQ(h.size(), 2u);
  EXPECT_EQ(h[0].filas.size(), 2u);
  // The change from 1000 to 1500. Newer items come first, so the first one saved is in the second
  // row.
  EXPECT_DOUBLE_EQ(h[0].filas[1][4].numero, 500);  // Maquinaria, the older item
  ASSERT_EQ(h[1].filas.size(), 4u);
  EXPECT_EQ(h[1].filas[3][0].texto, "Patrimonio Neto (Activos - Pasivos)");
  // Net worth from the second figures of each item: 1500 - 300.5 = 1199.5.
  EXPECT_DOUBLE_EQ(h[1].filas[3][2].numero, 1199.5);
  // A well-formed month without items gives an empty sheet, while month 13 is refused.
  EXPECT_TRUE(hojas_patrimonio("2026-03")[0].filas.empty());
  EXPECT_EQ(mensaje_de([] { hojas_patrimonio("2026-13"); }), kMsgPeriodoInvalido);
}

}  // namespace
}  // namespace tavik
