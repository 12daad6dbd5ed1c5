#pragma once
// The people of shared books and what each may write. On a server every
// person logs in as themselves and belongs to one area (utils/derechos.h);
// the area decides which pages write, and the server's own grants hold it.
// The file is one person's: whoever runs the program writes everywhere.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "utils/base.h"
#include "utils/derechos.h"

namespace tavik {

// Who has the books open and what they may write.
struct Sesion {
  std::string login;
  std::vector<Area> areas;  // none: the books can be read, not written
  bool en_servidor = false;

  // administrador writes everywhere.
  bool puede(Area a) const;
  // "Area: Almacen", "Areas: Almacen, Nomina", "Solo lectura".
  std::string descripcion() const;
};

// On the file: the system user, administrador. On the server: the login,
// with the areas whose role it holds; the database's owner and a superuser
// are administrador.
Sesion sesion_actual(Base& db);
Sesion sesion_actual();

inline constexpr const char* kMsgSoloServidor =
    "Los usuarios y sus areas rigen en libros compartidos en un servidor.";
inline constexpr const char* kMsgSoloAdministrador = "Solo un administrador puede cambiar los usuarios.";

struct Usuario {
  long long id = 0;
  std::string login;
  std::string nombre;
  std::string area;  // texto_area, or what another program left there
  bool activo = true;
};
std::vector<Usuario> listar_usuarios(Base& db);
std::vector<Usuario> listar_usuarios();

// Adds a person or changes one, found by login: name and area, and on the
// server their login (created when missing; `clave`, when given, becomes its
// password) made a member of its area's role alone. An administrador may
// create logins (CREATEROLE). Only an administrador, only on a server.
Usuario guardar_usuario(Base& db, std::string_view login, std::string_view nombre, std::string_view area,
                        const std::string& clave);
Usuario guardar_usuario(std::string_view login, std::string_view nombre, std::string_view area,
                        const std::string& clave);
// Takes a person's areas away and marks them inactive: they may still log in
// and read nothing. Refuses oneself; the database's owner stays
// administrador whatever the list says, so the books keep one.
void desactivar_usuario(Base& db, std::string_view login);
void desactivar_usuario(std::string_view login);

}  // namespace tavik
