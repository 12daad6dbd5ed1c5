// The words shown for the codes the store keeps.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "costing/etiquetas.h"
#include "costing/inventory.h"
#include "costing/labor.h"
#include "costing/overhead.h"
#include "costing/reajuste.h"
#include "costing/dominio.h"

namespace tavik {
namespace {

TEST(Etiquetas, CodesShowAsWordsAndWordsReadBackAsCodes) {
  struct Caso {
    const char* codigo;
    const char* etiqueta;
  };
  const Caso casos[] = {
      {"horas_mod", "Horas MOD"},
      {"horas_maquina", "Horas maquina"},
      {"costo_mod", "Costo MOD"},
      {"en_proceso", "En proceso"},
      {"activo_no_monetario", "Activo no monetario"},
      {"pasivo_no_monetario", "Pasivo no monetario"},
      {"saldo_inicial", "Saldo inicial"},
      {"devolucion_proveedor", "Devolucion a proveedor"},
      {"directo", "Directo"},
      {"cerrado", "Cerrado"},
      // Not stored codes: shown as they are, and read back as they are.
      {"MOD", "MOD"},
      {"Arcilla roja", "Arcilla roja"},
      {"", ""},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(etiqueta(c.codigo), c.etiqueta);
    EXPECT_EQ(codigo_de(c.etiqueta), c.codigo);
  }
  // A code typed as stored still reads as itself.
  EXPECT_EQ(codigo_de("horas_mod"), "horas_mod");
  EXPECT_EQ(codigo_de(" En proceso "), "en_proceso");
}

// Every code a chooser offers or a list shows has its own words, and no two
// codes share words (a label must turn back into the one code it names).
TEST(Etiquetas, EveryOfferedCodeHasDistinctWords) {
  std::vector<std::string> codigos;
  for (const char* c : kTiposMaterial) codigos.push_back(c);
  for (const char* c : kTiposCif) codigos.push_back(c);
  for (const char* c : kBasesActividad) codigos.push_back(c);
  for (const char* c : kRiesgosIVSS) codigos.push_back(c);
  for (const char* c : kTiposPatrimonio) codigos.push_back(c);
  for (const char* c : {kMovEntrada, kMovSalida, kMovDevProveedor, kMovDevAlmacen, kTipoSaldoInicial,
                        kPeriodoAbierto, kPeriodoCerrado, "abierta", "en_proceso", "terminada", "cerrada"}) {
    codigos.push_back(c);
  }
  for (const std::string& c : codigos) EXPECT_NE(etiqueta(c), c) << c;
  std::set<std::string> palabras;
  for (const auto& e : kEtiquetas) EXPECT_TRUE(palabras.insert(e.etiqueta).second) << e.etiqueta;
}

TEST(Etiquetas, ValuationMethodByItsFigure) {
  EXPECT_EQ(etiqueta_metodo(1.0), "PEPS");
  EXPECT_EQ(etiqueta_metodo(2.0), "CPP");
  EXPECT_EQ(etiqueta_metodo(3.0), "");
}

// The kardex's kind column tells an opening balance from an issue.
TEST(Etiquetas, KardexKindsAreDistinct) {
  std::set<std::string> cortos;
  for (const char* t : {kMovEntrada, kMovSalida, kMovDevProveedor, kMovDevAlmacen, kTipoSaldoInicial}) {
    EXPECT_TRUE(cortos.insert(tipo_kardex_corto(t)).second) << t;
  }
}

}  // namespace
}  // namespace tavik
