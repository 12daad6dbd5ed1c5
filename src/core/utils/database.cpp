#include "utils/database.h"

#include <SQLiteCpp/Backup.h>

#include "utils/derechos.h"
#include "utils/esquema_servidor.h"
#include "utils/servidor.h"
#include "utils/traslado.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <unordered_set>

namespace tavik {
namespace fs = std::filesystem;

namespace {

std::optional<fs::path> g_app_root;
std::optional<fs::path> g_data_dir;
int g_espera_ms = kEsperaOcupadoMs;
std::function<void(const std::string&)> g_sql_observer;
// Changes whenever something that shapes a connection does: an idle
// connection from before is not taken again.
std::atomic<std::uint64_t> g_generacion{1};
// The server the books are on, when they are, and the password typed for it.
std::optional<DatosServidor> g_servidor;
std::string g_clave_servidor;

// The text of a statement as it starts; trigger bodies (reported as "--"
// comments) are left out, their statement was reported already.
int report_statement(unsigned kind, void*, void* stmt, void* text) noexcept {
  if (kind != SQLITE_TRACE_STMT || !g_sql_observer) return 0;
  const char* sql = static_cast<const char*>(text);
  if (sql && sql[0] == '-' && sql[1] == '-') return 0;
  char* expanded = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(stmt));
  if (!expanded) return 0;
  const std::string copy(expanded);
  sqlite3_free(expanded);
  g_sql_observer(copy);
  return 0;
}

fs::path executable_dir() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return fs::current_path();
  return exe.parent_path();
}

// ---- schema ----------------------------------------------------------------
// Tables in creation order. Columns appended by the migration are not here: an
// older file gets them from _migrate, a new file right after creation, so both
// end up with the same column order.
const char* const kTables[] = {
    R"(CREATE TABLE IF NOT EXISTS empresa (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  rif TEXT NOT NULL DEFAULT '',
  razon_social TEXT NOT NULL DEFAULT 'Mi Empresa',
  direccion TEXT DEFAULT '',
  telefono TEXT DEFAULT '',
  actividad_economica TEXT DEFAULT '',
  clasificacion_sundde TEXT DEFAULT '',
  logo_path TEXT DEFAULT '',
  moneda_base TEXT DEFAULT 'Bs',
  horas_semanales REAL DEFAULT 44,
  created_at TEXT DEFAULT (datetime('now','localtime')),
  updated_at TEXT DEFAULT (datetime('now','localtime')))
)",
    R"(CREATE TABLE IF NOT EXISTS parametros_legales (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  clave TEXT NOT NULL UNIQUE,
  valor REAL NOT NULL,
  descripcion TEXT DEFAULT '',
  base_legal TEXT DEFAULT '',
  editable INTEGER DEFAULT 1,
  vigente_desde TEXT DEFAULT '')
)",
    R"(CREATE TABLE IF NOT EXISTS periodos (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  anio INTEGER NOT NULL,
  mes INTEGER NOT NULL,
  estado TEXT DEFAULT 'abierto',
  fecha_cierre TEXT DEFAULT '',
  UNIQUE (anio, mes))
)",
    R"(CREATE TABLE IF NOT EXISTS tasas_bcv (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  fecha TEXT NOT NULL,
  tasa_usd REAL NOT NULL,
  fuente TEXT DEFAULT 'manual',
  created_at TEXT DEFAULT (datetime('now','localtime')))
)",
    R"(CREATE TABLE IF NOT EXISTS usuarios (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  nombre TEXT NOT NULL,
  clave_hash TEXT DEFAULT '',
  rol TEXT DEFAULT 'operador',
  activo INTEGER DEFAULT 1)
)",
    R"(CREATE TABLE IF NOT EXISTS categorias_material (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  nombre TEXT NOT NULL UNIQUE,
  descripcion TEXT DEFAULT '')
)",
    R"(CREATE TABLE IF NOT EXISTS materiales (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  codigo TEXT NOT NULL UNIQUE,
  descripcion TEXT NOT NULL,
  unidad_medida TEXT NOT NULL DEFAULT 'Und',
  tipo TEXT NOT NULL DEFAULT 'directo',
  categoria_id INTEGER DEFAULT NULL,
  proveedor TEXT DEFAULT '',
  precio_unitario_bs REAL DEFAULT 0,
  precio_unitario_usd REAL DEFAULT 0,
  presentacion_comercial TEXT DEFAULT '',
  cantidad_por_presentacion REAL DEFAULT 1,
  stock_actual REAL DEFAULT 0,
  stock_minimo REAL DEFAULT 0,
  cuenta_contable TEXT DEFAULT '',
  activo INTEGER DEFAULT 1,
  created_at TEXT DEFAULT (datetime('now','localtime')),
  updated_at TEXT DEFAULT (datetime('now','localtime')),
  FOREIGN KEY (categoria_id) REFERENCES categorias_material (id))
)",
    R"(CREATE TABLE IF NOT EXISTS movimientos_inventario (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  material_id INTEGER NOT NULL,
  tipo TEXT NOT NULL,
  cantidad REAL NOT NULL,
  costo_unitario REAL DEFAULT 0,
  costo_total REAL DEFAULT 0,
  factura TEXT DEFAULT '',
  proveedor TEXT DEFAULT '',
  orden_id INTEGER DEFAULT NULL,
  departamento_id INTEGER DEFAULT NULL,
  periodo_id INTEGER DEFAULT NULL,
  fecha TEXT NOT NULL,
  lote TEXT DEFAULT '',
  nota TEXT DEFAULT '',
  created_at TEXT DEFAULT (datetime('now','localtime')),
  FOREIGN KEY (material_id) REFERENCES materiales (id))
)",
    R"(CREATE TABLE IF NOT EXISTS kardex (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  material_id INTEGER NOT NULL,
  movimiento_id INTEGER NOT NULL,
  fecha TEXT NOT NULL,
  tipo TEXT NOT NULL,
  cantidad_entrada REAL DEFAULT 0,
  costo_unit_entrada REAL DEFAULT 0,
  total_entrada REAL DEFAULT 0,
  cantidad_salida REAL DEFAULT 0,
  costo_unit_salida REAL DEFAULT 0,
  total_salida REAL DEFAULT 0,
  cantidad_saldo REAL DEFAULT 0,
  costo_unit_saldo REAL DEFAULT 0,
  total_saldo REAL DEFAULT 0,
  FOREIGN KEY (material_id) REFERENCES materiales (id),
  FOREIGN KEY (movimiento_id) REFERENCES movimientos_inventario (id))
)",
    R"(CREATE TABLE IF NOT EXISTS departamentos (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  nombre TEXT NOT NULL UNIQUE,
  tipo TEXT DEFAULT 'produccion',
  capacidad_normal REAL DEFAULT 0,
  es_centro_costos INTEGER DEFAULT 1,
  recibe_costos_fijos INTEGER DEFAULT 0,
  orden_proceso INTEGER DEFAULT 0)
)",
    R"(CREATE TABLE IF NOT EXISTS trabajadores (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  cedula TEXT NOT NULL UNIQUE,
  nombre TEXT NOT NULL,
  cargo TEXT DEFAULT '',
  departamento_id INTEGER DEFAULT NULL,
  tipo_mo TEXT DEFAULT 'MOD',
  fecha_ingreso TEXT DEFAULT '',
  salario_basico_mensual REAL DEFAULT 0,
  riesgo_ivss TEXT DEFAULT 'minimo',
  dias_utilidades INTEGER DEFAULT 30,
  dias_bono_vacacional INTEGER DEFAULT 15,
  activo INTEGER DEFAULT 1,
  created_at TEXT DEFAULT (datetime('now','localtime')),
  FOREIGN KEY (departamento_id) REFERENCES departamentos (id))
)",
    R"(CREATE TABLE IF NOT EXISTS nomina_costos (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  trabajador_id INTEGER NOT NULL,
  periodo_id INTEGER NOT NULL,
  salario_normal_diario REAL DEFAULT 0,
  alic_utilidades REAL DEFAULT 0,
  alic_bono_vac REAL DEFAULT 0,
  salario_integral REAL DEFAULT 0,
  sso_patronal REAL DEFAULT 0,
  paro_forzoso REAL DEFAULT 0,
  faov REAL DEFAULT 0,
  inces REAL DEFAULT 0,
  cepp REAL DEFAULT 0,
  prov_prestaciones REAL DEFAULT 0,
  prov_utilidades REAL DEFAULT 0,
  prov_bono_vac REAL DEFAULT 0,
  prov_vacaciones REAL DEFAULT 0,
  total_beneficios REAL DEFAULT 0,
  costo_total_mo REAL DEFAULT 0,
  FOREIGN KEY (trabajador_id) REFERENCES trabajadores (id),
  FOREIGN KEY (periodo_id) REFERENCES periodos (id))
)",
    R"(CREATE TABLE IF NOT EXISTS boletas_trabajo (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  trabajador_id INTEGER NOT NULL,
  orden_id INTEGER DEFAULT NULL,
  departamento_id INTEGER DEFAULT NULL,
  fecha TEXT NOT NULL,
  horas REAL NOT NULL,
  costo_hora REAL DEFAULT 0,
  costo_total REAL DEFAULT 0,
  periodo_id INTEGER DEFAULT NULL,
  FOREIGN KEY (trabajador_id) REFERENCES trabajadores (id))
)",
    R"(CREATE TABLE IF NOT EXISTS cif_catalogo (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  descripcion TEXT NOT NULL,
  tipo TEXT DEFAULT 'fijo',
  unidad_medida TEXT DEFAULT '',
  costo_por_unidad REAL DEFAULT 0,
  cuenta_contable TEXT DEFAULT '',
  activo INTEGER DEFAULT 1)
)",
    R"(CREATE TABLE IF NOT EXISTS cif_presupuesto (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  periodo_id INTEGER NOT NULL,
  cif_id INTEGER NOT NULL,
  monto_presupuestado REAL DEFAULT 0,
  base_actividad TEXT DEFAULT 'horas_mod',
  cantidad_base_presup REAL DEFAULT 0,
  FOREIGN KEY (periodo_id) REFERENCES periodos (id),
  FOREIGN KEY (cif_id) REFERENCES cif_catalogo (id))
)",
    R"(CREATE TABLE IF NOT EXISTS cif_reales (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  periodo_id INTEGER NOT NULL,
  cif_id INTEGER NOT NULL,
  departamento_id INTEGER DEFAULT NULL,
  monto_real REAL DEFAULT 0,
  fecha TEXT DEFAULT '',
  descripcion TEXT DEFAULT '',
  FOREIGN KEY (periodo_id) REFERENCES periodos (id),
  FOREIGN KEY (cif_id) REFERENCES cif_catalogo (id))
)",
    R"(CREATE TABLE IF NOT EXISTS productos_terminados (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  codigo TEXT NOT NULL UNIQUE,
  descripcion TEXT NOT NULL,
  unidad TEXT DEFAULT 'Und',
  costo_unitario_actual REAL DEFAULT 0,
  stock REAL DEFAULT 0,
  precio_justo REAL DEFAULT 0,
  margen_aplicado REAL DEFAULT 0,
  activo INTEGER DEFAULT 1,
  created_at TEXT DEFAULT (datetime('now','localtime')))
)",
    R"(CREATE TABLE IF NOT EXISTS bom (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  producto_id INTEGER NOT NULL,
  material_id INTEGER NOT NULL,
  cantidad_requerida REAL NOT NULL,
  unidad TEXT DEFAULT '',
  operacion TEXT DEFAULT '',
  horas_mo REAL DEFAULT 0,
  horas_maquina REAL DEFAULT 0,
  FOREIGN KEY (producto_id) REFERENCES productos_terminados (id),
  FOREIGN KEY (material_id) REFERENCES materiales (id))
)",
    R"(CREATE TABLE IF NOT EXISTS ordenes_produccion (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  numero TEXT NOT NULL UNIQUE,
  producto_id INTEGER DEFAULT NULL,
  cantidad REAL DEFAULT 0,
  fecha_inicio TEXT DEFAULT '',
  fecha_fin TEXT DEFAULT '',
  estado TEXT DEFAULT 'abierta',
  cliente TEXT DEFAULT '',
  costo_mp REAL DEFAULT 0,
  costo_mod REAL DEFAULT 0,
  costo_cif REAL DEFAULT 0,
  costo_total REAL DEFAULT 0,
  costo_unitario REAL DEFAULT 0,
  tipo_costeo TEXT DEFAULT 'ordenes',
  periodo_id INTEGER DEFAULT NULL,
  created_at TEXT DEFAULT (datetime('now','localtime')),
  FOREIGN KEY (producto_id) REFERENCES productos_terminados (id))
)",
    R"(CREATE TABLE IF NOT EXISTS inpc_indices (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  anio INTEGER NOT NULL,
  mes INTEGER NOT NULL,
  valor REAL NOT NULL,
  fuente TEXT DEFAULT 'BCV',
  fecha_registro TEXT DEFAULT NULL)
)",
    R"(CREATE TABLE IF NOT EXISTS activos_fijos (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  rubro TEXT NOT NULL,
  descripcion TEXT NOT NULL,
  fecha_origen TEXT DEFAULT NULL,
  vida_util_meses INTEGER DEFAULT 120,
  costo_historico REAL DEFAULT 0,
  depreciacion_acum REAL DEFAULT 0,
  inpc_origen REAL DEFAULT 0,
  cuenta_contable TEXT DEFAULT '')
)",
    R"(CREATE TABLE IF NOT EXISTS reajuste_ejercicio (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  periodo_id INTEGER DEFAULT NULL,
  tipo TEXT DEFAULT NULL,
  descripcion TEXT DEFAULT NULL,
  valor_historico REAL DEFAULT 0,
  factor REAL DEFAULT 1,
  valor_actualizado REAL DEFAULT 0,
  reajuste_neto REAL DEFAULT 0,
  FOREIGN KEY (periodo_id) REFERENCES periodos (id))
)",
    R"(CREATE TABLE IF NOT EXISTS patrimonio_fiscal (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  periodo_id INTEGER DEFAULT NULL,
  concepto TEXT DEFAULT NULL,
  monto_historico REAL DEFAULT 0,
  monto_actualizado REAL DEFAULT 0,
  tipo TEXT DEFAULT 'patrimonio',
  fecha TEXT DEFAULT NULL,
  inpc_fecha REAL DEFAULT 0,
  FOREIGN KEY (periodo_id) REFERENCES periodos (id))
)",
};

const ParametroSemilla kLegalParams[] = {
    {"sso_minimo", 9, "SSO Patronal (riesgo minimo)", "Reglam. SSO Art.192"},
    {"sso_medio", 10, "SSO Patronal (riesgo medio)", "Reglam. SSO Art.192"},
    {"sso_maximo", 11, "SSO Patronal (riesgo maximo)", "Reglam. SSO Art.192"},
    {"paro_forzoso", 2, "Paro Forzoso Patronal", "Ley SSS"},
    {"faov", 2, "FAOV Patronal", "G.O. 6.805 (2024)"},
    {"inces", 2, "INCES Patronal", "D-Ley INCES"},
    {"cepp", 9, "CEPP Proteccion Pensiones", "Ley Prot. Pens. 2024"},
    {"dias_utilidades_min", 30, "Dias Utilidades (minimo legal)", "LOTTT Art.131"},
    {"dias_bono_vac_base", 15, "Dias Bono Vacacional (1er ano)", "LOTTT Art.192"},
    {"margen_max_lopj", 30, "Margen Maximo Ganancia LOPJ", "LOPJ Art.32"},
    {"tope_sso_sm", 5, "Tope SSO (salarios minimos)", "Reglam. SSO"},
    {"horas_semanales", 44, "Horas laborables semanales", "LOTTT Art.173"},
    {"metodo_inventario", 1, "Metodo Valuacion (1=PEPS, 2=CPP)", "NIC 2 / LOPJ"},
    // New parameters go last, so the ids of the others stay; an older file
    // receives them at its next start (the seeding adds only missing keys).
    {"salario_minimo", 130.00, "Salario minimo mensual", "Decreto salario minimo"},
    {"tope_gastos_adm_ventas", 12.5, "Tope gastos adm. y ventas", "Providencia 003/2014"},
};

const char* const kCategorias[] = {
    "Materia Prima",       "Esmaltes y Recubrimientos", "Tintas",
    "Barnices",            "Material de Empaque",       "Insumos Varios",
};

// The migration of files older than kVersionEsquema, step by step. Each step
// may fail (a column that is already there); a failure is ignored and the next
// step runs. It runs once per file: the copy-overs would otherwise overwrite a
// user's later edit (a capacity set to exactly 176, a sequence set to 0).
const char* const kMigrationSteps[] = {
    "ALTER TABLE departamentos ADD COLUMN orden_secuencia INTEGER DEFAULT 0",
    "ALTER TABLE departamentos ADD COLUMN capacidad_normal_hrs REAL DEFAULT 176",
    "ALTER TABLE departamentos ADD COLUMN activo INTEGER DEFAULT 1",
    "UPDATE departamentos SET orden_secuencia = orden_proceso "
    "WHERE orden_secuencia = 0 AND orden_proceso > 0",
    "UPDATE departamentos SET capacidad_normal_hrs = capacidad_normal "
    "WHERE capacidad_normal_hrs = 176 AND capacidad_normal > 0",
    "ALTER TABLE productos_terminados ADD COLUMN unidad_medida TEXT DEFAULT 'Und'",
    "UPDATE productos_terminados SET unidad_medida = unidad "
    "WHERE unidad_medida = 'Und' AND unidad IS NOT NULL AND unidad <> '' AND unidad <> 'Und'",
    "ALTER TABLE bom ADD COLUMN cantidad_estandar REAL DEFAULT 0",
    "UPDATE bom SET cantidad_estandar = cantidad_requerida "
    "WHERE cantidad_estandar = 0 AND cantidad_requerida > 0",
    "ALTER TABLE movimientos_inventario ADD COLUMN nota_orden TEXT DEFAULT ''",
};

// Indexes for the lookups the modules make; no table definition changes.
const char* const kIndexes[] = {
    "CREATE INDEX IF NOT EXISTS idx_kardex_material ON kardex (material_id, id)",
    // The inventory at a month's close: each material's last line entered in
    // its latest month with lines, one step down this index per material.
    // total_saldo and fecha make the step read no table row.
    "CREATE INDEX IF NOT EXISTS idx_kardex_mes ON kardex (material_id, substr(fecha, 1, 7), id, total_saldo, fecha)",
    "CREATE INDEX IF NOT EXISTS idx_mov_material_tipo ON movimientos_inventario (material_id, tipo)",
    // A month's movements by kind, summed straight from the index (the
    // statement's purchases and indirect issues); the id keeps the
    // (tipo, fecha, id) order lists read it in.
    "DROP INDEX IF EXISTS idx_mov_tipo_fecha",
    "CREATE INDEX IF NOT EXISTS idx_mov_tipo_fecha_costo ON movimientos_inventario"
    " (tipo, fecha, id, material_id, costo_total)",
    // An order's charges: its sheet, and work in process summed over the
    // open orders straight from the index, without reading a movement.
    "DROP INDEX IF EXISTS idx_mov_nota_orden",
    "CREATE INDEX IF NOT EXISTS idx_mov_orden_cargos ON movimientos_inventario"
    " (nota_orden, tipo, fecha, costo_total)",
    // The newest receipts or issues (tipo = ? ORDER BY id DESC LIMIT n) are
    // read straight off this index; without it every movement of the kind
    // is sorted to keep n of them.
    "CREATE INDEX IF NOT EXISTS idx_mov_tipo_id ON movimientos_inventario (tipo, id)",
    // A receipt found by its invoice; issues and returns carry none.
    "CREATE INDEX IF NOT EXISTS idx_mov_factura ON movimientos_inventario (factura COLLATE NOCASE)"
    " WHERE factura <> ''",
    // First-in-first-out valuation reads a material's newest receipt layers
    // in date order; the index answers it without a sort or a table lookup.
    "CREATE INDEX IF NOT EXISTS idx_mov_capas ON movimientos_inventario "
    "(material_id, tipo, fecha, id, cantidad, costo_unitario)",
    // What came back of a receipt or an issue: a step per layer or issue read.
    "CREATE INDEX IF NOT EXISTS idx_mov_origen ON movimientos_inventario (origen_id, cantidad)",
    // The closed months after a date (stock movements carry into them).
    "CREATE INDEX IF NOT EXISTS idx_periodos_estado ON periodos (estado, anio, mes)",
    "CREATE INDEX IF NOT EXISTS idx_nomina_periodo ON nomina_costos (periodo_id)",
    // A ticket is priced at the worker's latest payroll row.
    "CREATE INDEX IF NOT EXISTS idx_nomina_trabajador_periodo ON nomina_costos (trabajador_id, periodo_id, id)",
    "CREATE INDEX IF NOT EXISTS idx_boletas_orden ON boletas_trabajo (orden_id)",
    // A worker's newest tickets, for the tickets list's filter.
    "CREATE INDEX IF NOT EXISTS idx_boletas_trabajador ON boletas_trabajo (trabajador_id)",
    "CREATE INDEX IF NOT EXISTS idx_cif_presupuesto_periodo ON cif_presupuesto (periodo_id)",
    "CREATE INDEX IF NOT EXISTS idx_cif_reales_periodo ON cif_reales (periodo_id)",
    "CREATE INDEX IF NOT EXISTS idx_ordenes_periodo ON ordenes_produccion (periodo_id)",
    "CREATE INDEX IF NOT EXISTS idx_ordenes_producto_periodo ON ordenes_produccion (producto_id, periodo_id)",
    // One index per month: a correction replaces the month's index.
    "CREATE UNIQUE INDEX IF NOT EXISTS idx_inpc_mes_unico ON inpc_indices (anio, mes)",
    "CREATE INDEX IF NOT EXISTS idx_reajuste_periodo ON reajuste_ejercicio (periodo_id)",
    // A rate a day: the latest rates are read in date order without a sort.
    "CREATE INDEX IF NOT EXISTS idx_tasas_fecha ON tasas_bcv (fecha)",
    "CREATE INDEX IF NOT EXISTS idx_kardex_pt_producto ON kardex_pt (producto_id, id)",
    // First-in-first-out over finished goods reads a product's newest entries
    // in date order straight off this index, as idx_mov_capas for materials.
    "CREATE INDEX IF NOT EXISTS idx_kardex_pt_capas ON kardex_pt"
    " (producto_id, tipo, fecha, id, cantidad_entrada, costo_unit_entrada)",
    // Finished goods at a date: one range over this index, the totals read from it.
    "CREATE INDEX IF NOT EXISTS idx_kardex_pt_fecha ON kardex_pt (fecha, total_entrada, total_salida)",
    "CREATE INDEX IF NOT EXISTS idx_despachos_fecha ON despachos (fecha)",
    // A product's newest dispatches and a dispatch by its document, for the
    // dispatches list's filter.
    "CREATE INDEX IF NOT EXISTS idx_despachos_producto ON despachos (producto_id)",
    "CREATE INDEX IF NOT EXISTS idx_despachos_documento ON despachos (documento COLLATE NOCASE)"
    " WHERE documento <> ''",
    "CREATE INDEX IF NOT EXISTS idx_terminadas_fecha ON ordenes_terminadas (fecha)",
    // The orders in process: the few not closed, without reading the closed ones.
    "CREATE INDEX IF NOT EXISTS idx_ordenes_en_curso ON ordenes_produccion (id)"
    " WHERE estado NOT IN ('cerrada', 'terminada')",
    // An order's tickets in date order (its sheet), and their hours and cost
    // before a date (work in process) read without a ticket row.
    "DROP INDEX IF EXISTS idx_boletas_orden_fecha",
    "CREATE INDEX IF NOT EXISTS idx_boletas_orden_cargos ON boletas_trabajo (orden_id, fecha, id, horas, costo_total)",
    // One opening balance per material and date.
    "CREATE UNIQUE INDEX IF NOT EXISTS idx_mov_saldo_inicial ON movimientos_inventario (material_id, fecha)"
    " WHERE tipo = 'saldo_inicial'",
    "CREATE INDEX IF NOT EXISTS idx_estructuras_producto ON estructuras_generadas (producto_codigo, periodo)",
    // Choosers look records up by the start of their key, letter case aside
    // (busqueda.h), and list workers by name and an order's product's orders
    // newest first.
    "CREATE INDEX IF NOT EXISTS idx_materiales_codigo_nc ON materiales (codigo COLLATE NOCASE)",
    "CREATE INDEX IF NOT EXISTS idx_trabajadores_cedula_nc ON trabajadores (cedula COLLATE NOCASE)",
    "CREATE INDEX IF NOT EXISTS idx_trabajadores_nombre ON trabajadores (nombre)",
    "CREATE INDEX IF NOT EXISTS idx_productos_codigo_nc ON productos_terminados (codigo COLLATE NOCASE)",
    "CREATE INDEX IF NOT EXISTS idx_ordenes_numero_nc ON ordenes_produccion (numero COLLATE NOCASE)",
    "CREATE INDEX IF NOT EXISTS idx_ordenes_producto_id ON ordenes_produccion (producto_id, id)",
    // The fixed assets list reads in its own order (rubro, id) without a sort.
    "CREATE INDEX IF NOT EXISTS idx_activos_rubro ON activos_fijos (rubro, id)",
    // The counts the home page shows (contadores) move with every write that
    // changes them, inside its transaction.
    "CREATE TRIGGER IF NOT EXISTS trg_cuenta_mov_alta AFTER INSERT ON movimientos_inventario BEGIN"
    " UPDATE contadores SET valor = valor + 1 WHERE nombre = 'movimientos'; END",
    "CREATE TRIGGER IF NOT EXISTS trg_cuenta_mov_baja AFTER DELETE ON movimientos_inventario BEGIN"
    " UPDATE contadores SET valor = valor - 1 WHERE nombre = 'movimientos'; END",
    "CREATE TRIGGER IF NOT EXISTS trg_cuenta_mat_alta AFTER INSERT ON materiales WHEN new.activo = 1 BEGIN"
    " UPDATE contadores SET valor = valor + 1 WHERE nombre = 'materiales_activos'; END",
    "CREATE TRIGGER IF NOT EXISTS trg_cuenta_mat_baja AFTER DELETE ON materiales WHEN old.activo = 1 BEGIN"
    " UPDATE contadores SET valor = valor - 1 WHERE nombre = 'materiales_activos'; END",
    "CREATE TRIGGER IF NOT EXISTS trg_cuenta_mat_cambio AFTER UPDATE OF activo ON materiales"
    " WHEN coalesce(new.activo = 1, 0) <> coalesce(old.activo = 1, 0) BEGIN"
    " UPDATE contadores SET valor = valor + coalesce(new.activo = 1, 0) - coalesce(old.activo = 1, 0)"
    " WHERE nombre = 'materiales_activos'; END",
    "CREATE TRIGGER IF NOT EXISTS trg_cuenta_trab_alta AFTER INSERT ON trabajadores WHEN new.activo = 1 BEGIN"
    " UPDATE contadores SET valor = valor + 1 WHERE nombre = 'trabajadores_activos'; END",
    "CREATE TRIGGER IF NOT EXISTS trg_cuenta_trab_baja AFTER DELETE ON trabajadores WHEN old.activo = 1 BEGIN"
    " UPDATE contadores SET valor = valor - 1 WHERE nombre = 'trabajadores_activos'; END",
    "CREATE TRIGGER IF NOT EXISTS trg_cuenta_trab_cambio AFTER UPDATE OF activo ON trabajadores"
    " WHEN coalesce(new.activo = 1, 0) <> coalesce(old.activo = 1, 0) BEGIN"
    " UPDATE contadores SET valor = valor + coalesce(new.activo = 1, 0) - coalesce(old.activo = 1, 0)"
    " WHERE nombre = 'trabajadores_activos'; END",
};

// What each kept count counts (contadores), as the triggers of kIndexes keep it.
struct Cuenta {
  const char* nombre;
  const char* contar;
};
const Cuenta kCuentas[] = {
    {"movimientos", "SELECT COUNT(*) FROM movimientos_inventario"},
    {"materiales_activos", "SELECT COUNT(*) FROM materiales WHERE activo = 1"},
    {"trabajadores_activos", "SELECT COUNT(*) FROM trabajadores WHERE activo = 1"},
};

// A file that has no count yet (new, or older than the counts) counts its
// rows once, in the transaction that creates the triggers; a count already
// kept is left as it is.
void sembrar_contadores(Base& db) {
  for (const Cuenta& c : kCuentas) {
    Sentencia hay(db, "SELECT 1 FROM contadores WHERE nombre = ?");
    hay.bind(1, c.nombre);
    if (hay.executeStep()) continue;
    Sentencia ins(db, std::string("INSERT INTO contadores (nombre, valor) VALUES (?, (") + c.contar + "))");
    ins.bind(1, c.nombre);
    ins.exec();
  }
}

// The materials inventory at each month's close, kept as it changes
// (cierres_inventario): for each month, how much the closes from that month
// on differ from the close before it. A material's balance at a close is its
// kardex line with the greatest (month, id) at or before it, so a line that is
// the last of its month changes the closes from its month up to the next
// month the material has lines, by its balance less the one it follows. A
// close is then the sum of the months up to it, a few rows, however many
// materials there are.
//
// Each change is the exact difference of two balances and is added exactly:
// `variacion` holds the rounded sum and `resto` what rounding left out (the
// two-sum error terms), so the closes equal the sum of the balances far below
// the cent however many lines were written. The table holds nothing the kardex
// does not: a file without it builds it from the kardex once.
constexpr const char* kTablaCierres = R"(CREATE TABLE IF NOT EXISTS cierres_inventario (
  mes TEXT PRIMARY KEY,
  variacion REAL NOT NULL DEFAULT 0,
  resto REAL NOT NULL DEFAULT 0)
)";

// What the kardex line `f` ("new" or "old") changes in the closes as it comes
// (signo "1") or goes ("-1"), with the other lines as they stand; `otro` is a
// line id the lookups pass over (an updated line's other self).
//
// Two statements, each reading one derived row: joined to a second source,
// SQLite materialized both into temporary tables on every kardex write, and a
// load of thousands of lines spent its time creating and freeing them. Each
// statement is also compiled into every statement that writes the kardex, so
// a loop writing many lines prepares its statements once (LoteSaldosIniciales).
std::string mover_cierres(const std::string& f, const char* signo, const std::string& otro) {
  const std::string x = f + ".material_id", mes = "substr(" + f + ".fecha, 1, 7)", id = f + ".id";
  const std::string k = " FROM kardex k WHERE k.material_id = " + x + " AND k.id <> " + otro + " AND ";
  const std::string kmes = "substr(k.fecha, 1, 7)";
  // The balance the line follows: the line before it in its month, else the
  // last line of the material's latest earlier month, else nothing.
  const std::string previo = "coalesce((SELECT coalesce(k.total_saldo, 0.0)" + k + kmes + " = " + mes + " AND k.id < " + id +
                             " ORDER BY k.id DESC LIMIT 1), (SELECT coalesce(k.total_saldo, 0.0)" + k + kmes + " < " + mes +
                             " ORDER BY " + kmes + " DESC, k.id DESC LIMIT 1), 0.0)";
  const std::string siguiente = "(SELECT " + kmes + k + kmes + " > " + mes + " ORDER BY " + kmes + " LIMIT 1)";
  const std::string ultima = "NOT EXISTS (SELECT 1" + k + kmes + " = " + mes + " AND k.id > " + id + ")";
  // d = l - p split into hi + lo exactly (two-sum), with the month after the
  // line's (`sig`, when asked for), from one row.
  const auto cambio = [&](const std::string& sig) {
    return "(SELECT hi, (l - (hi - (hi - l))) + (-p - (hi - l)) AS lo, sig FROM"
           " (SELECT l, p, l - p AS hi, sig FROM (SELECT coalesce(0.0 + " + f + ".total_saldo, 0.0) AS l, " + previo +
           " AS p, " + sig + " AS sig)))";
  };
  // Added to a month's row with the same split, its rounding error going to resto.
  const std::string sumar =
      " ON CONFLICT (mes) DO UPDATE SET variacion = variacion + excluded.variacion,"
      " resto = resto + excluded.resto + ((variacion - ((variacion + excluded.variacion)"
      " - ((variacion + excluded.variacion) - variacion))) + (excluded.variacion"
      " - ((variacion + excluded.variacion) - variacion)));";
  const std::string s = std::string("(") + signo + ")";
  // d goes into the line's month and out again at the material's next month.
  return "INSERT INTO cierres_inventario (mes, variacion, resto) SELECT " + mes + ", " + s + " * hi, " + s +
         " * lo FROM " + cambio("NULL") + " WHERE " + ultima + sumar +
         " INSERT INTO cierres_inventario (mes, variacion, resto) SELECT sig, -" + s + " * hi, -" + s +
         " * lo FROM " + cambio(siguiente) + " WHERE sig IS NOT NULL AND " + ultima + sumar;
}

struct Disparador {
  std::string nombre, sql;  // sql as sqlite_schema keeps it
};

// The triggers that keep cierres_inventario with every kardex write, inside
// its transaction (a rolled-back write takes its change back with it).
std::vector<Disparador> disparadores_cierres() {
  const auto crear = [](const std::string& nombre, const std::string& resto) {
    return Disparador{nombre, "CREATE TRIGGER " + nombre + " " + resto};
  };
  return {
      crear("trg_cierres_kardex_alta",
            "AFTER INSERT ON kardex BEGIN " + mover_cierres("new", "1", "new.id") + " END"),
      crear("trg_cierres_kardex_baja",
            "AFTER DELETE ON kardex BEGIN " + mover_cierres("old", "-1", "old.id") + " END"),
      crear("trg_cierres_kardex_cambio",
            "AFTER UPDATE OF id, material_id, fecha, total_saldo ON kardex BEGIN " +
                mover_cierres("old", "-1", "new.id") + " " + mover_cierres("new", "1", "old.id") + " END"),
  };
}

// Each trigger as this program writes it: one missing is created, one an
// earlier program wrote differently (same sums, slower body) replaced.
// Whether any was created or replaced.
bool poner_disparadores(Base& db, const std::vector<Disparador>& disparadores) {
  Sentencia q(db, "SELECT sql FROM sqlite_schema WHERE type = 'trigger' AND name = ?");
  bool alguno = false;
  for (const Disparador& d : disparadores) {
    q.reset();
    q.bind(1, d.nombre);
    const bool igual = q.executeStep() && q.getColumn(0).getString() == d.sql;
    q.reset();
    if (igual) continue;
    db.exec("DROP TRIGGER IF EXISTS " + d.nombre);
    db.exec(d.sql);
    alguno = true;
  }
  return alguno;
}

// A sum carried with the error of each addition (two-sum): exact far below
// the cent over any number of terms.
struct SumaExacta {
  double s = 0, e = 0;
  void sumar(double v) {
    const double t = s + v;
    const double b = t - s;
    e += (s - (t - b)) + (v - b);
    s = t;
  }
  double valor() const { return s + e; }
};

bool existe_tabla(Base& db, const char* nombre) {
  Sentencia q(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
  q.bind(1, nombre);
  return q.executeStep();
}

// cierres_inventario from the kardex as it stands: each material's last line
// of each month with lines, less the one before it.
void reconstruir_cierres(Base& db) {
  db.exec("DELETE FROM cierres_inventario");
  std::map<std::string, SumaExacta> meses;
  // The bare total_saldo is that of the row MAX(id) picks: the month's last line.
  Sentencia q(db,
                      "SELECT material_id, substr(fecha, 1, 7) AS mes, total_saldo, MAX(id) FROM kardex"
                      " GROUP BY material_id, substr(fecha, 1, 7) ORDER BY material_id, substr(fecha, 1, 7)");
  long long material = 0;
  double previo = 0;
  bool primero = true;
  while (q.executeStep()) {
    const long long m = q.getColumn(0).getInt64();
    if (primero || m != material) previo = 0;
    primero = false;
    material = m;
    const double l = q.getColumn(2).getDouble();
    const double hi = l - previo;
    const double b = hi - l;
    const double lo = (l - (hi - b)) + (-previo - b);
    SumaExacta& s = meses[q.getColumn(1).getString()];
    s.sumar(hi);
    s.sumar(lo);
    previo = l;
  }
  Sentencia ins(db, "INSERT INTO cierres_inventario (mes, variacion, resto) VALUES (?, ?, ?)");
  for (const auto& [mes, s] : meses) {
    ins.bind(1, mes);
    ins.bind(2, s.s);
    ins.bind(3, s.e);
    ins.exec();
    ins.reset();
  }
}

// Month sums of the movements the statement of costs and the cost structure
// add up (sumas_mes), kept as they are written so a month reads a few rows
// instead of every movement of it: per month ("YYYY-MM", the prefix of the
// date) the purchases (receipts less returns to the supplier), the opening
// balances, and the issues of indirect materials less what came back of them
// from production, these split by whether their order note names an order
// (an order's sheet charges them) or not. A material counts as indirect by
// its flag as it stands: when the flag changes, its issues of every month
// move with it; an order created, renumbered or removed moves the indirect
// issues its number names. Sums are added exactly as the closes are
// (`variacion` and its two-sum `resto`). A file without the table, or whose
// triggers differ from these, builds it from the movements once.
constexpr const char* kTablaSumasMes = R"(CREATE TABLE IF NOT EXISTS sumas_mes (
  mes TEXT NOT NULL,
  clave TEXT NOT NULL,
  variacion REAL NOT NULL DEFAULT 0,
  resto REAL NOT NULL DEFAULT 0,
  PRIMARY KEY (mes, clave))
)";

// Adds excluded.variacion to the row with the two-sum split, its rounding
// error going to resto.
constexpr const char* kSumarMesExacto =
    " ON CONFLICT (mes, clave) DO UPDATE SET variacion = variacion + excluded.variacion,"
    " resto = resto + excluded.resto + ((variacion - ((variacion + excluded.variacion)"
    " - ((variacion + excluded.variacion) - variacion))) + (excluded.variacion"
    " - ((variacion + excluded.variacion) - variacion)));";

// The key of the indirect issue whose order note is `nota`: whether an order
// has that number. The note compares as the structure's query always did
// (o.numero = note), so an empty or missing note names no order.
std::string clave_indirecta(const std::string& nota) {
  return "CASE WHEN EXISTS (SELECT 1 FROM ordenes_produccion o WHERE o.numero = " + nota +
         ") THEN 'indirectos_con_orden' ELSE 'indirectos_sin_orden' END";
}

// What the movement `f` ("new" or "old") adds to its month as it comes
// (signo "1") or goes ("-1"). A plain row with one lookup of its material
// (and, for an indirect issue, one of its order): no derived table for
// SQLite to build on each firing.
std::string mover_suma_mes(const std::string& f, const char* signo) {
  const std::string t = f + ".tipo", costo = "coalesce(0.0 + " + f + ".costo_total, 0.0)";
  return "INSERT INTO sumas_mes (mes, clave, variacion, resto) SELECT substr(" + f + ".fecha, 1, 7), CASE WHEN " + t +
         " IN ('entrada', 'devolucion_proveedor') THEN 'compras' WHEN " + t +
         " = 'saldo_inicial' THEN 'saldos_iniciales' ELSE " + clave_indirecta(f + ".nota_orden") + " END, (" +
         signo + ") * CASE WHEN " + t + " IN ('devolucion_proveedor', 'devolucion_almacen') THEN -" + costo +
         " ELSE " + costo + " END, 0.0 WHERE " + t + " IN ('entrada', 'devolucion_proveedor', 'saldo_inicial') OR (" +
         t + " IN ('salida', 'devolucion_almacen') AND (SELECT m.tipo FROM materiales m WHERE m.id = " + f +
         ".material_id) = 'indirecto')" + kSumarMesExacto;
}

// The issues of the material `f` ("new" or "old") in or out of the indirect
// sums, when its flag says indirect.
std::string mover_material_indirecto(const std::string& f, const char* signo) {
  const std::string costo = "coalesce(0.0 + v.costo_total, 0.0)";
  return "INSERT INTO sumas_mes (mes, clave, variacion, resto) SELECT substr(v.fecha, 1, 7), " +
         clave_indirecta("v.nota_orden") + ", (" + signo + ") * CASE v.tipo WHEN 'salida' THEN " + costo +
         " ELSE -" + costo + " END, 0.0 FROM movimientos_inventario v WHERE v.material_id = " + f +
         ".id AND v.tipo IN ('salida', 'devolucion_almacen') AND " + f + ".tipo = 'indirecto'" + kSumarMesExacto;
}

// The indirect issues noted with the number `numero` moved from the key
// `desde` to `hacia`, as an order with that number comes or goes. The
// number is unique, so no other order keeps them where they were.
std::string mover_indirectos_de_orden(const std::string& numero, const char* desde, const char* hacia) {
  const std::string costo = "coalesce(0.0 + v.costo_total, 0.0)";
  const auto mover = [&](const char* clave, const char* signo) {
    return std::string("INSERT INTO sumas_mes (mes, clave, variacion, resto) SELECT substr(v.fecha, 1, 7), '") +
           clave + "', (" + signo + ") * CASE v.tipo WHEN 'salida' THEN " + costo + " ELSE -" + costo +
           " END, 0.0 FROM movimientos_inventario v WHERE v.nota_orden = " + numero +
           " AND v.tipo IN ('salida', 'devolucion_almacen')"
           " AND (SELECT m.tipo FROM materiales m WHERE m.id = v.material_id) = 'indirecto'" +
           kSumarMesExacto;
  };
  return mover(desde, "-1") + " " + mover(hacia, "1");
}

std::vector<Disparador> disparadores_sumas_mes() {
  const auto crear = [](const std::string& nombre, const std::string& resto) {
    return Disparador{nombre, "CREATE TRIGGER " + nombre + " " + resto};
  };
  // A new order's number has seldom been noted on an issue yet: one probe
  // of the notes decides whether there is anything to move.
  const std::string con_notas = "EXISTS (SELECT 1 FROM movimientos_inventario WHERE nota_orden = ";
  return {
      crear("trg_sumas_mes_alta", "AFTER INSERT ON movimientos_inventario BEGIN " + mover_suma_mes("new", "1") + " END"),
      crear("trg_sumas_mes_baja", "AFTER DELETE ON movimientos_inventario BEGIN " + mover_suma_mes("old", "-1") + " END"),
      crear("trg_sumas_mes_cambio",
            "AFTER UPDATE OF material_id, tipo, fecha, costo_total, nota_orden ON movimientos_inventario BEGIN " +
                mover_suma_mes("old", "-1") + " " + mover_suma_mes("new", "1") + " END"),
      // A material's flag (or id) changed: its issues leave the indirect sums
      // or join them. Only when being indirect changes, or the id does.
      crear("trg_sumas_mes_material_cambio",
            "AFTER UPDATE OF id, tipo ON materiales WHEN old.id IS NOT new.id OR"
            " (old.tipo = 'indirecto') IS NOT (new.tipo = 'indirecto') BEGIN " +
                mover_material_indirecto("old", "-1") + " " + mover_material_indirecto("new", "1") + " END"),
      crear("trg_sumas_mes_material_alta",
            "AFTER INSERT ON materiales WHEN new.tipo = 'indirecto' BEGIN " + mover_material_indirecto("new", "1") +
                " END"),
      crear("trg_sumas_mes_material_baja",
            "AFTER DELETE ON materiales WHEN old.tipo = 'indirecto' BEGIN " + mover_material_indirecto("old", "-1") +
                " END"),
      // An order's number now names the issues noted with it, or no longer does.
      crear("trg_sumas_mes_orden_alta",
            "AFTER INSERT ON ordenes_produccion WHEN " + con_notas + "new.numero) BEGIN " +
                mover_indirectos_de_orden("new.numero", "indirectos_sin_orden", "indirectos_con_orden") + " END"),
      crear("trg_sumas_mes_orden_baja",
            "AFTER DELETE ON ordenes_produccion WHEN " + con_notas + "old.numero) BEGIN " +
                mover_indirectos_de_orden("old.numero", "indirectos_con_orden", "indirectos_sin_orden") + " END"),
      crear("trg_sumas_mes_orden_cambio",
            "AFTER UPDATE OF numero ON ordenes_produccion WHEN old.numero IS NOT new.numero BEGIN " +
                mover_indirectos_de_orden("old.numero", "indirectos_con_orden", "indirectos_sin_orden") + " " +
                mover_indirectos_de_orden("new.numero", "indirectos_sin_orden", "indirectos_con_orden") + " END"),
  };
}

// sumas_mes from the movements as they stand. Two passes over covering
// indexes, no movement row read: the ids of the issues whose note names an
// order, then every movement by kind.
void reconstruir_sumas_mes(Base& db) {
  db.exec("DELETE FROM sumas_mes");
  std::unordered_set<long long> indirectos;
  {
    Sentencia q(db, "SELECT id FROM materiales WHERE tipo = 'indirecto'");
    while (q.executeStep()) indirectos.insert(q.getColumn(0).getInt64());
  }
  std::vector<long long> con_orden;
  {
    // Order by order down the (nota_orden, tipo, ...) index; "+" keeps the
    // kind a filter of it.
    Sentencia q(db,
                        "SELECT v.id FROM ordenes_produccion o CROSS JOIN movimientos_inventario v"
                        " ON v.nota_orden = o.numero AND +v.tipo IN ('salida', 'devolucion_almacen')");
    while (q.executeStep()) con_orden.push_back(q.getColumn(0).getInt64());
    std::sort(con_orden.begin(), con_orden.end());
  }
  std::map<std::pair<std::string, std::string>, SumaExacta> sumas;
  // Read off the (tipo, fecha, id, material_id, costo_total) index alone.
  Sentencia q(db,
                      "SELECT tipo, substr(fecha, 1, 7) AS mes, material_id, coalesce(0.0 + costo_total, 0.0), id"
                      " FROM movimientos_inventario WHERE tipo IN ('entrada', 'devolucion_proveedor',"
                      " 'saldo_inicial', 'salida', 'devolucion_almacen')");
  while (q.executeStep()) {
    const std::string tipo = q.getColumn(0).getString();
    const double costo = q.getColumn(3).getDouble();
    const char* clave = nullptr;
    double v = costo;
    if (tipo == "entrada" || tipo == "devolucion_proveedor") {
      clave = "compras";
      if (tipo == "devolucion_proveedor") v = -costo;
    } else if (tipo == "saldo_inicial") {
      clave = "saldos_iniciales";
    } else if (indirectos.count(q.getColumn(2).getInt64())) {
      clave = std::binary_search(con_orden.begin(), con_orden.end(), q.getColumn(4).getInt64())
                  ? "indirectos_con_orden"
                  : "indirectos_sin_orden";
      if (tipo == "devolucion_almacen") v = -costo;
    }
    if (clave) sumas[{q.getColumn(1).getString(), clave}].sumar(v);
  }
  Sentencia ins(db, "INSERT INTO sumas_mes (mes, clave, variacion, resto) VALUES (?, ?, ?, ?)");
  for (const auto& [k, s] : sumas) {
    ins.bind(1, k.first);
    ins.bind(2, k.second);
    ins.bind(3, s.s);
    ins.bind(4, s.e);
    ins.exec();
    ins.reset();
  }
}

// Tables added after the first version, each with the schema version that
// introduced it: an older file is not missing them, it gains them empty at
// its next start; a file at or past that version that lacks one lost it.
struct TablaNueva {
  int version;
  const char* ddl;
};
const TablaNueva kTablasNuevas[] = {
    // A finished order: the date and the cost its sheet held then. One row per
    // order at most, so an order is finished once.
    {3, R"(CREATE TABLE IF NOT EXISTS ordenes_terminadas (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  orden_id INTEGER NOT NULL UNIQUE,
  producto_id INTEGER NOT NULL,
  fecha TEXT NOT NULL,
  cantidad REAL NOT NULL,
  costo_md REAL DEFAULT 0,
  costo_mod REAL DEFAULT 0,
  costo_cif REAL DEFAULT 0,
  costo_total REAL DEFAULT 0,
  costo_unitario REAL DEFAULT 0,
  created_at TEXT DEFAULT (datetime('now','localtime')),
  FOREIGN KEY (orden_id) REFERENCES ordenes_produccion (id),
  FOREIGN KEY (producto_id) REFERENCES productos_terminados (id))
)"},
    // Finished goods leaving the plant: their cost is the cost of sales.
    {3, R"(CREATE TABLE IF NOT EXISTS despachos (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  producto_id INTEGER NOT NULL,
  fecha TEXT NOT NULL,
  cantidad REAL NOT NULL,
  documento TEXT DEFAULT '',
  precio_venta REAL DEFAULT NULL,
  costo_unitario REAL DEFAULT 0,
  costo_total REAL DEFAULT 0,
  created_at TEXT DEFAULT (datetime('now','localtime')),
  FOREIGN KEY (producto_id) REFERENCES productos_terminados (id))
)"},
    // The finished-goods kardex: an entry per finished order, an issue per
    // dispatch, each carrying the product's running balance.
    {3, R"(CREATE TABLE IF NOT EXISTS kardex_pt (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  producto_id INTEGER NOT NULL,
  fecha TEXT NOT NULL,
  tipo TEXT NOT NULL,
  orden_id INTEGER DEFAULT NULL,
  despacho_id INTEGER DEFAULT NULL,
  cantidad_entrada REAL DEFAULT 0,
  costo_unit_entrada REAL DEFAULT 0,
  total_entrada REAL DEFAULT 0,
  cantidad_salida REAL DEFAULT 0,
  costo_unit_salida REAL DEFAULT 0,
  total_salida REAL DEFAULT 0,
  cantidad_saldo REAL DEFAULT 0,
  costo_unit_saldo REAL DEFAULT 0,
  total_saldo REAL DEFAULT 0,
  FOREIGN KEY (producto_id) REFERENCES productos_terminados (id))
)"},
    // Cost structures as they were generated: the figures, margin and cap
    // used, and every line of the report, kept unchanged afterwards.
    {3, R"(CREATE TABLE IF NOT EXISTS estructuras_generadas (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  generado TEXT NOT NULL,
  producto_codigo TEXT NOT NULL,
  producto TEXT NOT NULL,
  periodo TEXT NOT NULL,
  orden TEXT DEFAULT '',
  unidades REAL, md REAL, mi REAL, mod REAL, moi REAL, cif REAL,
  costo_total REAL, costo_unitario REAL, gastos_adm REAL, costo_unitario_total REAL,
  margen REAL, tope_gastos REAL, ganancia_maxima REAL, pvp_maximo REAL,
  titulo TEXT NOT NULL,
  archivo TEXT NOT NULL,
  ancho_etiqueta INTEGER DEFAULT 350)
)"},
    {3, R"(CREATE TABLE IF NOT EXISTS estructuras_generadas_lineas (
  estructura_id INTEGER NOT NULL REFERENCES estructuras_generadas (id) ON DELETE CASCADE,
  orden INTEGER NOT NULL,
  tipo TEXT NOT NULL,
  etiqueta TEXT DEFAULT '',
  valor TEXT DEFAULT '',
  numero REAL,
  clase TEXT DEFAULT 'texto',
  decimales INTEGER DEFAULT 2,
  negrita INTEGER DEFAULT 0,
  color TEXT DEFAULT 'normal',
  indent INTEGER DEFAULT 0,
  px INTEGER DEFAULT 12,
  encima INTEGER DEFAULT 0,
  debajo INTEGER DEFAULT 0,
  PRIMARY KEY (estructura_id, orden))
)"},
    // Counts kept as rows are written (the triggers of kIndexes), so a count
    // shown never walks a table: movimientos, materiales_activos,
    // trabajadores_activos.
    {4, R"(CREATE TABLE IF NOT EXISTS contadores (
  nombre TEXT PRIMARY KEY,
  valor INTEGER NOT NULL DEFAULT 0)
)"},
};

// Tables that every version of the program created. A file that lacks one of
// them lost it (or is not this program's file): recreating it empty would
// leave movements and kardex lines pointing at nothing, so the start stops.
const char* const kTablasNucleo[] = {
    "empresa",   "parametros_legales",     "periodos", "categorias_material",
    "materiales", "movimientos_inventario", "kardex",
};

std::string nombre_tabla(const char* ddl) {
  std::string s = ddl;
  const std::string marca = "CREATE TABLE IF NOT EXISTS ";
  const auto inicio = s.find(marca) + marca.size();
  return s.substr(inicio, s.find(' ', inicio) - inicio);
}

// The tables the file lacks among those it must have: none for a new, empty
// file; the core tables for an older file; all of them for a file this
// version has already completed.
std::vector<std::string> tablas_perdidas(Base& db) {
  std::vector<std::string> existentes;
  Sentencia q(db, "SELECT name FROM sqlite_master WHERE type = 'table'");
  while (q.executeStep()) existentes.push_back(q.getColumn(0).getString());
  auto existe = [&](const std::string& t) {
    return std::find(existentes.begin(), existentes.end(), t) != existentes.end();
  };
  std::vector<std::string> perdidas;
  const bool vacio = std::none_of(std::begin(kTables), std::end(kTables),
                                  [&](const char* ddl) { return existe(nombre_tabla(ddl)); });
  if (vacio) return perdidas;
  const bool completo = db.execAndGet("PRAGMA user_version").getInt() >= 1;
  if (completo) {
    for (const char* ddl : kTables) {
      if (!existe(nombre_tabla(ddl))) perdidas.push_back(nombre_tabla(ddl));
    }
    const int version = db.execAndGet("PRAGMA user_version").getInt();
    for (const auto& t : kTablasNuevas) {
      if (version >= t.version && !existe(nombre_tabla(t.ddl))) {
        perdidas.push_back(nombre_tabla(t.ddl));
      }
    }
  } else {
    for (const char* t : kTablasNucleo) {
      if (!existe(t)) perdidas.push_back(t);
    }
  }
  return perdidas;
}

// A file another program made must not be given this program's tables nor
// switched to WAL: before the first connection that writes, a non-empty file
// whose schema holds objects but none of this program's tables is refused,
// byte for byte as it was (a plain read writes nothing to a file in rollback
// mode). A file whose schema is empty holds nothing to lose: an interrupted
// first start leaves one, and it is completed.
void rechazar_base_ajena() {
  const fs::path path = get_db_path();
  std::error_code ec;
  if (!fs::exists(path, ec) || fs::file_size(path, ec) == 0 || ec) return;
  SQLite::Database db(path, SQLite::OPEN_READWRITE, g_espera_ms);
  BaseSqlite base(db);
  Sentencia q(base, "SELECT type, name FROM sqlite_master");
  bool alguno = false;
  while (q.executeStep()) {
    alguno = true;
    if (q.getColumn(0).getString() != "table") continue;
    const std::string nombre = q.getColumn(1).getString();
    for (const char* ddl : kTables) {
      if (nombre_tabla(ddl) == nombre) return;
    }
  }
  if (alguno) throw std::runtime_error(kMsgBaseAjena);
}

const char* const kEmpresaColumns[] = {
    "rif",          "razon_social", "direccion",       "telefono",   "actividad_economica",
    "clasificacion_sundde", "logo_path", "moneda_base", "horas_semanales", "formato_numeros",
};

void insert_defaults(Base& db) {
  if (db.execAndGet("SELECT COUNT(*) FROM empresa").getInt64() == 0) {
    db.exec("INSERT INTO empresa (razon_social) VALUES ('Mi Empresa C.A.')");
  }
  // Existing rows keep the user's values: seeding never overwrites.
  Sentencia param(db,
                          "INSERT INTO parametros_legales (clave, valor, descripcion, base_legal) "
                          "SELECT ?1, ?2, ?3, ?4 WHERE NOT EXISTS "
                          "(SELECT 1 FROM parametros_legales WHERE clave = ?1)");
  for (const auto& p : kLegalParams) {
    param.reset();
    param.bind(1, p.clave);
    param.bind(2, p.valor);
    param.bind(3, p.descripcion);
    param.bind(4, p.base_legal);
    param.exec();
  }
  Sentencia cat(db,
                        "INSERT INTO categorias_material (nombre) SELECT ?1 WHERE NOT EXISTS "
                        "(SELECT 1 FROM categorias_material WHERE nombre = ?1)");
  for (const char* nombre : kCategorias) {
    cat.reset();
    cat.bind(1, nombre);
    cat.exec();
  }
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  Sentencia periodo(db,
                            "INSERT INTO periodos (anio, mes) SELECT ?1, ?2 WHERE NOT EXISTS "
                            "(SELECT 1 FROM periodos WHERE anio = ?1 AND mes = ?2)");
  periodo.bind(1, local.tm_year + 1900);
  periodo.bind(2, local.tm_mon + 1);
  periodo.exec();
}

// Version 2: a month had as many indices as registrations, and the
// restatement read the first one. The first stays, the later ones go, and
// the unique index of kIndexes keeps one per month from then on.
const char* const kMigracionInpcUnico[] = {
    "DELETE FROM inpc_indices WHERE id NOT IN (SELECT MIN(id) FROM inpc_indices GROUP BY anio, mes)",
    "DROP INDEX IF EXISTS idx_inpc_anio_mes",
};

// Steps that change existing tables (new columns, data moves), each with the
// schema version that introduced it; new tables go in kTablasNuevas instead.
// A step runs once, on a file below its version. A column the file already
// has is the state the step wants.
struct PasoMigracion {
  int version;
  const char* sql;
};
const PasoMigracion kColumnasNuevas[] = {
    // A return names the movement it undoes: a return to the supplier its
    // receipt, a return from production its issue.
    {3, "ALTER TABLE movimientos_inventario ADD COLUMN origen_id INTEGER DEFAULT NULL"},
    // The company's habit for figures, named by its sample ("1,234.56" or "1.234,56").
    {4, "ALTER TABLE empresa ADD COLUMN formato_numeros TEXT DEFAULT '1,234.56'"},
    // Who wrote each record and when (local time, "YYYY-MM-DD HH:MM:SS"):
    // the login on a server, the system user on the file. A table that
    // already kept the moment (created_at) gains only the name. A period
    // keeps who closed or reopened it last.
    {5, "ALTER TABLE movimientos_inventario ADD COLUMN registrado_por TEXT DEFAULT ''"},
    {5, "ALTER TABLE boletas_trabajo ADD COLUMN registrado_por TEXT DEFAULT ''"},
    {5, "ALTER TABLE boletas_trabajo ADD COLUMN registrado_en TEXT DEFAULT ''"},
    {5, "ALTER TABLE nomina_costos ADD COLUMN registrado_por TEXT DEFAULT ''"},
    {5, "ALTER TABLE nomina_costos ADD COLUMN registrado_en TEXT DEFAULT ''"},
    {5, "ALTER TABLE reajuste_ejercicio ADD COLUMN registrado_por TEXT DEFAULT ''"},
    {5, "ALTER TABLE reajuste_ejercicio ADD COLUMN registrado_en TEXT DEFAULT ''"},
    {5, "ALTER TABLE patrimonio_fiscal ADD COLUMN registrado_por TEXT DEFAULT ''"},
    {5, "ALTER TABLE patrimonio_fiscal ADD COLUMN registrado_en TEXT DEFAULT ''"},
    {5, "ALTER TABLE ordenes_terminadas ADD COLUMN registrado_por TEXT DEFAULT ''"},
    {5, "ALTER TABLE despachos ADD COLUMN registrado_por TEXT DEFAULT ''"},
    {5, "ALTER TABLE periodos ADD COLUMN estado_por TEXT DEFAULT ''"},
    {5, "ALTER TABLE periodos ADD COLUMN estado_en TEXT DEFAULT ''"},
    // A person of shared books: `nombre` is the login, `rol` the area.
    {5, "ALTER TABLE usuarios ADD COLUMN nombre_completo TEXT DEFAULT ''"},
};

// Each version's steps run once, in order, on a file below that version.
void migrate(Base& db) {
  const int version = db.execAndGet("PRAGMA user_version").getInt();
  if (version >= kVersionEsquema) return;
  if (version < 1) {
    for (const char* step : kMigrationSteps) {
      try {
        db.exec(step);
      } catch (const SQLite::Exception&) {
        // Already migrated, or an old table without the source column.
      }
    }
  }
  if (version < 2) {
    for (const char* step : kMigracionInpcUnico) db.exec(step);
  }
  for (const auto& paso : kColumnasNuevas) {
    if (version >= paso.version) continue;
    try {
      db.exec(paso.sql);
    } catch (const SQLite::Exception& e) {
      if (std::string(e.what()).rfind("duplicate column name", 0) != 0) throw;
    }
  }
  db.exec("PRAGMA user_version = " + std::to_string(kVersionEsquema));
}

std::string local_stamp() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d_%H%M%S", &local);
  return buf;
}

// Gives `to` the permission bits and access/modification times of `from`.
void copy_metadata(const fs::path& from, const fs::path& to) {
  struct stat st {};
  if (::stat(from.c_str(), &st) != 0) {
    throw std::system_error(errno, std::generic_category(), "stat " + from.string());
  }
  fs::permissions(to, static_cast<fs::perms>(st.st_mode & 07777), fs::perm_options::replace);
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (::utimensat(AT_FDCWD, to.c_str(), times, 0) != 0) {
    throw std::system_error(errno, std::generic_category(), "utimensat " + to.string());
  }
}

}  // namespace

std::span<const ParametroSemilla> parametros_semilla() { return kLegalParams; }

BloqueoInstancia::BloqueoInstancia(BloqueoInstancia&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }

BloqueoInstancia& BloqueoInstancia::operator=(BloqueoInstancia&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

BloqueoInstancia::~BloqueoInstancia() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

std::optional<BloqueoInstancia> bloquear_instancia() {
  fs::create_directories(get_db_dir());
  const fs::path path = get_db_dir() / "tavik_cost.db.lock";
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "open " + path.string());
  // The kernel drops an flock when its holder ends, even by kill -9: a
  // crashed program never leaves a lock that blocks the next start.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) return std::nullopt;
    throw std::system_error(err, std::generic_category(), "flock " + path.string());
  }
  BloqueoInstancia b;
  b.fd_ = fd;
  return b;
}

void set_app_root(const fs::path& root) {
  g_app_root = root;
  g_data_dir.reset();
  ++g_generacion;
}

void set_data_dir(const fs::path& dir) {
  g_data_dir = dir;
  ++g_generacion;
}

fs::path get_app_root() { return g_app_root ? *g_app_root : executable_dir(); }
fs::path get_db_dir() { return g_data_dir ? *g_data_dir : get_app_root() / "data"; }
fs::path get_db_path() { return get_db_dir() / "tavik_cost.db"; }
fs::path get_backup_dir() { return get_db_dir() / "backups"; }

void set_espera_ocupado_ms(int ms) {
  g_espera_ms = ms;
  ++g_generacion;
}

namespace {

// Idle connections of this thread, the newest last. A few cover the
// connections a page or a write holds at once.
constexpr std::size_t kOciosasMax = 4;
struct Ociosa {
  SQLite::Database db;
  Conexion::Origen origen;
  Conexion::Guardadas guardadas;  // finalized before db closes
};

// The statements kept on each Conexion of this thread, by its handle.
std::unordered_map<sqlite3*, Conexion::Guardadas*>& guardadas_del_hilo() {
  thread_local std::unordered_map<sqlite3*, Conexion::Guardadas*> mapa;
  return mapa;
}
// Past this many kept statements a connection lets go of the idle ones.
constexpr std::size_t kGuardadasMax = 400;
std::optional<Conexion::Origen> archivo_en(const fs::path& ruta);

// Closes a connection whose file was replaced or overwritten while it sat
// idle without writing its log into what stands there now.
void soltar(Ociosa& o) {
  if (archivo_en(o.db.getFilename()) != o.origen) {
    sqlite3_db_config(o.db.getHandle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  }
}
struct Ociosas {
  std::vector<Ociosa> lista;
  void vaciar() {
    for (Ociosa& o : lista) soltar(o);
    lista.clear();
  }
  ~Ociosas() { vaciar(); }
};

// Idle server connections of this thread, with the generation they were
// opened under.
struct OciosaServidor {
  std::unique_ptr<ConexionServidor> c;
  std::uint64_t generacion;
};
std::vector<OciosaServidor>& ociosas_servidor() {
  thread_local std::vector<OciosaServidor> lista;
  return lista;
}

Ociosas& ociosas_del_hilo() {
  thread_local Ociosas o;
  return o;
}

// The file a path names as it stands now, with its shared-memory index
// (WAL); nothing when there is none.
std::optional<Conexion::Origen> archivo_en(const fs::path& ruta) {
  struct stat st {};
  if (::stat(ruta.c_str(), &st) != 0) return std::nullopt;
  Conexion::Origen o;
  o.generacion = g_generacion;
  o.dispositivo = static_cast<std::uint64_t>(st.st_dev);
  o.nodo = static_cast<std::uint64_t>(st.st_ino);
  o.tamano = static_cast<std::uint64_t>(st.st_size);
  o.modificado_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  struct stat shm {};
  if (::stat((ruta.string() + "-shm").c_str(), &shm) == 0) o.nodo_shm = static_cast<std::uint64_t>(shm.st_ino);
  return o;
}

}  // namespace

Conexion::Conexion(SQLite::Database&& db, Origen origen, Guardadas guardadas)
    : db_(std::move(db)), origen_(origen), guardadas_(std::move(guardadas)), registrada_(db_->getHandle()) {
  lite_ = &*db_;
  guardadas_del_hilo()[registrada_] = &guardadas_;
}

Conexion::Conexion(std::unique_ptr<ConexionServidor> servidor) : servidor_(std::move(servidor)) {
  pg_ = servidor_.get();
}

Conexion::Conexion(Conexion&& o) noexcept
    : db_(std::move(o.db_)),
      origen_(o.origen_),
      guardadas_(std::move(o.guardadas_)),
      registrada_(o.registrada_),
      servidor_(std::move(o.servidor_)) {
  o.db_.reset();
  o.lite_ = nullptr;
  o.pg_ = nullptr;
  if (db_) {
    lite_ = &*db_;
    guardadas_del_hilo()[registrada_] = &guardadas_;
  }
  pg_ = servidor_.get();
}

void Conexion::FinalizarCrudo::operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }

SQLite::Database Conexion::soltar() {
  if (!db_) throw std::logic_error("soltar: la conexion no es de un archivo");
  auto& mapa = guardadas_del_hilo();
  if (auto it = mapa.find(registrada_); it != mapa.end() && it->second == &guardadas_) mapa.erase(it);
  guardadas_.clear();
  SQLite::Database d(std::move(*db_));
  db_.reset();
  lite_ = nullptr;
  return d;
}

namespace {

sqlite3_stmt* preparar_crudo(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* s = nullptr;
  const int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()) + 1, &s, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(s);
    throw SQLite::Exception(db, rc);
  }
  return s;
}

// The statement kept under its text on this thread's Conexion of handle
// `h`, prepared the first time it is asked for, and marked in use; nothing
// when `h` is no such connection or the kept one is still in use further up
// the stack.
Conexion::Guardada* tomar_guardada(sqlite3* h, const std::string& sql) {
  auto& mapa = guardadas_del_hilo();
  const auto c = mapa.find(h);
  if (c == mapa.end()) return nullptr;
  Conexion::Guardadas& guardadas = *c->second;
  auto it = guardadas.find(sql);
  if (it == guardadas.end()) {
    if (guardadas.size() >= kGuardadasMax) std::erase_if(guardadas, [](const auto& g) { return !g.second.en_uso; });
    Conexion::Guardada g;
    g.crudo.reset(preparar_crudo(h, sql));
    it = guardadas.emplace(sql, std::move(g)).first;
  }
  if (it->second.en_uso) return nullptr;
  it->second.en_uso = true;
  return &it->second;
}

sqlite3_stmt* tomar(sqlite3* h, const std::string& sql, void*& guardada) {
  Conexion::Guardada* g = tomar_guardada(h, sql);
  guardada = g;
  return g ? g->crudo.get() : preparar_crudo(h, sql);
}

// Gives back a kept statement (reset, its values unbound), or finalizes one
// of its own.
void devolver(sqlite3_stmt* s, void* guardada) {
  if (!s) return;
  if (!guardada) {
    sqlite3_finalize(s);
    return;
  }
  sqlite3_reset(s);
  sqlite3_clear_bindings(s);
  static_cast<Conexion::Guardada*>(guardada)->en_uso = false;
}

void comprobar(sqlite3* db, int rc) {
  if (rc != SQLITE_OK) throw SQLite::Exception(db, rc);
}

}  // namespace

// ---- Base ------------------------------------------------------------------

SQLite::Database& Base::sqlite() const {
  if (!lite_) throw std::logic_error("la conexion es del servidor, no de un archivo");
  return *lite_;
}

ConexionServidor& Base::servidor() const {
  if (!pg_) throw std::logic_error("la conexion es de un archivo, no del servidor");
  return *pg_;
}

int Base::exec(const std::string& sql) {
  if (lite_) return lite_->exec(sql);
  return pg_->exec(sql);
}

Dato Base::execAndGet(const std::string& sql) {
  Dato c;
  Sentencia q(*this, sql);
  if (!q.executeStep()) throw std::runtime_error("La consulta no dio ninguna fila.");
  const ValorColumna v = q.getColumn(0);
  c.nulo_ = v.isNull();
  if (c.nulo_) return c;
  switch (v.getType()) {
    case SQLITE_INTEGER:
      c.entero_ = true;
      c.i_ = v.getInt64();
      break;
    case SQLITE_FLOAT:
      c.decimal_ = true;
      c.d_ = v.getDouble();
      break;
    default: break;
  }
  c.texto_ = v.getString();
  return c;
}

bool Base::en_transaccion() const {
  if (lite_) return sqlite3_get_autocommit(lite_->getHandle()) == 0;
  return pg_->en_transaccion();
}

long long Base::getLastInsertRowid() {
  if (lite_) return lite_->getLastInsertRowid();
  return pg_->ultimo_id();
}

std::string Base::usuario() const {
  if (pg_) return pg_->usuario();
  // The file is one person's: the account the program runs under.
  static const std::string kUsuarioSistema = [] {
    std::vector<char> buf(4096);
    passwd pw{};
    passwd* res = nullptr;
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &res) == 0 && res && res->pw_name) {
      return std::string(res->pw_name);
    }
    const char* e = std::getenv("USER");
    return std::string(e && *e ? e : "usuario");
  }();
  return kUsuarioSistema;
}

long long Dato::getInt64() const {
  if (entero_) return i_;
  if (decimal_) return static_cast<long long>(d_);
  long long v = 0;
  std::from_chars(texto_.data(), texto_.data() + texto_.size(), v);
  return v;
}

double Dato::getDouble() const {
  if (decimal_) return d_;
  if (entero_) return static_cast<double>(i_);
  double v = 0;
  std::from_chars(texto_.data(), texto_.data() + texto_.size(), v);
  return v;
}

// ---- ValorColumna ---------------------------------------------------------------

bool ValorColumna::isNull() const {
  if (r_) return r_->nulo(fila_, i_);
  return sqlite3_column_type(s_, i_) == SQLITE_NULL;
}

long long ValorColumna::getInt64() const {
  if (r_) return r_->entero(fila_, i_);
  return sqlite3_column_int64(s_, i_);
}

double ValorColumna::getDouble() const {
  if (r_) return r_->decimal(fila_, i_);
  return sqlite3_column_double(s_, i_);
}

const char* ValorColumna::getText() const {
  if (r_) return r_->crudo(fila_, i_);
  const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s_, i_));
  return t ? t : "";
}

std::string_view ValorColumna::getView() const {
  if (r_) return {r_->crudo(fila_, i_), r_->longitud(fila_, i_)};
  const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s_, i_));
  return {t ? t : "", static_cast<std::size_t>(sqlite3_column_bytes(s_, i_))};
}

std::string ValorColumna::getString() const {
  if (r_) return r_->texto(fila_, i_);
  const auto* t = static_cast<const char*>(sqlite3_column_blob(s_, i_));
  return t ? std::string(t, static_cast<std::size_t>(sqlite3_column_bytes(s_, i_))) : std::string();
}

int ValorColumna::getType() const {
  if (r_) return r_->tipo_sqlite(fila_, i_);
  return sqlite3_column_type(s_, i_);
}

// ---- Sentencia ---------------------------------------------------------------

Sentencia::Sentencia(Base& db, const std::string& sql) {
  if (db.en_servidor()) {
    pg_ = std::make_unique<SentenciaServidor>(db.servidor(), sql);
    return;
  }
  db_ = db.sqlite().getHandle();
  s_ = tomar(db_, sql, guardada_);
}

Sentencia::~Sentencia() { devolver(s_, guardada_); }

int Sentencia::indice(const char* nombre) const {
  if (pg_) return pg_->indice(nombre);
  const int i = sqlite3_bind_parameter_index(s_, nombre);
  if (i == 0) throw SQLite::Exception(std::string("Parametro desconocido: ") + nombre);
  return i;
}

void Sentencia::bind(int i, long long v) {
  if (pg_) return pg_->entero(i, v);
  comprobar(db_, sqlite3_bind_int64(s_, i, v));
}

void Sentencia::bind(int i, double v) {
  if (pg_) return pg_->decimal(i, v);
  comprobar(db_, sqlite3_bind_double(s_, i, v));
}

void Sentencia::bind(int i, const std::string& v) {
  if (pg_) return pg_->texto(i, v);
  comprobar(db_, sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
}

void Sentencia::bind(int i) {
  if (pg_) return pg_->nulo(i);
  comprobar(db_, sqlite3_bind_null(s_, i));
}

bool Sentencia::executeStep() {
  if (pg_) return pg_->paso();
  if (hecha_) return false;
  const int rc = sqlite3_step(s_);
  if (rc == SQLITE_ROW) {
    fila_ = true;
    return true;
  }
  fila_ = false;
  if (rc == SQLITE_DONE) {
    hecha_ = true;
    return false;
  }
  throw SQLite::Exception(db_, rc);
}

int Sentencia::exec() {
  if (pg_) return pg_->exec();
  if (hecha_) throw SQLite::Exception("La sentencia ya se ejecuto: reiniciela antes.");
  const int rc = sqlite3_step(s_);
  fila_ = false;
  if (rc == SQLITE_DONE) {
    hecha_ = true;
    return sqlite3_changes(db_);
  }
  if (rc == SQLITE_ROW) throw SQLite::Exception("exec() no admite una sentencia que da filas.");
  throw SQLite::Exception(db_, rc);
}

ValorColumna Sentencia::getColumn(int i) const {
  if (pg_) return ValorColumna(nullptr, pg_->resultado(i), pg_->fila(), i);
  if (!fila_) throw SQLite::Exception("No row to get a column from an executed statement");
  if (i < 0 || i >= sqlite3_column_count(s_)) throw SQLite::Exception("Column index out of range.");
  return ValorColumna(s_, nullptr, 0, i);
}

int Sentencia::columna(const char* nombre) const {
  const int n = getColumnCount();
  for (int i = 0; i < n; ++i) {
    if (getColumnName(i) == nombre) return i;
  }
  throw SQLite::Exception(std::string("Unknown column name: ") + nombre);
}

ValorColumna Sentencia::getColumn(const char* nombre) const { return getColumn(columna(nombre)); }

int Sentencia::getColumnCount() const {
  if (pg_) return pg_->columnas();
  return sqlite3_column_count(s_);
}

std::string Sentencia::getColumnName(int i) const {
  if (pg_) return pg_->nombre_columna(i);
  const char* n = sqlite3_column_name(s_, i);
  return n ? n : "";
}

void Sentencia::reset() {
  if (pg_) return pg_->reiniciar();
  sqlite3_reset(s_);
  fila_ = hecha_ = false;
}

void Sentencia::clearBindings() {
  if (pg_) return pg_->limpiar();
  sqlite3_clear_bindings(s_);
}

// ---- Transaccion -------------------------------------------------------------

Transaccion::Transaccion(Base& db, bool escritura) : db_(db) {
  if (db.en_servidor()) {
    db.servidor().empezar(escritura);
  } else {
    db.exec(escritura ? "BEGIN IMMEDIATE" : "BEGIN");
  }
}

Transaccion::~Transaccion() {
  if (!abierta_) return;
  try {
    if (db_.en_servidor()) {
      db_.servidor().deshacer();
    } else {
      db_.exec("ROLLBACK");
    }
  } catch (...) {
    // A connection already lost has nothing left to undo.
  }
}

void Transaccion::commit() {
  if (!abierta_) throw std::logic_error("La transaccion ya termino.");
  if (db_.en_servidor()) {
    db_.servidor().confirmar();
  } else {
    db_.exec("COMMIT");
  }
  abierta_ = false;
}

Conexion::~Conexion() {
  if (servidor_) {
    // Kept for the next get_connection unless it is inside a transaction,
    // lost, or from before the server changed.
    auto& lista = ociosas_servidor();
    if (!servidor_->en_transaccion() && servidor_->servidor().viva() && origen_.generacion == g_generacion &&
        lista.size() < kOciosasMax) {
      lista.push_back({std::move(servidor_), origen_.generacion});
    }
    return;
  }
  if (!db_) return;
  auto& mapa = guardadas_del_hilo();
  if (auto it = mapa.find(registrada_); it != mapa.end() && it->second == &guardadas_) mapa.erase(it);
  sqlite3* h = db_->getHandle();
  if (!h || origen_.generacion != g_generacion) return;
  // A connection inside a transaction or with a statement still running is
  // closed, as it always was: what it holds belongs to its caller.
  if (!sqlite3_get_autocommit(h)) return;
  for (sqlite3_stmt* st = sqlite3_next_stmt(h, nullptr); st; st = sqlite3_next_stmt(h, st)) {
    if (sqlite3_stmt_busy(st)) return;
  }
  auto& lista = ociosas_del_hilo().lista;
  if (lista.size() >= kOciosasMax) return;
  // The file as this connection leaves it: taken again only if so still.
  const auto ahora = archivo_en(db_->getFilename());
  if (!ahora || ahora->dispositivo != origen_.dispositivo || ahora->nodo != origen_.nodo) return;
  lista.push_back({std::move(*db_), *ahora, std::move(guardadas_)});
}

void cerrar_conexiones_ociosas() {
  ociosas_del_hilo().vaciar();
  ociosas_servidor().clear();
}

void usar_servidor(std::optional<DatosServidor> datos, std::string clave) {
  g_servidor = std::move(datos);
  g_clave_servidor = g_servidor ? std::move(clave) : std::string();
  ++g_generacion;
}

std::optional<DatosServidor> servidor_en_uso() { return g_servidor; }

std::string respaldar_servidor_en_uso() {
  if (!g_servidor) throw std::logic_error("los libros no estan en un servidor");
  return respaldo_servidor(*g_servidor, g_clave_servidor);
}

std::string libros_abiertos() {
  if (g_servidor) return "Servidor " + descripcion_servidor(*g_servidor);
  return get_db_path().string();
}

Conexion get_connection() {
  if (g_servidor) {
    auto& lista = ociosas_servidor();
    while (!lista.empty()) {
      OciosaServidor o = std::move(lista.back());
      lista.pop_back();
      if (o.generacion == g_generacion) {
        Conexion c(std::move(o.c));
        c.origen_.generacion = o.generacion;
        return c;
      }
    }
    auto servidor = std::make_unique<ConexionServidor>(*g_servidor, g_clave_servidor);
    if (g_sql_observer) servidor->observar([](const std::string& sql) { if (g_sql_observer) g_sql_observer(sql); });
    // A write waits for another's lock as long as it waits on the file (the
    // busy wait), then gives up as busy with nothing stored, rather than
    // leave the window hanging behind another user's unfinished write.
    servidor->servidor().ejecutar("SELECT set_config('lock_timeout', $1, false)",
                                  {std::to_string(g_espera_ms) + "ms"});
    Conexion c(std::move(servidor));
    c.origen_.generacion = g_generacion;
    return c;
  }
  const fs::path ruta = get_db_path();
  auto& lista = ociosas_del_hilo().lista;
  while (!lista.empty()) {
    Ociosa o = std::move(lista.back());
    lista.pop_back();
    // The file stands as the connection left it. (The open connection keeps
    // its node taken, so another file put there has another one.)
    if (o.db.getFilename() == ruta.string() && archivo_en(ruta) == o.origen) {
      return Conexion(std::move(o.db), o.origen, std::move(o.guardadas));
    }
    // The others are from before the same change.
    soltar(o);
    for (Ociosa& vieja : lista) soltar(vieja);
    lista.clear();
  }
  fs::create_directories(get_db_dir());
  SQLite::Database db(ruta, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, g_espera_ms);
  if (g_sql_observer) sqlite3_trace_v2(db.getHandle(), SQLITE_TRACE_STMT, report_statement, nullptr);
  db.exec("PRAGMA journal_mode=WAL");
  db.exec("PRAGMA foreign_keys=ON");
  const auto origen = archivo_en(ruta);
  return Conexion(std::move(db), origen.value_or(Conexion::Origen{}));
}

void set_sql_observer(std::function<void(const std::string&)> observer) {
  g_sql_observer = std::move(observer);
  ++g_generacion;
}

void crear_esquema_servidor(Base& db) {
  for (const std::string& sql : esquema_servidor()) db.servidor().servidor().ejecutar_script(sql);
  db.exec("CREATE TABLE version_esquema (version integer NOT NULL)");
  Sentencia v(db, "INSERT INTO version_esquema (version) VALUES (?)");
  v.bind(1, kVersionEsquema);
  v.exec();
}

bool servidor_vacio(Base& db) {
  return db.execAndGet("SELECT count(*) FROM pg_tables WHERE schemaname = current_schema()").getInt64() == 0;
}

namespace {

// The books on a server: an empty database gets the schema, one of this
// program gets what is missing of its seeds; any other is refused, left as
// it is. Under the writers' lock, as two first starts may meet.
void init_servidor() {
  Conexion db = get_connection();
  Transaccion tx(db, true);
  const bool nuestra = db.execAndGet("SELECT to_regclass('empresa') IS NOT NULL").getInt() == 1;
  if (!nuestra) {
    if (!servidor_vacio(db)) throw std::runtime_error(kMsgBaseAjena);
    crear_esquema_servidor(db);
    preparar_derechos(db);
  } else {
    int version = 0;
    try {
      version = db.execAndGet("SELECT coalesce(max(version), 0) FROM version_esquema").getInt();
    } catch (const ErrorServidor& e) {
      if (e.tipo() == ErrorServidor::Tipo::permiso) throw std::runtime_error(kMsgSinAcceso);
      throw;
    }
    if (version > kVersionEsquema) {
      throw std::runtime_error("Los libros del servidor son de una version mas nueva del programa. Actualice el programa.");
    }
    if (version < kVersionEsquema) {
      // Only the owner changes the schema; anyone else waits for them.
      if (db.execAndGet("SELECT count(*) FROM pg_tables WHERE tablename = 'empresa'"
                        " AND schemaname = current_schema() AND tableowner = session_user")
              .getInt64() == 0) {
        throw std::runtime_error(
            "Los libros del servidor son de una version anterior. El dueno de la base debe abrirlos primero con esta version.");
      }
      for (const std::string& sql : migracion_servidor(version)) db.servidor().servidor().ejecutar_script(sql);
      Sentencia v(db, "UPDATE version_esquema SET version = ?");
      v.bind(1, kVersionEsquema);
      v.exec();
      preparar_derechos(db);
    }
  }
  // The seeds are the administrador's: a clerk's start writes nothing.
  if (db.execAndGet("SELECT has_table_privilege('parametros_legales', 'INSERT')"
                    " AND has_table_privilege('contadores', 'INSERT')").getInt() == 1) {
    insert_defaults(db);
    sembrar_contadores(db);
  }
  tx.commit();
  leer_formato_numeros(db);
}

}  // namespace

void init_db() {
  if (g_servidor) {
    init_servidor();
    return;
  }
  rechazar_base_ajena();
  Conexion db = get_connection();
  // IMMEDIATE: a start while another window writes waits for the lock
  // instead of failing when its first read turns into a write.
  Transaccion tx(db, true);
  if (const auto perdidas = tablas_perdidas(db); !perdidas.empty()) {
    std::string lista;
    for (const auto& t : perdidas) lista += (lista.empty() ? "" : ", ") + t;
    throw std::runtime_error("Faltan tablas en la base de datos: " + lista +
                             ". Restaure un respaldo.");
  }
  for (const char* ddl : kTables) db.exec(ddl);
  for (const auto& t : kTablasNuevas) db.exec(t.ddl);
  insert_defaults(db);
  migrate(db);
  for (const char* idx : kIndexes) db.exec(idx);
  sembrar_contadores(db);
  // Derived from the kardex like an index, so not a table a file can lose:
  // a file without it (older, or from before it was kept) builds it once.
  const bool sin_cierres = !existe_tabla(db, "cierres_inventario");
  db.exec(kTablaCierres);
  poner_disparadores(db, disparadores_cierres());
  if (sin_cierres) reconstruir_cierres(db);
  // Sums an earlier program kept by other triggers may be of other keys:
  // built anew whenever the triggers were not these.
  const bool sin_sumas = !existe_tabla(db, "sumas_mes");
  db.exec(kTablaSumasMes);
  if (poner_disparadores(db, disparadores_sumas_mes()) || sin_sumas) reconstruir_sumas_mes(db);
  tx.commit();
  leer_formato_numeros(db);
}

void leer_formato_numeros(Base& db) {
  Sentencia q(db, "SELECT formato_numeros FROM empresa ORDER BY id LIMIT 1");
  std::optional<FormatoNumeros> f;
  if (q.executeStep() && !q.getColumn(0).isNull()) f = formato_de_muestra(q.getColumn(0).getString());
  // A file without the row or with an unknown text shows today's habit.
  fijar_formato_numeros(f.value_or(FormatoNumeros::punto_decimal));
}

void recontar(Base& db) {
  for (const Cuenta& c : kCuentas) {
    Sentencia q(db, std::string("INSERT INTO contadores (nombre, valor) VALUES (?, (") + c.contar +
                           ")) ON CONFLICT (nombre) DO UPDATE SET valor = excluded.valor");
    q.bind(1, c.nombre);
    q.exec();
  }
  reconstruir_cierres(db);
  reconstruir_sumas_mes(db);
}

SumasMes sumas_mes(Base& db, const std::string& mes) {
  Sentencia q(db, "SELECT clave, variacion, resto FROM sumas_mes WHERE mes = ?");
  q.bind(1, mes);
  SumasMes out;
  SumaExacta sin_orden, con_orden;
  while (q.executeStep()) {
    SumaExacta s;
    s.sumar(q.getColumn(1).getDouble());
    s.sumar(q.getColumn(2).getDouble());
    const std::string clave = q.getColumn(0).getString();
    if (clave == "compras") out.compras = s.valor();
    else if (clave == "saldos_iniciales") out.saldos_iniciales = s.valor();
    else if (clave == "indirectos_sin_orden") sin_orden = s;
    else if (clave == "indirectos_con_orden") con_orden = s;
  }
  out.indirectos_sin_orden = sin_orden.valor();
  sin_orden.sumar(con_orden.s);
  sin_orden.sumar(con_orden.e);
  out.indirectos = sin_orden.valor();
  return out;
}

std::map<std::string, double> inventario_al_cierre(Base& db, const std::set<std::string>& meses) {
  std::map<std::string, double> out;
  if (meses.empty()) return out;
  Sentencia q(db, "SELECT mes, variacion, resto FROM cierres_inventario WHERE mes <= ? ORDER BY mes");
  q.bind(1, *meses.rbegin());
  SumaExacta suma;
  auto corte = meses.begin();
  while (q.executeStep()) {
    const std::string mes = q.getColumn(0).getString();
    for (; corte != meses.end() && *corte < mes; ++corte) out[*corte] = suma.valor();
    suma.sumar(q.getColumn(1).getDouble());
    suma.sumar(q.getColumn(2).getDouble());
  }
  for (; corte != meses.end(); ++corte) out[*corte] = suma.valor();
  return out;
}

namespace {

constexpr const char* kPrefijoRespaldo = "tavik_cost_";

// The first backup name of this second that no file takes: the plain name,
// then _2, _3, ... (two backups within one second must both be kept).
fs::path nombre_libre(const std::string& sello) {
  const fs::path dir = get_backup_dir();
  for (int n = 1;; ++n) {
    const std::string name =
        kPrefijoRespaldo + sello + (n == 1 ? "" : "_" + std::to_string(n)) + ".db";
    std::error_code ec;
    if (!fs::exists(dir / name, ec) && !ec) return dir / name;
    if (ec) throw std::system_error(ec, "respaldo " + (dir / name).string());
  }
}

// A backup that was killed midway leaves its temporary copy (and the
// engine's files beside it); the next backup clears them.
void quitar_parciales() {
  std::error_code ec;
  for (const auto& entrada : fs::directory_iterator(get_backup_dir(), ec)) {
    const std::string name = entrada.path().filename().string();
    if (name.rfind(std::string(".") + kPrefijoRespaldo, 0) == 0 &&
        name.find(".part") != std::string::npos) {
      std::error_code ignorado;
      fs::remove(entrada.path(), ignorado);
    }
  }
}

// A failure writing the copy, as the system's own error: the engine keeps
// the errno of its last failed system call on the connection.
[[noreturn]] void fallo_de_copia(SQLite::Database& copia, const SQLite::Exception& e) {
  int err = sqlite3_system_errno(copia.getHandle());
  if (err == 0 && e.getErrorCode() == SQLITE_FULL) err = ENOSPC;
  if (err == 0) throw;
  throw std::system_error(err, std::generic_category(), "respaldo");
}

}  // namespace

std::optional<std::string> backup_db() {
  fs::create_directories(get_backup_dir());
  const fs::path src = get_db_path();
  if (!fs::exists(src)) return std::nullopt;
  quitar_parciales();

  const fs::path dest = nombre_libre(local_stamp());
  // Written under a temporary name and renamed into place, so that a failed
  // copy never leaves a partial file under a backup's name.
  const fs::path tmp = get_backup_dir() / ("." + dest.filename().string() + ".part");
  auto quitar = [&tmp] {
    std::error_code ignored;
    for (const char* suf : {"", "-journal", "-wal", "-shm"}) fs::remove(tmp.string() + suf, ignored);
  };
  try {
    quitar();
    // Creating the file first names the folder's own failure (no permission,
    // read-only, full) instead of the engine's "unable to open".
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "respaldo");
    ::close(fd);
    {
      // The engine's online backup copies every page in one step under one
      // read transaction: the copy holds exactly what was committed when it
      // began, whatever other connections write meanwhile (a plain file copy
      // can catch a page half-written, and misses what is still in the log).
      SQLite::Database origen(src, SQLite::OPEN_READONLY, g_espera_ms);
      SQLite::Database copia(tmp, SQLite::OPEN_READWRITE);
      try {
        SQLite::Backup(copia, origen).executeStep(-1);
        // A backup is one self-contained file, without a log beside it.
        copia.exec("PRAGMA journal_mode=DELETE");
      } catch (const SQLite::Exception& e) {
        if (sqlite3_system_errno(copia.getHandle()) != 0 || e.getErrorCode() == SQLITE_FULL) {
          fallo_de_copia(copia, e);
        }
        throw;
      }
    }
    {
      SQLite::Database check(tmp, SQLite::OPEN_READONLY);
      const std::string r = check.execAndGet("PRAGMA quick_check").getString();
      if (r != "ok") throw std::runtime_error("La copia no paso la verificacion: " + r);
    }
    copy_metadata(src, tmp);
    fs::rename(tmp, dest);
  } catch (...) {
    quitar();
    throw;
  }
  return dest.string();
}

double get_param(const std::string& clave) {
  Conexion db = get_connection();
  return get_param(db, clave);
}

double get_param(Base& db, const std::string& clave) {
  Sentencia q(db, "SELECT valor FROM parametros_legales WHERE clave = ?");
  q.bind(1, clave);
  if (!q.executeStep()) return 0.0;
  return col_double(q, "valor");
}

DatosEmpresa datos_empresa(Base& db) {
  Sentencia q(db, "SELECT razon_social, rif FROM empresa ORDER BY id LIMIT 1");
  if (!q.executeStep()) return {};
  return {col_text(q, "razon_social"), col_text(q, "rif")};
}

DatosEmpresa datos_empresa() {
  Conexion db = get_connection();
  return datos_empresa(db);
}

Record get_empresa() {
  Conexion db = get_connection();
  Sentencia q(db, "SELECT * FROM empresa ORDER BY id LIMIT 1");
  if (!q.executeStep()) return {};
  return row_record(q);
}

void update_empresa(const std::vector<std::pair<std::string, Value>>& fields) {
  Conexion db = get_connection();
  update_empresa(db, fields);
}

void update_empresa(Base& db, const std::vector<std::pair<std::string, Value>>& fields) {
  if (fields.empty()) return;
  std::string sql = "UPDATE empresa SET ";
  for (const auto& [column, value] : fields) {
    bool known = false;
    for (const char* c : kEmpresaColumns) known = known || column == c;
    if (!known) throw std::invalid_argument("columna desconocida de empresa: " + column);
    sql += column + " = ?, ";
  }
  sql += "updated_at = datetime('now','localtime') WHERE id = 1";

  Sentencia q(db, sql);
  int i = 1;
  for (const auto& field : fields) bind_value(q, i++, field.second);
  q.exec();
}

std::vector<std::string> get_periodos() {
  Conexion db = get_connection();
  Sentencia q(db, "SELECT anio, mes FROM periodos ORDER BY anio DESC, mes DESC");
  std::vector<std::string> out;
  while (q.executeStep()) out.push_back(periodo_label(col_int(q, "anio"), col_int(q, "mes")));
  if (out.empty()) out.push_back("2026-02");
  return out;
}

std::optional<long long> get_periodo_id(Base& db, const std::string& label, bool crear) {
  const auto am = parse_periodo(label);
  if (!am) throw EntradaInvalida(kMsgPeriodoInvalido);
  Sentencia find(db, "SELECT id FROM periodos WHERE anio = ? AND mes = ?");
  find.bind(1, am->anio);
  find.bind(2, am->mes);
  if (find.executeStep()) return col_int(find, "id");
  if (!crear) return std::nullopt;

  Sentencia ins(db, "INSERT INTO periodos (anio, mes) VALUES (?, ?)");
  ins.bind(1, am->anio);
  ins.bind(2, am->mes);
  ins.exec();
  return db.getLastInsertRowid();
}

// ---- engine failures -------------------------------------------------------

namespace {
const char* const kMsgReferencia = "El registro esta en uso por otros datos o se refiere a uno que no existe.";
const char* const kMsgRegla = "Un dato no cumple las reglas de la base de datos.";
}  // namespace

bool es_rechazo_de_regla(const std::exception& e) {
  if (const auto* s = dynamic_cast<const ErrorServidor*>(&e)) return s->regla();
  const auto* l = dynamic_cast<const SQLite::Exception*>(&e);
  return l && l->getErrorCode() == SQLITE_CONSTRAINT;
}

std::string mensaje_store(const std::exception& e, const std::string& duplicado) {
  if (const auto* l = dynamic_cast<const SQLite::Exception*>(&e)) return mensaje_store(*l, duplicado);
  const auto* s = dynamic_cast<const ErrorServidor*>(&e);
  // The server's other refusals are said in the user's words already.
  if (!s || !s->regla()) return e.what();
  const std::string dicho = s->tipo() == ErrorServidor::Tipo::duplicado ? duplicado
                            : s->sqlstate() == "23503"                   ? kMsgReferencia
                                                                         : kMsgRegla;
  return dicho + "\n(" + s->detalle() + ")";
}

bool es_duplicado(const std::exception& e) {
  if (const auto* s = dynamic_cast<const ErrorServidor*>(&e)) return s->tipo() == ErrorServidor::Tipo::duplicado;
  const auto* l = dynamic_cast<const SQLite::Exception*>(&e);
  if (!l) return false;
  const int ext = l->getExtendedErrorCode();
  return ext == SQLITE_CONSTRAINT_UNIQUE || ext == SQLITE_CONSTRAINT_PRIMARYKEY;
}

std::string mensaje_store(const SQLite::Exception& e, const std::string& duplicado) {
  std::string dicho;
  switch (e.getErrorCode()) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      dicho = "La base de datos esta ocupada por otro proceso. Intente de nuevo.";
      break;
    case SQLITE_FULL:
      dicho = "No hay espacio suficiente en el disco: no se guardo nada.";
      break;
    case SQLITE_READONLY:
    case SQLITE_PERM:
      dicho = "La base de datos es de solo lectura: no se guardo nada.";
      break;
    case SQLITE_CANTOPEN:
      dicho = "No se pudo abrir el archivo de la base de datos.";
      break;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      dicho = "La base de datos esta danada o no es una base de datos. Restaure un respaldo.";
      break;
    case SQLITE_IOERR:
      dicho = "Fallo la lectura o escritura del disco: no se guardo nada.";
      break;
    case SQLITE_CONSTRAINT:
      if (es_duplicado(e)) {
        dicho = duplicado;
      } else if (e.getExtendedErrorCode() == SQLITE_CONSTRAINT_FOREIGNKEY) {
        dicho = kMsgReferencia;
      } else {
        dicho = kMsgRegla;
      }
      break;
    default:
      dicho = "Fallo la base de datos.";
      break;
  }
  return dicho + "\n(" + e.what() + ")";
}

// ---- rows by column name ---------------------------------------------------

Value column_value(const ValorColumna& col) {
  switch (col.getType()) {
    case SQLITE_INTEGER: return static_cast<long long>(col.getInt64());
    case SQLITE_FLOAT: return col.getDouble();
    case SQLITE_NULL: return std::monostate{};
    default: return col.getString();
  }
}

Value column_value(const Dato& d) {
  switch (d.getType()) {
    case SQLITE_INTEGER: return d.getInt64();
    case SQLITE_FLOAT: return d.getDouble();
    case SQLITE_NULL: return std::monostate{};
    default: return d.getString();
  }
}

Record row_record(const Sentencia& stmt) {
  Record r;
  for (int i = 0; i < stmt.getColumnCount(); ++i) {
    r[stmt.getColumnName(i)] = column_value(stmt.getColumn(i));
  }
  return r;
}

double col_double(const Sentencia& stmt, const char* name) {
  auto c = stmt.getColumn(name);
  return c.isNull() ? 0.0 : c.getDouble();
}

long long col_int(const Sentencia& stmt, const char* name) {
  auto c = stmt.getColumn(name);
  return c.isNull() ? 0 : static_cast<long long>(c.getInt64());
}

std::string col_text(const Sentencia& stmt, const char* name) {
  auto c = stmt.getColumn(name);
  return c.isNull() ? std::string() : c.getString();
}

void bind_value(Sentencia& stmt, int index, const Value& v) {
  if (auto i = std::get_if<long long>(&v)) stmt.bind(index, static_cast<int64_t>(*i));
  else if (auto d = std::get_if<double>(&v)) stmt.bind(index, *d);
  else if (auto s = std::get_if<std::string>(&v)) stmt.bind(index, *s);
  else stmt.bind(index);
}

}  // namespace tavik
