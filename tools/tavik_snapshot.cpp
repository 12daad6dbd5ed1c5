// Renders the main window on a fresh database, offscreen, and writes a PNG of
// the home page and of every tab of every module page into a folder:
//   tavik_snapshot <folder>
// It is how the program is looked at without a display.
#include <QKeyEvent>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <functional>
#include <map>

#include "costing/config.h"
#include "costing/inventory.h"
#include "costing/labor.h"
#include "costing/payroll.h"
#include "costing/overhead.h"
#include "costing/production.h"
#include "costing/terminados.h"
#include "costing/reajuste.h"
#include "costing/reports.h"
#include "costing/sundde.h"
#include "costing/usuarios.h"
#include "main_window.h"
#include "utils/common.h"
#include "utils/arranque.h"
#include "utils/database.h"
#include "utils/graficos.h"
#include "utils/importar_dialogo.h"
#include "utils/documento.h"
#include "utils/page.h"
#include "utils/servidor_dialogo.h"

namespace {

// Production: departments in process order, two products with their bills of
// materials (one holds the same material on two lines) and the orders that the
// seeded issues are tagged with.
void seed_produccion() {
  using namespace tavik;
  guardar_departamento(std::nullopt, {"Impresion", "2", "160", "SI"});
  guardar_departamento(std::nullopt, {"Preprensa", "1", "", "NO"});
  guardar_departamento(std::nullopt, {"Troquelado y Empaque", "3", "176", "SI"});

  guardar_producto(std::nullopt, {"PROD-001", "Etiqueta autoadhesiva 500ml", "Millar"});
  guardar_producto(std::nullopt, {"PROD-002", "Caja plegadiza impresa 40x30 cm", "Caja"});
  agregar_bom({"PROD-001 - Etiqueta autoadhesiva 500ml", "MP-001", "0.25"});
  agregar_bom({"PROD-001 - Etiqueta autoadhesiva 500ml", "MP-002", "0.015"});
  agregar_bom({"PROD-001 - Etiqueta autoadhesiva 500ml", "MP-001", "0.05"});
  agregar_bom({"PROD-002 - Caja plegadiza impresa 40x30 cm", "EM-001", "1"});
  agregar_bom({"PROD-002 - Caja plegadiza impresa 40x30 cm", "MP-002", "0.02"});

  guardar_orden(std::nullopt, {"ORD-001", "PROD-001", "100", "2026-02-02", "2026-02", "en_proceso"});
  guardar_orden(std::nullopt, {"ORD-002", "PROD-002", "250", "2026-02-09", "2026-02", "abierta"});
  guardar_orden(std::nullopt, {"ORD-003", "PROD-001", "1500.5", "2026-03-01", "2026-03", "abierta"});
}

// The date `dias` days before today, YYYY-MM-DD.
std::string hace_dias(int dias) {
  const std::chrono::year_month_day d{std::chrono::sys_days(tavik::hoy_local()) -
                                      std::chrono::days(dias)};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(d.year()),
                static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()));
  return buf;
}

// Labor: a few workers in two departments, tickets before and after the
// payroll of the newest period. The worked example is Maria (600.00, hired
// 90 days ago, risk minimo: 958.00 a month, 5.0283 an hour) and Jose (the same
// salary, risk maximo, three years of service: 975.00, 5.1176).
void seed_mano_obra() {
  using namespace tavik;
  const std::vector<std::string> deptos = get_dep_nombres();
  for (const char* nombre : {"Produccion", "Mantenimiento"}) {
    if (std::find(deptos.begin(), deptos.end(), nombre) == deptos.end())
      guardar_departamento(std::nullopt, {nombre, "", "", "SI"});
  }
  const std::string periodo = get_periodos().front();
  // Tickets name an order; one is made here unless the production sample has it.
  bool hay_orden = false;
  for (const std::string& o : get_ord_list()) hay_orden = hay_orden || o.rfind("ORD-001 - ", 0) == 0;
  if (!hay_orden) {
    guardar_producto(std::nullopt, {"PT-001", "Pan de molde 500 g", "Und"});
    guardar_orden(std::nullopt, {"ORD-001", "PT-001 - Pan de molde 500 g", "200", "", periodo,
                                 "abierta"});
  }

  auto trabajador = [](const char* cedula, const char* nombre, const char* cargo,
                       const char* depto, const char* tipo, const std::string& ingreso,
                       const char* salario, const char* riesgo) {
    TrabajadorForm f;
    f.cedula = cedula;
    f.nombre = nombre;
    f.cargo = cargo;
    f.departamento = depto;
    f.tipo_mo = tipo;
    f.fecha_ingreso = ingreso;
    f.salario = salario;
    f.riesgo_ivss = riesgo;
    save_trab(std::nullopt, f);
  };
  trabajador("V-12345678", "Maria Gonzalez", "Operadora", "Produccion", "MOD", hace_dias(90),
             "600", "minimo");
  trabajador("V-14785236", "Jose Rodriguez", "Soldador", "Produccion", "MOD",
             hace_dias(3 * 365 + 30), "600", "maximo");
  trabajador("V-9876543", "Carmen Lucia Fernandez Aguilar", "Supervisora", "Mantenimiento", "MOI",
             "2019-03-01", "1250.50", "medio");
  trabajador("V-20111222", "Luis Martinez", "Almacenista", "Mantenimiento", "MOI", "2023-06-15",
             "480", "minimo");

  auto boleta = [](const char* trab, const std::string& fecha, const char* horas, const char* orden) {
    save_bol({trab, fecha, horas, orden});
  };
  // Before the payroll a ticket is priced at the basic salary (3.1493 an hour).
  boleta("V-12345678 - Maria Gonzalez", hace_dias(3), "8", "ORD-001");
  calc_nomina(periodo);
  boleta("V-12345678 - Maria Gonzalez", hace_dias(2), "8", "ORD-001");
  boleta("V-14785236 - Jose Rodriguez", hace_dias(2), "6.5", "ORD-001");
  boleta("V-20111222 - Luis Martinez", hace_dias(1), "4", "");
}

// Overhead: four concepts of each behaviour, budget lines of two months and
// the actual amounts of February, which run above its budget.
void seed_cif() {
  using namespace tavik;
  auto depto = [](const char* nombre, const char* orden) {
    DepartamentoForm d;
    d.nombre = nombre;
    d.orden_secuencia = orden;
    guardar_departamento(std::nullopt, d);
  };
  depto("Mezclado", "1");
  depto("Empaque", "2");
  auto concepto = [](const char* descripcion, const char* tipo, const char* unidad,
                     const char* costo, const char* cuenta) {
    ConceptoForm f;
    f.descripcion = descripcion;
    f.tipo = tipo;
    f.unidad_medida = unidad;
    f.costo_por_unidad = costo;
    f.cuenta_contable = cuenta;
    return cif_label(save_cat(f), descripcion);
  };
  const std::string luz = concepto("Energia Electrica", "variable", "Bs/Kwh", "0.85", "5.1.01");
  const std::string dep = concepto("Depreciacion Maquinaria", "fijo", "Bs/mes", "", "5.1.02");
  const std::string alq = concepto("Alquiler de Planta", "fijo", "Bs/mes", "1500", "5.1.03");
  const std::string man = concepto("Mantenimiento", "semivariable", "Bs/hora", "12.5", "5.1.04");
  auto pres = [](const char* periodo, const std::string& cif, const char* monto,
                 const char* cantidad) {
    save_pres(PresupuestoForm{periodo, cif, monto, "horas_mod", cantidad});
  };
  pres("2026-01", luz, "1100", "380");
  pres("2026-01", dep, "800", "380");
  pres("2026-02", luz, "1200", "400");
  pres("2026-02", dep, "800", "400");
  pres("2026-02", alq, "1500", "400");
  pres("2026-02", man, "300", "0");
  auto real = [](const std::string& cif, const char* depto_nombre, const char* monto,
                 const char* fecha, const char* detalle) {
    save_real(RealForm{"2026-02", cif, depto_nombre, monto, fecha, detalle});
  };
  real(luz, "Mezclado", "1350.40", "2026-02-27", "Factura Corpoelec");
  real(dep, "General", "800", "2026-02-28", "Depreciacion mensual");
  real(alq, "General", "1500", "2026-02-01", "Canon febrero");
  real(man, "Empaque", "420.75", "2026-02-18", "Cambio de correas");
}

// Reports: the payroll of February, the month the road of ORD-001 runs in
// (receipts and issues tagged with it, its budget and actual overhead), and of
// January, so the statement, the dashboard and the comparison have figures.
void seed_reportes() {
  using namespace tavik;
  calc_nomina("2026-01");
  calc_nomina("2026-02");
}

// Inflation adjustment: the indices of a few months (February's published
// 200 corrected to 210), four assets restated at February's close: one
// bought before the previous close (restated from it), one depreciated beyond
// its cost and one bought at a higher index (both lose), one without an
// acquisition date; and equity items of both signs of difference.
void seed_reajuste() {
  using namespace tavik;
  save_inpc({"2025", "1", "100", ""});
  save_inpc({"2025", "2", "104.5", ""});
  save_inpc({"2025", "6", "125.5", "BCV"});
  save_inpc({"2026", "1", "180.25", ""});
  save_inpc({"2026", "2", "200", ""});
  save_inpc({"2026", "2", "210", "Revision"}, true);
  save_af(std::nullopt, {"Maquinaria", "Prensa Offset Heidelberg GTO 52", "2025-01-15", "120", "15000", "4000", "100"});
  save_af(std::nullopt, {"Vehiculos", "Camion de reparto", "2025-06-10", "60", "8000", "9000", "125.5"});
  save_af(std::nullopt, {"Mobiliario", "Escritorios de oficina", "2026-01-20", "120", "2400", "100", "250"});
  save_af(std::nullopt, {"Herramientas", "Juego de llaves", "", "60", "500", "50", "150"});
  save_pf({"2026-02", "Capital Social", "patrimonio", "50000", "75000"});
  save_pf({"2026-02", "Reserva Legal", "patrimonio", "5000", "7500"});
  save_pf({"2026-02", "Inventario de materia prima", "activo_no_monetario", "12000", "18000"});
  save_pf({"2026-02", "Anticipo recibido", "pasivo_no_monetario", "3000", "2750"});
}

// Sample records so that lists and tables have something to show. Each module
// adds its own records here through its domain functions.
void seed_demo_data() {
  using namespace tavik;
  register_tasa("2026-02-02", "36.5");
  register_tasa("2026-02-03", "36.72");
  register_tasa("2026-02-04", "37.0125");
  // Materials: the worked example runs on MP-001 (receipts 100 @ 2.00 and
  // 50 @ 2.60, issues of 120 and 20 by the seeded method, PEPS).
  auto material = [](const char* codigo, const char* descripcion, const char* unidad,
                     const char* tipo, const char* categoria, double precio) {
    MaterialDatos d;
    d.codigo = codigo;
    d.descripcion = descripcion;
    d.unidad_medida = unidad;
    d.tipo = tipo;
    d.categoria = categoria;
    d.precio_unitario_bs = precio;
    return guardar_material(std::nullopt, d);
  };
  const long long harina = material("MP-001", "Harina de trigo", "Kg", "directo", "Materia Prima", 2);
  const long long tinta = material("MP-002", "Tinta offset negra", "Kg", "directo", "Tintas", 18.5);
  const long long caja = material("EM-001", "Caja corrugada 40x30", "Und", "indirecto",
                                  "Material de Empaque", 1.2);
  const long long guantes = material("IN-001", "Guantes de nitrilo", "Caja", "indirecto", "Insumos Varios", 9.75);

  auto entrada = [](long long id, double cantidad, double costo, const char* fecha, const char* factura) {
    EntradaDatos e;
    e.material_id = id;
    e.cantidad = cantidad;
    e.costo_unitario = costo;
    e.fecha = fecha;
    e.factura = factura;
    e.proveedor = "Distribuidora Centro";
    registrar_entrada(e);
  };
  auto salida = [](long long id, double cantidad, const char* fecha, const char* nota) {
    registrar_salida({id, cantidad, fecha, nota});
  };
  // Bought in January and not used: February's statement opens with it on hand.
  entrada(guantes, 40, 9.75, "2026-01-20", "F-0000");
  entrada(harina, 100, 2.00, "2026-02-01", "F-0001");
  entrada(harina, 50, 2.60, "2026-02-05", "F-0002");
  entrada(tinta, 20, 18.5, "2026-02-03", "F-0003");
  entrada(caja, 500, 1.2, "2026-02-04", "F-0004");
  salida(harina, 120, "2026-02-10", "ORD-001");
  salida(harina, 20, "2026-02-12", "ORD-002");
  salida(tinta, 4.5, "2026-02-11", "ORD-001");
  salida(caja, 150, "2026-02-12", "Despacho");
  seed_produccion();
  seed_mano_obra();
  seed_cif();
  seed_reportes();
  seed_reajuste();
  // ORD-001 is finished at the month's end and part of it dispatched.
  try {
    terminar_orden({"ORD-001", ""});  // today: its tickets run up to this week
    registrar_despacho({"PROD-001", "60", "", "FAC-0101", "45"});
  } catch (const EntradaInvalida& e) {
    std::fprintf(stderr, "seed: %s\n", e.what());
  }
}

// What a user does on a tab before it shows anything worth looking at, by
// page key and tab title.
using TabAction = std::function<void(QWidget* tab)>;

void click(QWidget* tab, const QString& text) {
  for (auto* b : tab->findChildren<QPushButton*>()) {
    if (b->text() == text) b->click();
  }
}

const std::map<std::pair<QString, QString>, TabAction>& tab_actions() {
  static const std::map<std::pair<QString, QString>, TabAction> actions = {
      // The dialog that names a server, as a user who chose one before finds it.
      {{"m0", "Servidor"},
       [](QWidget* tab) {
         auto* d = new tavik::ServidorDialogo(tab, "Conectar a Servidor",
                                              tavik::DatosServidor{"servidor.planta.local", "5432", "tavik", "ana"});
         d->setAttribute(Qt::WA_DeleteOnClose);
         d->show();
       }},
      // The import dialog over a small file: new rows, a code already in
      // the catalog and two refused lines.
      {{"m1", "Catalogo Materiales"},
       [](QWidget* tab) {
         static QTemporaryDir dir;
         const QString ruta = dir.filePath("materiales.csv");
         QFile f(ruta);
         if (!f.open(QIODevice::WriteOnly)) return;
         f.write("Codigo;Descripcion;Unidad;Tipo;Proveedor;Precio Bs;Stock Minimo\r\n"
                 "MP-101;Carton corrugado;Lamina;directo;Cartones C.A.;2,35;100\r\n"
                 "MP-102;Pegamento blanco;Galon;indirecto;Quimicos S.A.;18,90;5\r\n"
                 "MP-001;Harina de trigo;Kg;directo;Molinos;1,10;50\r\n"
                 "MP-103;;Und;directo;;1;0\r\n"
                 "MP-104;Tinta negra;Lts;otro;;45;2\r\n"
                 "MP-105;\"Papel bond; carta\";Resma;directo;Papeles C.A.;1.250,00;20\r\n");
         f.close();
         click(tab, "Importar");
         for (QWidget* w : QApplication::topLevelWidgets()) {
           if (auto* d = qobject_cast<tavik::ImportarDialogo*>(w)) d->abrir(ruta);
         }
       }},
      // A chooser answering what is typed: its list of matches open.
      {{"m1", "Entradas (Compras)"},
       [](QWidget* tab) {
         if (auto* b = tab->findChild<tavik::Buscador*>()) {
           b->entry->clear();
           b->entry->setFocus();
           for (const QString tecla : {"a", "r"}) {
             QKeyEvent pulsa(QEvent::KeyPress, 0, Qt::NoModifier, tecla);
             QApplication::sendEvent(b->entry, &pulsa);
           }
         }
       }},
      {{"m1", "Kardex"},
       [](QWidget* tab) {
         if (auto* b = tab->findChild<tavik::Buscador*>()) b->set("MP-001 - Harina de trigo");
         for (auto* b : tab->findChildren<QPushButton*>()) {
           if (b->text() == "Ver Kardex") b->click();
         }
       }},
      // A product picked in the list shows its bill of materials.
      {{"m4", "Productos / BOM"},
       [](QWidget* tab) {
         if (auto* t = tab->findChild<tavik::ScrollableTable*>(); t && t->row_count() > 0) {
           const auto& r = t->rows_data.front();
           if (r.on_click) r.on_click(r.tag);
         }
       }},
      // The payroll of the newest period, and the detail of its first worker
      // (saved from the dialog it opens).
      {{"m2", "Nomina de Costos"},
       [](QWidget* tab) {
         click(tab, "Calcular Nomina de Costos");
         if (auto* t = tab->findChild<tavik::ScrollableTable*>(); t && t->row_count() > 0) {
           const auto& row = t->rows_data.front();
           if (row.on_click) row.on_click(row.tag);
         }
       }},
      {{"m2", "Resumen MOD/MOI"}, [](QWidget* tab) { click(tab, "Generar"); }},
      {{"m4", "Hoja de Costo"},
       [](QWidget* tab) {
         if (auto* combo = tab->findChild<QComboBox*>())
           combo->setCurrentText("ORD-001 - Etiqueta autoadhesiva 500ml");
         click(tab, "Calcular Hoja de Costo");
       }},
      {{"m4", "Kardex PT"},
       [](QWidget* tab) {
         if (auto* combo = tab->findChild<QComboBox*>())
           combo->setCurrentText("PROD-001 - Etiqueta autoadhesiva 500ml");
         click(tab, "Ver Kardex");
       }},
      {{"m5", "Estado de Costos"},
       [](QWidget* tab) {
         if (auto* combo = tab->findChild<QComboBox*>()) combo->setCurrentText("2026-02");
         click(tab, "Generar Estado de Costos");
       }},
      {{"m5", "Dashboard"},
       [](QWidget* tab) {
         if (auto* combo = tab->findChild<QComboBox*>()) combo->setCurrentText("2026-02");
         click(tab, "Actualizar");
       }},
      {{"m5", "Comparativo"}, [](QWidget* tab) { click(tab, "Generar Comparativo (ultimos 6 periodos)"); }},
      // The structure of the first product in February, with administrative
      // and selling expenses within their cap and its maximum price.
      {{"m6", "Estructura SUNDDE"},
       [](QWidget* tab) {
         for (auto* c : tab->findChildren<tavik::LabelCombo*>()) {
           if (c->lbl->text() == "Periodo") c->combo->setCurrentText("2026-02");
         }
         for (auto* b : tab->findChildren<tavik::Buscador*>()) {
           if (b->lbl->text() == "Producto") b->set("PROD-001 - Etiqueta autoadhesiva 500ml");
         }
         for (auto* e : tab->findChildren<tavik::LabelEntry*>()) {
           if (e->lbl->text() == "Gastos Adm. y Ventas") e->entry->setText("5");
         }
         click(tab, "Generar Estructura");
       }},
      {{"m6", "Precio Justo"},
       [](QWidget* tab) {
         for (auto* e : tab->findChildren<tavik::LabelEntry*>()) {
           if (e->lbl->text() == "Costo Unitario Bs") e->entry->setText("100");
           if (e->lbl->text() == "PVP Deseado Bs") e->entry->setText("125.50");
         }
         click(tab, "Verificar");
       }},
      {{"m7", "Reajuste Ejercicio"},
       [](QWidget* tab) {
         if (auto* combo = tab->findChild<QComboBox*>()) combo->setCurrentText("2026-02");
         click(tab, "Calcular Reajuste Activos Fijos");
       }},
      {{"m7", "Patrimonio Fiscal"},
       [](QWidget* tab) {
         for (auto* c : tab->findChildren<tavik::LabelCombo*>()) {
           if (c->lbl->text() == "Periodo") c->combo->setCurrentText("2026-02");
         }
       }},
      // The structure generated on the first tab, opened from the list.
      {{"m6", "Historial"},
       [](QWidget* tab) {
         if (auto* t = tab->findChild<tavik::ScrollableTable*>(); t && t->row_count() > 0) {
           const auto& r = t->rows_data.front();
           if (r.on_click) r.on_click(r.tag);
         }
       }},
      {{"m3", "Variaciones"},
       [](QWidget* tab) {
         if (auto* combo = tab->findChild<QComboBox*>()) combo->setCurrentText("2026-02");
         for (auto* b : tab->findChildren<QPushButton*>()) {
           if (b->text() == "Calcular") b->click();
         }
       }},
  };
  return actions;
}

QString slug(QString text) {
  text = text.toLower();
  QString out;
  for (QChar c : text) out += c.isLetterOrNumber() ? c : QChar('_');
  while (out.contains("__")) out.replace("__", "_");
  return out.remove(QRegularExpression("^_|_$"));
}

void settle() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

bool save(QWidget& w, const QDir& dir, const QString& name) {
  settle();
  const QString path = dir.filePath(name + ".png");
  if (!w.grab().save(path)) {
    std::fprintf(stderr, "could not write %s\n", qPrintable(path));
    return false;
  }
  std::printf("%s\n", qPrintable(path));
  return true;
}

// The report as a PDF beside the PNGs, and its pages as PNGs at 60 dpi
// (name_pdf-1.png, ...) to look at.
bool save_pdf(const tavik::Reporte& r, const QDir& dir, const QString& name,
              const std::vector<tavik::BloqueImagen>& bloques = {}) {
  const QString path = dir.filePath(name + ".pdf");
  try {
    tavik::escribir_pdf(r, path, tavik::membrete_actual(), bloques);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return false;
  }
  std::printf("%s\n", qPrintable(path));
  QProcess::execute("pdftoppm", {"-png", "-r", "60", path, dir.filePath(name + "_pdf")});
  return true;
}

// Every report a widget under `root` shows, as a PDF.
bool save_pdfs(QWidget* root, const QDir& dir, const QString& name) {
  bool ok = true;
  int n = 0;
  for (auto* r : root->findChildren<tavik::ReportLines*>()) {
    if (!r->has_report()) continue;
    ok = save_pdf(r->reporte(), dir, n++ == 0 ? name : name + "_" + QString::number(n)) && ok;
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  tavik::apply_app_theme(app);

  QDir out(QString::fromLocal8Bit(argv[1]));
  if (!out.mkpath(".")) {
    std::fprintf(stderr, "cannot create %s\n", argv[1]);
    return 1;
  }
  QTemporaryDir root;
  tavik::set_app_root(root.path().toStdString());
  // The same pages with the books on a server (an empty database), when named.
  if (const QByteArray s = qgetenv("TAVIK_SNAPSHOT_SERVIDOR"); !s.isEmpty()) {
    tavik::usar_servidor(tavik::leer_servidor(s.toStdString()));
  }

  tavik::init_db();
  seed_demo_data();
  // A clerk's window (TAVIK_SNAPSHOT_USUARIO=login:area, on the server named
  // above): the administrador adds the person, then the books are opened as them.
  if (const QByteArray u = qgetenv("TAVIK_SNAPSHOT_USUARIO"); !u.isEmpty() && tavik::servidor_en_uso()) {
    const std::string texto = u.toStdString();
    const auto dos = texto.find(':');
    const std::string login = texto.substr(0, dos);
    tavik::guardar_usuario(login, "Usuario " + login, dos == std::string::npos ? "almacen" : texto.substr(dos + 1), "");
    tavik::cerrar_conexiones_ociosas();
    tavik::DatosServidor d = *tavik::servidor_en_uso();
    d.usuario = login;
    tavik::usar_servidor(d);
    tavik::init_db();
  }
  tavik::TavikCostSuite window;
  // The smallest common laptop screen: every page must show its figures whole there.
  window.resize(1366, 768);
  window.show();

  bool ok = save(window, out, "home");
  for (const auto& [key, label] : tavik::TavikCostSuite::nav_entries()) {
    if (key == "dashboard") continue;
    window._navigate(key);
    settle();
    auto* tabs = window.content->findChild<QTabWidget*>();
    if (!tabs) continue;  // no page for this entry yet
    for (int i = 0; i < tabs->count(); ++i) {
      tabs->setCurrentIndex(i);
      if (auto it = tab_actions().find({key, tabs->tabText(i)}); it != tab_actions().end()) {
        it->second(tabs->widget(i));
      }
      const QString name = QString("%1_%2_%3").arg(key).arg(i + 1).arg(slug(tabs->tabText(i)));
      ok = save(window, out, name) && ok;
      ok = save_pdfs(tabs->widget(i), out, name) && ok;
      // A dialog the tab's action opened (a detail) is saved beside the tab.
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* d = qobject_cast<QDialog*>(w);
        if (!d || !d->isVisible()) continue;
        ok = save(*d, out, name + "_dialogo") && ok;
        ok = save_pdfs(d, out, name + "_dialogo") && ok;
        d->close();
      }
    }
  }
  window._navigate("dashboard");
  // The reports whose pages show them as cards or tables, straight from the domain.
  try {
    // With their charts, as the pages print them.
    const tavik::Dashboard dash = tavik::gen_dash("2026-02");
    QList<tavik::Porcion> partes;
    const char* colores[] = {tavik::GREEN, tavik::BLUE, tavik::ORANGE};
    for (std::size_t i = 0; i < dash.composicion.size() && i < 3; ++i) {
      partes.push_back({QString::fromStdString(dash.composicion[i].nombre), dash.composicion[i].monto, colores[i]});
    }
    QChart* pie = tavik::chart_composicion(QString(), partes);
    ok = save_pdf(tavik::reporte_dash(dash), out, "m5_2_dashboard",
                  {{260, [pie](QPainter& p, const QRectF& r) { tavik::dibujar_grafico(pie, p, r); }}}) && ok;
    const auto periodos = tavik::gen_comp();
    QStringList etiquetas;
    QList<tavik::Serie> series = {{"MD", tavik::GREEN, {}}, {"MOD", tavik::BLUE, {}}, {"CIF", tavik::ORANGE, {}},
                                  {"Total", tavik::NAVY, {}}};
    for (auto c = periodos.rbegin(); c != periodos.rend(); ++c) {
      etiquetas << QString::fromStdString(c->periodo);
      series[0].valores << c->md;
      series[1].valores << c->mod;
      series[2].valores << c->cif;
      series[3].valores << c->total;
    }
    QChart* lineas = tavik::chart_series("Costos por periodo (Bs)", etiquetas, series);
    ok = save_pdf(tavik::reporte_comp(periodos), out, "m5_3_comparativo",
                  {{320, [lineas](QPainter& p, const QRectF& r) { tavik::dibujar_grafico(lineas, p, r); }}}) && ok;
    ok = save_pdf(tavik::reporte_pj(tavik::verificar_pj("100", "125.50")), out, "m6_2_precio_justo") && ok;
    ok = save_pdf(tavik::reporte_patrimonio(tavik::load_pf("2026-02")), out, "m7_4_patrimonio_fiscal") && ok;
    const auto mat = tavik::get_mat_id_from_combo("MP-001 - Harina de trigo");
    if (mat) {
      ok = save_pdf(tavik::reporte_kardex("MP-001", "Harina de trigo", tavik::get_kardex(*mat)), out, "m1_4_kardex") && ok;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    ok = false;
  }
  return ok ? 0 : 1;
}
