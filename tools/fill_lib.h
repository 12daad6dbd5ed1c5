#pragma once
// A database of ten years of a plant's books, made from a seed: what the
// scale benchmark measures on and what the query plan check runs over.
// Volumes are those of scale 1 multiplied by the scale; the calendar (120
// months, their periods, INPC values and daily exchange rates) does not scale.
#include <SQLiteCpp/SQLiteCpp.h>

#include "utils/base.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tavik::fill {

// Volumes at scale 1.
inline constexpr int kMeses = 120;             // 2016-01 .. 2025-12
inline constexpr int kPrimerAnio = 2016;
inline constexpr long long kMateriales = 5000;
inline constexpr long long kMovimientos = 1000000;
inline constexpr long long kDepartamentos = 10;
inline constexpr long long kTrabajadores = 500;
inline constexpr long long kProductos = 500;
inline constexpr int kLineasBom = 5;
inline constexpr long long kOrdenes = 20000;
inline constexpr long long kBoletas = 200000;
inline constexpr long long kConceptosCif = 30;
inline constexpr long long kActivos = 2000;
inline constexpr long long kPartidasPatrimonio = 240;

// A kardex line written straight into the store, for bulk data: the insert
// to prepare once, and the binding of one movement with the balance it leaves.
inline constexpr const char* kInsertKardex =
    "INSERT INTO kardex (material_id, movimiento_id, fecha, tipo, cantidad_entrada,"
    " costo_unit_entrada, total_entrada, cantidad_salida, costo_unit_salida,"
    " total_salida, cantidad_saldo, costo_unit_saldo, total_saldo)"
    " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
void escribir_kardex(Sentencia& kdx, long long material_id, long long movimiento_id,
                     const std::string& fecha, bool entrada, double cantidad, double unit,
                     double importe, double saldo_cantidad, double saldo_total);

struct Opciones {
  double escala = 1.0;
  std::uint64_t semilla = 1;
};

struct Conteo {
  std::string tabla;
  long long filas = 0;
};

struct Informe {
  std::vector<Conteo> conteos;  // rows written, by table, in the order written
  double segundos = 0;
};

// Fills the store at get_db_path(), which init_db has prepared and which
// holds no materials, movements, workers or orders yet (std::runtime_error
// otherwise). Receipts and issues follow the valuation in force
// (metodo_inventario): each kardex line carries the running balance, every
// material's stock is its last balance and its price its last receipt's cost.
// Store failures throw SQLite::Exception; a failed fill leaves a file to discard.
Informe llenar(const Opciones& opciones);

}  // namespace tavik::fill
