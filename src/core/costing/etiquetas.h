#pragma once
// The words a person reads for each code the store keeps ("horas_mod" is
// shown as "Horas MOD", "en_proceso" as "En proceso"). Only what is shown
// changes: the store, the domain and the files keep the codes, and a page
// that offers labels in a chooser turns the chosen label back into its code
// before it writes.
#include <string>
#include <string_view>
#include <vector>

namespace tavik {

struct EtiquetaCodigo {
  const char* codigo;
  const char* etiqueta;
};

// Every stored code a page or a report shows, with its label. A code is in
// it once: two kinds that share a code share its label.
extern const std::vector<EtiquetaCodigo> kEtiquetas;

// The label of a stored code; any other text (a name, a code typed by hand,
// "MOD") comes back unchanged.
std::string etiqueta(std::string_view codigo);
// The code a label names; any other text comes back unchanged, so a code
// typed as it is stored still reads.
std::string codigo_de(std::string_view texto);
// The labels of a list of codes, in order (what a chooser offers).
template <class Codigos>
std::vector<std::string> etiquetas_de(const Codigos& codigos) {
  std::vector<std::string> out;
  for (const auto& c : codigos) out.push_back(etiqueta(c));
  return out;
}

// The valuation method a legal parameter's figure names: 1 "PEPS", 2
// "CPP"; empty for any other figure.
std::string etiqueta_metodo(double valor);

}  // namespace tavik
