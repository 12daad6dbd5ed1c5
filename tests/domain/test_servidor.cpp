// The server connection against the throwaway server that `make test` starts
// (scripts/servidor_de_prueba.sh); without it these tests say so and skip.

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "utils/servidor.h"

namespace tavik {
namespace {

// Exercises the server connection end to end: values bound into statements, transactions undone on
// failure, a connection cut midway and connections that cannot be opened. SetUp reads the server's
// folder and user from the environment into datos_, and each test opens its own connections from
// it. When the skip fires, SetUp returns there and the test body does not run. Most tables are
// temporary, so they belong to one session; the lost connection test needs a real one that a
// second connection can read.
class ServidorPrueba : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* carpeta = std::getenv("TAVIK_PG_PRUEBA");
    const char* usuario = std::getenv("TAVIK_PG_PRUEBA_USUARIO");
    if (!carpeta || !*carpeta || !usuario) GTEST_SKIP() << "sin servidor de prueba (make test lo inicia)";
    datos_ = {carpeta, "", "postgres", usuario};
  }
  DatosServidor datos_;
};

TEST_F(ServidorPrueba, ValuesAreBoundNeverSpliced) {
  Servidor s(datos_);
  s.ejecutar("CREATE TEMP TABLE t (id serial PRIMARY KEY, nombre text UNIQUE, monto numeric, nota text)");
  // Spliced into the INSERT, the quote and parenthesis would close the value and drop t, and the
  // later reads of t would fail.
  const std::string malicioso = "x'); DROP TABLE t; --";
  const std::vector<std::optional<std::string>> casos[] = {
      {malicioso, "1500.50", std::nullopt},
      {"Ana \"la\" $1 \\ ñ", "-0.01", "con nota"},
  };
  for (const auto& valores : casos) {
    s.ejecutar("INSERT INTO t (nombre, monto, nota) VALUES ($1, $2, $3)", valores);
    // The same value is bound again for the search, so the row is found only if it was stored
    // exactly as given.
    const ResultadoServidor r = s.ejecutar("SELECT nombre, monto, nota FROM t WHERE nombre = $1", {valores[0]});
    ASSERT_EQ(r.filas(), 1) << *valores[0];
    EXPECT_EQ(r.texto(0, 0), *valores[0]);
    EXPECT_DOUBLE_EQ(r.decimal(0, 1), std::stod(*valores[1]));
    EXPECT_EQ(r.nulo(0, 2), !valores[2].has_value());
  }
  EXPECT_EQ(s.ejecutar("SELECT count(*) FROM t").entero(0, 0), 2);
  // No WHERE, so both inserted rows count as changed.
  EXPECT_EQ(s.ejecutar("UPDATE t SET nota = $1", {"n"}).cambiadas(), 2);
  // Figures read the same under a locale that writes a decimal comma.
  const char* antes = std::setlocale(LC_NUMERIC, nullptr);
  // Copied because a later setlocale call may overwrite the text the pointer refers to.
  const std::string previo = antes ? antes : "C";
  // The second locale is tried only if the first is not installed; with neither, this check is
  // left out.
  if (std::setlocale(LC_NUMERIC, "es_ES.UTF-8") || std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
    EXPECT_DOUBLE_EQ(s.ejecutar("SELECT 1500.50::numeric").decimal(0, 0), 1500.5);
    std::setlocale(LC_NUMERIC, previo.c_str());
  }
}

TEST_F(ServidorPrueba, RefusalsComeInSpanishAndLeaveNothingHalfWritten) {
  Servidor s(datos_);
  s.ejecutar("CREATE TEMP TABLE t (clave text PRIMARY KEY)");
  s.ejecutar("INSERT INTO t VALUES ($1)", {"A"});
  // A transaction that fails part way is undone whole.
  try {
    // Leaving the try block by exception destroys tx before the handler runs. The SELECT after it
    // depends on that rollback, since PostgreSQL refuses further statements in a failed
    // transaction.
    TransaccionServidor tx(s);
    s.ejecutar("INSERT INTO t VALUES ($1)", {"B"});
    s.ejecutar("INSERT INTO t VALUES ($1)", {"A"});
    tx.confirmar();
    FAIL() << "la clave repetida paso";
  } catch (const ErrorServidor& e) {
    EXPECT_EQ(e.tipo(), ErrorServidor::Tipo::duplicado);
    EXPECT_STREQ(e.what(), kMsgDuplicadoServidor);
    EXPECT_EQ(e.sqlstate(), "23505");
  }
  // B had been accepted before the repeated A failed, so its absence shows the whole transaction
  // went.
  EXPECT_EQ(s.ejecutar("SELECT string_agg(clave, ',') FROM t").texto(0, 0), "A");
  // A statement the server refuses names what it said, and the connection stays usable.
  try {
    s.ejecutar("SELECT * FROM no_existe");
    FAIL();
  } catch (const ErrorServidor& e) {
    EXPECT_EQ(e.tipo(), ErrorServidor::Tipo::sentencia);
    // rfind with position 0 tests only whether the text starts with the prefix.
    EXPECT_EQ(std::string(e.what()).rfind("Error del servidor: ", 0), 0u) << e.what();
  }
  TransaccionServidor tx(s);
  s.ejecutar("INSERT INTO t VALUES ($1)", {"C"});
  tx.confirmar();
  EXPECT_EQ(s.ejecutar("SELECT count(*) FROM t").entero(0, 0), 2);
}

TEST_F(ServidorPrueba, ALostConnectionIsSaidAndUndoesTheTransaction) {
  Servidor s(datos_);
  // A temporary table would be invisible to otro and vanish with the session that is cut. An
  // existing table is reused and emptied by the DELETE.
  s.ejecutar("CREATE TABLE IF NOT EXISTS perdida (n int)");
  s.ejecutar("DELETE FROM perdida");
  {
    Servidor otro(datos_);
    const std::string pid = s.ejecutar("SELECT pg_backend_pid()").texto(0, 0);
    TransaccionServidor tx(s);
    s.ejecutar("INSERT INTO perdida VALUES (1)");
    otro.ejecutar("SELECT pg_terminate_backend($1::int)", {pid});
    // The signal is sent at once; the backend goes a moment later.
    for (int i = 0; i < 500 && otro.ejecutar("SELECT count(*) FROM pg_stat_activity WHERE pid = $1::int", {pid})
                                        .entero(0, 0) > 0;
         ++i) {
      // At most 500 waits of 10 ms, about 5 seconds.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    try {
      s.ejecutar("INSERT INTO perdida VALUES (2)");
      FAIL() << "la conexion cortada no se noto";
    } catch (const ErrorServidor& e) {
      EXPECT_EQ(e.tipo(), ErrorServidor::Tipo::conexion_perdida);
      EXPECT_STREQ(e.what(), kMsgConexionPerdida);
    }
    // tx is still alive here, so the zero comes from the server discarding the cut session's work,
    // not from tx's destructor.
    EXPECT_EQ(otro.ejecutar("SELECT count(*) FROM perdida").entero(0, 0), 0);
  }
  // A fresh connection drops the table because the one in s was cut.
  Servidor(datos_).ejecutar("DROP TABLE perdida");
}

TEST_F(ServidorPrueba, ConnectionsThatFailSaySo) {
  struct Caso {
    const char* que;
    DatosServidor datos;
    ErrorServidor::Tipo tipo;
    const char* empieza;
  };
  const Caso casos[] = {
      {"carpeta sin servidor", {"/nonexistent-tavik", "", "postgres", datos_.usuario}, ErrorServidor::Tipo::conexion,
       "No se pudo conectar al servidor "},
      {"base que no existe", {datos_.host, "", "no_hay_tal_base", datos_.usuario}, ErrorServidor::Tipo::conexion,
       "No se pudo conectar al servidor "},
      // A field cannot smuggle a setting in: the whole text is the base's name.
      {"ajuste colado en un campo", {datos_.host, "", "postgres host=otro", datos_.usuario},
       ErrorServidor::Tipo::conexion, "No se pudo conectar al servidor "},
  };
  for (const Caso& c : casos) {
    try {
      // No statement follows, so the failure must come from the constructor itself.
      Servidor s(c.datos);
      FAIL() << c.que;
    } catch (const ErrorServidor& e) {
      EXPECT_EQ(e.tipo(), c.tipo) << c.que;
      EXPECT_EQ(std::string(e.what()).rfind(c.empieza, 0), 0u) << c.que << ": " << e.what();
    }
  }
  // The fields run host, port, base, user, while the description puts the user first and the base
  // last; no connection is opened.
  EXPECT_EQ(descripcion_servidor({"db.planta", "5433", "libros", "ana"}), "ana@db.planta:5433/libros");
}

}  // namespace
}  // namespace tavik
