#pragma once
// The refusal of input the user can correct. Its what() is the user's
// message, shown as it stands under the title "Error" (see costing/dominio.h).
#include <stdexcept>

namespace tavik {

class EntradaInvalida : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

inline constexpr const char* kMsgPeriodoInvalido = "Periodo invalido.";

}  // namespace tavik
