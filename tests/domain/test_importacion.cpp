// Spreadsheet files in: how a CSV file is read (encodings, separators,
// quotes, decimal habits, columns by name), what each line becomes (the row
// stored, or the form's own refusal with the line's number), and what an
// import writes (all accepted rows, or nothing), including opening stock as
// the first kardex layer and as opening inventory in the statement.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "costing/importacion.h"
#include "costing/inventory.h"
#include "costing/labor.h"
#include "costing/reajuste.h"
#include "costing/reports.h"
#include "costing/config.h"
#include "ambos_motores.h"
#include "temp_store.h"
#include "utils/database.h"

namespace tavik::testing {
namespace {

// The tests hand CSV text to leer_csv, then the parsed file to importar or vista_previa, and check
// two things: the counts and messages in the result, and the rows a separate connection reads back
// from the store. All tests share these helpers. Cases inside one test share one store too, so a
// loop either clears its tables first or relies on what earlier cases left.
class Importacion : public TempStore {
 protected:
  // Parses and imports in one call, so a file refused by leer_csv and one refused by importar
  // reach the caller the same way. With the default options, records already stored are left alone
  // and a refused line does not stop the others from being written.
  static ResultadoImportacion importar_texto(TipoImportacion tipo, const std::string& csv,
                                             OpcionesImportacion op = {}) {
    return importar(tipo, leer_csv(csv), op);
  }
  // Reads a single value, the first column of the query, through a connection of its own, so it
  // sees what the import left in the store and not the import's own result.
  static std::string texto(const std::string& sql) {
    Conexion db = get_connection();
    return db.execAndGet(sql).getString();
  }
  // Also used to read ids, which the caller casts back to an integer; a double holds whole numbers
  // of that size exactly.
  static double numero(const std::string& sql) {
    Conexion db = get_connection();
    return db.execAndGet(sql).getDouble();
  }
  // The refusal and unchanged messages of a result, in file order.
  static std::vector<std::string> mensajes(const ResultadoImportacion& r) {
    std::vector<std::string> out;
    // Rows without a message are skipped, so an index in this list is not an index in r.filas; the
    // line number inside each message is what ties it to the file.
    for (const FilaImportacion& f : r.filas) {
      if (!f.mensaje.empty()) out.push_back(f.mensaje);
    }
    return out;
  }
};

// ---- reading a file ------------------------------------------------------------------

// The same one material written as different spreadsheets save it.
TEST_F(Importacion, ArchivosComoLosGuardaUnaHojaDeCalculo) {
  // Each file must store its material under MP-1, because the checks look the row up by that code.
  struct Caso {
    const char* caso;
    std::string csv;
    std::string descripcion;
    double precio;
  };
  // In "1.234,56" the dot groups thousands and the comma is the decimal mark, giving 1234.56;
  // "1,234.56" gives the same figure in a file also separated by semicolons, so the separator does
  // not settle the decimal mark. Literals such as "\xFA" "car" are split because c and a are hex
  // digits and would be taken into the escape. Byte 0x80 is the euro sign in Windows-1252. The
  // file with no price column stores 0, and the row ";;" is skipped rather than refused.
  const std::vector<Caso> casos = {
      {"punto y coma, decimal con coma y miles", "codigo;descripcion;precio_bs\nMP-1;Harina;1.234,56\n", "Harina",
       1234.56},
      {"coma, decimal con punto", "codigo,descripcion,precio_bs\nMP-1,Harina,1234.56\n", "Harina", 1234.56},
      {"coma, decimal con coma entre comillas", "codigo,descripcion,precio_bs\nMP-1,Harina,\"1.234,56\"\n", "Harina",
       1234.56},
      {"punto y coma, decimal con punto y miles con coma", "codigo;descripcion;precio_bs\nMP-1;Harina;1,234.56\n",
       "Harina", 1234.56},
      {"separador dentro de comillas", "codigo;descripcion;precio_bs\nMP-1;\"Tubo; 2\"\" acero\";5\n",
       "Tubo; 2\" acero", 5},
      {"coma dentro de comillas", "codigo,descripcion,precio_bs\nMP-1,\"Harina, de trigo\",5\n", "Harina, de trigo",
       5},
      {"encabezado en otro orden, mayusculas y acentos", "Precio Bs;DESCRIPCIÓN;Código\n7.5;Harina;MP-1\n", "Harina",
       7.5},
      {"Windows-1252", "codigo;descripcion;precio_bs\r\nMP-1;Az\xFA" "car ni\xF1o \x80;1\r\n", "Azúcar niño €", 1},
      {"UTF-8 con marca de orden", "\xEF\xBB\xBF" "codigo;descripcion\nMP-1;Azúcar\n", "Azúcar", 0},
      {"salto de linea dentro de comillas", "codigo;descripcion;precio_bs\nMP-1;\"Harina\nfina\";2\n",
       "Harina\nfina", 2},
      {"lineas en blanco y filas vacias", "\ncodigo;descripcion;precio_bs\n\n;;\nMP-1;Harina;3\n", "Harina", 3},
  };
  for (const Caso& c : casos) {
    {
      // MP-1 from the previous case would be reported as existing and nuevas would be 0, so the
      // table is emptied each time.
      Conexion db = get_connection();
      db.exec("DELETE FROM materiales");
    }
    ResultadoImportacion r;
    // mensaje_de turns a refusal into its text and gives "<aceptado>" when there is none, so a
    // file refused whole shows its reason here together with the case's name.
    EXPECT_EQ(mensaje_de([&] { r = importar_texto(TipoImportacion::materiales, c.csv); }), "<aceptado>") << c.caso;
    EXPECT_EQ(r.nuevas, 1) << c.caso << ": " << (mensajes(r).empty() ? "" : mensajes(r).front());
    EXPECT_EQ(texto("SELECT descripcion FROM materiales WHERE codigo = 'MP-1'"), c.descripcion) << c.caso;
    EXPECT_DOUBLE_EQ(numero("SELECT precio_unitario_bs FROM materiales WHERE codigo = 'MP-1'"), c.precio) << c.caso;
  }
}

TEST_F(Importacion, SeparadorYCodificacionLeidos) {
  // Byte 0xFA never occurs in valid UTF-8, so one such byte is enough for the file to be read as
  // Windows-1252.
  const ArchivoCsv a = leer_csv("codigo;descripcion\nMP-1;Az\xFA" "car\n");
  EXPECT_EQ(a.separador, ';');
  EXPECT_TRUE(a.windows1252);
  // The header holds one comma outside quotes and one semicolon inside them; counting both would
  // leave a tie. The accented letter here is proper UTF-8, so the other encoding is not chosen.
  const ArchivoCsv b = leer_csv("codigo,\"descripcion;larga\"\nMP-1,Azúcar\n");
  EXPECT_EQ(b.separador, ',');  // the ";" inside quotes does not count
  EXPECT_FALSE(b.windows1252);
}

// normalizar_decimal works from text to text: it drops thousands marks and turns the decimal mark
// into a point, but does not decide whether the result is a number.
TEST_F(Importacion, NumerosEnElHabitoDelArchivo) {
  struct Caso {
    const char* celda;
    HabitoDecimal habito;
    const char* leido;
  };
  // The habit decides what a lone mark means: "1.234" in a comma file is 1234, with the dot as a
  // thousands mark, and "1,234" in a point file is 1234 as well. Groups are removed only if they
  // have three digits, so "12.34,5" comes back untouched instead of turning into 1234.5 unnoticed.
  // Outer spaces are trimmed.
  const std::vector<Caso> casos = {
      {"1.234,56", HabitoDecimal::coma, "1234.56"},   {"1234,5", HabitoDecimal::coma, "1234.5"},
      {"-1.234.567,8", HabitoDecimal::coma, "-1234567.8"}, {"1.234", HabitoDecimal::coma, "1234"},
      {"1,234.56", HabitoDecimal::punto, "1234.56"},  {"1,234", HabitoDecimal::punto, "1234"},
      {"1234.56", HabitoDecimal::punto, "1234.56"},   {" 12 ", HabitoDecimal::coma, "12"},
      // Left for the form's reader to refuse: groups that are not thousands, text.
      {"12.34,5", HabitoDecimal::coma, "12.34,5"},    {"1,2,3", HabitoDecimal::coma, "1,2,3"},
      {"1.2.3", HabitoDecimal::punto, "1.2.3"},       {"abc", HabitoDecimal::coma, "abc"},
  };
  for (const Caso& c : casos) EXPECT_EQ(normalizar_decimal(c.celda, c.habito), c.leido) << c.celda;
}

// Files refused whole, before any line is looked at.
TEST_F(Importacion, ArchivosRechazados) {
  struct Caso {
    const char* caso;
    TipoImportacion tipo;
    std::string csv;
    std::string mensaje;
  };
  const std::vector<Caso> casos = {
      {"vacio", TipoImportacion::materiales, "", "El archivo esta vacio: falta la linea de encabezado."},
      {"solo lineas en blanco", TipoImportacion::materiales, "\r\n\r\n",
       "El archivo esta vacio: falta la linea de encabezado."},
      {"falta una columna", TipoImportacion::materiales, "descripcion;precio_bs\nHarina;5\n",
       "Faltan columnas obligatorias: codigo."},
      {"faltan varias", TipoImportacion::saldos_iniciales, "codigo;fecha\nMP-1;2026-01-01\n",
       "Faltan columnas obligatorias: cantidad, costo_unitario."},
      {"columna repetida por su otro nombre", TipoImportacion::trabajadores,
       "cedula;nombre;salario;salario_basico\nV-1;Ana;1;2\n", "La columna salario_basico aparece dos veces."},
      {"decimales mezclados", TipoImportacion::materiales,
       "codigo;descripcion;precio_bs;stock_minimo\nMP-1;A;1,5;2\nMP-2;B;2.75;1\nMP-3;C;3;4,25\n",
       "El archivo mezcla decimales con coma (lineas 2, 4) y con punto (lineas 3). Use una sola forma en todo el "
       "archivo."},
      {"mezclados solo en miles dudosos", TipoImportacion::saldos_iniciales,
       "codigo;cantidad;costo_unitario;fecha\nMP-1;1.500;2;2026-01-01\nMP-2;1,500;2;2026-01-01\n",
       "El archivo mezcla decimales con coma (lineas 3) y con punto (lineas 2). Use una sola forma en todo el "
       "archivo."},
      {"comillas sin cerrar", TipoImportacion::materiales, "codigo;descripcion\nMP-1;Harina\nMP-2;\"Azucar\n",
       "Linea 3: comillas sin cerrar hasta el final del archivo."},
  };
  for (const Caso& c : casos) {
    // The whole message is compared, so the column names and line numbers in it are checked along
    // with the wording.
    EXPECT_EQ(mensaje_de([&] { importar_texto(c.tipo, c.csv); }), c.mensaje) << c.caso;
  }
  // Some of these files hold good lines, such as MP-1 in the mixed one; none of them may have been
  // stored before the refusal.
  EXPECT_EQ(count_rows("materiales"), 0);
}

TEST_F(Importacion, ColumnasDesconocidasSeAvisan) {
  // "Año" is matched to the anio column, the unnamed fifth column is passed over without a notice,
  // and Color and Peso are reported but do not stop the line. No figure in the file has a decimal
  // mark, and the notice then says point.
  const ResultadoImportacion r =
      vista_previa(TipoImportacion::inpc, leer_csv("Año;Mes;Valor;Color;;Peso\n2026;1;100;rojo;;3\n"), {});
  EXPECT_EQ(r.nuevas, 1);
  // The size is asserted first because the next lines index into the list.
  ASSERT_EQ(r.avisos.size(), 2u);
  EXPECT_EQ(r.avisos[0], "Separador ';', decimales con punto, texto UTF-8.");
  EXPECT_EQ(r.avisos[1], "Columnas desconocidas (no se importan): Color, Peso.");
}

// ---- lines refused with the form's words -------------------------------------------------

TEST_F(Importacion, CadaRechazoConSuLinea) {
  {
    Conexion db = get_connection();
    // Corte is the one department that exists, so Pintura is refused below. MP-1 has no movements
    // yet and can take an opening balance.
    db.exec("INSERT INTO departamentos (nombre) VALUES ('Corte')");
    db.exec("INSERT INTO materiales (codigo, descripcion) VALUES ('MP-1', 'Harina'), ('MP-2', 'Sal')");
  }
  // Material 2 is MP-2, the second one inserted into a new store. This receipt is what makes its
  // opening balance refused later, even though the balance is dated 2026-01-01, before the receipt
  // of 2026-01-05.
  registrar_entrada(EntradaDatos{2, 1, 1, "", "", "2026-01-05", ""});
  // The messages are listed in file order, and their number is also the expected count of refused
  // lines.
  struct Caso {
    TipoImportacion tipo;
    std::string csv;
    std::vector<std::string> mensajes;
    int nuevas;
  };
  const std::vector<Caso> casos = {
      {TipoImportacion::trabajadores,
       "cedula;nombre;departamento;salario_basico;tipo_mo;riesgo_ivss;dias_utilidades;fecha_ingreso\n"
       "V-1;Ana;Corte;800;MOD;minimo;30;2024-01-15\n"
       "V-2;Luis;Corte;abc;;;;\n"
       "V-3;Eva;Pintura;800;;;;\n"
       "V-4;Raul;;-5;;;;\n"
       "V-5;Sol;;1;MOX;;;\n"
       "V-6;Paz;;1;;alto;;\n"
       "V-7;Rey;;1;;;30.5;\n"
       "V-8;Mar;;1;;;;2024-02-30\n"
       ";Nadie;;1;;;;\n"
       "V-1;Otra Ana;;1;;;;\n"
       "V - 9;Guion;;1;;;;\n"
       "V-10;Extra;;1;;;;;sobra\n"
       "V-11;Bien;;1;moi;MAXIMO;;\n",
       {"Linea 3: Salario basico invalido: use numeros con punto decimal.",
        "Linea 4: Departamento no encontrado: Pintura.", "Linea 5: Salario basico no puede ser negativo.",
        std::string("Linea 6: ") + kMsgTipoMOInvalido, std::string("Linea 7: ") + kMsgRiesgoInvalido,
        "Linea 8: Dias Utilidades invalido: use solo digitos.", std::string("Linea 9: ") + kMsgFechaInvalida,
        std::string("Linea 10: ") + kMsgCedulaNombre, "Linea 11: La cedula V-1 ya aparece en la linea 2.",
        std::string("Linea 12: ") + kMsgCedulaSeparador,
        "Linea 13: La fila tiene mas campos que el encabezado; revise separadores y comillas."},
       2},
      {TipoImportacion::materiales,
       "codigo;descripcion;tipo;categoria;precio_bs;cantidad_por_presentacion\n"
       "MP-3;Azucar;indirecto;;2;\n"
       "MP-4;;directo;;2;\n"
       "MP-5;Sal;otro;;2;\n"
       "MP-6;Sal;;Inexistente;2;\n"
       "MP-7;Sal;;;x;\n"
       "MP-8;Sal;;;1;0\n"
       "(MP-9;Sal;;;1;\n"
       "MP-3;Otra;;;1;\n",
       {"Linea 3: Codigo y Descripcion son obligatorios.", "Linea 4: Tipo invalido: use directo o indirecto.",
        "Linea 5: Categoria no encontrada: Inexistente.",
        "Linea 6: Precio Unit. Bs invalido: use numeros con punto decimal.", "Linea 7: Cant/Pres. debe ser mayor a 0.",
        "Linea 8: El codigo no puede contener ' - ' ni empezar con '('.",
        "Linea 9: El codigo MP-3 ya aparece en la linea 2."},
       1},
      {TipoImportacion::saldos_iniciales,
       "codigo;cantidad;costo_unitario;fecha\n"
       "MP-1;100;2;2026-01-01\n"
       "MP-9;1;2;2026-01-01\n"
       "MP-1;5;2;2026-01-01\n"
       "MP-1;5;2;2026-02-01\n"
       "MP-2;5;2;2026-01-01\n"
       ";5;2;2026-01-01\n"
       "MP-3;0;2;2026-01-01\n"
       "MP-3;1;-2;2026-01-01\n"
       "MP-3;1;2;31/02/2026\n",
       {"Linea 3: Material no encontrado: MP-9.", "Linea 4: Ya existe un saldo inicial de MP-1 al 2026-01-01.",
        "Linea 5: MP-1 ya tiene movimientos: el saldo inicial debe ser el primero.",
        "Linea 6: MP-2 ya tiene movimientos: el saldo inicial debe ser el primero.",
        std::string("Linea 7: ") + kMsgSinMaterial, "Linea 8: La cantidad debe ser mayor a 0.",
        "Linea 9: El costo no puede ser negativo.", std::string("Linea 10: ") + kMsgFechaInvalida},
       1},
      {TipoImportacion::inpc,
       "anio;mes;valor;fuente\n"
       "2026;1;100;\n"
       "2026;13;100;\n"
       "1800;1;100;\n"
       "2026;2;0;\n"
       "2026;3;;\n"
       "2026;1;101;\n"
       "2026;x;1;\n",
       {std::string("Linea 3: ") + kMsgMesInpc, "Linea 4: " + msg_anio_inpc(), "Linea 5: Valor INPC debe ser mayor a 0.",
        std::string("Linea 6: ") + kMsgInpcRequerido, "Linea 7: El INPC de 2026-01 ya aparece en la linea 2.",
        "Linea 8: Mes invalido: use solo digitos."},
       1},
  };
  // The store is not cleared between cases, since the opening stock case needs what the materials
  // case wrote.
  for (const Caso& c : casos) {
    const ResultadoImportacion r = importar_texto(c.tipo, c.csv);
    EXPECT_EQ(mensajes(r), c.mensajes) << titulo_importacion(c.tipo);
    EXPECT_EQ(r.nuevas, c.nuevas) << titulo_importacion(c.tipo);
    EXPECT_EQ(r.rechazadas, static_cast<int>(c.mensajes.size())) << titulo_importacion(c.tipo);
    // Refused lines do not hold back the rest unless solo_sin_errores is set.
    EXPECT_TRUE(r.escrito);
  }
  // What the accepted lines stored, as the form would have.
  EXPECT_EQ(texto("SELECT tipo_mo || '/' || riesgo_ivss FROM trabajadores WHERE cedula = 'V-11'"), "MOI/maximo");
  // The file has no unit column, so Und is the default filled in on storing.
  EXPECT_EQ(texto("SELECT tipo || '/' || unidad_medida FROM materiales WHERE codigo = 'MP-3'"), "indirecto/Und");
  EXPECT_EQ(count_rows("trabajadores"), 2);
  EXPECT_EQ(count_rows("inpc_indices"), 1);
}

// The preview shows each stored row as it will be, and writes nothing.
TEST_F(Importacion, VistaPreviaNoEscribe) {
  // The salary 1.500,5 is quoted because the comma is also the separator here; it is read as
  // 1500.5 and shown as 1,500.50.
  const ResultadoImportacion r = vista_previa(
      TipoImportacion::trabajadores,
      leer_csv("cedula;nombre;salario_basico\nV-1;Ana;\"1.500,5\"\nV-2;Luis;x\n"), {});
  ASSERT_EQ(r.filas.size(), 2u);
  EXPECT_EQ(r.filas[0].estado, EstadoFila::nueva);
  // Columns missing from the file show the defaults that would be stored: MOD, minimo, 30 and 15.
  // Fields without a default stay blank.
  EXPECT_EQ(r.filas[0].celdas,
            (std::vector<std::string>{"V-1", "Ana", "", "", "MOD", "", "1,500.50", "minimo", "30", "15"}));
  EXPECT_EQ(r.filas[1].estado, EstadoFila::rechazada);
  // Headings and cells are paired by position, so their numbers must match.
  EXPECT_EQ(r.columnas.size(), r.filas[0].celdas.size());
  EXPECT_EQ(count_rows("trabajadores"), 0);
}

// ---- what an import writes ---------------------------------------------------------------

TEST_F(Importacion, TodoONada) {
  const std::string csv = "codigo;descripcion\nMP-1;Harina\nMP-2;\nMP-3;Sal\n";
  struct Caso {
    bool solo_sin_errores;
    bool escrito;
    long long materiales;
  };
  // The strict case runs first and must leave the table empty, so the second run still finds both
  // materials new. With one refusal, solo_sin_errores writes 0 rows, and without it 2.
  for (const Caso& c : {Caso{true, false, 0}, Caso{false, true, 2}}) {
    const ResultadoImportacion r = importar_texto(TipoImportacion::materiales, csv, {false, c.solo_sin_errores});
    EXPECT_EQ(r.escrito, c.escrito);
    EXPECT_EQ(r.rechazadas, 1);
    EXPECT_EQ(count_rows("materiales"), c.materiales);
  }
  // A cancelled run leaves nothing either.
  {
    Conexion db = get_connection();
    // Removes the two rows of the last run, so that a count of 0 after the cancelled one means it
    // left nothing.
    db.exec("DELETE FROM materiales");
  }
  // The callback gets the number of lines done and returns whether to go on. It agrees at 0 and
  // declines at the next call, so the run is stopped after work has begun, and importar reports
  // that by throwing.
  EXPECT_EQ(mensaje_de([&] {
              importar(TipoImportacion::materiales, leer_csv(csv), {},
                       [](std::size_t hechas, std::size_t) { return hechas == 0; });
            }),
            kMsgImportacionCancelada);
  EXPECT_EQ(count_rows("materiales"), 0);
}

// A record the store itself refuses (by a rule the form does not check) is
// refused alone, in the form's words, and the others are written.
TEST_F(Importacion, UnRechazoDelAlmacenQuitaSoloSuLinea) {
  {
    Conexion db = get_connection();
    // The form compares only year and month, so 2026-02 with the value 100 passes its checks and
    // is stopped by this index on valor.
    db.exec("CREATE UNIQUE INDEX un_valor_inpc ON inpc_indices (valor)");
  }
  const ResultadoImportacion r =
      importar_texto(TipoImportacion::inpc, "anio;mes;valor\n2026;1;100\n2026;2;100\n2026;3;101\n");
  EXPECT_TRUE(r.escrito);
  EXPECT_EQ(r.nuevas, 2);
  EXPECT_EQ(r.rechazadas, 1);
  const std::vector<std::string> m = mensajes(r);
  ASSERT_EQ(m.size(), 1u);
  // rfind from position 0 with result 0 means "starts with"; what the engine adds after the known
  // words is not compared here.
  EXPECT_EQ(m[0].rfind(std::string("Linea 3: ") + kMsgDuplicado, 0), 0u) << m[0];
  EXPECT_EQ(count_rows("inpc_indices"), 2);
}

// A rule of the books the store checks (a repeated key, a bound on a value)
// refuses its record alone, in the same words on either engine, with the
// engine's own after them for support.
TEST_F(Importacion, LasReglasDelAlmacenSeDicenIgualEnAmbosMotores) {
  // The undo statements are kept for each engine as well, because a trigger and a constraint are
  // dropped with different SQL.
  struct Caso {
    const char* caso;
    std::string archivo, servidor;  // the rule, as each engine spells it
    std::string deshacer_archivo, deshacer_servidor;
    std::string csv;  // line 3 breaks it
    std::string palabras;
  };
  const std::vector<Caso> casos = {
      {"clave repetida", "CREATE UNIQUE INDEX un_valor ON inpc_indices (valor)",
       "CREATE UNIQUE INDEX un_valor ON inpc_indices (valor)", "DROP INDEX un_valor", "DROP INDEX un_valor",
       "anio;mes;valor\n2026;1;100\n2026;2;100\n2026;3;101\n", "Linea 3: " + std::string(kMsgDuplicado)},
      {"valor fuera de su regla",
       "CREATE TRIGGER tope BEFORE INSERT ON inpc_indices WHEN NEW.valor > 1000"
       " BEGIN SELECT RAISE(ABORT, 'valor fuera de su regla'); END",
       "ALTER TABLE inpc_indices ADD CONSTRAINT tope CHECK (valor <= 1000)", "DROP TRIGGER tope",
       "ALTER TABLE inpc_indices DROP CONSTRAINT tope", "anio;mes;valor\n2026;1;100\n2026;2;2000\n2026;3;101\n",
       "Linea 3: Un dato no cumple las reglas de la base de datos."},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.caso);
    {
      Conexion db = get_connection();
      // The periods of the previous case would count as existing records, so they go before the
      // new rule is put in place.
      db.exec("DELETE FROM inpc_indices");
      db.exec(db.en_servidor() ? c.servidor : c.archivo);
    }
    const ResultadoImportacion r = importar_texto(TipoImportacion::inpc, c.csv);
    EXPECT_TRUE(r.escrito);
    EXPECT_EQ(r.nuevas, 2);
    EXPECT_EQ(r.rechazadas, 1);
    EXPECT_EQ(count_rows("inpc_indices"), 2);
    const std::vector<std::string> m = mensajes(r);
    ASSERT_EQ(m.size(), 1u);
    // The user's words, then the engine's own in parentheses.
    const std::size_t corte = m[0].find("\n(");
    ASSERT_NE(corte, std::string::npos) << m[0];
    EXPECT_EQ(m[0].substr(0, corte), c.palabras);
    // The line break and the two parentheses take three characters, so a longer text proves there
    // is something between them.
    EXPECT_GT(m[0].size(), corte + 3) << m[0];
    EXPECT_EQ(m[0].back(), ')') << m[0];
    Conexion db = get_connection();
    // The rule is dropped so that the next case meets only its own.
    db.exec(db.en_servidor() ? c.deshacer_servidor : c.deshacer_archivo);
  }
}

// A failure of the engine on a record (a full disk, a lost link) is no
// record's refusal: the preview and the import end with it, in the store's
// words, and nothing is written.
TEST_F(Importacion, UnaFallaDelMotorNoEsUnaFilaRechazada) {
  rechazar_inserciones("inpc_indices", "NEW.valor = 101");
  const ArchivoCsv archivo = leer_csv("anio;mes;valor\n2026;1;100\n2026;2;101\n2026;3;102\n");
  // The preview is expected to meet the same failure, which means it too gets as far as inserting
  // the records before discarding them.
  for (const bool escribir : {false, true}) {
    SCOPED_TRACE(escribir ? "importar" : "vista previa");
    EXPECT_TRUE(falla_en_el_motor([&] {
      (void)(escribir ? importar(TipoImportacion::inpc, archivo, {})
                      : vista_previa(TipoImportacion::inpc, archivo, {}));
    }));
    EXPECT_EQ(count_rows("inpc_indices"), 0);
  }
}

// A stored record as the next test reads it back: a text and a figure, the
// figure compared as a number (engines print it differently).
struct Guardado {
  std::string texto;
  double cifra;
  // Lets whole vectors be compared with EXPECT_EQ. Figures are compared exactly, which suits the
  // small whole numbers used here.
  bool operator==(const Guardado&) const = default;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// Guardado; a failed comparison then prints text and figure.
void PrintTo(const Guardado& g, std::ostream* os) { *os << g.texto << "/" << g.cifra; }

// The query must select the text first and the figure second. All its rows are returned, so an
// update that added a second record for the key would make the list longer than expected and fail.
std::vector<Guardado> guardados(const std::string& sql) {
  Conexion db = get_connection();
  Sentencia q(db, sql);
  std::vector<Guardado> out;
  while (q.executeStep()) out.push_back({q.getColumn(0).getString(), q.getColumn(1).getDouble()});
  return out;
}

// Records already stored are reported, and written only when asked.
TEST_F(Importacion, ExistentesSoloConActualizar) {
  {
    Conexion db = get_connection();
    // One stored record of each kind, with values that differ from the files below, so an
    // overwrite is visible.
    db.exec("INSERT INTO materiales (codigo, descripcion, precio_unitario_bs) VALUES ('MP-1', 'Harina', 1)");
    db.exec("INSERT INTO trabajadores (cedula, nombre, salario_basico_mensual) VALUES ('V-1', 'Ana', 100)");
    db.exec("INSERT INTO inpc_indices (anio, mes, valor, fuente) VALUES (2026, 1, 100, 'BCV')");
  }
  struct Caso {
    TipoImportacion tipo;
    std::string csv;
    std::string consulta;  // every stored record of the key, as text and figure
    std::vector<Guardado> sin_actualizar, actualizado;
    std::string aviso;
  };
  // Each file has one stored key and one new one, and the workers' file puts the stored key second
  // so that the line number in the notice differs. The index file has no source column: updating
  // the value to 110 must leave BCV in place, not blank it.
  const std::vector<Caso> casos = {
      {TipoImportacion::materiales, "codigo;descripcion;precio_bs\nMP-1;Harina fina;9\nMP-2;Sal;1\n",
       "SELECT descripcion, precio_unitario_bs FROM materiales WHERE codigo = 'MP-1'", {{"Harina", 1}},
       {{"Harina fina", 9}}, "Linea 2: El codigo MP-1 ya existe; no se actualiza."},
      {TipoImportacion::trabajadores, "cedula;nombre;salario_basico\nV-2;Luis;1\nV-1;Ana Maria;200\n",
       "SELECT nombre, salario_basico_mensual FROM trabajadores WHERE cedula = 'V-1'", {{"Ana", 100}},
       {{"Ana Maria", 200}}, "Linea 3: La cedula V-1 ya existe; no se actualiza."},
      {TipoImportacion::inpc, "anio;mes;valor\n2026;1;110\n2026;2;120\n",
       "SELECT fuente, valor FROM inpc_indices WHERE anio = 2026 AND mes = 1", {{"BCV", 100}}, {{"BCV", 110}},
       "Linea 2: El INPC de 2026-01 ya existe; no se actualiza."},
  };
  for (const Caso& c : casos) {
    const ResultadoImportacion r = importar_texto(c.tipo, c.csv);
    EXPECT_EQ(r.nuevas, 1) << titulo_importacion(c.tipo);
    EXPECT_EQ(r.existentes, 1) << titulo_importacion(c.tipo);
    // A record left alone carries a message without being new or updated; the new line has none.
    EXPECT_EQ(mensajes(r), std::vector<std::string>{c.aviso});
    EXPECT_EQ(guardados(c.consulta), c.sin_actualizar) << titulo_importacion(c.tipo);

    // The same file again, now with updating on and solo_sin_errores off.
    const ResultadoImportacion u = importar_texto(c.tipo, c.csv, {true, false});
    EXPECT_EQ(u.actualizadas, 2) << titulo_importacion(c.tipo);  // the new one of the first run too
    EXPECT_TRUE(mensajes(u).empty()) << titulo_importacion(c.tipo);
    EXPECT_EQ(guardados(c.consulta), c.actualizado) << titulo_importacion(c.tipo);
  }
}

// ---- opening stock -------------------------------------------------------------------------

// 100 on hand at 2.00 when the books start, 50 bought at 2.60, then 120
// issued: first in, first out takes the opening 100 and 20 of the purchase
// (252.00); the average is 330 / 150 = 2.20 (264.00). A purchase typed with a
// date before the opening still comes after it: the opening is the first layer.
TEST_F(Importacion, SaldoInicialEsLaPrimeraCapa) {
  struct Caso {
    const char* caso;
    const char* metodo;  // metodo_inventario: 1 PEPS, 2 CPP
    const char* fecha_compra;
    double costo_salida;
  };
  // The third case repeats the first with the purchase dated 2025-12-15 and expects the same
  // 252.00. Were layers taken by date, the issue would use 50 at 2.60 and 70 at 2.00, or 270.00.
  const std::vector<Caso> casos = {
      {"PEPS", "1", "2026-01-10", 252.0},
      {"CPP", "2", "2026-01-10", 264.0},
      {"PEPS, compra fechada antes del saldo", "1", "2025-12-15", 252.0},
  };
  for (const Caso& c : casos) {
    {
      // Movements of the previous case would make the opening balance refused, as it must be the
      // first. They are deleted ahead of the material they belong to.
      Conexion db = get_connection();
      db.exec("DELETE FROM kardex");
      db.exec("DELETE FROM movimientos_inventario");
      db.exec("DELETE FROM materiales");
      db.exec("INSERT INTO materiales (codigo, descripcion) VALUES ('MP-1', 'Harina')");
    }
    // The method is set before any movement, so the whole history of the case is valued with it.
    save_parametros({{"metodo_inventario", c.metodo}});
    // The cost uses a decimal comma and the date is written with slashes; the kardex below must
    // show it as 2026-01-01.
    const ResultadoImportacion r = importar_texto(TipoImportacion::saldos_iniciales,
                                                  "codigo;cantidad;costo_unitario;fecha\nMP-1;100;2,00;01/01/2026\n");
    ASSERT_EQ(r.nuevas, 1) << c.caso;
    // The material is inserted anew for each case, so its id is read back instead of being taken
    // as 1.
    const long long mat = static_cast<long long>(numero("SELECT id FROM materiales WHERE codigo = 'MP-1'"));
    registrar_entrada(EntradaDatos{mat, 50, 2.6, "F-1", "", c.fecha_compra, ""});
    const SalidaResultado s = registrar_salida(SalidaDatos{mat, 120, "2026-01-20", ""});
    // 2.6 has no exact binary form, hence the small tolerance.
    EXPECT_NEAR(s.valuacion.costo_total, c.costo_salida, 1e-9) << c.caso;

    const std::vector<KardexLinea> k = get_kardex(mat);
    // One line each for the opening, the purchase and the issue, in that order; the opening stays
    // first even when the purchase has an earlier date.
    ASSERT_EQ(k.size(), 3u) << c.caso;
    EXPECT_EQ(k[0].tipo, kTipoSaldoInicial);
    EXPECT_EQ(k[0].fecha, "2026-01-01");
    EXPECT_DOUBLE_EQ(k[0].total_saldo, 200.0);
    // 100 + 50 - 120 leaves 30, and the stock kept on the material must agree with the kardex
    // balance.
    EXPECT_NEAR(k[2].cantidad_saldo, 30.0, 1e-9);
    EXPECT_NEAR(numero("SELECT stock_actual FROM materiales WHERE id = " + std::to_string(mat)), 30.0, 1e-9);
  }
}

// The statement of January counts the opening stock as opening inventory and
// the month's receipts alone as purchases.
TEST_F(Importacion, SaldoInicialEnElEstado) {
  {
    Conexion db = get_connection();
    // A direct material, so its issue enters the direct materials consumed that are checked at the
    // end.
    db.exec("INSERT INTO materiales (codigo, descripcion, tipo) VALUES ('MP-1', 'Harina', 'directo')");
    get_periodo_id(db, "2026-01", true);
  }
  // Weighted average, so both the issue and the closing stock are valued at 2.20.
  save_parametros({{"metodo_inventario", "2"}});
  importar_texto(TipoImportacion::saldos_iniciales, "codigo;cantidad;costo_unitario;fecha\nMP-1;100;2;2026-01-01\n");
  // Material 1 is the only one in the new store.
  registrar_entrada(EntradaDatos{1, 50, 2.6, "F-1", "", "2026-01-10", ""});
  registrar_salida(SalidaDatos{1, 120, "2026-01-20", ""});

  const EstadoCostos e = gen_estado("2026-01");
  struct Linea {
    const char* etiqueta;
    const char* valor;
  };
  // The three figures fit together: 200 opening, plus 50 x 2.60 = 130 of purchases, minus 30 x
  // 2.20 = 66 of closing stock, gives the 264 consumed. Counting the opening stock as a purchase
  // would show 330 in the second line.
  for (const Linea& l : {Linea{"Inventario Inicial de Materiales", "200.00 Bs"},
                         Linea{"(+) Compras del periodo", "130.00 Bs"},
                         Linea{"(-) Inventario Final de Materiales", "66.00 Bs"}}) {
    // Without this flag a label missing from the statement would pass, since its value would never
    // be compared.
    bool hallada = false;
    for (const LineaReporte& x : e.lineas) {
      if (x.etiqueta == l.etiqueta) {
        EXPECT_EQ(x.valor, l.valor) << l.etiqueta;
        hallada = true;
      }
    }
    EXPECT_TRUE(hallada) << l.etiqueta;
  }
  EXPECT_DOUBLE_EQ(e.cifras.md_consumidos, 264.0);
}

TEST_F(Importacion, PlantillaSeLeeDeVuelta) {
  // Each template must be readable by the same code that imports a filled one, so a column added
  // to a kind has to appear in its template too.
  for (TipoImportacion t : {TipoImportacion::materiales, TipoImportacion::saldos_iniciales,
                            TipoImportacion::trabajadores, TipoImportacion::inpc}) {
    const ArchivoCsv a = leer_csv(plantilla_csv(t));
    EXPECT_EQ(a.encabezado.size(), columnas_importacion(t).size()) << titulo_importacion(t);
    ASSERT_EQ(a.registros.size(), 1u);
    // Every column of the template is known: nothing is reported unknown.
    {
      Conexion db = get_connection();
      // Gives the opening stock sample a material to refer to. The NOT EXISTS lets the statement
      // run on each pass of the loop without inserting the code twice.
      db.exec("INSERT INTO materiales (codigo, descripcion) SELECT 'MP-001', 'x' WHERE NOT EXISTS "
              "(SELECT 1 FROM materiales WHERE codigo = 'MP-001')");
    }
    const ResultadoImportacion r = vista_previa(t, a, {});
    // The single notice is the one on separator, decimals and encoding; unknown columns would add
    // a second.
    EXPECT_EQ(r.avisos.size(), 1u) << titulo_importacion(t);
    // A sample whose key is already stored counts as existing, not as refused, so the material
    // inserted above does not disturb this check.
    EXPECT_EQ(r.rechazadas, 0) << titulo_importacion(t) << ": " << (mensajes(r).empty() ? "" : mensajes(r)[0]);
  }
}

}  // namespace
}  // namespace tavik::testing
