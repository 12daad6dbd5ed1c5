#pragma once
// The areas of shared books on a server (almacen, nomina, costos,
// administrador): a role of the server per area, and what each role may
// write, granted by the server itself so that its rules hold for any program
// that connects. Every area reads every table.
#include <optional>
#include <string>
#include <string_view>

#include "utils/base.h"

namespace tavik {

enum class Area { almacen, nomina, costos, administrador };
inline constexpr Area kAreas[] = {Area::almacen, Area::nomina, Area::costos, Area::administrador};

const char* texto_area(Area a);     // "almacen", as the books keep it
const char* etiqueta_area(Area a);  // "Almacen", as the window shows it
std::optional<Area> area_de_texto(std::string_view t);

// A login the server knows that holds no area of these books.
inline constexpr const char* kMsgSinAcceso =
    "Su usuario no tiene acceso a estos libros. Pida al administrador que le asigne un area.";

// On a server: the roles of each area of these books ("<base>_almacen", ...)
// and what each may write, made or brought up to date; the login that runs
// it becomes a person of the books as administrador when it is not one yet.
// Gives "" when done, or in words why the roles could not be made (a login
// without CREATEROLE): the books still work for their owner. Nothing on the file.
std::string preparar_derechos(Base& db);
// The role of an area of these books.
std::string rol_de_area(Base& db, Area a);
// Whether the server knows a role (a login or an area) by this name.
bool existe_rol(Base& db, const std::string& rol);

}  // namespace tavik
