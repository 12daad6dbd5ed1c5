#pragma once
// The lines of a drawn report (job cost sheet, statement of cost): what each
// row says and how it looks, decided by the domain so a page only draws them.
#include <string>
#include <vector>

namespace tavik {

// Colour roles of report text; NORMAL is the dark gray of ordinary lines.
enum class Tinta { NORMAL, NAVY, BLUE, GREEN, ORANGE, TEAL, GRAY, RED };

enum class TipoLinea {
  titulo,        // a heading label: `px`, bold or not, `color`, `debajo` px of space below
  seccion,       // a section title: `px`, bold, `color`, `encima` / `debajo` px of space
  linea,         // label at the left, value right-aligned, `indent` levels of two blanks
  nota,          // a small note at the left
  regla_fina,    // a 1 px GRAY rule
  regla_gruesa,  // a 3 px NAVY rule
};

struct LineaReporte {
  TipoLinea tipo = TipoLinea::linea;
  std::string etiqueta;
  std::string valor;
  bool negrita = false;
  Tinta color = Tinta::NORMAL;
  int indent = 0;
  int px = 12;
  int encima = 0;
  int debajo = 0;
};

}  // namespace tavik
