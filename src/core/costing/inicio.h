#pragma once
// Figures of the home page.

namespace tavik {

struct ResumenInicio {
  long long materiales_activos = 0;
  long long movimientos = 0;         // receipts and issues of any material
  long long trabajadores_activos = 0;
};

// The three counts, read on one connection from the figures every write
// keeps (never by counting rows).
ResumenInicio resumen_inicio();

}  // namespace tavik
