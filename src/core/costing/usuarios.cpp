/*
 * Decides what the logged-in person may write and keeps the people table in step with the server's
 * login roles. A session is worked out afresh from the connection at each call; nothing is cached
 * here. Both changing operations pass exigir_administrador before touching anything, then change
 * roles and grants first and the usuarios row last. Rights come from role membership, never from
 * the rol column, which is only what the list shows.
 */
#include "costing/usuarios.h"

#include <algorithm>
#include <cctype>

#include "costing/dominio.h"
#include "utils/database.h"
#include "utils/entrada.h"
#include "utils/format.h"
#include "utils/servidor.h"

namespace tavik {
namespace {

// The limit counts bytes, and the character set leaves out spaces, quotes and an empty name. The
// lambda takes unsigned char because isalnum has undefined behaviour on a negative char.
bool login_valido(std::string_view login) {
  if (login.empty() || login.size() > 63) return false;
  return std::all_of(login.begin(), login.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '_' || c == '.' || c == '-' || c == '@';
  });
}

// The server test comes first because a session on the file counts as administrador and would pass
// the second test.
void exigir_administrador(Base& db) {
  if (!db.en_servidor()) throw EntradaInvalida(kMsgSoloServidor);
  if (!sesion_actual(db).puede(Area::administrador)) throw EntradaInvalida(kMsgSoloAdministrador);
}

}  // namespace

// A session with no areas falls through to false, so it can write nowhere.
bool Sesion::puede(Area a) const {
  for (Area x : areas) {
    if (x == a || x == Area::administrador) return true;
  }
  return false;
}

std::string Sesion::descripcion() const {
  if (areas.empty()) return "Solo lectura";
  std::string s = areas.size() == 1 ? "Area: " : "Areas: ";
  for (std::size_t i = 0; i < areas.size(); ++i) s += (i ? ", " : "") + std::string(etiqueta_area(areas[i]));
  return s;
}

Sesion sesion_actual(Base& db) {
  Sesion s;
  s.login = db.usuario();
  s.en_servidor = db.en_servidor();
  // No roles exist to ask about on the file, so this returns before the catalogue queries, which
  // only PostgreSQL understands.
  if (!s.en_servidor) {
    s.areas = {Area::administrador};
    return s;
  }
  // session_user is the login that connected, unaffected by a later SET ROLE. Owner and superuser
  // are settled here, without needing membership in an area's role.
  const bool duenio =
      db.execAndGet("SELECT count(*) FROM pg_roles r JOIN pg_database d ON d.datname = current_database()"
                    " WHERE r.rolname = session_user AND (r.rolsuper OR d.datdba = r.oid)")
          .getInt64() > 0;
  if (duenio) {
    s.areas = {Area::administrador};
    return s;
  }
  // Filtering pg_roles by name makes an area whose role was never created count 0, whereas
  // pg_has_role raises an error when given an unknown name. USAGE asks for rights held without SET
  // ROLE.
  Sentencia q(db, "SELECT count(*) FROM pg_roles WHERE rolname = ? AND pg_has_role(session_user, oid, 'USAGE')");
  for (Area a : kAreas) {
    q.reset();
    q.bind(1, rol_de_area(db, a));
    q.executeStep();
    if (q.getColumn(0).getInt64() > 0) s.areas.push_back(a);
  }
  // administrador covers the others, so it stands alone in the list and descripcion names one
  // area.
  if (std::find(s.areas.begin(), s.areas.end(), Area::administrador) != s.areas.end()) {
    s.areas = {Area::administrador};
  }
  return s;
}

Sesion sesion_actual() {
  Conexion db = get_connection();
  return sesion_actual(db);
}

std::vector<Usuario> listar_usuarios(Base& db) {
  std::vector<Usuario> out;
  // Nulls become empty text, and a null activo counts as active.
  Sentencia q(db,
              "SELECT id, nombre, coalesce(nombre_completo, ''), coalesce(rol, ''), coalesce(activo, 1)"
              " FROM usuarios ORDER BY nombre");
  while (q.executeStep()) {
    out.push_back({q.getColumn(0).getInt64(), q.getColumn(1).getString(), q.getColumn(2).getString(),
                   q.getColumn(3).getString(), q.getColumn(4).getInt64() != 0});
  }
  return out;
}

std::vector<Usuario> listar_usuarios() {
  Conexion db = get_connection();
  return listar_usuarios(db);
}

Usuario guardar_usuario(Base& db, std::string_view login_texto, std::string_view nombre_texto,
                        std::string_view area_texto, const std::string& clave) {
  exigir_administrador(db);
  const std::string login = trim(login_texto);
  const std::string nombre = trim(nombre_texto);
  if (!login_valido(login)) {
    throw EntradaInvalida("El usuario solo admite letras sin acentos, numeros, punto, guion, guion bajo y arroba (hasta 63).");
  }
  if (nombre.empty()) throw EntradaInvalida("Escriba el nombre de la persona.");
  const std::optional<Area> area = area_de_texto(area_texto);
  if (!area) throw EntradaInvalida("Elija el area: almacen, nomina, costos o administrador.");
  // Administrators may still save their own row, for instance to change their name, as long as the
  // area stays administrador.
  if (login == db.usuario() && *area != Area::administrador) {
    throw EntradaInvalida("No puede quitarse a si mismo el area de administrador.");
  }
  // The areas are made by the owner's first start; books made by a login
  // that could not make them get them now, when this one can.
  const bool faltan = std::any_of(std::begin(kAreas), std::end(kAreas),
                                  [&](Area a) { return !existe_rol(db, rol_de_area(db, a)); });
  if (faltan) {
    if (const std::string aviso = preparar_derechos(db); !aviso.empty()) throw EntradaInvalida(aviso);
  }

  Servidor& srv = db.servidor().servidor();
  const std::string rol = srv.identificador(login);
  if (!existe_rol(db, login)) {
    // CREATE ROLE and ALTER ROLE take no bound parameters, so the name and password go into the
    // text through identificador and literal. An empty clave creates the login without a password,
    // and leaves an existing login's password as it was.
    db.exec("CREATE ROLE " + rol + " LOGIN" +
            (clave.empty() ? std::string() : " PASSWORD " + srv.literal(srv.clave_cifrada(clave, login))));
  } else if (!clave.empty()) {
    db.exec("ALTER ROLE " + rol + " PASSWORD " + srv.literal(srv.clave_cifrada(clave, login)));
  }
  // Going through every area leaves exactly one membership: moving someone from nomina to costos
  // grants costos and revokes the other three. Revoking a membership not held only draws a warning
  // from PostgreSQL.
  for (Area a : kAreas) {
    const std::string de_area = srv.identificador(rol_de_area(db, a));
    db.exec((a == *area ? "GRANT " + de_area + " TO " : "REVOKE " + de_area + " FROM ") + rol);
  }
  // CREATEROLE is an attribute that membership does not pass on, so it is set separately. One's
  // own login is skipped.
  if (login != db.usuario()) {
    db.exec("ALTER ROLE " + rol + (*area == Area::administrador ? " CREATEROLE" : " NOCREATEROLE"));
  }

  // Zero rows updated means a new person, hence the insert. Setting activo to 1 also brings back
  // someone deactivated earlier.
  Sentencia upd(db, "UPDATE usuarios SET nombre_completo = ?, rol = ?, activo = 1 WHERE nombre = ?");
  upd.bind(1, nombre);
  upd.bind(2, texto_area(*area));
  upd.bind(3, login);
  if (upd.exec() == 0) {
    Sentencia ins(db, "INSERT INTO usuarios (nombre, nombre_completo, rol, activo) VALUES (?, ?, ?, 1)");
    ins.bind(1, login);
    ins.bind(2, nombre);
    ins.bind(3, texto_area(*area));
    ins.exec();
  }
  // The id is read back by login because the row may have come from either the update or the
  // insert.
  Sentencia q(db, "SELECT id FROM usuarios WHERE nombre = ?");
  q.bind(1, login);
  q.executeStep();
  return {q.getColumn(0).getInt64(), login, nombre, texto_area(*area), true};
}

Usuario guardar_usuario(std::string_view login, std::string_view nombre, std::string_view area,
                        const std::string& clave) {
  return en_escritura([&](Base& db) { return guardar_usuario(db, login, nombre, area, clave); });
}

// Requires a row in usuarios, but not a role: a person listed without a login is just marked
// inactive. The role itself is kept, so guardar_usuario can grant it an area again.
void desactivar_usuario(Base& db, std::string_view login_texto) {
  exigir_administrador(db);
  const std::string login = trim(login_texto);
  if (login == db.usuario()) throw EntradaInvalida("No puede desactivarse a si mismo.");
  Sentencia q(db, "SELECT count(*) FROM usuarios WHERE nombre = ?");
  q.bind(1, login);
  q.executeStep();
  if (q.getColumn(0).getInt64() == 0) throw EntradaInvalida(kMsgRegistroNoExiste);
  Servidor& srv = db.servidor().servidor();
  if (existe_rol(db, login)) {
    const std::string rol = srv.identificador(login);
    for (Area a : kAreas) {
      const std::string nombre = rol_de_area(db, a);
      // Revoking a role that does not exist is an error in PostgreSQL, so areas not yet created
      // are passed over.
      if (existe_rol(db, nombre)) db.exec("REVOKE " + srv.identificador(nombre) + " FROM " + rol);
    }
    // Revoking the areas would leave this attribute in place, and with it the power to create
    // logins.
    db.exec("ALTER ROLE " + rol + " NOCREATEROLE");
  }
  Sentencia w(db, "UPDATE usuarios SET activo = 0 WHERE nombre = ?");
  w.bind(1, login);
  w.exec();
}

void desactivar_usuario(std::string_view login) {
  en_escritura([&](Base& db) { desactivar_usuario(db, login); });
}

}  // namespace tavik
