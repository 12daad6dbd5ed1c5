// The program on ten years of books (tavik_fill at scale 1): start-up to the
// first painted window, opening every page with all its tabs, and each page's
// main write against the bare SQLite transaction writing the same rows,
// measured side by side in the same loop.
//   bench_scale [--benchmark_filter=...]
//   TAVIK_BENCH_SCALE=0.1 bench_scale      (another scale, its own folder)
//
// The large database is built once into <tmp>/tavik_bench_scale_s<scale>/base
// and reused while its marker file matches. Every run works on a fresh copy of
// it (<...>/corrida), so the writes measured never pile up in the master and
// each run starts from the same books.
//
// The same benchmarks run on the books kept on a PostgreSQL server:
//   TAVIK_BENCH_MOTOR=servidor bash scripts/servidor_de_prueba.sh bench_scale
// The master file is built as above, then carried once into a master
// database of that server (llevar_libros_al_servidor), named after the
// master's marker and the server schema, and reused while both match; every
// run works on a fresh copy of it (CREATE DATABASE ... TEMPLATE). The bare
// transactions the writes are measured against run on the same engine.
//
// Four processes recording issues at once (Concurrencia/...) re-run this
// program with a hidden first argument (kArgumentoHijo), one per clerk.
//
// A module adds its page to kPaginas and its main write to kEscrituras.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "costing/config.h"
#include "costing/importacion.h"
#include "costing/inventory.h"
#include "costing/job_cost.h"
#include "costing/labor.h"
#include "costing/listas.h"
#include "costing/payroll.h"
#include "costing/overhead.h"
#include "costing/production.h"
#include "costing/reports.h"
#include "costing/reajuste.h"
#include "costing/sundde.h"
#include "costing/terminados.h"
#include "fill_lib.h"
#include "main_window.h"
#include "modules/m0_config.h"
#include "modules/m2_mano_obra.h"
#include "modules/m3_cif.h"
#include "modules/m4_produccion.h"
#include "modules/m5_reportes.h"
#include "modules/m6_sundde.h"
#include "modules/m7_reajuste.h"
#include "modules/m1_inventarios.h"
#include "utils/database.h"
#include "utils/esquema_servidor.h"
#include "utils/hoja.h"
#include "utils/servidor.h"
#include "utils/traslado.h"
#include "utils/page.h"
#include "utils/documento.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace tavik;
using Reloj = std::chrono::steady_clock;

// Bump when the filler writes different books, so old masters are rebuilt.
constexpr const char* kVersionLlenado = "tavik_fill 2";
constexpr std::uint64_t kSemilla = 1;

double ms_desde(Reloj::time_point t0) {
  return std::chrono::duration<double, std::milli>(Reloj::now() - t0).count();
}

// ---- the database ---------------------------------------------------------------------

struct BaseMaestra {
  double escala = 1;
  std::string etiqueta = "1";
  fs::path carpeta, maestra, corrida;
  // On the server: the databases the master and the run's copy are in.
  bool servidor = false;
  std::string base_maestra, base_corrida;
};
BaseMaestra g_base;

// The engine the books are measured on: the file (the default), or with
// TAVIK_BENCH_MOTOR=servidor a database of the server in TAVIK_PG_PRUEBA
// (its socket folder) as TAVIK_PG_PRUEBA_USUARIO.
bool leer_motor() {
  const char* m = std::getenv("TAVIK_BENCH_MOTOR");
  if (!m || !*m || std::string(m) == "archivo") return false;
  if (std::string(m) != "servidor") throw std::runtime_error("TAVIK_BENCH_MOTOR debe ser archivo o servidor");
  if (!std::getenv("TAVIK_PG_PRUEBA") || !std::getenv("TAVIK_PG_PRUEBA_USUARIO")) {
    throw std::runtime_error(
        "TAVIK_BENCH_MOTOR=servidor necesita el servidor de prueba: bash scripts/servidor_de_prueba.sh bench_scale");
  }
  return true;
}

DatosServidor en_servidor(const std::string& base) {
  return {std::getenv("TAVIK_PG_PRUEBA"), "", base, std::getenv("TAVIK_PG_PRUEBA_USUARIO")};
}

// Where a run's books are: the file's data folder or the server's database.
void abrir_libros(const std::string& donde) {
  if (g_base.servidor) {
    usar_servidor(en_servidor(donde));
  } else {
    set_app_root(donde);
  }
}

std::string leer(const fs::path& p) {
  std::ifstream f(p);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string marca_esperada() {
  return std::string(kVersionLlenado) + " escala " + g_base.etiqueta + " semilla " + std::to_string(kSemilla) + "\n";
}

void llenar_mes_medido();
void llenar_kardex_grande();

// The server's master is named after the file master's marker and the server
// schema it was made with (FNV-1a of its statements), so a new filler, scale
// or index makes a new one. Letters, digits and _ only: a name of our own.
std::string nombre_maestra_servidor() {
  std::uint64_t h = 1469598103934665603ull;
  for (const std::string& sql : esquema_servidor()) {
    for (unsigned char c : sql) h = (h ^ c) * 1099511628211ull;
  }
  std::string nombre = "tavik_bench_";
  for (char c : marca_esperada()) {
    if (std::isalnum(static_cast<unsigned char>(c))) nombre += static_cast<char>(std::tolower(c));
    else if (nombre.back() != '_') nombre += '_';
  }
  char sello[24];
  std::snprintf(sello, sizeof sello, "%012llx", static_cast<unsigned long long>(h & 0xffffffffffffull));
  return nombre + sello;
}

// The file master carried into the server's master database once (one
// transaction: a database holding tables holds all of them), then a fresh
// copy of it for this run, which the program is pointed at.
void preparar_servidor() {
  g_base.base_maestra = nombre_maestra_servidor();
  g_base.base_corrida = "tavik_bench_corrida";
  Servidor admin(en_servidor("postgres"));
  const auto existe = [&](const std::string& base) {
    return admin.ejecutar("SELECT count(*) FROM pg_database WHERE datname = $1", {base}).entero(0, 0) == 1;
  };
  bool completa = false;
  if (existe(g_base.base_maestra)) {
    completa = Servidor(en_servidor(g_base.base_maestra))
                   .ejecutar("SELECT to_regclass('version_esquema') IS NOT NULL")
                   .entero(0, 0) == 1;
  }
  if (!completa) {
    std::printf("Llevando la base grande al servidor (%s)...\n", g_base.base_maestra.c_str());
    std::fflush(stdout);
    const auto t0 = Reloj::now();
    // What each run adds to its copy (the measured month, the large kardex)
    // goes in before the move, written on a copy of the file master: the
    // move carries rows far faster than the domain writes them one by one
    // on the server, and the runs then find them there.
    const fs::path llevar = g_base.carpeta / "al_servidor";
    fs::remove_all(llevar);
    fs::create_directories(llevar / "data");
    fs::copy_file(g_base.maestra / "data" / "tavik_cost.db", llevar / "data" / "tavik_cost.db");
    set_app_root(llevar);
    init_db();  // a master filled by an earlier version is brought to this one first
    llenar_mes_medido();
    llenar_kardex_grande();
    cerrar_conexiones_ociosas();
    admin.ejecutar("DROP DATABASE IF EXISTS " + g_base.base_maestra + " WITH (FORCE)");
    admin.ejecutar("CREATE DATABASE " + g_base.base_maestra);
    const InformeTraslado r = llevar_libros_al_servidor(llevar / "data" / "tavik_cost.db", en_servidor(g_base.base_maestra));
    fs::remove_all(llevar);
    long long filas = 0;
    for (const auto& [tabla, n] : r.filas) filas += n;
    cerrar_conexiones_ociosas();  // a template takes no other connection
    // As the server's autovacuum leaves new tables a few minutes later: their
    // statistics gathered and their pages marked all-visible. The copies
    // inherit both.
    Servidor(en_servidor(g_base.base_maestra)).ejecutar("VACUUM (ANALYZE)");
    std::printf("  %lld filas llevadas en %.1f s\n", filas, ms_desde(t0) / 1000);
  }
  admin.ejecutar("DROP DATABASE IF EXISTS " + g_base.base_corrida + " WITH (FORCE)");
  admin.ejecutar("CREATE DATABASE " + g_base.base_corrida + " TEMPLATE " + g_base.base_maestra);
  set_app_root(g_base.corrida);  // the exports and backups still go to a folder
  usar_servidor(en_servidor(g_base.base_corrida));
}

// Builds the master when it is missing or was made differently, then copies it
// into the run's folder and points the program there.
void preparar_base() {
  g_base.servidor = leer_motor();
  if (const char* e = std::getenv("TAVIK_BENCH_SCALE"); e && *e) {
    // The text names the folder, so only a plain positive number is taken.
    const std::string texto = e;
    std::size_t usados = 0;
    double escala = 0;
    try {
      escala = std::stod(texto, &usados);
    } catch (const std::exception&) {
    }
    if (usados != texto.size() || !(escala > 0) || texto.find_first_not_of("0123456789.") != std::string::npos) {
      throw std::runtime_error("TAVIK_BENCH_SCALE debe ser un numero mayor a 0, como 0.1");
    }
    g_base.etiqueta = texto;
    g_base.escala = escala;
  }
  g_base.carpeta = fs::temp_directory_path() / ("tavik_bench_scale_s" + g_base.etiqueta);
  g_base.maestra = g_base.carpeta / "base";
  // A run on the server keeps its exports in a folder of its own: a run on
  // the file may be using the other one at the same time.
  g_base.corrida = g_base.carpeta / (g_base.servidor ? "corrida_servidor" : "corrida");
  const fs::path marca = g_base.maestra / "completa.txt";

  if (!fs::exists(marca) || leer(marca) != marca_esperada()) {
    std::printf("Construyendo la base grande en %s (escala %s)...\n", g_base.maestra.c_str(),
                g_base.etiqueta.c_str());
    std::fflush(stdout);
    fs::remove_all(g_base.maestra);
    set_app_root(g_base.maestra);
    init_db();
    const fill::Informe r = fill::llenar({g_base.escala, kSemilla});
    std::printf("  hecha en %.1f s\n", r.segundos);
    std::ofstream(marca) << marca_esperada();
  }
  // A master made before a new index gains it here once, not on every copy.
  set_app_root(g_base.maestra);
  init_db();

  fs::remove_all(g_base.corrida);
  fs::create_directories(g_base.corrida / "data");
  if (g_base.servidor) {
    preparar_servidor();
    return;
  }
  fs::copy_file(g_base.maestra / "data" / "tavik_cost.db", g_base.corrida / "data" / "tavik_cost.db");
  set_app_root(g_base.corrida);
}

// The month the reports are measured on (kMesMedido) carries the receipts and
// issues of a plant of this size that keeps 24 months of books rather than
// 120: its 1,000,000 movements over 24 months, about 40,000 in the month. The
// run's copy gains what the month lacks, dated on its last day after what it
// holds, each with its kardex line carrying the material's balance (issues at
// the average cost), 60 % of the issues charged to the month's orders.
constexpr const char* kMesMedido = "2025-12";
constexpr long long kMovimientosMesMedido = 40000;
long long g_movimientos_mes = 0;

void llenar_mes_medido() {
  Conexion db = get_connection();
  const RangoMes r = rango_mes(2025, 12);
  auto contar_mes = [&] {
    Sentencia q(db, "SELECT COUNT(*) FROM movimientos_inventario WHERE fecha >= ? AND fecha < ?");
    q.bind(1, r.desde);
    q.bind(2, r.hasta);
    q.executeStep();
    return q.getColumn(0).getInt64();
  };
  const long long faltan =
      std::llround(static_cast<double>(kMovimientosMesMedido) * g_base.escala) - contar_mes();
  struct Saldo {
    long long id;
    double cantidad, total, precio;
  };
  std::vector<Saldo> mats;
  {
    Sentencia q(db,
                        "SELECT m.id, COALESCE(k.cantidad_saldo, 0) AS c, COALESCE(k.total_saldo, 0) AS t,"
                        " m.precio_unitario_bs AS p FROM materiales m LEFT JOIN kardex k ON k.id ="
                        " (SELECT MAX(x.id) FROM kardex x WHERE x.material_id = m.id) ORDER BY m.id");
    while (q.executeStep()) {
      mats.push_back({q.getColumn("id").getInt64(), q.getColumn("c").getDouble(), q.getColumn("t").getDouble(),
                      std::max(0.01, q.getColumn("p").getDouble())});
    }
  }
  std::vector<std::string> ordenes;
  {
    Sentencia q(db,
                        "SELECT o.numero FROM ordenes_produccion o JOIN periodos p ON p.id = o.periodo_id"
                        " WHERE p.anio = 2025 AND p.mes = 12 ORDER BY o.id");
    while (q.executeStep()) ordenes.push_back(q.getColumn(0).getString());
  }
  if (faltan > 0 && !mats.empty()) {
    const std::string fecha = std::string(kMesMedido) + "-31";
    Transaccion tx(db, true);
    Sentencia mov(db,
                          "INSERT INTO movimientos_inventario (material_id, tipo, cantidad, costo_unitario,"
                          " costo_total, factura, proveedor, fecha, lote, nota, nota_orden)"
                          " VALUES (?, ?, ?, ?, ?, ?, '', ?, '', ?, ?)");
    Sentencia kdx(db, fill::kInsertKardex);
    long long salidas = 0;
    for (long long i = 0; i < faltan; ++i) {
      // Odd strides spread the movements over every material.
      Saldo& m = mats[static_cast<std::size_t>((i * 7919) % static_cast<long long>(mats.size()))];
      const bool entrada = m.cantidad < 10 || i % 2 == 0;
      const double cantidad = entrada ? 20 : 10;
      const double unit = entrada ? m.precio : m.total / m.cantidad;
      const double importe = cantidad * unit;
      m.cantidad += entrada ? cantidad : -cantidad;
      m.total += entrada ? importe : -importe;
      std::string nota;
      if (!entrada && !ordenes.empty() && ++salidas % 5 < 3) nota = ordenes[static_cast<std::size_t>(i) % ordenes.size()];
      mov.reset();
      mov.bind(1, static_cast<int64_t>(m.id));
      mov.bind(2, entrada ? "entrada" : "salida");
      mov.bind(3, cantidad);
      mov.bind(4, unit);
      mov.bind(5, importe);
      mov.bind(6, entrada ? "F-MES" : "");
      mov.bind(7, fecha);
      mov.bind(8, nota);
      mov.bind(9, nota);
      mov.exec();
      fill::escribir_kardex(kdx, m.id, db.getLastInsertRowid(), fecha, entrada, cantidad, unit, importe,
                      m.cantidad, m.total);
    }
    Sentencia stock(db, "UPDATE materiales SET stock_actual = ? WHERE id = ?");
    for (const Saldo& m : mats) {
      stock.reset();
      stock.bind(1, m.cantidad);
      stock.bind(2, static_cast<int64_t>(m.id));
      stock.exec();
    }
    tx.commit();
  }
  g_movimientos_mes = contar_mes();
}

// A material of its own with a kardex of 100,000 lines (whatever the scale:
// the export is measured on that many), alternating receipts and issues.
constexpr long long kLineasKardexGrande = 100000;
constexpr const char* kMaterialKardexGrande = "KX-100000";
long long g_material_kardex = 0;

void llenar_kardex_grande() {
  {
    // Already in the books the server's master was carried from.
    Conexion db = get_connection();
    Sentencia q(db, "SELECT id FROM materiales WHERE codigo = ?");
    q.bind(1, kMaterialKardexGrande);
    if (q.executeStep()) {
      g_material_kardex = q.getColumn(0).getInt64();
      return;
    }
  }
  MaterialDatos d;
  d.codigo = kMaterialKardexGrande;
  d.descripcion = "Kardex de cien mil lineas";
  g_material_kardex = guardar_material(std::nullopt, d);
  Conexion db = get_connection();
  Transaccion tx(db, true);
  Sentencia mov(db,
                        "INSERT INTO movimientos_inventario (material_id, tipo, cantidad, costo_unitario,"
                        " costo_total, factura, fecha) VALUES (?, ?, ?, ?, ?, 'F-KX', ?)");
  Sentencia kdx(db, fill::kInsertKardex);
  double cantidad_saldo = 0, total_saldo = 0;
  for (long long i = 0; i < kLineasKardexGrande; ++i) {
    const bool entrada = i % 2 == 0;
    const double cantidad = entrada ? 20 : 10;
    const double unit = entrada ? 3.5 + static_cast<double>(i % 100) / 100 : total_saldo / cantidad_saldo;
    const double importe = cantidad * unit;
    cantidad_saldo += entrada ? cantidad : -cantidad;
    total_saldo += entrada ? importe : -importe;
    char fecha[16];
    std::snprintf(fecha, sizeof fecha, "%04lld-%02lld-%02lld", 2016 + i / 10000, 1 + i / 1000 % 10, 1 + i % 28);
    mov.reset();
    mov.bind(1, static_cast<int64_t>(g_material_kardex));
    mov.bind(2, entrada ? "entrada" : "salida");
    mov.bind(3, cantidad);
    mov.bind(4, unit);
    mov.bind(5, importe);
    mov.bind(6, fecha);
    mov.exec();
    fill::escribir_kardex(kdx, g_material_kardex, db.getLastInsertRowid(), fecha, entrada, cantidad, unit, importe,
                          cantidad_saldo, total_saldo);
  }
  Sentencia stock(db, "UPDATE materiales SET stock_actual = ? WHERE id = ?");
  stock.bind(1, cantidad_saldo);
  stock.bind(2, static_cast<int64_t>(g_material_kardex));
  stock.exec();
  tx.commit();
}

// The kardex tab showing the large kardex, as the user asks for it.
void kardex_en_pagina() {
  static QWidget* anfitrion = nullptr;
  static M1Inventarios* pagina = nullptr;
  if (!pagina) {
    anfitrion = new QWidget;
    anfitrion->resize(1060, 720);
    auto* lay = new QVBoxLayout(anfitrion);
    pagina = new M1Inventarios(anfitrion, nullptr);
    lay->addWidget(pagina);
    anfitrion->show();
    pagina->tabs->setCurrentIndex(3);
    QApplication::processEvents();
  }
  QWidget* tab = pagina->tabs->widget(3);
  for (auto* c : tab->findChildren<Buscador*>()) {
    c->set(QString::fromStdString(material_label(kMaterialKardexGrande, "Kardex de cien mil lineas")));
  }
  for (auto* b : tab->findChildren<QPushButton*>()) {
    if (b->text() == "Ver Kardex") b->click();
  }
  QApplication::processEvents();
  auto* tabla = tab->findChild<ScrollableTable*>();
  // The write measures may have added their lines to it before. The table
  // reads the lines it paints: the first ones are read by now.
  if (!tabla || tabla->row_count() < kLineasKardexGrande || tabla->row_values(0).size() != 11) {
    throw std::runtime_error("el kardex grande no se mostro");
  }
}

// The export as the page's button makes it: the whole kardex read, typed and written.
void exportar_kardex(bool xlsx) {
  const fs::path ruta = g_base.corrida / (xlsx ? "Kardex_KX-100000.xlsx" : "Kardex_KX-100000.csv");
  const Hoja h = hoja_kardex(g_material_kardex);
  if (xlsx) {
    escribir_xlsx(ruta.string(), {h});
  } else {
    escribir_csv(ruta.string(), h);
  }
}

double mb_base() {
  if (g_base.servidor) {
    Conexion db = get_connection();
    return static_cast<double>(db.execAndGet("SELECT pg_database_size(current_database())").getInt64()) /
           (1024.0 * 1024.0);
  }
  double bytes = 0;
  for (const char* f : {"tavik_cost.db", "tavik_cost.db-wal"}) {
    std::error_code ec;
    const auto n = fs::file_size(get_db_dir() / f, ec);
    if (!ec) bytes += static_cast<double>(n);
  }
  return bytes / (1024.0 * 1024.0);
}

double mb_residentes() {
  std::ifstream f("/proc/self/status");
  std::string linea;
  while (std::getline(f, linea)) {
    if (linea.rfind("VmRSS:", 0) == 0) return std::stod(linea.substr(6)) / 1024.0;  // kB
  }
  return 0;
}

// ---- figures for the closing summary -------------------------------------------------------

struct Cifra {
  double ms = 0;
  double piso_ms = 0;  // writes only
};
std::map<std::string, Cifra> g_arranque, g_paginas, g_escrituras;
std::vector<std::string> g_fallos;  // said at the end, and the exit code tells them

// Counts the paints a widget receives, so a measure that painted nothing is refused.
class Pintadas : public QObject {
 public:
  int n = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++n;
    return false;
  }
};

// ---- start-up ------------------------------------------------------------------------

// Opening the store (init_db, inside the constructor) up to the first painted window.
double abrir_ventana() {
  const auto t0 = Reloj::now();
  TavikCostSuite w;
  Pintadas p;
  w.installEventFilter(&p);
  w.show();
  QApplication::processEvents();
  const double ms = ms_desde(t0);
  if (p.n == 0) throw std::runtime_error("la ventana no se pinto");
  return ms;
}

void BM_Arranque(benchmark::State& state) {
  double total = 0;
  for (auto _ : state) {
    const double ms = abrir_ventana();
    state.SetIterationTime(ms / 1000);
    total += ms;
  }
  g_arranque["Arranque (init_db + ventana pintada)"].ms = total / static_cast<double>(state.iterations());
}

// ---- pages ----------------------------------------------------------------------------

using FabricaPagina = std::function<QWidget*(QWidget* contenido, StatusBar* barra)>;

template <class Pagina>
QWidget* crear(QWidget* contenido, StatusBar* barra) {
  return new Pagina(contenido, barra);
}

struct Pagina {
  const char* nombre;
  const char* clave;  // navigation key in the main window
  FabricaPagina fabrica;
};

const std::vector<Pagina> kPaginas = {
    {"M0Config", "m0", crear<M0Config>},
    {"M1Inventarios", "m1", crear<M1Inventarios>},
    {"M2ManoObra", "m2", crear<M2ManoObra>},
    {"M3CIF", "m3", crear<M3CIF>},
    {"M4Produccion", "m4", crear<M4Produccion>},
    {"M5Reportes", "m5", crear<M5Reportes>},
    {"M6SUNDDE", "m6", crear<M6SUNDDE>},
    {"M7Reajuste", "m7", crear<M7Reajuste>},
};

// A page opened as the window opens it: built in the content area, shown and
// painted; then every tab is brought up and painted in turn.
void BM_AbrirPagina(benchmark::State& state, const Pagina& pagina) {
  QWidget anfitrion;
  anfitrion.resize(1060, 720);  // the window's content area
  auto* lay = new QVBoxLayout(&anfitrion);
  lay->setContentsMargins(0, 0, 0, 0);
  StatusBar barra(nullptr);
  anfitrion.show();
  QApplication::processEvents();

  double total = 0, construir = 0;
  int pestanas = 0;
  for (auto _ : state) {
    const auto t0 = Reloj::now();
    QWidget* p = pagina.fabrica(&anfitrion, &barra);
    construir += ms_desde(t0);
    Pintadas pintadas;
    p->installEventFilter(&pintadas);
    lay->addWidget(p);
    QApplication::processEvents();
    pestanas = 0;
    for (QTabWidget* tabs : p->findChildren<QTabWidget*>()) {
      for (int i = 1; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        QApplication::processEvents();
      }
      pestanas += tabs->count();
    }
    const double ms = ms_desde(t0);
    if (pintadas.n == 0) state.SkipWithError("la pagina no se pinto");
    delete p;
    QApplication::processEvents();
    state.SetIterationTime(ms / 1000);
    total += ms;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["construir_ms"] = construir / n;
  state.counters["pestanas"] = pestanas;
  g_paginas[pagina.nombre].ms = total / n;
}

// ---- writes ---------------------------------------------------------------------------

long long g_material = 0;  // the material with the most movements
std::string g_orden_media;  // the order in the middle of the fill, at any scale
long long g_serie = 0;     // makes each saved code unique

struct AccionEscritura {
  const char* clave;   // the benchmark's name
  const char* nombre;  // in the summary
  std::function<void()> accion;  // what the page calls
  // The same rows by plain statements, each prepared once per connection
  // and kept with it as the domain's are (Sentencia): the floor is the rows'
  // own cost, not compiling them.
  std::function<void()> piso;
  std::function<void()> antes = [] {};  // untimed, before each pair
};

// One transaction on its own connection, as every page action gets.
void transaccion(const std::function<void(Base&)>& cuerpo) {
  Conexion db = get_connection();
  Transaccion tx(db, true);
  cuerpo(db);
  tx.commit();
}

// The rows of a stock movement by plain statements: a receipt or a return
// from production in the stock's favour, an issue or a return to the
// supplier against it; a return names what it returns (`origen`).
void piso_movimiento(const char* tipo, long long origen = 0) {
  const std::string t = tipo;
  const bool entrada = t == "entrada" || t == "devolucion_proveedor";  // receipt columns
  const bool suma = t == "entrada" || t == "devolucion_almacen";
  const double signo = (t == "entrada" || t == "salida") ? 1.0 : -1.0;
  transaccion([&](Base& db) {
    Sentencia mov(db,
                          "INSERT INTO movimientos_inventario (material_id, tipo, cantidad, costo_unitario,"
                          " costo_total, factura, proveedor, fecha, lote, nota, nota_orden, origen_id)"
                          " VALUES (?, ?, 10, 3.5, 35, ?, ?, '2026-01-15', '', ?, ?, ?)");
    mov.bind(1, static_cast<int64_t>(g_material));
    mov.bind(2, tipo);
    mov.bind(3, entrada ? "F-PISO" : "");
    mov.bind(4, entrada ? "Proveedor" : "");
    mov.bind(5, entrada ? "" : "ORD-020000");
    mov.bind(6, entrada ? "" : "ORD-020000");
    if (origen) mov.bind(7, static_cast<int64_t>(origen));
    else mov.bind(7);
    mov.exec();
    const long long id = db.getLastInsertRowid();
    Sentencia stock(db, t == "entrada" ? "UPDATE materiales SET stock_actual = stock_actual + 10,"
                                                 " precio_unitario_bs = 3.5 WHERE id = ?"
                                : suma ? "UPDATE materiales SET stock_actual = stock_actual + 10 WHERE id = ?"
                                       : "UPDATE materiales SET stock_actual = stock_actual - 10 WHERE id = ?");
    stock.bind(1, static_cast<int64_t>(g_material));
    stock.exec();
    Sentencia k(db,
                        "INSERT INTO kardex (material_id, movimiento_id, fecha, tipo, cantidad_entrada,"
                        " costo_unit_entrada, total_entrada, cantidad_salida, costo_unit_salida,"
                        " total_salida, cantidad_saldo, costo_unit_saldo, total_saldo)"
                        " VALUES (?, ?, '2026-01-15', ?, ?, ?, ?, ?, ?, ?, 100, 3.5, 350)");
    k.bind(1, static_cast<int64_t>(g_material));
    k.bind(2, static_cast<int64_t>(id));
    k.bind(3, tipo);
    for (int c = 4; c <= 9; ++c) k.bind(c, 0.0);
    k.bind(entrada ? 4 : 7, 10.0 * signo);
    k.bind(entrada ? 5 : 8, 3.5);
    k.bind(entrada ? 6 : 9, 35.0 * signo);
    k.exec();
  });
}
void piso_movimiento(bool entrada) { piso_movimiento(entrada ? "entrada" : "salida"); }

// A receipt and an issue of the dense material to return from, recorded
// untimed before each pair.
long long g_entrada_a_devolver = 0;
long long g_salida_a_devolver = 0;
void con_que_devolver() {
  g_entrada_a_devolver = registrar_entrada({g_material, 20, 3.5, "F-DEV", "", "2026-01-15", ""});
  g_salida_a_devolver = registrar_salida({g_material, 20, "2026-01-15", "ORD-020000"}).movimiento_id;
  // The returned receipt is the newest layer, and still whole after the issue.
  registrar_entrada({g_material, 20, 3.5, "F-DEV", "", "2026-01-15", ""});
}

MaterialDatos material_nuevo(const char* prefijo) {
  MaterialDatos d;
  char codigo[32];
  std::snprintf(codigo, sizeof codigo, "%s-%06lld", prefijo, ++g_serie);
  d.codigo = codigo;
  d.descripcion = "Material de prueba";
  d.unidad_medida = "Kg";
  d.categoria = "Materia Prima";
  d.proveedor = "Proveedor";
  d.precio_unitario_bs = 3.5;
  d.stock_minimo = 5;
  return d;
}

// The parameters form as saved: every value as read once, but one that
// changes on each save. SQLite skips rewriting a row whose bytes do not
// change, so an untouched form would commit nothing and measure no write.
// The changed one, tope_sso_sm, only moves the social security cap of a
// later payroll between 5 and 6 minimum salaries, which costs the same time.
std::vector<std::pair<std::string, std::string>> parametros_con_un_cambio() {
  static const std::vector<ParametroLegal> leidos = list_parametros();
  static int vuelta = 0;
  ++vuelta;
  std::vector<std::pair<std::string, std::string>> v;
  for (const ParametroLegal& p : leidos) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", p.clave == "tope_sso_sm" ? 5.0 + vuelta % 2 : p.valor);
    v.emplace_back(p.clave, buf);
  }
  return v;
}

// Tops the material up with an ordinary receipt when an issue would not be covered.
void con_existencia() {
  const auto m = get_material(g_material);
  if (m && m->stock_actual < 10) registrar_entrada({g_material, 500, 3.5, "F-REPOSICION", "", "2026-01-14", ""});
}

// ---- from order to sale ----------------------------------------------------------------

// A new order of the measured month with one issue charged to it, recorded
// untimed: finishing it reads and closes a real sheet.
std::string orden_con_cargo() {
  const std::string numero = "OT-" + std::to_string(++g_serie);
  guardar_orden(std::nullopt, {numero, "PT-00001", "100", "2025-12-01", "2025-12", "abierta"});
  con_existencia();
  registrar_salida({g_material, 10, "2025-12-31", numero});
  return numero;
}

std::string g_orden_a_terminar;
long long g_orden_piso = 0;
void con_ordenes_a_terminar() {
  g_orden_a_terminar = orden_con_cargo();
  Conexion db = get_connection();
  Sentencia q(db, "SELECT id FROM ordenes_produccion WHERE numero = ?");
  q.bind(1, orden_con_cargo());
  q.executeStep();
  g_orden_piso = q.getColumn(0).getInt64();
}

// Finished goods of PT-00001 to dispatch from: an order finished untimed when
// fewer than the dispatch remain.
void con_producto_terminado() {
  Conexion db = get_connection();
  if (db.execAndGet("SELECT stock FROM productos_terminados WHERE codigo = 'PT-00001'").getDouble() >= 5) return;
  terminar_orden({orden_con_cargo(), "2025-12-31"});
}

// The rows a finished order writes, by plain statements.
void piso_terminar() {
  transaccion([](Base& db) {
    Sentencia t(db,
                        "INSERT INTO ordenes_terminadas (orden_id, producto_id, fecha, cantidad, costo_md,"
                        " costo_mod, costo_cif, costo_total, costo_unitario)"
                        " VALUES (?, 1, '2025-12-31', 100, 35, 0, 0, 35, 0.35)");
    t.bind(1, static_cast<int64_t>(g_orden_piso));
    t.exec();
    Sentencia o(db,
                        "UPDATE ordenes_produccion SET estado = 'terminada', fecha_fin = '2025-12-31',"
                        " costo_mp = 35, costo_mod = 0, costo_cif = 0, costo_total = 35, costo_unitario = 0.35"
                        " WHERE id = ?");
    o.bind(1, static_cast<int64_t>(g_orden_piso));
    o.exec();
    Sentencia k(db,
                        "INSERT INTO kardex_pt (producto_id, fecha, tipo, orden_id, cantidad_entrada,"
                        " costo_unit_entrada, total_entrada, cantidad_saldo, costo_unit_saldo, total_saldo)"
                        " SELECT 1, '2025-12-31', 'entrada', ?, 100, 0.35, 35, cantidad_saldo + 100,"
                        " (total_saldo + 35) / (cantidad_saldo + 100), total_saldo + 35 FROM kardex_pt"
                        " WHERE producto_id = 1 ORDER BY id DESC LIMIT 1");
    k.bind(1, static_cast<int64_t>(g_orden_piso));
    k.exec();
    Sentencia(db, "UPDATE productos_terminados SET stock = stock + 100 WHERE id = 1").exec();
  });
}

// The rows a dispatch writes, by plain statements.
void piso_despacho() {
  transaccion([](Base& db) {
    Sentencia(db, "INSERT INTO despachos (producto_id, fecha, cantidad, documento, precio_venta, costo_unitario,"
            " costo_total) VALUES (1, '2025-12-31', 1, 'NE-PISO', NULL, 0.35, 0.35)").exec();
    const long long id = db.getLastInsertRowid();
    Sentencia k(db,
                        "INSERT INTO kardex_pt (producto_id, fecha, tipo, despacho_id, cantidad_salida,"
                        " costo_unit_salida, total_salida, cantidad_saldo, costo_unit_saldo, total_saldo)"
                        " SELECT 1, '2025-12-31', 'salida', ?, 1, 0.35, 0.35, cantidad_saldo - 1,"
                        " costo_unit_saldo, total_saldo - 0.35 FROM kardex_pt"
                        " WHERE producto_id = 1 ORDER BY id DESC LIMIT 1");
    k.bind(1, static_cast<int64_t>(id));
    k.exec();
    Sentencia(db, "UPDATE productos_terminados SET stock = stock - 1 WHERE id = 1").exec();
  });
}

const std::vector<AccionEscritura> kEscrituras = {
    {"entrada", "M1 entrada (registrar_entrada)",
     [] { registrar_entrada({g_material, 10, 3.5, "F-BENCH", "Proveedor", "2026-01-15", ""}); },
     [] { piso_movimiento(true); }},
    {"salida_peps", "M1 salida PEPS (registrar_salida)",
     [] { registrar_salida({g_material, 10, "2026-01-15", "ORD-020000"}); },
     [] { piso_movimiento(false); }, con_existencia},
    {"devolucion_proveedor", "M1 devolucion a proveedor (registrar_devolucion_proveedor)",
     [] { registrar_devolucion_proveedor({g_entrada_a_devolver, 5, "2026-01-15"}); },
     [] { piso_movimiento("devolucion_proveedor", g_entrada_a_devolver); }, con_que_devolver},
    {"devolucion_almacen", "M1 devolucion a almacen (registrar_devolucion_almacen)",
     [] { registrar_devolucion_almacen({g_salida_a_devolver, 5, "2026-01-15"}); },
     [] { piso_movimiento("devolucion_almacen", g_salida_a_devolver); }, con_que_devolver},
    {"material", "M1 material (guardar_material)", [] { guardar_material(std::nullopt, material_nuevo("BM")); },
     [] {
       const MaterialDatos d = material_nuevo("PISO");
       transaccion([&](Base& db) {
         Sentencia q(db,
                             "INSERT INTO materiales (codigo, descripcion, unidad_medida, tipo, categoria_id,"
                             " proveedor, precio_unitario_bs, stock_minimo, presentacion_comercial,"
                             " cantidad_por_presentacion) VALUES (?, ?, ?, ?, 1, ?, ?, ?, ?, ?)");
         q.bind(1, d.codigo);
         q.bind(2, d.descripcion);
         q.bind(3, d.unidad_medida);
         q.bind(4, d.tipo);
         q.bind(5, d.proveedor);
         q.bind(6, d.precio_unitario_bs);
         q.bind(7, d.stock_minimo);
         q.bind(8, d.presentacion_comercial);
         q.bind(9, d.cantidad_por_presentacion);
         q.exec();
       });
     }},
    {"parametros", "M0 parametros (save_parametros)", [] { save_parametros(parametros_con_un_cambio()); },
     [] {
       const auto valores = parametros_con_un_cambio();
       transaccion([&](Base& db) {
         Sentencia q(db, "UPDATE parametros_legales SET valor = ? WHERE clave = ?");
         for (const auto& [clave, texto] : valores) {
           q.reset();
           q.bind(1, std::stod(texto));
           q.bind(2, clave);
           q.exec();
         }
       });
     }},
    {"orden", "M4 orden (guardar_orden)",
     [] {
       guardar_orden(std::nullopt, {"OB-" + std::to_string(++g_serie), "PT-00001", "100", "2025-12-01",
                                    "2025-12", "abierta"});
     },
     [] {
       const std::string numero = "OP-" + std::to_string(++g_serie);
       transaccion([&](Base& db) {
         Sentencia q(db,
                             "INSERT INTO ordenes_produccion (numero, producto_id, cantidad, fecha_inicio,"
                             " estado, periodo_id) VALUES (?, 1, 100, '2025-12-01', 'abierta', 1)");
         q.bind(1, numero);
         q.exec();
       });
     }},
    {"boleta", "M2 boleta (save_bol)",
     [] { save_bol({"V-10000000", "2025-12-10", "8", "ORD-000001"}); },
     [] {
       transaccion([](Base& db) {
         Sentencia(db, "INSERT INTO boletas_trabajo (trabajador_id, orden_id, fecha, horas, costo_hora,"
                 " costo_total) VALUES (1, 1, '2025-12-10', 8, 5.03, 40.23)").exec();
       });
     }},
    {"presupuesto", "M3 presupuesto (save_pres)",
     [] { save_pres({"2025-12", "1", "1000", "horas_mod", "400"}); },
     [] {
       transaccion([](Base& db) {
         Sentencia(db, "INSERT INTO cif_presupuesto (periodo_id, cif_id, monto_presupuestado, base_actividad,"
                 " cantidad_base_presup) VALUES (1, 1, 1000, 'horas_mod', 400)").exec();
       });
     }},
    {"terminar", "M4 terminar orden (terminar_orden)",
     [] { terminar_orden({g_orden_a_terminar, "2025-12-31"}); }, piso_terminar, con_ordenes_a_terminar},
    {"despacho", "M4 despacho (registrar_despacho)",
     [] { registrar_despacho({"PT-00001", "1", "2025-12-31", "NE-BENCH", ""}); }, piso_despacho,
     con_producto_terminado},
    {"tasa", "M0 tasa BCV (register_tasa)", [] { register_tasa("2026-01-15", "37.5"); },
     [] {
       transaccion([](Base& db) {
         db.exec("INSERT INTO tasas_bcv (fecha, tasa_usd, fuente) VALUES ('2026-01-15', 37.5, 'manual')");
       });
     }},
};

// The page's write and its floor in turn, each timed on its own, so that a
// slow moment of the disk falls on both alike.
void BM_Escritura(benchmark::State& state, const AccionEscritura& e) {
  // A few untimed rounds first: the first writes after a fresh copy of the
  // base read its pages from disk, which would fall on the action alone.
  for (int i = 0; i < 5; ++i) {
    e.antes();
    e.accion();
    e.piso();
  }
  double total = 0, piso = 0;
  for (auto _ : state) {
    e.antes();
    auto t0 = Reloj::now();
    try {
      e.accion();
    } catch (const std::exception& ex) {
      g_fallos.push_back(std::string(e.nombre) + ": " + ex.what());
      state.SkipWithError(ex.what());
      return;
    }
    const double ms = ms_desde(t0);
    t0 = Reloj::now();
    e.piso();
    piso += ms_desde(t0);
    total += ms;
    state.SetIterationTime(ms / 1000);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["piso_ms"] = piso / n;
  state.counters["veces_piso"] = total / piso;
  g_escrituras[e.nombre] = {total / n, piso / n};
}

// ---- four clerks at once --------------------------------------------------------------

// Four processes record issues through the domain's own issue function on the
// same books, all at once: on the file they wait on SQLite's lock, on the
// server on the books' writers' lock. Each is this program again, started
// with kArgumentoHijo.
constexpr const char* kArgumentoHijo = "--tavik-proceso-de-salidas";
constexpr int kProcesos = 4;
constexpr int kSalidasPorProceso = 200;
constexpr double kCantidadSalida = 1;

// A clerk: opens the books named, records one untimed issue (its connection
// and statements made), says "listo", waits for the start (a byte on its
// input), then records n issues of the material timing each, and writes
// "<n> <slowest ms>". Exits 1 on any refusal, saying it.
int proceso_de_salidas(char** argv) {
  try {
    g_base.servidor = leer_motor();
    abrir_libros(argv[2]);
    const long long material = std::stoll(argv[3]);
    const int n = std::stoi(argv[4]);
    registrar_salida({material, kCantidadSalida, "2026-01-15", ""});
    std::printf("listo\n");
    std::fflush(stdout);
    char c = 0;
    if (read(0, &c, 1) != 1) throw std::runtime_error("sin senal de inicio");
    double peor = 0;
    for (int i = 0; i < n; ++i) {
      const auto t0 = Reloj::now();
      registrar_salida({material, kCantidadSalida, "2026-01-15", ""});
      peor = std::max(peor, ms_desde(t0));
    }
    std::printf("%d %.3f\n", n, peor);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_scale (proceso de salidas): %s\n", e.what());
    return 1;
  }
}

struct Proceso {
  pid_t pid = -1;
  int senal = -1;            // its input: the start
  std::FILE* voz = nullptr;  // its output: ready, then its figures
};

Proceso lanzar_proceso(long long material, int n) {
  int entrada[2], salida[2];
  // Not inherited by the other processes: each holds only its own ends.
  if (pipe2(entrada, O_CLOEXEC) != 0 || pipe2(salida, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t a;
  posix_spawn_file_actions_init(&a);
  posix_spawn_file_actions_adddup2(&a, entrada[0], 0);
  posix_spawn_file_actions_adddup2(&a, salida[1], 1);
  const std::string donde = g_base.servidor ? g_base.base_corrida : g_base.corrida.string();
  std::string a0 = "bench_scale", a1 = kArgumentoHijo, a2 = donde, a3 = std::to_string(material),
              a4 = std::to_string(n);
  char* args[] = {a0.data(), a1.data(), a2.data(), a3.data(), a4.data(), nullptr};
  Proceso p;
  const int rc = posix_spawn(&p.pid, "/proc/self/exe", &a, nullptr, args, environ);
  posix_spawn_file_actions_destroy(&a);
  close(entrada[0]);
  close(salida[1]);
  if (rc != 0) throw std::runtime_error("no se pudo iniciar un proceso de salidas");
  p.senal = entrada[1];
  p.voz = fdopen(salida[0], "r");
  return p;
}

// What a material's books say: its stock, the balance of its last kardex
// line, and how many issues it has.
struct EstadoMaterial {
  double stock = 0, saldo_kardex = 0;
  long long salidas = 0;
};
EstadoMaterial estado_material(long long material) {
  Conexion db = get_connection();
  Sentencia q(db,
              "SELECT m.stock_actual,"
              " (SELECT k.cantidad_saldo FROM kardex k WHERE k.material_id = m.id ORDER BY k.id DESC LIMIT 1),"
              " (SELECT COUNT(*) FROM movimientos_inventario v WHERE v.material_id = m.id AND v.tipo = 'salida')"
              " FROM materiales m WHERE m.id = ?");
  q.bind(1, static_cast<int64_t>(material));
  if (!q.executeStep()) throw std::runtime_error("material " + std::to_string(material) + " no existe");
  return {q.getColumn(0).getDouble(), q.getColumn(1).getDouble(), q.getColumn(2).getInt64()};
}

struct Ronda {
  double ms = 0;       // from the start to the last issue recorded
  double peor_ms = 0;  // the slowest single issue of any process
  int salidas = 0;     // timed ones
};

// One round: a process per material given (repeated: on the same one), each
// recording n issues; then every material's stock, kardex and issue count
// checked against what was recorded. Throws when an issue was lost.
Ronda ronda_de_salidas(const std::vector<long long>& materiales, int n) {
  std::map<long long, int> por_material;
  for (long long m : materiales) ++por_material[m];
  std::map<long long, EstadoMaterial> antes;
  for (const auto& [m, procesos] : por_material) {
    const double hace_falta = procesos * (n + 1) * kCantidadSalida;
    if (estado_material(m).stock < hace_falta + 10) {
      registrar_entrada({m, hace_falta + 100, 3.5, "F-CONCURRENCIA", "", "2026-01-15", ""});
    }
    antes[m] = estado_material(m);
  }
  std::vector<Proceso> ps;
  for (long long m : materiales) ps.push_back(lanzar_proceso(m, n));
  char linea[128];
  std::string fallo;
  for (Proceso& p : ps) {
    if (!std::fgets(linea, sizeof linea, p.voz) || std::string(linea) != "listo\n") fallo = "un proceso no arranco";
  }
  Ronda r;
  const auto t0 = Reloj::now();
  for (Proceso& p : ps) {
    (void)!write(p.senal, "y", 1);
    close(p.senal);
  }
  for (Proceso& p : ps) {
    int hechas = 0;
    double peor = 0;
    if (std::fgets(linea, sizeof linea, p.voz) && std::sscanf(linea, "%d %lf", &hechas, &peor) == 2) {
      r.salidas += hechas;
      r.peor_ms = std::max(r.peor_ms, peor);
    } else {
      fallo = "un proceso no termino sus salidas";
    }
  }
  r.ms = ms_desde(t0);
  for (Proceso& p : ps) {
    std::fclose(p.voz);
    int estado = 0;
    waitpid(p.pid, &estado, 0);
    if (!WIFEXITED(estado) || WEXITSTATUS(estado) != 0) fallo = "un proceso de salidas fallo";
  }
  if (!fallo.empty()) throw std::runtime_error(fallo);
  for (const auto& [m, procesos] : por_material) {
    const EstadoMaterial a = antes[m], d = estado_material(m);
    const long long esperadas = static_cast<long long>(procesos) * (n + 1);
    const bool ok = d.salidas - a.salidas == esperadas &&
                    std::fabs((a.stock - d.stock) - esperadas * kCantidadSalida) < 1e-6 &&
                    std::fabs(d.stock - d.saldo_kardex) < 1e-6;
    if (!ok) {
      char m_[256];
      std::snprintf(m_, sizeof m_,
                    "SALIDA PERDIDA en el material %lld: %lld salidas esperadas, %lld registradas; stock %.4f -> %.4f,"
                    " saldo del kardex %.4f",
                    m, esperadas, d.salidas - a.salidas, a.stock, d.stock, d.saldo_kardex);
      throw std::runtime_error(m_);
    }
  }
  return r;
}

struct Concurrencia {
  const char* clave;
  const char* nombre;
  bool mismo_material;
};
const std::vector<Concurrencia> kConcurrencias = {
    {"salidas_distintas", "4 procesos, salidas de 4 materiales", false},
    {"salidas_mismo", "4 procesos, salidas de 1 material", true},
};
struct CifraConcurrencia {
  double por_segundo = 0, peor_ms = 0;
};
std::map<std::string, CifraConcurrencia> g_concurrencia;

std::vector<long long> g_materiales_concurrencia;  // the four with most movements after g_material

void BM_Concurrencia(benchmark::State& state, const Concurrencia& c) {
  const std::vector<long long> materiales =
      c.mismo_material ? std::vector<long long>(kProcesos, g_materiales_concurrencia.at(0)) : g_materiales_concurrencia;
  double ms = 0, peor = 0;
  long long salidas = 0;
  for (auto _ : state) {
    try {
      const Ronda r = ronda_de_salidas(materiales, kSalidasPorProceso);
      ms += r.ms;
      salidas += r.salidas;
      peor = std::max(peor, r.peor_ms);
      state.SetIterationTime(r.ms / 1000);
    } catch (const std::exception& e) {
      g_fallos.push_back(std::string(c.nombre) + ": " + e.what());
      state.SkipWithError(e.what());
      break;
    }
  }
  if (salidas == 0) return;
  state.counters["salidas_por_s"] = static_cast<double>(salidas) / (ms / 1000);
  state.counters["peor_ms"] = peor;
  g_concurrencia[c.nombre] = {static_cast<double>(salidas) / (ms / 1000), peor};
}

// ---- memory and size -------------------------------------------------------------------

struct Memoria {
  std::string pagina;
  double mb = 0;
};
std::vector<Memoria> g_memoria;

// The resident memory of the process with the window showing each page.
void medir_memoria() {
  TavikCostSuite w;
  w.show();
  QApplication::processEvents();
  g_memoria.push_back({"Inicio", mb_residentes()});
  for (const Pagina& p : kPaginas) {
    w._navigate(p.clave);
    QApplication::processEvents();
    g_memoria.push_back({p.nombre, mb_residentes()});
  }
}

// Computations a page draws on demand, each with its target.
struct Calculo {
  const char* clave;
  const char* nombre;
  double meta_ms;
  std::function<void()> calcular;
};

std::map<std::string, std::pair<double, double>> g_calculos;

// Presses the restatement button of an open inflation page, painting the result.
void reajuste_en_pagina(const char* periodo) {
  static QWidget* anfitrion = nullptr;
  static M7Reajuste* pagina = nullptr;
  if (!pagina) {
    anfitrion = new QWidget;
    anfitrion->resize(1060, 720);
    auto* lay = new QVBoxLayout(anfitrion);
    pagina = new M7Reajuste(anfitrion, nullptr);
    lay->addWidget(pagina);
    anfitrion->show();
    pagina->tabs->setCurrentIndex(2);
    QApplication::processEvents();
  }
  QWidget* tab = pagina->tabs->widget(2);
  for (auto* c : tab->findChildren<LabelCombo*>()) c->combo->setCurrentText(periodo);
  for (auto* b : tab->findChildren<QPushButton*>()) {
    if (b->text() == "Calcular Reajuste Activos Fijos") b->click();
  }
  QApplication::processEvents();
  // The report's own lines are counted: lines() would turn each into text again.
  const auto* area = tab->findChild<ReportLines*>();
  if (!area || !area->has_report() || area->reporte().lineas.size() < 2) {
    throw std::runtime_error("el reajuste no se dibujo");
  }
}  // name: time, target

// The code of the product of a month's newest order (read once: the
// benchmark's untimed first call reads it).
const std::string& producto_de_la_ultima_orden(const char* periodo) {
  static const std::string codigo = [periodo] {
    Conexion db = get_connection();
    Sentencia q(db,
                        "SELECT p.codigo FROM ordenes_produccion o JOIN productos_terminados p ON p.id = o.producto_id"
                        " JOIN periodos pe ON pe.id = o.periodo_id WHERE pe.anio = ? AND pe.mes = ?"
                        " ORDER BY o.id DESC LIMIT 1");
    const std::string p = periodo;
    q.bind(1, std::stoi(p.substr(0, 4)));
    q.bind(2, std::stoi(p.substr(5, 2)));
    if (!q.executeStep()) throw std::runtime_error(std::string("sin ordenes en ") + periodo);
    return q.getColumn(0).getString();
  }();
  return codigo;
}

const std::vector<Calculo> kCalculos = {
    // Every active worker of the fill (500 at scale 1): the payroll replaced and stored.
    {"nomina", "M2 calcular nomina (calc_nomina)", 200, [] { calc_nomina("2025-12"); }},
    {"variacion", "M3 variacion (calc_var)", 20, [] { calc_var("2025-12"); }},
    // An order of the middle of the books, with its tagged issues and tickets.
    {"hoja", "M4 hoja de costo (calc_hoja)", 100, [] { calc_hoja(g_orden_media); }},
    // The month of about 40,000 movements (llenar_mes_medido) and the five before it.
    {"estado", "M5 estado de costos (gen_estado)", 100, [] { gen_estado(kMesMedido); }},
    {"dashboard", "M5 dashboard (gen_dash)", 100, [] { gen_dash(kMesMedido); }},
    {"comparativo", "M5 comparativo (gen_comp)", 100, [] { gen_comp(); }},
    // The first product's structure in the last month of the fill, with its orders.
    {"estructura", "M6 estructura (gen_estructura)", 100, [] { gen_estructura("2025-12", "PT-00001"); }},
    // The structure of the product of the month's newest order: its own costs
    // and its share of the month's indirect costs among all the month's orders.
    {"estructura_orden", "M6 estructura con orden (gen_estructura)", 100,
     [] { gen_estructura("2025-12", producto_de_la_ultima_orden("2025-12")); }},
    // Every asset of the fill (2,000 at scale 1): restated, its rows replaced and stored.
    {"reajuste", "M7 reajuste (calc_reajuste_af)", 300, [] { calc_reajuste_af("2025-12"); }},
    // The same run as the page does it: computed, stored and drawn.
    {"reajuste_pagina", "M7 reajuste dibujado (pagina)", 300, [] { reajuste_en_pagina("2025-12"); }},
};

// The kardex of 100,000 lines on the screen and in its two files.
const std::vector<Calculo> kKardexGrande = {
    {"kardex_pantalla", "M1 kardex 100.000 lineas en pantalla", 100, kardex_en_pagina},
    {"kardex_xlsx", "M1 kardex 100.000 lineas a .xlsx", 2000, [] { exportar_kardex(true); }},
    {"kardex_csv", "M1 kardex 100.000 lineas a CSV", 2000, [] { exportar_kardex(false); }},
};

// ---- reports on paper, beside the same report on screen ---------------------------

// A kardex of 100,000 lines (receipts and issues in turn), as a report.
const Reporte& kardex_largo() {
  static const Reporte r = [] {
    std::vector<KardexLinea> lineas;
    lineas.reserve(100000);
    double saldo = 0;
    for (int i = 0; i < 100000; ++i) {
      KardexLinea k;
      k.fecha = "2025-" + std::string(i % 12 < 9 ? "0" : "") + std::to_string(i % 12 + 1) + "-15";
      const bool entrada = i % 2 == 0;
      k.tipo = entrada ? "entrada" : "salida";
      if (entrada) {
        k.cantidad_entrada = 10;
        k.costo_unit_entrada = 3.5;
        k.total_entrada = 35;
        saldo += 10;
      } else {
        k.cantidad_salida = 5;
        k.costo_unit_salida = 3.5;
        k.total_salida = 17.5;
        saldo -= 5;
      }
      k.cantidad_saldo = saldo;
      k.costo_unit_saldo = 3.5;
      k.total_saldo = saldo * 3.5;
      lineas.push_back(std::move(k));
    }
    return reporte_kardex("MP-BENCH", "Material de prueba", lineas);
  }();
  return r;
}

QString ruta_pdf(const char* nombre) { return QDir::temp().filePath(QString("tavik_bench_%1.pdf").arg(nombre)); }

// The statement drawn by the page's renderer, as the reports page draws it.
void estado_en_pantalla() {
  static ReportLines* area = [] {
    auto* a = new ReportLines(nullptr, 380, 12);
    a->setFixedWidth(640);
    a->show();
    return a;
  }();
  area->draw(reporte_estado(gen_estado(kMesMedido)));
  QApplication::processEvents();
}

// The kardex's rows in the kardex view's table, as the inventory page fills it.
void kardex_en_pantalla() {
  static ScrollableTable* tabla = [] {
    auto* t = new ScrollableTable(nullptr,
                                  {"Fecha", "Tipo", "Ent.Cant", "Ent.C.U.", "Ent.Total", "Sal.Cant", "Sal.C.U.",
                                   "Sal.Total", "Saldo", "C.U.Saldo", "Total Saldo"},
                                  {80, 50, 70, 70, 90, 70, 70, 90, 80, 80, 90}, 350);
    t->show();
    return t;
  }();
  tabla->clear_rows();
  std::vector<TableRow> rows;
  rows.reserve(100000);
  for (const LineaReporte& l : kardex_largo().lineas) {
    if (l.tipo != TipoLinea::fila) continue;
    QStringList celdas;
    celdas.reserve(static_cast<qsizetype>(l.celdas.size()));
    for (const CeldaReporte& c : l.celdas) celdas << qs(c.texto);
    rows.push_back({std::move(celdas), QVariant(), nullptr});
  }
  tabla->add_rows(std::move(rows));
  QApplication::processEvents();
}

const Membrete kMembreteBench{"Empresa de prueba C.A.", "J-00000000-0", "2026-01-31"};

const std::vector<Calculo> kDocumentos = {
    {"estado_pantalla", "M5 estado de costos en pantalla", 100, [] { estado_en_pantalla(); }},
    {"estado_pdf", "M5 estado de costos a PDF", 1000,
     [] { escribir_pdf(reporte_estado(gen_estado(kMesMedido)), ruta_pdf("estado"), kMembreteBench); }},
    {"kardex_pantalla", "M1 kardex 100,000 lineas en pantalla", 2000, [] { kardex_en_pantalla(); }},
    {"kardex_pdf", "M1 kardex 100,000 lineas a PDF", 60000,
     [] { escribir_pdf(kardex_largo(), ruta_pdf("kardex"), kMembreteBench); }},
};

// ---- choosers -------------------------------------------------------------------------------

// A chooser on a shown window, answering the last key of a text typed into
// it: the search through the index and the list of matches painted.
struct BuscadorEnVentana {
  QWidget ventana;
  Buscador* b;
  explicit BuscadorEnVentana(Catalogo c) {
    ventana.resize(700, 400);
    b = new Buscador(&ventana, "Buscar", c, 300);
    ventana.show();
    QApplication::processEvents();
  }
};

void teclear_ultima(Catalogo c, const QString& texto) {
  // Kept open to the end of the process, as a page keeps its choosers.
  static auto& abiertos = *new std::map<Catalogo, std::unique_ptr<BuscadorEnVentana>>;
  auto& v = abiertos[c];
  if (!v) v = std::make_unique<BuscadorEnVentana>(c);
  QLineEdit* e = v->b->entry;
  e->setText(texto.chopped(1));
  const QString tecla = texto.right(1);
  QKeyEvent pulsa(QEvent::KeyPress, 0, Qt::NoModifier, tecla);
  QKeyEvent suelta(QEvent::KeyRelease, 0, Qt::NoModifier, tecla);
  QApplication::sendEvent(e, &pulsa);
  QApplication::sendEvent(e, &suelta);
  QApplication::processEvents();
  if (e->text() != texto) throw std::runtime_error("el buscador no recibio la tecla");
}

const std::vector<Calculo> kBuscadores = {
    {"ordenes_prefijo", "Buscador de ordenes: prefijo ORD-0001", 30,
     [] { teclear_ultima(Catalogo::orden, "ORD-0001"); }},
    {"ordenes_descripcion", "Buscador de ordenes: parte del producto", 30,
     [] { teclear_ultima(Catalogo::orden, "terminado 0001"); }},
    {"ordenes_nada", "Buscador de ordenes: sin coincidencias", 30,
     [] { teclear_ultima(Catalogo::orden, "zzq"); }},
    {"materiales_prefijo", "Buscador de materiales: prefijo MP-0001", 30,
     [] { teclear_ultima(Catalogo::material, "MP-0001"); }},
    {"materiales_nada", "Buscador de materiales: sin coincidencias", 30,
     [] { teclear_ultima(Catalogo::material, "zzq"); }},
};

// A list refilled as the user types in its filter: one material (few of
// them match), a common text (many match), a whole invoice or order, nothing.
const std::vector<Calculo> kListasFiltradas = {
    {"entradas_material", "Lista de entradas: material MP-0001", 100,
     [] { ultimas_entradas({"MP-0001", ULTIMOS_MOVIMIENTOS}); }},
    {"entradas_amplio", "Lista de entradas: texto comun MP-", 100,
     [] { ultimas_entradas({"MP-", ULTIMOS_MOVIMIENTOS}); }},
    {"entradas_factura", "Lista de entradas: factura f-0000123", 100,
     [] { ultimas_entradas({"f-0000123", ULTIMOS_MOVIMIENTOS}); }},
    {"entradas_nada", "Lista de entradas: sin coincidencias", 100,
     [] { ultimas_entradas({"zzq", ULTIMOS_MOVIMIENTOS}); }},
    {"salidas_orden", "Lista de salidas: orden ORD-000123", 100,
     [] { ultimas_salidas({"ORD-000123", ULTIMOS_MOVIMIENTOS}); }},
    {"boletas_trabajador", "Lista de boletas: trabajador V-1000", 100,
     [] { load_bols({"V-1000", kBoletasListadas}); }},
    {"boletas_nada", "Lista de boletas: sin coincidencias", 100, [] { load_bols({"zzq", kBoletasListadas}); }},
    {"ordenes_periodo", "Lista de ordenes: periodo 2025-06", 100,
     [] { listar_ordenes({"2025-06", kOrdenesListadas}); }},
    {"ordenes_nada", "Lista de ordenes: sin coincidencias", 100, [] { listar_ordenes({"zzq", kOrdenesListadas}); }},
    {"trabajadores_nada", "Lista de trabajadores: sin coincidencias", 100, [] { load_trabs({"zzq", kFilasLista}); }},
};

void BM_Calculo(benchmark::State& state, const Calculo& c) {
  double total = 0;
  try {
    c.calcular();  // untimed: pages warm
    for (auto _ : state) {
      const auto t0 = Reloj::now();
      c.calcular();
      const double ms = ms_desde(t0);
      total += ms;
      state.SetIterationTime(ms / 1000.0);
    }
  } catch (const std::exception& e) {
    g_fallos.push_back(std::string(c.nombre) + ": " + e.what());
    state.SkipWithError(e.what());
    return;
  }
  g_calculos[c.nombre] = {total / static_cast<double>(state.iterations()), c.meta_ms};
}

// ---- imports ------------------------------------------------------------------------------

// Files as a plant brings them on its first day. Each timed run reads,
// previews and imports its files under codes of its own, so every run writes
// the same rows into the books of ten years.
struct Importacion {
  const char* clave;
  const char* nombre;
  double meta_ms;
  int filas;  // rows each file holds
  std::function<std::vector<std::pair<TipoImportacion, std::string>>(int serie)> archivos;
};

std::string csv_materiales(int serie, int n) {
  std::string s = "codigo;descripcion;unidad;tipo;categoria;proveedor;precio_bs;stock_minimo\n";
  for (int i = 1; i <= n; ++i) {
    s += "IM" + std::to_string(serie) + "-" + std::to_string(i) + ";Material importado " + std::to_string(i) +
         ";Kg;directo;Materia Prima;Proveedor;" + std::to_string(i % 97) + ",5;10\n";
  }
  return s;
}

std::string csv_saldos(int serie, int n) {
  std::string s = "codigo;cantidad;costo_unitario;fecha\n";
  for (int i = 1; i <= n; ++i) {
    s += "IM" + std::to_string(serie) + "-" + std::to_string(i) + ";" + std::to_string(100 + i % 50) + ";" +
         std::to_string(i % 97) + ",25;2026-01-01\n";
  }
  return s;
}

std::string csv_trabajadores(int serie, int n) {
  std::string s = "cedula;nombre;cargo;tipo_mo;fecha_ingreso;salario_basico;riesgo_ivss\n";
  for (int i = 1; i <= n; ++i) {
    s += "E" + std::to_string(serie) + "-" + std::to_string(i) + ";Trabajador " + std::to_string(i) +
         ";Operador;" + (i % 5 ? "MOD" : "MOI") + ";2024-01-15;" + std::to_string(500 + i) + ".50;medio\n";
  }
  return s;
}

const std::vector<Importacion> kImportaciones = {
    {"materiales_y_saldos", "Importar 5,000 materiales y sus saldos", 3000, 5000,
     [](int serie) {
       return std::vector<std::pair<TipoImportacion, std::string>>{
           {TipoImportacion::materiales, csv_materiales(serie, 5000)},
           {TipoImportacion::saldos_iniciales, csv_saldos(serie, 5000)}};
     }},
    {"trabajadores", "Importar 500 trabajadores", 1000, 500,
     [](int serie) {
       return std::vector<std::pair<TipoImportacion, std::string>>{
           {TipoImportacion::trabajadores, csv_trabajadores(serie, 500)}};
     }},
};

void BM_Importacion(benchmark::State& state, const Importacion& im) {
  static int serie = 0;
  double total = 0;
  for (auto _ : state) {
    const auto archivos = im.archivos(++serie);  // untimed: the files the user brings
    const auto t0 = Reloj::now();
    try {
      for (const auto& [tipo, texto] : archivos) {
        const ArchivoCsv a = leer_csv(texto);
        vista_previa(tipo, a, {});
        const ResultadoImportacion r = importar(tipo, a, {});
        if (r.nuevas != im.filas) throw std::runtime_error(std::string(titulo_importacion(tipo)) + ": " + r.resumen());
      }
    } catch (const std::exception& ex) {
      state.SkipWithError(ex.what());
      break;
    }
    const double ms = ms_desde(t0);
    total += ms;
    state.SetIterationTime(ms / 1000.0);
  }
  g_calculos[im.nombre] = {total / static_cast<double>(state.iterations()), im.meta_ms};
}

void resumen(double primer_arranque_ms) {
  auto marca = [](bool ok) { return ok ? "ok" : "FUERA DE META"; };
  std::printf("\n==== bench_scale: escala %s, %s ====\n", g_base.etiqueta.c_str(), libros_abiertos().c_str());
  std::printf("Tamano de la base: %.1f MB\n", mb_base());
  std::printf("Movimientos del mes %s: %lld\n", kMesMedido, g_movimientos_mes);
  std::printf("Primer arranque del proceso (incluye cargar fuentes y estilo): %.1f ms\n", primer_arranque_ms);
  for (const auto& [nombre, c] : g_arranque) {
    std::printf("%-44s %8.1f ms   meta < 300 ms   %s\n", nombre.c_str(), c.ms, marca(c.ms < 300));
  }
  for (const auto& [nombre, c] : g_paginas) {
    std::printf("Abrir %-38s %8.1f ms   meta < 100 ms   %s\n", (nombre + " (todas las pestanas)").c_str(), c.ms,
                marca(c.ms < 100));
  }
  for (const auto& [nombre, c] : g_escrituras) {
    const double veces = c.piso_ms > 0 ? c.ms / c.piso_ms : 0;
    std::printf("%-44s %8.2f ms   piso %6.2f ms   %.2fx   meta <= 2x   %s\n", nombre.c_str(), c.ms, c.piso_ms,
                veces, marca(veces <= 2));
  }
  for (const auto& [nombre, c] : g_calculos) {
    std::printf("%-44s %8.2f ms   meta < %.0f ms   %s\n", nombre.c_str(), c.first, c.second,
                marca(c.first < c.second));
  }
  for (const auto& [nombre, c] : g_concurrencia) {
    std::printf("%-44s %8.0f salidas/s   la mas lenta %7.2f ms\n", nombre.c_str(), c.por_segundo, c.peor_ms);
  }
  for (const std::string& f : g_fallos) std::printf("FALLO: %s\n", f.c_str());
  const Memoria* mayor = nullptr;
  for (const Memoria& m : g_memoria) {
    std::printf("Memoria residente con %-22s %8.1f MB\n", (m.pagina + " abierta").c_str(), m.mb);
    if (!mayor || m.mb > mayor->mb) mayor = &m;
  }
  if (mayor) std::printf("Mayor memoria residente: %.1f MB (%s)\n", mayor->mb, mayor->pagina.c_str());
}

QtMessageHandler g_mensajes = nullptr;

// The offscreen platform warns about size hints at every shown window; the
// figures would drown in it.
void filtrar_mensajes(QtMsgType tipo, const QMessageLogContext& ctx, const QString& texto) {
  if (texto.contains("propagateSizeHints")) return;
  if (g_mensajes) g_mensajes(tipo, ctx, texto);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == kArgumentoHijo) return proceso_de_salidas(argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  g_mensajes = qInstallMessageHandler(filtrar_mensajes);
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  apply_app_theme(app);
  benchmark::Initialize(&argc, argv);

  double primer_arranque = 0;
  try {
    preparar_base();
    llenar_mes_medido();
    llenar_kardex_grande();
    primer_arranque = abrir_ventana();
    Conexion db = get_connection();
    g_material = db.execAndGet(
        "SELECT material_id FROM movimientos_inventario GROUP BY material_id ORDER BY COUNT(*) DESC, material_id LIMIT 1")
                     .getInt64();
    // A fixed number would name no order at a small scale, which the sheet refuses.
    g_orden_media = db.execAndGet(
        "SELECT numero FROM ordenes_produccion ORDER BY id LIMIT 1 "
        "OFFSET (SELECT COUNT(*) / 2 FROM ordenes_produccion)").getString();
    // One finished order makes the statement value work in process: the
    // sheets of every order still open at both ends of the measured month.
    {
      // Not the written benchmarks' material: its bare rows leave its stock
      // and kardex apart, and the check after the clerks compares them.
      Sentencia q(db,
                  "SELECT material_id FROM movimientos_inventario WHERE material_id <> ? GROUP BY material_id"
                  " ORDER BY COUNT(*) DESC, material_id LIMIT ?");
      q.bind(1, static_cast<int64_t>(g_material));
      q.bind(2, kProcesos);
      while (q.executeStep()) g_materiales_concurrencia.push_back(q.getColumn(0).getInt64());
    }
    con_producto_terminado();
    medir_memoria();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_scale: %s\n", e.what());
    return 1;
  }

  benchmark::RegisterBenchmark("Arranque", BM_Arranque)
      ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
  for (const Pagina& p : kPaginas) {
    benchmark::RegisterBenchmark((std::string("AbrirPagina/") + p.nombre).c_str(), BM_AbrirPagina, p)
        ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
  }
  for (const AccionEscritura& e : kEscrituras) {
    benchmark::RegisterBenchmark((std::string("AccionEscritura/") + e.clave).c_str(), BM_Escritura, e)
        ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);
  }
  for (const Concurrencia& c : kConcurrencias) {
    benchmark::RegisterBenchmark((std::string("Concurrencia/") + c.clave).c_str(), BM_Concurrencia, c)
        ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
  }
  for (const Calculo& c : kCalculos) {
    benchmark::RegisterBenchmark((std::string("Calculo/") + c.clave).c_str(), BM_Calculo, c)
        ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
  }
  for (const Importacion& im : kImportaciones) {
    benchmark::RegisterBenchmark((std::string("Importacion/") + im.clave).c_str(), BM_Importacion, im)
        ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
  }
  for (const Calculo& c : kKardexGrande) {
    benchmark::RegisterBenchmark((std::string("KardexGrande/") + c.clave).c_str(), BM_Calculo, c)
        ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
  }
  for (const Calculo& c : kBuscadores) {
    benchmark::RegisterBenchmark((std::string("Buscador/") + c.clave).c_str(), BM_Calculo, c)
        ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
  }
  for (const Calculo& c : kListasFiltradas) {
    benchmark::RegisterBenchmark((std::string("ListaFiltrada/") + c.clave).c_str(), BM_Calculo, c)
        ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
  }
  for (const Calculo& c : kDocumentos) {
    benchmark::RegisterBenchmark((std::string("Documento/") + c.clave).c_str(), BM_Calculo, c)
        ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  resumen(primer_arranque);
  return g_fallos.empty() ? 0 : 1;
}
