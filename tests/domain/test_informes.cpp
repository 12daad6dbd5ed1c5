// The report model's own rules: the proposed file names and the conversion
// of a report to dollars at the BCV rate of its period.
#include <gtest/gtest.h>

#include <string>

#include "costing/config.h"
#include "costing/lineas.h"
#include "costing/reports.h"
#include "temp_store.h"
#include "utils/database.h"

namespace tavik {
namespace {

TEST(NombreArchivo, CharactersNoFileNameCanHoldBecomeUnderscores) {
  const struct {
    const char* archivo;
    const char* titulo;
    const char* esperado;
  } casos[] = {
      {"Estructura_PROD-001_2026-02", "", "Estructura_PROD-001_2026-02.pdf"},
      {"Hoja_Costo_OP/7:a*b?c\"d<e>f|g\\h", "", "Hoja_Costo_OP_7_a_b_c_d_e_f_g_h.pdf"},
      {"Nomina_Ana Perez (V-1)_2026-02", "", "Nomina_Ana_Perez_(V-1)_2026-02.pdf"},
      {"", "Comparativo Multi-Periodo", "Comparativo_Multi-Periodo.pdf"},
      {"a\tb\nc", "", "a_b_c.pdf"},
      {"..", "", "reporte.pdf"},
      {"", "", "reporte.pdf"},
  };
  for (const auto& c : casos) {
    Reporte r;
    r.archivo = c.archivo;
    r.titulo = c.titulo;
    EXPECT_EQ(nombre_archivo(r, ".pdf"), c.esperado) << c.archivo;
  }
}

// A report of one amount line, one quantity line, a text line and a table row.
Reporte muestra(const std::string& periodo) {
  Reporte r;
  r.periodo = periodo;
  r.lineas = {linea_bs("Total", 3650), linea_num("Cantidad", 100), linea_texto("Estado", "abierta"),
              fila({celda("2026-02"), celda_bs(730, "TOTAL: "), celda_num(2, 0)})};
  return r;
}

using Moneda_ = testing::TempStore;

TEST_F(Moneda_, AmountsConvertAtTheRateOnOrBeforeThePeriodsLastDay) {
  register_tasa("2026-01-15", "36.5");
  register_tasa("2026-02-27", "40");
  register_tasa("2026-03-01", "50");
  const struct {
    const char* periodo;
    const char* total;     // the amount line as shown
    const char* celda;     // the amount cell
    const char* cabecera;  // the header's words, or the refusal
  } casos[] = {
      {"2026-02", "$91.25", "TOTAL: $18.25", "Montos en USD a tasa BCV 40.00 Bs/USD del 2026-02-27"},
      {"2026-01", "$100.00", "TOTAL: $20.00", "Montos en USD a tasa BCV 36.50 Bs/USD del 2026-01-15"},
      {"2026-03", "$73.00", "TOTAL: $14.60", "Montos en USD a tasa BCV 50.00 Bs/USD del 2026-03-01"},
      // A comparison names its periods; the newest closes it.
      {"2025-10 a 2026-01", "$100.00", "TOTAL: $20.00", "Montos en USD a tasa BCV 36.50 Bs/USD del 2026-01-15"},
      {"2025-12", "3,650.00 Bs", "TOTAL: 730.00 Bs", "No hay tasa BCV registrada hasta 2025-12-31."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.periodo);
    Reporte r = muestra(c.periodo);
    const std::optional<std::string> aviso = en_moneda(r, Moneda::dolares);
    EXPECT_EQ(aviso.value_or(r.moneda), c.cabecera);
    EXPECT_EQ(r.lineas[0].valor, c.total);
    EXPECT_EQ(r.lineas[3].celdas[1].texto, c.celda);
    // Quantities and words never convert.
    EXPECT_EQ(r.lineas[1].valor, "100.00");
    EXPECT_EQ(r.lineas[2].valor, "abierta");
    EXPECT_EQ(r.lineas[3].celdas[2].texto, "2");
  }
  // In bolivares nothing changes and nothing is said.
  Reporte bs = muestra("2026-02");
  EXPECT_EQ(en_moneda(bs, Moneda::bolivares), std::nullopt);
  EXPECT_EQ(bs.lineas[0].valor, "3,650.00 Bs");
  EXPECT_TRUE(bs.moneda.empty());
  // The last day of February follows the calendar.
  EXPECT_EQ(ultimo_dia({2024, 2}), "2024-02-29");
  EXPECT_EQ(ultimo_dia({2026, 2}), "2026-02-28");
  EXPECT_EQ(ultimo_dia({2026, 12}), "2026-12-31");
}

TEST(Moneda, ReadsBsOrUsdOnly) {
  EXPECT_EQ(leer_moneda("Bs"), Moneda::bolivares);
  EXPECT_EQ(leer_moneda(" USD "), Moneda::dolares);
  for (const char* t : {"usd", "", "EUR"}) {
    EXPECT_EQ(testing::mensaje_de([&] { leer_moneda(t); }), "Moneda invalida: use Bs o USD.") << t;
  }
}

}  // namespace
}  // namespace tavik
