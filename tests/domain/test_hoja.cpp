// The spreadsheet and CSV writers, read back as a spreadsheet program reads
// them: the .xlsx is unzipped and its XML inspected for numbers stored as
// numbers, dates as date serials in a date style, text as text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <string>

#include "costing/lineas.h"
#include "utils/hoja.h"

namespace tavik {
namespace {

namespace fs = std::filesystem;

// One member of a zip archive, through the `unzip` program.
std::string miembro_zip(const fs::path& zip, const std::string& miembro) {
  std::string cmd = "unzip -p '" + zip.string() + "' '" + miembro + "' 2>/dev/null";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

std::string leer_archivo(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string desescapar(std::string s) {
  for (auto [de, a] : {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}}) {
    for (size_t i = 0; (i = s.find(de, i)) != std::string::npos; i += std::string(a).size()) {
      s.replace(i, std::string(de).size(), a);
    }
  }
  return s;
}

// A cell as the workbook stores it.
struct CeldaLeida {
  bool texto = false;        // t="s": an index into the shared strings
  std::string valor;         // <v>: the number, or the text when `texto`
  std::string formato;       // the number format code of its style
  bool negrita = false;
};

// The cells of one sheet by reference ("B3"), with their style resolved.
class LibroLeido {
 public:
  explicit LibroLeido(const fs::path& xlsx) : zip_(xlsx) {
    std::string ss = miembro_zip(xlsx, "xl/sharedStrings.xml");
    std::regex si("<si><t[^>]*>([^<]*)</t></si>");
    for (std::sregex_iterator it(ss.begin(), ss.end(), si), end; it != end; ++it) {
      compartidas_.push_back(desescapar((*it)[1]));
    }
    std::string st = miembro_zip(xlsx, "xl/styles.xml");
    std::regex nf("<numFmt numFmtId=\"(\\d+)\" formatCode=\"([^\"]*)\"");
    for (std::sregex_iterator it(st.begin(), st.end(), nf), end; it != end; ++it) {
      formatos_[std::stoi((*it)[1])] = desescapar((*it)[2]);
    }
    std::string fonts = seccion(st, "fonts");
    std::regex font("<font>(.*?)</font>|<font/>");
    for (std::sregex_iterator it(fonts.begin(), fonts.end(), font), end; it != end; ++it) {
      fuentes_negrita_.push_back(it->str().find("<b/>") != std::string::npos);
    }
    std::string xfs = seccion(st, "cellXfs");
    std::regex xf("<xf numFmtId=\"(\\d+)\" fontId=\"(\\d+)\"");
    for (std::sregex_iterator it(xfs.begin(), xfs.end(), xf), end; it != end; ++it) {
      estilos_.push_back({std::stoi((*it)[1]), std::stoi((*it)[2])});
    }
    libro_ = miembro_zip(xlsx, "xl/workbook.xml");
  }

  std::map<std::string, CeldaLeida> hoja(int n) const {
    std::string xml = miembro_zip(zip_, "xl/worksheets/sheet" + std::to_string(n) + ".xml");
    std::map<std::string, CeldaLeida> celdas;
    std::regex c("<c r=\"([A-Z]+[0-9]+)\"([^>]*)>(.*?)</c>");
    for (std::sregex_iterator it(xml.begin(), xml.end(), c), end; it != end; ++it) {
      CeldaLeida x;
      std::string attrs = (*it)[2];
      std::smatch m;
      std::string cuerpo = (*it)[3];
      if (std::regex_search(cuerpo, m, std::regex("<v>([^<]*)</v>"))) x.valor = m[1];
      // Text is either shared (t="s", <v> indexes the shared strings) or
      // inline (t="inlineStr", the text in <is><t>), as the writer chooses.
      if (attrs.find("t=\"s\"") != std::string::npos) {
        x.texto = true;
        x.valor = compartidas_.at(std::stoul(x.valor));
      } else if (attrs.find("t=\"inlineStr\"") != std::string::npos &&
                 std::regex_search(cuerpo, m, std::regex("<t[^>]*>([^<]*)</t>"))) {
        x.texto = true;
        x.valor = desescapar(m[1]);
      }
      if (std::regex_search(attrs, m, std::regex("s=\"(\\d+)\""))) {
        auto [fmt, font] = estilos_.at(std::stoul(m[1]));
        x.formato = formatos_.count(fmt) ? formatos_.at(fmt) : std::to_string(fmt);
        x.negrita = fuentes_negrita_.at(font);
      }
      celdas[(*it)[1]] = x;
    }
    return celdas;
  }
  // Widths of the columns of a sheet, by column number (1 = A).
  std::map<int, double> anchos(int n) const {
    std::string xml = miembro_zip(zip_, "xl/worksheets/sheet" + std::to_string(n) + ".xml");
    std::map<int, double> w;
    std::regex col("<col min=\"(\\d+)\" max=\"\\d+\" width=\"([0-9.]+)\"");
    for (std::sregex_iterator it(xml.begin(), xml.end(), col), end; it != end; ++it) {
      w[std::stoi((*it)[1])] = std::stod((*it)[2]);
    }
    return w;
  }
  std::vector<std::string> nombres_hojas() const {
    std::vector<std::string> v;
    std::regex s("<sheet name=\"([^\"]*)\"");
    for (std::sregex_iterator it(libro_.begin(), libro_.end(), s), end; it != end; ++it) {
      v.push_back(desescapar((*it)[1]));
    }
    return v;
  }

 private:
  static std::string seccion(const std::string& xml, const std::string& tag) {
    auto a = xml.find("<" + tag);
    auto b = xml.find("</" + tag + ">");
    return a == std::string::npos || b == std::string::npos ? std::string() : xml.substr(a, b - a);
  }
  fs::path zip_;
  std::vector<std::string> compartidas_;
  std::map<int, std::string> formatos_;
  std::vector<bool> fuentes_negrita_;
  std::vector<std::pair<int, int>> estilos_;
  std::string libro_;
};

class HojaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("tavik_hoja_" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path dir_;
};

Hoja kardex() {
  Hoja h;
  h.titulo = "Kardex MP-001 Harina";
  h.columnas = {"Fecha", "Concepto", "Cantidad", "Costo total", "Anio"};
  h.filas = {
      {Celda::de_fecha("2026-02-05"), Celda::de_texto("Entrada de Ñame, \"especial\""),
       Celda::de_numero(1234.5), Celda::de_numero(-3.25), Celda::de_numero(2026, 0)},
      {Celda::de_fecha("2026-02-30"), Celda::vacia(), Celda::de_numero(0.125, 4),
       Celda::de_numero(1e9 / 3), Celda::de_numero(NAN)},
      {Celda::de_fecha("2026-03-01 14:30:15"), Celda::de_texto("Una descripcion bastante mas larga que el resto")},
  };
  return h;
}

TEST_F(HojaTest, XlsxGuardaNumerosComoNumerosYFechasComoFechas) {
  fs::path ruta = dir_ / "Kardex_MP-001.xlsx";
  escribir_xlsx(ruta.string(), {kardex()});
  LibroLeido libro(ruta);
  auto c = libro.hoja(1);

  struct Caso {
    const char* ref;
    bool texto;
    const char* valor;
    const char* formato;  // "" for no style
    bool negrita;
  };
  // Title in A1, a blank row, the header in row 3, the rows from row 4.
  const Caso casos[] = {
      {"A1", true, "Kardex MP-001 Harina", "0", true},
      {"A3", true, "Fecha", "0", true},
      {"D3", true, "Costo total", "0", true},
      {"A4", false, "46058", "dd/mm/yyyy", false},  // 2026-02-05 as a date serial
      {"B4", true, "Entrada de Ñame, \"especial\"", "", false},
      {"C4", false, "1234.5", "#,##0.00", false},
      {"D4", false, "-3.25", "#,##0.00", false},
      {"E4", false, "2026", "#,##0", false},
      {"A5", true, "2026-02-30", "", false},  // not a calendar day: kept as text
      {"C5", false, "0.125", "#,##0.0000", false},
      {"D5", false, "333333333.33333331", "#,##0.00", false},  // the whole value, not the shown one
      {"A6", false, "46082.604340277777", "dd/mm/yyyy hh:mm:ss", false},
  };
  for (const auto& k : casos) {
    SCOPED_TRACE(k.ref);
    ASSERT_TRUE(c.count(k.ref));
    EXPECT_EQ(c[k.ref].texto, k.texto);
    if (k.texto) {
      EXPECT_EQ(c[k.ref].valor, k.valor);
    } else {
      EXPECT_NEAR(std::stod(c[k.ref].valor), std::stod(k.valor), 1e-6);
    }
    EXPECT_EQ(c[k.ref].formato, k.formato);
    EXPECT_EQ(c[k.ref].negrita, k.negrita);
  }
  // An empty cell and a figure that is not finite write nothing.
  EXPECT_FALSE(c.count("B5"));
  EXPECT_FALSE(c.count("E5"));

  // Each column is as wide as its widest content.
  auto w = libro.anchos(1);
  EXPECT_GE(w[2], 47);                  // the long description
  EXPECT_GE(w[4], std::string("333,333,333.33").size());
  EXPECT_LT(w[5], 12);                  // "Anio" and "2,026" stay narrow
  EXPECT_FALSE(fs::exists(ruta.string() + ".parcial"));
}

TEST_F(HojaTest, XlsxDaUnaHojaPorTablaConNombresValidos) {
  Hoja a{"Costos 2026/02", {"Concepto"}, {{Celda::de_texto("uno")}}};
  Hoja b = a;
  b.filas = {{Celda::de_texto("dos")}};
  Hoja larga{std::string(40, 'x'), {"C"}, {}};
  Hoja sin_titulo{"", {"C"}, {{Celda::de_numero(7)}}};
  fs::path ruta = dir_ / "varias.xlsx";
  escribir_xlsx(ruta.string(), {a, b, larga, sin_titulo});
  LibroLeido libro(ruta);
  EXPECT_EQ(libro.nombres_hojas(),
            (std::vector<std::string>{"Costos 2026-02", "Costos 2026-02 (2)", std::string(31, 'x'), "Hoja4"}));
  EXPECT_EQ(libro.hoja(2)["A4"].valor, "dos");
  // Without a title the header is the first row.
  EXPECT_EQ(libro.hoja(4)["A1"].valor, "C");
  EXPECT_EQ(libro.hoja(4)["A2"].valor, "7");
}

TEST_F(HojaTest, CsvEscribeCadaCeldaComoTextoPlano) {
  struct Caso {
    const char* que;
    Celda celda;
    const char* campo;  // as it appears in the file, quoted when needed
  };
  const Caso casos[] = {
      {"texto simple", Celda::de_texto("Harina"), "Harina"},
      {"acentos en UTF-8", Celda::de_texto("Año Ñandú"), "Año Ñandú"},
      {"coma", Celda::de_texto("Corte, Costura"), "\"Corte, Costura\""},
      {"comillas dobladas", Celda::de_texto("Tubo 2\" PVC"), "\"Tubo 2\"\" PVC\""},
      {"salto de linea", Celda::de_texto("linea 1\nlinea 2"), "\"linea 1\nlinea 2\""},
      {"retorno", Celda::de_texto("a\rb"), "\"a\rb\""},
      {"punto y coma sin comillas", Celda::de_texto("a;b"), "a;b"},
      {"negativo con punto", Celda::de_numero(-1234.5), "-1234.50"},
      {"sin separador de miles ni exponente", Celda::de_numero(12345678901.0), "12345678901.00"},
      {"redondeo al centimo", Celda::de_numero(2.675), "2.67"},  // 2.675 is 2.67499... in binary
      {"cero negativo", Celda::de_numero(-0.001), "0.00"},
      {"entero", Celda::de_numero(2026, 0), "2026"},
      {"cuatro decimales", Celda::de_numero(0.125, 4), "0.1250"},
      {"no finito", Celda::de_numero(INFINITY), ""},
      {"fecha ISO", Celda::de_fecha("2026-02-05"), "2026-02-05"},
      {"vacia", Celda::vacia(), ""},
  };
  for (const auto& k : casos) {
    SCOPED_TRACE(k.que);
    fs::path ruta = dir_ / "caso.csv";
    escribir_csv(ruta.string(), Hoja{"T", {"Dato", "Fin"}, {{k.celda, Celda::de_texto("x")}}});
    EXPECT_EQ(leer_archivo(ruta), std::string("\xEF\xBB\xBF") + "Dato,Fin\r\n" + k.campo + ",x\r\n");
  }
}

TEST_F(HojaTest, CsvCabeceraConComasYFilasVacias) {
  fs::path ruta = dir_ / "tabla.csv";
  escribir_csv(ruta.string(), Hoja{"", {"Costo, Bs", "Fecha"}, {{}, {Celda::de_numero(1)}}});
  EXPECT_EQ(leer_archivo(ruta), "\xEF\xBB\xBF\"Costo, Bs\",Fecha\r\n\r\n1.00\r\n");
}

TEST_F(HojaTest, UnArchivoQueNoSePuedeEscribirSeNiegaYNoDestruyeElAnterior) {
  for (bool xlsx : {true, false}) {
    SCOPED_TRACE(xlsx ? "xlsx" : "csv");
    auto escribir = [&](const fs::path& ruta) {
      if (xlsx) {
        escribir_xlsx(ruta.string(), {kardex()});
      } else {
        escribir_csv(ruta.string(), kardex());
      }
    };
    fs::path sin_carpeta = dir_ / "no_existe" / "archivo";
    try {
      escribir(sin_carpeta);
      ADD_FAILURE() << "no se nego";
    } catch (const ArchivoNoEscrito& e) {
      EXPECT_EQ(std::string(e.what()).rfind("No se pudo escribir el archivo " + sin_carpeta.string() + ".", 0), 0u)
          << e.what();
    }
    // The file already there stays whole when the new one cannot be written.
    fs::path ruta = dir_ / (xlsx ? "previo.xlsx" : "previo.csv");
    std::ofstream(ruta) << "contenido previo";
    fs::create_directories(ruta.string() + ".parcial");  // blocks the write
    EXPECT_THROW(escribir(ruta), ArchivoNoEscrito);
    EXPECT_EQ(leer_archivo(ruta), "contenido previo");
  }
}

// A report leaves as a sheet with its figures as numbers: lines as
// "Concepto"/"Valor", a table report under its own columns, rules left out.
TEST(HojaDeReporte, FigurasComoNumerosYTablasBajoSusColumnas) {
  Reporte lineas;
  lineas.titulo = "Estado";
  lineas.periodo = "2026-02";
  lineas.lineas = {seccion("1. MATERIALES", Tinta::NAVY, 14, 8, 3), linea_bs("Compras", 1234.567, false, Tinta::NORMAL, 1),
                   regla(1, Tinta::GRAY, 4), linea_num("Horas", 12.5, 1), linea_texto("Estado", "Abierto")};
  const Hoja h = hoja_de_reporte(lineas);
  EXPECT_EQ(h.titulo, "Estado 2026-02");
  EXPECT_EQ(h.columnas, (std::vector<std::string>{"Concepto", "Valor"}));
  ASSERT_EQ(h.filas.size(), 4u);
  EXPECT_EQ(h.filas[0][0].texto, "1. MATERIALES");
  EXPECT_EQ(h.filas[1][0].texto, "  Compras");
  EXPECT_EQ(h.filas[1][1].tipo, Celda::Tipo::numero);
  EXPECT_DOUBLE_EQ(h.filas[1][1].numero, 1234.567);
  EXPECT_EQ(h.filas[2][1].decimales, 1);
  EXPECT_EQ(h.filas[3][1].tipo, Celda::Tipo::texto);

  Reporte tabla;
  tabla.titulo = "Comparativo";
  tabla.lineas = {cabecera({"Periodo", "MD"}, {80, 90}), fila({celda("2026-01"), celda_bs(10.5)}),
                  fila({celda("2026-02"), celda_bs(20, "Total: ")})};
  const Hoja t = hoja_de_reporte(tabla);
  EXPECT_EQ(t.columnas, (std::vector<std::string>{"Periodo", "MD"}));
  ASSERT_EQ(t.filas.size(), 2u);
  EXPECT_EQ(t.filas[0][1].tipo, Celda::Tipo::numero);
  EXPECT_DOUBLE_EQ(t.filas[0][1].numero, 10.5);
  // A cell with words before its figure stays the text it shows.
  EXPECT_EQ(t.filas[1][1].tipo, Celda::Tipo::texto);
}

}  // namespace
}  // namespace tavik
