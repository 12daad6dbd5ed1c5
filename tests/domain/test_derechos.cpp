// People of shared books: each writes under their own login, their area
// decides what they may write (the server refuses the rest by itself), and
// every movement, ticket, payroll row, closing and restatement line says who
// wrote it and when.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <regex>
#include <string>
#include <vector>

#include "costing/config.h"
#include "costing/inventory.h"
#include "costing/labor.h"
#include "costing/overhead.h"
#include "costing/payroll.h"
#include "costing/reajuste.h"
#include "costing/usuarios.h"
#include "temp_store.h"
#include "utils/derechos.h"

namespace tavik::testing {
namespace {

bool es_momento(const std::string& s) {
  return std::regex_match(s, std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})"));
}

// Books with a material in stock, a worker on the payroll and an open month.
class Derechos : public TempStore {
 protected:
  void SetUp() override {
    TempStore::SetUp();
    if (IsSkipped()) return;
    MaterialDatos d;
    d.codigo = "MP-1";
    d.descripcion = "Harina";
    material_ = guardar_material(std::nullopt, d);
    registrar_entrada({material_, 100, 2.5, "F-1", "", "2026-02-01", ""});
    TrabajadorForm t;
    t.cedula = "V-1";
    t.nombre = "Ana Perez";
    t.fecha_ingreso = "2020-01-15";
    t.salario = "1500.50";
    save_trab(std::nullopt, t);
    create_periodo("2026", "3");
  }
  void TearDown() override {
    if (!base_.empty()) {
      cerrar_conexiones_ociosas();
      usar_servidor(servidor_de_prueba(base_));
    }
    const std::string base = base_;
    TempStore::TearDown();
    if (!base.empty()) {
      // Roles are the whole server's: this test's go with its database.
      Servidor admin(servidor_de_prueba("postgres"));
      for (Area a : kAreas) logins_.push_back(base + "_" + texto_area(a));
      for (const std::string& rol : logins_) admin.ejecutar("DROP ROLE IF EXISTS " + admin.identificador(rol));
    }
  }

  // A login of this test's own (roles are the whole server's).
  std::string login(const std::string& nombre) {
    const std::string l = base_ + "_" + nombre;
    logins_.push_back(l);
    return l;
  }
  // From now on the books are opened as `l`.
  void como(const std::string& l) {
    cerrar_conexiones_ociosas();
    DatosServidor d = servidor_de_prueba(base_);
    d.usuario = l;
    usar_servidor(d);
  }
  void como_duenio() {
    cerrar_conexiones_ociosas();
    usar_servidor(servidor_de_prueba(base_));
  }

  long long material_ = 0;
  std::vector<std::string> logins_;
};

#define SOLO_SERVIDOR()                                                                 \
  do {                                                                                  \
    if (!prueba_en_servidor()) GTEST_SKIP() << "los usuarios y areas son del servidor"; \
  } while (0)

// Each area writes its own pages and reads all; a write outside its area is
// refused by the server itself, in words, with nothing stored.
TEST_F(Derechos, CadaAreaEscribeSoloLoSuyo) {
  SOLO_SERVIDOR();
  const std::map<Area, std::string> persona = {{Area::almacen, login("alma")},
                                               {Area::nomina, login("nomi")},
                                               {Area::costos, login("cost")},
                                               {Area::administrador, login("admi")}};
  for (const auto& [area, l] : persona) guardar_usuario(l, "Persona " + l, texto_area(area), "");

  struct Operacion {
    const char* que;
    Area area;
    std::function<void()> hacer;
  };
  const std::vector<Operacion> operaciones = {
      {"salida", Area::almacen, [&] { registrar_salida({material_, 1, "2026-02-03", ""}); }},
      {"entrada", Area::almacen, [&] { registrar_entrada({material_, 5, 2.5, "F-2", "", "2026-02-04", ""}); }},
      {"boleta", Area::nomina, [] { save_bol(BoletaForm{trab_label("V-1", "Ana Perez"), "2026-02-10", "2", ""}); }},
      {"nomina", Area::nomina, [] { calc_nomina("2026-02"); }},
      {"concepto CIF", Area::costos, [] {
         ConceptoForm c;
         c.descripcion = "Alquiler";
         c.costo_por_unidad = "10";
         save_cat(c);
       }},
      {"cierre", Area::costos, [] {
         cerrar_periodo("2026-03");
         reabrir_periodo("2026-03");
       }},
      {"patrimonio", Area::costos, [] { save_pf({"2026-03", "Capital", "patrimonio", "1000", "1200"}); }},
  };
  for (const auto& [area, l] : persona) {
    como(l);
    ASSERT_NO_THROW(init_db()) << l;
    const Sesion s = sesion_actual();
    EXPECT_EQ(s.login, l);
    ASSERT_EQ(s.areas, std::vector<Area>{area});
    for (const Operacion& op : operaciones) {
      const bool debe = area == Area::administrador || op.area == area;
      const long long movimientos = count_rows("movimientos_inventario");
      std::string dicho = "<aceptado>";
      try {
        op.hacer();
      } catch (const std::exception& e) {
        dicho = e.what();
      }
      EXPECT_EQ(dicho, debe ? "<aceptado>" : kMsgSinPermiso) << texto_area(area) << ": " << op.que;
      if (!debe) EXPECT_EQ(count_rows("movimientos_inventario"), movimientos) << op.que;
    }
  }
  // An administrador who is not the owner adds people too.
  como(persona.at(Area::administrador));
  const std::string nuevo = login("nuevo");
  EXPECT_EQ(mensaje_de([&] { guardar_usuario(nuevo, "Nuevo", "nomina", "clave-1"); }), "<aceptado>");
  como(nuevo);
  init_db();
  EXPECT_EQ(sesion_actual().areas, std::vector<Area>{Area::nomina});
}

// Who the books are opened as: the file's user and the server's owner are
// administrador; a login without an area reads nothing and is told why; a
// person taken out of every area is that login again.
TEST_F(Derechos, SesionYAccesoSegunElArea) {
  if (!prueba_en_servidor()) {
    const Sesion s = sesion_actual();
    EXPECT_FALSE(s.login.empty());
    EXPECT_TRUE(s.puede(Area::almacen) && s.puede(Area::administrador));
    EXPECT_EQ(mensaje_de([] { guardar_usuario("ana", "Ana", "almacen", ""); }), kMsgSoloServidor);
    return;
  }
  EXPECT_EQ(sesion_actual().areas, std::vector<Area>{Area::administrador});
  const std::string nadie = login("nadie"), alma = login("alma");
  Servidor(servidor_de_prueba(base_)).ejecutar("CREATE ROLE " + nadie + " LOGIN");
  guardar_usuario(alma, "Alma", "almacen", "");

  como(nadie);
  try {
    init_db();
    ADD_FAILURE() << "un usuario sin area abrio los libros";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), kMsgSinAcceso);
  }
  como(alma);
  init_db();
  EXPECT_EQ(sesion_actual().descripcion(), "Area: Almacen");
  EXPECT_EQ(mensaje_de([&] { guardar_usuario(nadie, "Nadie", "costos", ""); }), kMsgSoloAdministrador);

  como_duenio();
  desactivar_usuario(alma);
  const std::vector<Usuario> gente = listar_usuarios();
  const auto it = std::find_if(gente.begin(), gente.end(), [&](const Usuario& u) { return u.login == alma; });
  ASSERT_NE(it, gente.end());
  EXPECT_FALSE(it->activo);
  como(alma);
  EXPECT_THROW(init_db(), std::runtime_error);
}

// What the administrador types is checked before the server sees it: a login
// is a plain name (never a piece of SQL), a person has a name and one of the
// four areas, and the administrador cannot lock themselves out.
TEST_F(Derechos, UsuarioMalEscritoSeRechaza) {
  SOLO_SERVIDOR();
  const std::string ok = login("ok");
  struct Caso {
    std::string login, nombre, area, dicho;
  };
  const std::string yo = sesion_actual().login;
  const std::vector<Caso> casos = {
      {"ana\"; DROP TABLE materiales; --", "Ana", "almacen",
       "El usuario solo admite letras sin acentos, numeros, punto, guion, guion bajo y arroba (hasta 63)."},
      {"", "Ana", "almacen",
       "El usuario solo admite letras sin acentos, numeros, punto, guion, guion bajo y arroba (hasta 63)."},
      {ok, "  ", "almacen", "Escriba el nombre de la persona."},
      {ok, "Ana", "ventas", "Elija el area: almacen, nomina, costos o administrador."},
      {yo, "Yo", "costos", "No puede quitarse a si mismo el area de administrador."},
      {ok, "Ana", "Almacen", "<aceptado>"},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(mensaje_de([&] { guardar_usuario(c.login, c.nombre, c.area, "secreta-1"); }), c.dicho) << c.login;
  }
  EXPECT_EQ(count_rows("materiales"), 1);
  EXPECT_EQ(mensaje_de([&] { desactivar_usuario(yo); }), "No puede desactivarse a si mismo.");
  // The password reached the server as its hash: the role can log in with it.
  Conexion db = get_connection();
  Sentencia q(db, "SELECT rolpassword IS NOT NULL FROM pg_authid WHERE rolname = ?");
  q.bind(1, ok);
  ASSERT_TRUE(q.executeStep());
  EXPECT_EQ(q.getColumn(0).getInt(), 1);
}

// Every movement, ticket, payroll row, closing and restatement line carries
// its writer and the moment: on the file the program's user, on the server
// the session's login, set by the server whatever the client sent.
TEST_F(Derechos, CadaRegistroDiceQuienYCuando) {
  std::string quien;
  {
    Conexion db = get_connection();
    quien = db.usuario();
  }
  if (prueba_en_servidor()) {
    quien = login("firma");
    guardar_usuario(quien, "Firma", "administrador", "");
    como(quien);
    init_db();
  }
  registrar_salida({material_, 3, "2026-02-05", ""});
  save_bol(BoletaForm{trab_label("V-1", "Ana Perez"), "2026-02-10", "2", ""});
  calc_nomina("2026-02");
  save_pf({"2026-03", "Capital", "patrimonio", "1000", "1200"});
  cerrar_periodo("2026-03");

  Conexion db = get_connection();
  struct Firma {
    const char* tabla;
    const char* por;
    const char* en;
  };
  const Firma firmas[] = {
      {"movimientos_inventario WHERE tipo = 'salida'", "registrado_por", "created_at"},
      {"boletas_trabajo", "registrado_por", "registrado_en"},
      {"nomina_costos", "registrado_por", "registrado_en"},
      {"periodos WHERE anio = 2026 AND mes = 3", "estado_por", "estado_en"},
      {"patrimonio_fiscal", "registrado_por", "registrado_en"},
  };
  for (const Firma& f : firmas) {
    Sentencia q(db, std::string("SELECT ") + f.por + ", " + f.en + " FROM " + f.tabla);
    ASSERT_TRUE(q.executeStep()) << f.tabla;
    EXPECT_EQ(q.getColumn(0).getString(), quien) << f.tabla;
    EXPECT_TRUE(es_momento(q.getColumn(1).getString())) << f.tabla << ": " << q.getColumn(1).getString();
  }
  if (prueba_en_servidor()) {
    // A client that names someone else is signed as itself.
    db.exec("INSERT INTO boletas_trabajo (trabajador_id, fecha, horas, registrado_por, registrado_en)"
            " VALUES (1, '2026-02-11', 1, 'otro', '1999-01-01 00:00:00')");
    EXPECT_EQ(db.execAndGet("SELECT registrado_por FROM boletas_trabajo ORDER BY id DESC LIMIT 1").getString(), quien);
    EXPECT_NE(db.execAndGet("SELECT registrado_en FROM boletas_trabajo ORDER BY id DESC LIMIT 1").getString(),
              "1999-01-01 00:00:00");
  }
}

// Books a server kept at the last version gain the signatures at the owner's
// next start; a clerk's start does not change the schema and says so.
TEST_F(Derechos, LibrosDelServidorDeLaVersionAnteriorGananLasFirmas) {
  SOLO_SERVIDOR();
  const std::string alma = login("alma");
  guardar_usuario(alma, "Alma", "almacen", "");
  {
    Conexion db = get_connection();
    db.exec("DROP FUNCTION tavik_firmar, tavik_firmar_creado, tavik_firmar_estado CASCADE");
    for (const char* t : {"movimientos_inventario", "boletas_trabajo", "nomina_costos", "reajuste_ejercicio",
                          "patrimonio_fiscal", "ordenes_terminadas", "despachos"}) {
      db.exec(std::string("ALTER TABLE ") + t + " DROP COLUMN registrado_por");
    }
    for (const char* t : {"boletas_trabajo", "nomina_costos", "reajuste_ejercicio", "patrimonio_fiscal"}) {
      db.exec(std::string("ALTER TABLE ") + t + " DROP COLUMN registrado_en");
    }
    db.exec("ALTER TABLE periodos DROP COLUMN estado_por");
    db.exec("ALTER TABLE periodos DROP COLUMN estado_en");
    db.exec("ALTER TABLE usuarios DROP COLUMN nombre_completo");
    db.exec("UPDATE version_esquema SET version = 4");
  }
  como(alma);
  try {
    init_db();
    ADD_FAILURE() << "un empleado cambio el esquema";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("El dueno de la base debe abrirlos primero"), std::string::npos) << e.what();
  }
  como_duenio();
  init_db();
  Conexion db = get_connection();
  EXPECT_EQ(db.execAndGet("SELECT version FROM version_esquema").getInt(), kVersionEsquema);
  save_bol(BoletaForm{trab_label("V-1", "Ana Perez"), "2026-02-10", "2", ""});
  EXPECT_EQ(db.execAndGet("SELECT registrado_por FROM boletas_trabajo").getString(), db.usuario());
  EXPECT_EQ(listar_usuarios().size(), 2u);
}

// A database name too long for "<base>_administrador" still gives four
// roles of its own, each within the server's 63 bytes.
TEST_F(Derechos, UnaBaseDeNombreLargoTieneSusCuatroAreas) {
  SOLO_SERVIDOR();
  // Up to the server's own 63 bytes for a database's name.
  const std::string larga = (base_ + "_con_un_nombre_muy_largo_de_verdad").substr(0, 60);
  ASSERT_GT(larga.size(), 50u);
  ASSERT_EQ(larga.substr(0, base_.size()), base_);
  Servidor admin(servidor_de_prueba("postgres"));
  admin.ejecutar("CREATE DATABASE " + larga);
  cerrar_conexiones_ociosas();
  usar_servidor(servidor_de_prueba(larga));
  init_db();
  std::vector<std::string> roles;
  {
    Conexion db = get_connection();
    for (Area a : kAreas) roles.push_back(rol_de_area(db, a));
    for (const std::string& r : roles) {
      EXPECT_LE(r.size(), 63u) << r;
      EXPECT_TRUE(existe_rol(db, r)) << r;
    }
  }
  EXPECT_EQ(std::set<std::string>(roles.begin(), roles.end()).size(), 4u);
  const std::string alma = login("alma");
  guardar_usuario(alma, "Alma", "almacen", "");
  como(alma);
  {
    // como() names the test's own database: this one is named by hand.
    cerrar_conexiones_ociosas();
    DatosServidor d = servidor_de_prueba(larga);
    d.usuario = alma;
    usar_servidor(d);
  }
  init_db();
  EXPECT_EQ(sesion_actual().areas, std::vector<Area>{Area::almacen});
  cerrar_conexiones_ociosas();
  usar_servidor(servidor_de_prueba(base_));
  admin.ejecutar("DROP DATABASE " + larga + " WITH (FORCE)");
  for (const std::string& r : roles) admin.ejecutar("DROP ROLE IF EXISTS " + admin.identificador(r));
}

}  // namespace
}  // namespace tavik::testing
