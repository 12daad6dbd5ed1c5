/*
 * Builds report lines and cells, and turns a finished report into its dollar form, a file name or
 * a spreadsheet. The amount builders keep the raw number and its class beside the formatted text,
 * and the later steps rely on that pair: a_dolares picks what to convert by class, and
 * hoja_de_reporte writes real numbers where it finds them. The conversion edits the report in
 * place, so it has to run before the export if the sheet is to show dollars.
 */
#include "costing/lineas.h"

#include <string_view>

#include "utils/format.h"

namespace tavik {

LineaReporte titulo(const std::string& texto, int px, bool negrita, Tinta color, int debajo) {
  LineaReporte l;
  l.tipo = TipoLinea::titulo;
  l.etiqueta = texto;
  l.px = px;
  l.negrita = negrita;
  l.color = color;
  l.debajo = debajo;
  return l;
}

LineaReporte seccion(const std::string& texto, Tinta color, int px, int encima, int debajo) {
  LineaReporte l;
  l.tipo = TipoLinea::seccion;
  l.etiqueta = texto;
  l.negrita = true;
  l.color = color;
  l.px = px;
  l.encima = encima;
  l.debajo = debajo;
  return l;
}

LineaReporte nota(const std::string& texto, Tinta color, int px) {
  LineaReporte l;
  l.tipo = TipoLinea::nota;
  l.etiqueta = texto;
  l.color = color;
  l.px = px;
  return l;
}

LineaReporte regla(int px, Tinta color, int margen) {
  LineaReporte l;
  l.tipo = TipoLinea::regla;
  l.px = px;
  l.color = color;
  l.encima = margen;
  l.debajo = margen;
  return l;
}

LineaReporte linea_texto(const std::string& etiqueta, const std::string& valor, bool negrita, Tinta color,
                         int indent) {
  LineaReporte l;
  l.etiqueta = etiqueta;
  l.valor = valor;
  l.negrita = negrita;
  l.color = color;
  l.indent = indent;
  return l;
}

// Text and number come from the same amount; anything that changes one later must rewrite the
// other, as a_dolares does.
LineaReporte linea_bs(const std::string& etiqueta, double monto, bool negrita, Tinta color, int indent) {
  LineaReporte l = linea_texto(etiqueta, fmt_bs(monto), negrita, color, indent);
  l.numero = monto;
  l.clase = Clase::bolivares;
  return l;
}

LineaReporte linea_num(const std::string& etiqueta, double numero, int decimales, bool negrita, Tinta color,
                       int indent) {
  LineaReporte l = linea_texto(etiqueta, fmt_num(numero, decimales), negrita, color, indent);
  l.numero = numero;
  l.clase = Clase::numero;
  l.decimales = decimales;
  return l;
}

LineaReporte cabecera(const std::vector<std::string>& columnas, const std::vector<int>& anchos) {
  LineaReporte l;
  l.tipo = TipoLinea::cabecera;
  l.negrita = true;
  l.color = Tinta::NAVY;
  for (const std::string& c : columnas) l.celdas.push_back(celda(c));
  l.anchos = anchos;
  return l;
}

LineaReporte fila(std::vector<CeldaReporte> celdas, bool negrita, Tinta color) {
  LineaReporte l;
  l.tipo = TipoLinea::fila;
  l.celdas = std::move(celdas);
  l.negrita = negrita;
  l.color = color;
  return l;
}

CeldaReporte celda(const std::string& texto) {
  CeldaReporte c;
  c.texto = texto;
  return c;
}

CeldaReporte celda_bs(double monto, const std::string& prefijo) {
  CeldaReporte c;
  c.texto = prefijo + fmt_bs(monto);
  c.numero = monto;
  c.clase = Clase::bolivares;
  // Kept apart from the text so that a_dolares can put it back in front of the converted amount.
  c.prefijo = prefijo;
  return c;
}

CeldaReporte celda_num(double numero, int decimales) {
  CeldaReporte c;
  c.texto = fmt_num(numero, decimales);
  c.numero = numero;
  c.clase = Clase::numero;
  c.decimales = decimales;
  return c;
}

// Divides every bolivar amount by tasa, which must be above zero: 100 at a rate of 40 becomes
// 2.50. The class stays bolivares afterwards, so a second call would divide again; call it once
// per report.
void a_dolares(Reporte& r, double tasa, const std::string& fecha_tasa) {
  for (LineaReporte& l : r.lineas) {
    // Plain numbers such as hours have another class and keep their value, as do texts without a
    // number.
    if (l.clase == Clase::bolivares && l.numero) {
      l.numero = *l.numero / tasa;
      l.valor = fmt_usd(*l.numero);
    }
    for (CeldaReporte& c : l.celdas) {
      if (c.clase == Clase::bolivares && c.numero) {
        c.numero = *c.numero / tasa;
        c.texto = c.prefijo + fmt_usd(*c.numero);
      }
    }
  }
  r.moneda = "Montos en USD a tasa BCV " + fmt_num(tasa, 2) + " Bs/USD del " + fecha_tasa;
}

std::string nombre_archivo(const Reporte& r, const std::string& extension) {
  std::string n = r.archivo.empty() ? r.titulo : r.archivo;
  for (char& c : n) {
    // Seen as unsigned, the bytes of accented letters are above 127 and pass the control-character
    // test; as negative values they would be replaced.
    const auto u = static_cast<unsigned char>(c);
    // "Costos 05/2024" becomes "Costos_05_2024".
    if (u < 32 || u == 127 || c == ' ' || std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos) c = '_';
  }
  // A name made only of dots like these means a directory, so it is replaced, as an empty one is,
  // before the extension is added.
  if (n.empty() || n == "." || n == "..") n = "reporte";
  return n + extension;
}

// ---- spreadsheet -----------------------------------------------------------------------

namespace {

Celda celda_hoja(const CeldaReporte& c) {
  // A prefixed amount stays text, because a numeric cell would lose the prefix.
  if (c.numero && c.prefijo.empty()) return Celda::de_numero(*c.numero, c.decimales);
  return Celda::de_texto(c.texto);
}

}  // namespace

Hoja hoja_de_reporte(const Reporte& r) {
  Hoja h;
  h.titulo = r.periodo.empty() ? r.titulo : r.titulo + " " + r.periodo;
  // A first pass over the lines, since the layout must be known before any row is written: a
  // report with a header and no label-value lines becomes a pure table, and any other gets the two
  // fixed columns.
  bool tabla = false, lineas = false;
  for (const LineaReporte& l : r.lineas) {
    tabla = tabla || l.tipo == TipoLinea::cabecera;
    lineas = lineas || l.tipo == TipoLinea::linea;
  }
  const bool solo_tabla = tabla && !lineas;
  if (!solo_tabla) h.columnas = {"Concepto", "Valor"};
  if (!r.moneda.empty()) h.filas.push_back({Celda::de_texto(r.moneda)});
  for (const LineaReporte& l : r.lineas) {
    switch (l.tipo) {
      case TipoLinea::regla:
        break;
      case TipoLinea::cabecera: {
        std::vector<std::string> titulos;
        for (const CeldaReporte& c : l.celdas) titulos.push_back(c.texto);
        // In a pure table the first header names the columns. A later identical header is dropped,
        // while a different one is written as a row, as are all headers in a mixed report.
        if (solo_tabla && h.columnas.empty()) {
          h.columnas = std::move(titulos);
        } else if (!solo_tabla || titulos != h.columnas) {
          std::vector<Celda> fila;
          for (auto& t : titulos) fila.push_back(Celda::de_texto(t));
          h.filas.push_back(std::move(fila));
        }
        break;
      }
      case TipoLinea::fila: {
        std::vector<Celda> fila;
        for (const CeldaReporte& c : l.celdas) fila.push_back(celda_hoja(c));
        h.filas.push_back(std::move(fila));
        break;
      }
      case TipoLinea::linea: {
        // Two spaces per level, so indent 2 gives four. The max comes before the cast because a
        // negative indent would turn into a huge size.
        const std::string etiqueta = std::string(2 * static_cast<size_t>(std::max(0, l.indent)), ' ') + l.etiqueta;
        // Only plain numbers use the line's own decimals; amounts of money get 2.
        h.filas.push_back({Celda::de_texto(etiqueta),
                           l.numero ? Celda::de_numero(*l.numero, l.clase == Clase::numero ? l.decimales : 2)
                                    : Celda::de_texto(l.valor)});
        break;
      }
      case TipoLinea::titulo:
      case TipoLinea::seccion:
      case TipoLinea::nota:
        if (!l.etiqueta.empty()) h.filas.push_back({Celda::de_texto(l.etiqueta)});
        break;
    }
  }
  return h;
}

}  // namespace tavik
