#include "fill_lib.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <map>
#include <stdexcept>

#include "utils/database.h"

namespace tavik::fill {
namespace {

// splitmix64: the same numbers on every platform and library, which the
// standard distributions do not promise.
class Azar {
 public:
  // The seed is the whole state, so equal seeds give equal sequences.
  explicit Azar(std::uint64_t semilla) : s_(semilla) {}
  std::uint64_t siguiente() {
    // The state moves on by a fixed odd step and the output is mixed from a copy. The sums and
    // products wrap modulo 2^64, which is defined for unsigned integers.
    std::uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // The shift leaves 53 bits, as many as a double holds exactly. The largest result is (2^53 - 1)
  // / 2^53, so 1 is never reached.
  double unidad() { return static_cast<double>(siguiente() >> 11) * 0x1.0p-53; }  // [0, 1)
  long long entre(long long lo, long long hi) {  // [lo, hi]
    // Since unidad() stays below 1, entre(8, 40) scales it by 33, truncates to 0..32 and returns
    // 8..40. It needs lo <= hi and uses one draw.
    return lo + static_cast<long long>(unidad() * static_cast<double>(hi - lo + 1));
  }
  double real(double lo, double hi) { return lo + unidad() * (hi - lo); }
  // With p = 1 this is true for every draw and with p = 0 for none; movimientos uses the first to
  // force a receipt. One number is drawn either way.
  bool moneda(double p) { return unidad() < p; }
  template <class T>
  const T& uno(const std::vector<T>& v) {
    // The vector must not be empty. Callers meet this because escalar gives at least one row.
    return v[static_cast<std::size_t>(entre(0, static_cast<long long>(v.size()) - 1))];
  }

 private:
  std::uint64_t s_;
};

// Rounds to two decimals, halves away from zero, so 2.346 becomes 2.35.
double centimos(double v) { return std::round(v * 100.0) / 100.0; }

long long escalar(long long base, double escala) {
  // A small scale still leaves one row: 10 * 0.01 rounds to 0 and is raised to 1. Later steps can
  // then pick from a list that is not empty.
  return std::max<long long>(1, std::llround(static_cast<double>(base) * escala));
}

// Prices and salaries of the ten years rise by 2 % a month.
double inflacion(double mes) { return std::pow(1.02, mes); }

// A month's days are the stretch of fechas from primer_dia to primer_dia + dias - 1. periodo_id
// stays 0 until Llenador::periodos stores it.
struct Mes {
  int anio = 0, mes = 0;
  long long periodo_id = 0;
  int primer_dia = 0, dias = 0;  // into Calendario::fechas
};

// The first three vectors share the day as their index and must grow together, while meses is
// indexed by the month number counted from 0.
struct Calendario {
  std::vector<std::string> fechas;  // every day of the 120 months, YYYY-MM-DD
  std::vector<int> mes_de_dia;
  std::vector<bool> habil;  // Monday to Friday
  std::vector<Mes> meses;
};

// Appends the days in date order, so a larger day index is also a later date.
Calendario hacer_calendario() {
  using namespace std::chrono;
  Calendario c;
  for (int m = 0; m < kMeses; ++m) {
    Mes mes;
    // Month 14, counted from 0, falls in the second year and is its month 3.
    mes.anio = kPrimerAnio + m / 12;
    mes.mes = m % 12 + 1;
    // Read before the month's days are added, so it is the index of the first of them.
    mes.primer_dia = static_cast<int>(c.fechas.size());
    // The chrono type for the last day of a month takes care of leap years.
    const year_month_day_last fin{year{mes.anio} / month{static_cast<unsigned>(mes.mes)} / last};
    mes.dias = static_cast<int>(static_cast<unsigned>(fin.day()));
    for (int d = 1; d <= mes.dias; ++d) {
      char buf[16];
      // Fixed width with leading zeros makes text order the same as date order.
      std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", mes.anio, mes.mes, d);
      c.fechas.emplace_back(buf);
      c.mes_de_dia.push_back(m);
      const weekday wd{sys_days{year{mes.anio} / month{static_cast<unsigned>(mes.mes)} /
                                day{static_cast<unsigned>(d)}}};
      c.habil.push_back(wd != Saturday && wd != Sunday);
    }
    c.meses.push_back(mes);
  }
  return c;
}

const char* const kNombresMaterial[] = {
    "Harina de trigo", "Azucar refinada", "Tinta offset", "Barniz acrilico", "Esmalte blanco",
    "Papel bond",      "Carton corrugado", "Resina PET",  "Pigmento rojo",  "Solvente",
    "Tornillo",        "Lamina de acero",  "Aceite",      "Etiqueta",       "Bolsa plastica",
    "Pegamento",       "Tapa plastica",    "Hilo",        "Pintura base",   "Guantes"};
const char* const kUnidades[] = {"Kg", "Lt", "Und", "Mt", "Caja"};
const char* const kProveedores[] = {
    "Distribuidora Centro", "Quimicos del Lago", "Papelera Andina", "Metales Oriente",
    "Plasticos Caribe",     "Insumos Guayana",   "Comercial Zulia", "Importadora Lara"};
const char* const kNombresDepartamento[] = {"Corte",      "Mezclado",      "Impresion",   "Ensamblaje",
                                      "Acabado",    "Empaque",       "Calidad",     "Mantenimiento",
                                      "Almacen",    "Supervision"};
const char* const kNombres[] = {"Jose", "Maria", "Luis", "Ana", "Carlos", "Carmen", "Pedro",
                                "Rosa", "Jesus", "Luisa", "Miguel", "Elena"};
const char* const kApellidos[] = {"Perez", "Gonzalez", "Rodriguez", "Hernandez", "Garcia",
                                  "Martinez", "Lopez", "Ramirez", "Torres", "Rojas"};
const char* const kRiesgos[] = {"minimo", "medio", "maximo"};
const char* const kNombresCif[] = {
    "Electricidad", "Agua", "Gas", "Alquiler de planta", "Depreciacion de maquinaria",
    "Mantenimiento", "Seguros", "Supervision", "Vigilancia", "Limpieza", "Repuestos",
    "Lubricantes", "Telefonia", "Transporte interno", "Materiales indirectos"};
const char* const kRubros[] = {"Maquinaria", "Vehiculos", "Mobiliario", "Equipos de computacion",
                               "Edificaciones", "Herramientas"};
// Each pair is the concept and its type, stored in those two columns by patrimonio.
const char* const kPartidas[][2] = {
    {"Capital Social", "patrimonio"},
    {"Reserva Legal", "patrimonio"},
    {"Utilidades no distribuidas", "patrimonio"},
    {"Inventario de materiales", "activo_no_monetario"},
    {"Terrenos", "activo_no_monetario"},
    {"Anticipos de clientes", "pasivo_no_monetario"}};

template <class T, std::size_t N>
const T& ciclico(const T (&v)[N], long long i) {
  // The size is taken from the array itself, so lists can grow without touching callers. Index 21
  // in a list of 20 gives element 1; i must not be negative.
  return v[static_cast<std::size_t>(i) % N];
}

// Name from a list, numbered once the list is used up, so names stay unique.
std::string nombre_unico(const char* base, long long i, std::size_t n) {
  // n has to be the size of the list base was taken from. With ten departments, i = 12 picks
  // "Impresion" in the second round and gives "Impresion 2".
  const long long vuelta = i / static_cast<long long>(n);
  return vuelta == 0 ? std::string(base) : std::string(base) + " " + std::to_string(vuelta + 1);
}

std::string numerado(const char* prefijo, long long n, int digitos) {
  char buf[48];
  // The width is a minimum: numerado("MP-", 7, 5) gives MP-00007, and a longer number is written
  // whole.
  std::snprintf(buf, sizeof buf, "%s%0*lld", prefijo, digitos, n);
  return buf;
}

// The part of a stored worker that the payroll needs, kept in memory so that months of payroll and
// work tickets need no queries.
struct Trabajador {
  long long id = 0;
  bool mod = true;
  double salario_final = 0;  // of the last month
  int dias_utilidades = 30, dias_bono = 15;
  const char* riesgo = "minimo";
  int anio_ingreso = 2010;
};

// The first four amounts are per day and the others per month. costo is the salary plus
// beneficios.
struct Nomina {
  double snd, alic_u, alic_bv, si, sso, paro, faov, inces, cepp, prest, prov_u, prov_bv, vac,
      beneficios, costo;
};

// Works for a single run: the lists and stock built by one step feed the next and are not cleared.
// It keeps a reference to the database, which must outlive it.
class Llenador {
 public:
  Llenador(Base& db, const Opciones& o) : db_(db), o_(o), cal_(hacer_calendario()) {}

  // Products need materials, orders need products, and movements and tickets need orders. Workers
  // need departments. The payroll step also loads the rates and monthly hours that boletas and cif
  // use, so it stays ahead of both.
  void todo() {
    periodos();
    tasas();
    inpc();
    departamentos();
    // The local name hides the method of the same name, hence the this->.
    const std::vector<long long> materiales = this->materiales();
    productos(materiales);
    ordenes();
    movimientos(materiales);
    trabajadores();
    nomina();
    boletas();
    cif();
    activos();
    patrimonio();
  }

  std::vector<Conteo> conteos;

 private:
  Base& db_;
  Opciones o_;
  Calendario cal_;
  std::vector<long long> departamentos_;
  std::vector<long long> productos_;
  std::vector<Trabajador> trabajadores_;
  std::vector<long long> orden_inicio_, orden_cuantas_;  // per month: first order index, count
  // Row id of the first order. The others are reached by adding their index to it.
  long long orden_primer_id_ = 0;

  // Each step has its own stream, so changing how many numbers one step draws leaves the data of
  // the others as it was, apart from what they take from its results.
  Azar azar(std::uint64_t flujo) const { return Azar(o_.semilla * 0x100000001B3ull + flujo); }
  void contar(const char* tabla, long long n) { conteos.push_back({tabla, n}); }
  long long n(long long base) const { return escalar(base, o_.escala); }

  // A transaction committed every `cada` rows, so no single one grows without bound.
  class Lotes {
   public:
    // Opens the first transaction at once. SQLite does not nest BEGIN, so a step has to call fin()
    // before the next one starts, and no destructor does it. A step that never calls fila() runs
    // as one transaction whatever cada says.
    Lotes(Base& db, long long cada) : db_(db), cada_(cada) { db_.exec("BEGIN"); }
    void fila() {
      // With cada = 100000 the commit comes right after row 100000. If that was the last row,
      // fin() just commits an empty transaction.
      if (++filas_ % cada_ == 0) {
        db_.exec("COMMIT");
        db_.exec("BEGIN");
      }
    }
    void fin() { db_.exec("COMMIT"); }

   private:
    Base& db_;
    long long cada_, filas_ = 0;
  };

  // Returns the stored legal parameter, or si_falta when the store has no row for the key.
  double param(const char* clave, double si_falta) {
    Sentencia q(db_, "SELECT valor FROM parametros_legales WHERE clave = ?");
    q.bind(1, clave);
    return q.executeStep() ? q.getColumn(0).getDouble() : si_falta;
  }

  void periodos() {
    Lotes tx(db_, 1000000);
    // Taken by reference because the period id is written back into the calendar, where the later
    // steps read it.
    for (Mes& m : cal_.meses) {
      // The result is dereferenced untested, relying on the true flag to create a month that does
      // not exist yet.
      const long long p = *get_periodo_id(db_, periodo_label(m.anio, m.mes), true);
      m.periodo_id = p;
    }
    tx.fin();
    contar("periodos", kMeses);
  }

  void tasas() {
    Azar a = azar(1);
    Lotes tx(db_, 1000000);
    Sentencia ins(db_,
                          "INSERT INTO tasas_bcv (fecha, tasa_usd, fuente, created_at)"
                          " VALUES (?, ?, 'BCV', ?)");
    const double dias = static_cast<double>(cal_.fechas.size());
    long long filas = 0;
    for (std::size_t d = 0; d < cal_.fechas.size(); ++d) {
      // Weekends get no rate, so the number of rows is counted and not taken from the calendar.
      if (!cal_.habil[d]) continue;
      // Grows exponentially from 2.0 on the first day to just under 2.0 * 18.5 = 37 on the last,
      // since d stops one short of dias.
      const double tasa = 2.0 * std::exp(std::log(18.5) * static_cast<double>(d) / dias);
      // A prepared statement that has run must be reset before it takes new values. The other
      // loops follow the same pattern.
      ins.reset();
      ins.bind(1, cal_.fechas[d]);
      // Up to 1 % of noise around the curve, kept to four decimals.
      ins.bind(2, std::round(tasa * a.real(0.99, 1.01) * 10000) / 10000);
      ins.bind(3, cal_.fechas[d] + " 10:00:00");
      ins.exec();
      ++filas;
    }
    tx.fin();
    contar("tasas_bcv", filas);
  }

  // The index is 100 in month 0 and about 126.82 in month 12. Negative months work too, giving
  // about 78.85 for month -12, and activos relies on that.
  static double valor_inpc(double mes) { return 100.0 * inflacion(mes); }

  void inpc() {
    Lotes tx(db_, 1000000);
    Sentencia ins(db_,
                          "INSERT INTO inpc_indices (anio, mes, valor, fuente, fecha_registro)"
                          " VALUES (?, ?, ?, 'BCV', ?)");
    for (int m = 0; m < kMeses; ++m) {
      const Mes& mes = cal_.meses[static_cast<std::size_t>(m)];
      ins.reset();
      ins.bind(1, mes.anio);
      ins.bind(2, mes.mes);
      ins.bind(3, std::round(valor_inpc(m) * 10000) / 10000);
      // Dated on the last day of its month.
      ins.bind(4, cal_.fechas[static_cast<std::size_t>(mes.primer_dia + mes.dias - 1)]);
      ins.exec();
    }
    tx.fin();
    contar("inpc_indices", kMeses);
  }

  void departamentos() {
    Azar a = azar(2);
    const long long total = n(kDepartamentos);
    Lotes tx(db_, 1000000);
    Sentencia ins(db_,
                          "INSERT INTO departamentos (nombre, tipo, capacidad_normal, es_centro_costos,"
                          " recibe_costos_fijos, orden_proceso, orden_secuencia, capacidad_normal_hrs,"
                          " activo) VALUES (?, ?, ?, 1, ?, ?, ?, ?, 1)");
    for (long long i = 0; i < total; ++i) {
      // Follows the order of the name list: the first six names are production departments and the
      // last four are services, in each round of ten.
      const bool produccion = i % 10 < 6;
      // Between 8 * 22 = 176 and 40 * 22 = 880 hours, stored in both capacity columns.
      const double horas = static_cast<double>(a.entre(8, 40)) * 22;
      ins.reset();
      ins.bind(1, nombre_unico(ciclico(kNombresDepartamento, i), i, std::size(kNombresDepartamento)));
      ins.bind(2, produccion ? "produccion" : "servicio");
      ins.bind(3, horas);
      ins.bind(4, produccion ? 1 : 0);
      // Production departments take their position as the process order and services take 0. A
      // second round continues at 11, so there are gaps where the services stand.
      ins.bind(5, static_cast<int64_t>(produccion ? i + 1 : 0));
      ins.bind(6, static_cast<int64_t>(produccion ? i + 1 : 0));
      ins.bind(7, horas);
      ins.exec();
      // Read right after the insert, while it still refers to this row.
      departamentos_.push_back(db_.getLastInsertRowid());
    }
    tx.fin();
    contar("departamentos", total);
  }

  // Running stock of one material. materiales sets its lot, price and supplier, and movimientos
  // carries it forward event by event.
  struct EstadoMaterial {
    long long id = 0;
    long long lote = 100;  // usual receipt quantity
    double base = 1;       // cost at the first month
    std::string proveedor;
    // Quantity on hand and its value. The quantity equals the sum of restante over the layers,
    // which is why both valuation methods consume them.
    double cantidad = 0, total = 0;
    struct Capa {
      double restante, costo;
    };
    std::deque<Capa> capas;  // receipts still holding stock, oldest first
    // Negative until the first receipt, which marks a material that never had one.
    double ultimo_costo = -1;
  };
  // In the same order as the ids returned by materiales(), so one index serves both.
  std::vector<EstadoMaterial> mats_;

  std::vector<long long> materiales() {
    Azar a = azar(3);
    std::vector<long long> categorias;
    {
      // The inner block ends this query before the inserts begin.
      Sentencia q(db_, "SELECT id FROM categorias_material ORDER BY id");
      while (q.executeStep()) categorias.push_back(q.getColumn(0).getInt64());
    }
    const long long total = n(kMateriales);
    Lotes tx(db_, 1000000);
    Sentencia ins(db_,
                          "INSERT INTO materiales (codigo, descripcion, unidad_medida, tipo,"
                          " categoria_id, proveedor, precio_unitario_bs, presentacion_comercial,"
                          " cantidad_por_presentacion, stock_minimo, cuenta_contable, created_at,"
                          " updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    std::vector<long long> ids;
    for (long long i = 0; i < total; ++i) {
      EstadoMaterial m;
      const bool directo = a.moneda(0.8);
      // Lots run from 20 to 500 in steps of ten.
      m.lote = a.entre(2, 50) * 10;
      // Drawn evenly on a logarithmic scale between 0.50 and 120, so about half the prices fall
      // below 7.75 where an even draw would put half of them above 60.
      m.base = centimos(std::exp(a.real(std::log(0.5), std::log(120.0))));
      m.proveedor = ciclico(kProveedores, a.entre(0, std::size(kProveedores) - 1));
      const char* unidad = ciclico(kUnidades, a.entre(0, 4));
      const double por_presentacion = static_cast<double>(a.entre(1, 50));
      ins.reset();
      // Both prefixes share one running number, so MP-00001 may be followed by IN-00002 and no
      // code repeats.
      ins.bind(1, numerado(directo ? "MP-" : "IN-", i + 1, 5));
      ins.bind(2, std::string(ciclico(kNombresMaterial, i)) + " " + numerado("", i + 1, 5));
      ins.bind(3, unidad);
      ins.bind(4, directo ? "directo" : "indirecto");
      // Binding without a value stores NULL, for a store that has no categories.
      if (categorias.empty()) ins.bind(5);
      else ins.bind(5, static_cast<int64_t>(categorias[static_cast<std::size_t>(i) % categorias.size()]));
      ins.bind(6, m.proveedor);
      ins.bind(7, m.base);
      ins.bind(8, "Presentacion de " + std::to_string(static_cast<int>(por_presentacion)) + " " + unidad);
      ins.bind(9, por_presentacion);
      // Minimum stock is half a lot. The division is exact because lots are multiples of ten.
      ins.bind(10, static_cast<double>(m.lote / 2));
      ins.bind(11, directo ? "5.1.01" : "5.2.01");
      ins.bind(12, "2015-12-01 08:00:00");
      ins.bind(13, "2015-12-01 08:00:00");
      ins.exec();
      m.id = db_.getLastInsertRowid();
      ids.push_back(m.id);
      // The state is moved away here, so its id is copied to the list first.
      mats_.push_back(std::move(m));
    }
    tx.fin();
    contar("materiales", total);
    return ids;
  }

  void productos(const std::vector<long long>& materiales) {
    Azar a = azar(4);
    const long long total = n(kProductos);
    Lotes tx(db_, 1000000);
    Sentencia prod(db_,
                           "INSERT INTO productos_terminados (codigo, descripcion, unidad, unidad_medida,"
                           " created_at) VALUES (?, ?, 'Und', 'Und', '2015-12-01 08:00:00')");
    Sentencia bom(db_,
                          "INSERT INTO bom (producto_id, material_id, cantidad_requerida, unidad,"
                          " operacion, horas_mo, horas_maquina, cantidad_estandar)"
                          " VALUES (?, ?, ?, 'Und', ?, ?, ?, ?)");
    long long lineas = 0;
    // Capped at the number of materials, so at small scales the run below cannot wrap onto a
    // material it has already used.
    const long long por_producto = std::min<long long>(kLineasBom, static_cast<long long>(materiales.size()));
    for (long long i = 0; i < total; ++i) {
      prod.reset();
      prod.bind(1, numerado("PT-", i + 1, 5));
      prod.bind(2, "Producto terminado " + numerado("", i + 1, 5));
      prod.exec();
      const long long id = db_.getLastInsertRowid();
      productos_.push_back(id);
      // Five different materials: a run of consecutive ones from a random start.
      const long long desde = a.entre(0, static_cast<long long>(materiales.size()) - 1);
      for (long long k = 0; k < por_producto; ++k) {
        // One draw fills both the required and the standard quantity, so they agree.
        const double cantidad = centimos(a.real(0.1, 10));
        bom.reset();
        bom.bind(1, static_cast<int64_t>(id));
        bom.bind(2, static_cast<int64_t>(materiales[static_cast<std::size_t>((desde + k) % static_cast<long long>(materiales.size()))]));
        bom.bind(3, cantidad);
        bom.bind(4, k == 0 ? "Preparacion" : "Proceso");
        bom.bind(5, centimos(a.real(0, 2)));
        bom.bind(6, centimos(a.real(0, 1)));
        bom.bind(7, cantidad);
        bom.exec();
        ++lineas;
      }
    }
    tx.fin();
    contar("productos_terminados", total);
    contar("bom", lineas);
  }

  // Orders are numbered in date order, the same count each month.
  void ordenes() {
    Azar a = azar(5);
    const long long total = n(kOrdenes);
    orden_inicio_.assign(kMeses, 0);
    orden_cuantas_.assign(kMeses, 0);
    Lotes tx(db_, 100000);
    Sentencia ins(db_,
                          "INSERT INTO ordenes_produccion (numero, producto_id, cantidad, fecha_inicio,"
                          " estado, cliente, periodo_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    for (long long i = 0; i < total; ++i) {
      // Spreads the orders evenly: with 240 orders over 120 months, order 5 falls in month 2. The
      // month never goes down as i grows, so each month's orders form one unbroken run. With fewer
      // orders than months, some months get none.
      const int m = static_cast<int>(i * kMeses / total);
      // The first order seen in a month sets where its run begins. Start and count are all
      // orden_del_mes needs to pick one.
      if (orden_cuantas_[static_cast<std::size_t>(m)]++ == 0) orden_inicio_[static_cast<std::size_t>(m)] = i;
      const Mes& mes = cal_.meses[static_cast<std::size_t>(m)];
      // The day is random, so order numbers rise from month to month but not within one.
      const std::string& fecha = cal_.fechas[static_cast<std::size_t>(mes.primer_dia + a.entre(0, mes.dias - 1))];
      ins.reset();
      ins.bind(1, numerado("ORD-", i + 1, 6));
      ins.bind(2, static_cast<int64_t>(a.uno(productos_)));
      ins.bind(3, static_cast<double>(a.entre(1, 100) * 50));
      ins.bind(4, fecha);
      // Orders of the last two months are still open or in process, and older ones are closed.
      ins.bind(5, m >= kMeses - 2 ? (a.moneda(0.5) ? "abierta" : "en_proceso") : "cerrada");
      ins.bind(6, "Cliente " + numerado("", a.entre(1, 300), 3));
      ins.bind(7, static_cast<int64_t>(mes.periodo_id));
      ins.bind(8, fecha + " 08:00:00");
      ins.exec();
      // Kept from the first insert so that ids can be worked out later without storing one per
      // order.
      if (i == 0) orden_primer_id_ = db_.getLastInsertRowid();
      tx.fila();
    }
    tx.fin();
    contar("ordenes_produccion", total);
  }

  // Picks a random order of month m and returns its number. For a month with no orders it returns
  // an empty string, leaves *id alone and draws nothing.
  std::string orden_del_mes(Azar& a, int m, long long* id = nullptr) const {
    const long long cuantas = orden_cuantas_[static_cast<std::size_t>(m)];
    if (cuantas == 0) return {};
    const long long i = orden_inicio_[static_cast<std::size_t>(m)] + a.entre(0, cuantas - 1);
    // Holds because ordenes inserts without interruption into a table llenar found empty, so row
    // ids rise by one along with i.
    if (id) *id = orden_primer_id_ + i;
    return numerado("ORD-", i + 1, 6);
  }

  // Receipts and issues in date order across all materials, each valued as
  // registrar_entrada / registrar_salida would have valued it at the time.
  void movimientos(const std::vector<long long>& materiales) {
    Azar a = azar(6);
    // A value of 1 issues stock from the oldest layer first; any other value issues it at the
    // average cost.
    const bool peps = param("metodo_inventario", 0) == 1.0;
    // Unlike n(), this may round to zero: a tiny scale can leave the store without movements.
    const long long total = std::max<long long>(0, std::llround(static_cast<double>(kMovimientos) * o_.escala));

    // How many movements each material gets: uneven, with a busy one in fifty.
    std::vector<double> peso(materiales.size());
    double suma = 0;
    for (std::size_t i = 0; i < peso.size(); ++i) {
      // Weights go from 0.3 to 1.7, and every fiftieth material counts five times as much.
      peso[i] = a.real(0.3, 1.7) * (i % 50 == 0 ? 5 : 1);
      suma += peso[i];
    }
    // Two 32-bit indexes, into the calendar and into mats_, keep the list small while it is held
    // whole for sorting.
    struct Evento {
      std::uint32_t dia, mat;
    };
    std::vector<Evento> eventos;
    eventos.reserve(static_cast<std::size_t>(total));
    const long long dias = static_cast<long long>(cal_.fechas.size());
    for (std::size_t i = 0; i < peso.size(); ++i) {
      // Shares are cut down to whole numbers. Three equal weights and ten movements give three
      // each, and the loop below hands out the one left over.
      const auto cuantos = static_cast<long long>(static_cast<double>(total) * peso[i] / suma);
      for (long long k = 0; k < cuantos; ++k) {
        eventos.push_back({static_cast<std::uint32_t>(a.entre(0, dias - 1)), static_cast<std::uint32_t>(i)});
      }
    }
    for (std::size_t i = 0; static_cast<long long>(eventos.size()) < total; ++i) {
      eventos.push_back({static_cast<std::uint32_t>(a.entre(0, dias - 1)),
                         static_cast<std::uint32_t>(i % materiales.size())});
    }
    // Stock has to be carried forward in time, so the events are put in date order before any is
    // valued. Events that tie on day and material are identical, so an unstable sort does no harm.
    std::sort(eventos.begin(), eventos.end(),
              [](const Evento& x, const Evento& y) { return x.dia != y.dia ? x.dia < y.dia : x.mat < y.mat; });

    Lotes tx(db_, 100000);
    Sentencia mov(db_,
                          "INSERT INTO movimientos_inventario (material_id, tipo, cantidad, costo_unitario,"
                          " costo_total, factura, proveedor, fecha, lote, nota, nota_orden, created_at)"
                          " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    Sentencia kdx(db_,
                          kInsertKardex);
    long long entradas = 0, salidas = 0, factura = 0;
    for (const Evento& ev : eventos) {
      EstadoMaterial& m = mats_[ev.mat];
      const int mes = cal_.mes_de_dia[ev.dia];
      const std::string& fecha = cal_.fechas[ev.dia];
      // Chance of a receipt by stock on hand. For a lot of 100 it is 1 at zero, 0.6 at 50, 0.4 at
      // 200 and 0.15 at 400, which pulls stock back towards a few lots. The certain receipt at
      // zero ensures that an issue has something to take.
      const double p_entrada = m.cantidad <= 0 ? 1.0
                               : m.cantidad < static_cast<double>(m.lote) ? 0.6
                               : m.cantidad > 3.0 * static_cast<double>(m.lote) ? 0.15
                                                                          : 0.4;
      const bool entrada = a.moneda(p_entrada);
      double cantidad, unit, importe;
      std::string nota;
      if (entrada) {
        // Quantities are whole units, so balances and layers sum exactly.
        cantidad = static_cast<double>(a.entre(m.lote / 2, m.lote * 3 / 2));
        // The starting price raised to this month, give or take 5 %, in whole cents.
        unit = centimos(m.base * inflacion(mes) * a.real(0.95, 1.05));
        importe = cantidad * unit;
        // Layers are recorded under both methods, though their cost is used by just one of them.
        m.capas.push_back({cantidad, unit});
        m.ultimo_costo = unit;
        m.cantidad += cantidad;
        m.total += importe;
        ++entradas;
      } else {
        // From 1 up to one lot, but no more than is on hand, so the balance cannot go below zero.
        cantidad = static_cast<double>(a.entre(1, std::min<long long>(static_cast<long long>(m.cantidad), m.lote)));
        // Takes from the front layer until the issue is covered. With 30 units at 2.00 and 50 at
        // 3.00, an issue of 40 costs 30 * 2 + 10 * 3 = 90, at 2.25 each, and leaves 40 at 3.00.
        if (peps) {
          double falta = cantidad;
          importe = 0;
          while (falta > 0 && !m.capas.empty()) {
            auto& capa = m.capas.front();
            const double tomado = std::min(capa.restante, falta);
            importe += tomado * capa.costo;
            falta -= tomado;
            capa.restante -= tomado;
            // Quantities are whole numbers, so a used-up layer reaches exactly 0 and leaves the
            // queue.
            if (capa.restante <= 0) m.capas.pop_front();
          }
          unit = importe / cantidad;
        } else {
          // With 80 units worth 200 the issue goes out at 2.50. Taking the same rate from the
          // value leaves the average unchanged.
          unit = m.cantidad > 0 ? m.total / m.cantidad : 0;
          importe = unit * cantidad;
          double falta = cantidad;  // the layers still track what is on hand
          while (falta > 0 && !m.capas.empty()) {
            auto& capa = m.capas.front();
            const double tomado = std::min(capa.restante, falta);
            falta -= tomado;
            capa.restante -= tomado;
            if (capa.restante <= 0) m.capas.pop_front();
          }
        }
        m.cantidad -= cantidad;
        m.total -= importe;
        // About 60 % of issues name an order of their month. The note stays empty when the month
        // has none.
        if (a.moneda(0.6)) nota = orden_del_mes(a, mes);
        ++salidas;
      }
      mov.reset();
      mov.bind(1, static_cast<int64_t>(m.id));
      mov.bind(2, entrada ? "entrada" : "salida");
      mov.bind(3, cantidad);
      mov.bind(4, unit);
      mov.bind(5, importe);
      // The counter moves on receipts alone, so invoice numbers have no gaps. Issues store an
      // empty invoice and supplier.
      mov.bind(6, entrada ? numerado("F-", ++factura, 7) : std::string());
      mov.bind(7, entrada ? m.proveedor : std::string());
      mov.bind(8, fecha);
      mov.bind(9, "");
      mov.bind(10, nota);
      mov.bind(11, nota);
      mov.bind(12, fecha + " 09:00:00");
      mov.exec();
      // Read before the kardex row is written, because that insert would replace the value.
      const long long mov_id = db_.getLastInsertRowid();

      // The balances passed are those after this movement.
      escribir_kardex(kdx, m.id, mov_id, fecha, entrada, cantidad, unit, importe, m.cantidad, m.total);
      // Called once both rows are in, so a commit never separates a movement from its kardex line.
      tx.fila();
    }

    // Leaves each material with its final stock and the cost of its latest receipt, inside the
    // last batch.
    Sentencia fin(db_, "UPDATE materiales SET stock_actual = ?, precio_unitario_bs = ? WHERE id = ?");
    for (const EstadoMaterial& m : mats_) {
      if (m.ultimo_costo < 0) continue;  // never received: catalog price, no stock
      fin.reset();
      fin.bind(1, m.cantidad);
      fin.bind(2, m.ultimo_costo);
      fin.bind(3, static_cast<int64_t>(m.id));
      fin.exec();
    }
    tx.fin();
    contar("movimientos_inventario (entradas)", entradas);
    contar("movimientos_inventario (salidas)", salidas);
    contar("kardex", entradas + salidas);
  }

  // Stores the workers and keeps a copy of each for nomina and boletas. The salary saved is that
  // of the last year; nomina_de works back from it.
  void trabajadores() {
    Azar a = azar(7);
    const long long total = n(kTrabajadores);
    Lotes tx(db_, 1000000);
    Sentencia ins(db_,
                          "INSERT INTO trabajadores (cedula, nombre, cargo, departamento_id, tipo_mo,"
                          " fecha_ingreso, salario_basico_mensual, riesgo_ivss, dias_utilidades,"
                          " dias_bono_vacacional, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (long long i = 0; i < total; ++i) {
      Trabajador t;
      t.mod = a.moneda(0.7);
      t.salario_final = centimos(a.real(600, 3000));
      t.dias_utilidades = static_cast<int>(a.entre(30, 120));
      t.dias_bono = static_cast<int>(a.entre(15, 30));
      t.riesgo = ciclico(kRiesgos, a.entre(0, 2));
      t.anio_ingreso = static_cast<int>(a.entre(2000, 2015));
      char ingreso[48];
      // Days stop at 28, so the date is valid in any month.
      std::snprintf(ingreso, sizeof ingreso, "%04d-%02lld-%02lld", t.anio_ingreso, a.entre(1, 12), a.entre(1, 28));
      ins.reset();
      // The fixed step keeps the document numbers different from one another without a check.
      ins.bind(1, "V-" + std::to_string(10000000 + i * 7919));
      ins.bind(2, std::string(ciclico(kNombres, a.entre(0, 11))) + " " + ciclico(kApellidos, a.entre(0, 9)) +
                      " " + ciclico(kApellidos, a.entre(0, 9)));
      ins.bind(3, t.mod ? "Operario" : "Supervisor");
      ins.bind(4, static_cast<int64_t>(a.uno(departamentos_)));
      ins.bind(5, t.mod ? "MOD" : "MOI");
      ins.bind(6, ingreso);
      ins.bind(7, t.salario_final);
      ins.bind(8, t.riesgo);
      ins.bind(9, t.dias_utilidades);
      ins.bind(10, t.dias_bono);
      ins.bind(11, std::string(ingreso) + " 08:00:00");
      ins.exec();
      t.id = db_.getLastInsertRowid();
      // Added once the id is known, since the copy in the list is what the payroll rows refer to.
      trabajadores_.push_back(t);
    }
    tx.fin();
    contar("trabajadores", total);
  }

  // The month's labor cost of a worker by the payroll rules, with the salary
  // of that year (a raise of 25 % each January).
  Nomina nomina_de(const Trabajador& t, int m) const {
    const int anio = m / 12;
    // The salary is divided by 1.25 for each year before the last: 1000 at the end is 640 two
    // years earlier. Both divisions by 12 are whole-number ones, so the salary is constant within
    // a year.
    const double sb = t.salario_final / std::pow(1.25, (kMeses - 1) / 12 - anio);
    // A worker whose start year is still ahead counts as having no service.
    const int anios_servicio = std::max(0, kPrimerAnio + anio - t.anio_ingreso);
    // One day more per year of service up to 30, and never fewer than the worker's own days: 18
    // days and 5 years give 23, 28 days and 5 years give 30.
    const double dias_bono = std::max<double>(t.dias_bono, std::min(t.dias_bono + anios_servicio, 30));
    Nomina r{};
    // For a salary of 1200 the day is worth 40. With 90 and 18 days the two shares add 10 and 2,
    // so si is 52.
    r.snd = sb / 30;
    r.alic_u = r.snd * t.dias_utilidades / 360;
    r.alic_bv = r.snd * dias_bono / 360;
    r.si = r.snd + r.alic_u + r.alic_bv;
    const double semanal = sb / 4.33;
    const double sso = std::string(t.riesgo) == "minimo" ? sso_[0] : std::string(t.riesgo) == "medio" ? sso_[1] : sso_[2];
    // Wages above this cap do not raise the contribution. With the defaults it is 5 * 130 = 650,
    // and a result of zero or less turns the cap off.
    const double tope = tope_sso_sm_ * salario_minimo_;
    // Worked out per week and brought back to the month, so the two factors of 4.33 cancel apart
    // from rounding.
    r.sso = (tope > 0 ? std::min(sb, tope) : sb) / 4.33 * sso / 100 * 4.33;
    r.paro = semanal * paro_ / 100 * 4.33;
    // Based on 30 days of si, where the contributions around it use the plain salary.
    r.faov = r.si * 30 * faov_ / 100;
    r.inces = sb * inces_ / 100;
    r.cepp = sb * cepp_ / 100;
    // Fifteen days of si a quarter, or five a month: 260 when si is 52.
    r.prest = r.si * 15 / 3;
    // The decimal point in 360.0 matters: dias_utilidades is an int, and 60 / 360 in whole numbers
    // would be 0.
    r.prov_u = t.dias_utilidades / 360.0 * sb;
    r.prov_bv = dias_bono / 360 * sb;
    // Fifteen days plus one per year of service, up to 30, as a yearly fraction of the salary.
    r.vac = std::min(15.0 + anios_servicio, 30.0) / 360 * sb;
    r.beneficios = r.sso + r.paro + r.faov + r.inces + r.cepp + r.prest + r.prov_u + r.prov_bv + r.vac;
    r.costo = sb + r.beneficios;
    return r;
  }
  // Starting values that nomina() replaces with those of the store. Methods that read them give
  // the stored rates just when they run after it.
  double sso_[3] = {9, 10, 11}, paro_ = 2, faov_ = 2, inces_ = 2, cepp_ = 9, horas_mes_ = 44 * 4.33,
         tope_sso_sm_ = 5, salario_minimo_ = 130;

  void nomina() {
    sso_[0] = param("sso_minimo", 9);
    sso_[1] = param("sso_medio", 9);
    sso_[2] = param("sso_maximo", 9);
    paro_ = param("paro_forzoso", 2);
    faov_ = param("faov", 2);
    inces_ = param("inces", 2);
    cepp_ = param("cepp", 9);
    tope_sso_sm_ = param("tope_sso_sm", 5);
    salario_minimo_ = param("salario_minimo", 130);
    // Weeks per month times weekly hours: 44 hours give 190.52, the divisor boletas uses for its
    // hourly cost.
    horas_mes_ = param("horas_semanales", 44) * 4.33;
    Lotes tx(db_, 100000);
    Sentencia ins(db_,
                          "INSERT INTO nomina_costos (trabajador_id, periodo_id, salario_normal_diario,"
                          " alic_utilidades, alic_bono_vac, salario_integral, sso_patronal, paro_forzoso,"
                          " faov, inces, cepp, prov_prestaciones, prov_utilidades, prov_bono_vac,"
                          " prov_vacaciones, total_beneficios, costo_total_mo)"
                          " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    long long filas = 0;
    // One row for each worker in each month, whatever the start year of the worker.
    for (int m = 0; m < kMeses; ++m) {
      for (const Trabajador& t : trabajadores_) {
        const Nomina r = nomina_de(t, m);
        ins.reset();
        ins.bind(1, static_cast<int64_t>(t.id));
        ins.bind(2, static_cast<int64_t>(cal_.meses[static_cast<std::size_t>(m)].periodo_id));
        // The order has to match the column list from the third column on. A new amount needs its
        // place here, in the SQL and in the count of 15 below.
        const double v[] = {r.snd,   r.alic_u, r.alic_bv, r.si,     r.sso,     r.paro,
                            r.faov,  r.inces,  r.cepp,    r.prest,  r.prov_u,  r.prov_bv,
                            r.vac,   r.beneficios, r.costo};
        for (int k = 0; k < 15; ++k) ins.bind(3 + k, v[k]);
        ins.exec();
        ++filas;
        tx.fila();
      }
    }
    tx.fin();
    contar("nomina_costos", filas);
  }

  void boletas() {
    Azar a = azar(8);
    const long long total = n(kBoletas);
    // Pointers into trabajadores_, valid because that vector does not change while this step runs.
    std::vector<const Trabajador*> directos;
    for (const Trabajador& t : trabajadores_) {
      if (t.mod) directos.push_back(&t);
    }
    // In a small store chance may leave no direct workers. The first worker then takes the
    // tickets; there is at least one.
    if (directos.empty()) directos.push_back(&trabajadores_.front());
    Lotes tx(db_, 100000);
    Sentencia ins(db_,
                          "INSERT INTO boletas_trabajo (trabajador_id, orden_id, fecha, horas, costo_hora,"
                          " costo_total) VALUES (?, ?, ?, ?, ?, ?)");
    for (long long i = 0; i < total; ++i) {
      // The same even spread as in ordenes, so tickets also come month by month.
      const int m = static_cast<int>(i * kMeses / total);
      const Mes& mes = cal_.meses[static_cast<std::size_t>(m)];
      const Trabajador& t = *a.uno(directos);
      // Half-hour steps from 1 to 8 hours.
      const double horas = static_cast<double>(a.entre(2, 16)) / 2;
      // Recomputes the payroll of that month, so the hourly cost agrees with the nomina_costos row
      // of the same worker.
      const double costo_hora = nomina_de(t, m).costo / horas_mes_;
      // Zero stands for no order, because orden_del_mes leaves it untouched in a month without
      // any. The ticket then stores NULL.
      long long orden = 0;
      orden_del_mes(a, m, &orden);
      ins.reset();
      ins.bind(1, static_cast<int64_t>(t.id));
      if (orden) ins.bind(2, static_cast<int64_t>(orden));
      else ins.bind(2);
      ins.bind(3, cal_.fechas[static_cast<std::size_t>(mes.primer_dia + a.entre(0, mes.dias - 1))]);
      ins.bind(4, horas);
      ins.bind(5, costo_hora);
      ins.bind(6, horas * costo_hora);
      ins.exec();
      tx.fila();
    }
    tx.fin();
    contar("boletas_trabajo", total);
  }

  void cif() {
    Azar a = azar(9);
    const long long total = n(kConceptosCif);
    Lotes tx(db_, 100000);
    Sentencia cat(db_,
                          "INSERT INTO cif_catalogo (descripcion, tipo, unidad_medida, costo_por_unidad,"
                          " cuenta_contable) VALUES (?, ?, ?, ?, ?)");
    struct Concepto {
      long long id;
      double base;
    };
    std::vector<Concepto> conceptos;
    for (long long i = 0; i < total; ++i) {
      // One concept in three is variable and the others are fixed, which also sets the unit to
      // hour or month.
      const bool fijo = i % 3 != 0;
      const double base = centimos(a.real(200, 20000));
      cat.reset();
      cat.bind(1, nombre_unico(ciclico(kNombresCif, i), i, std::size(kNombresCif)));
      cat.bind(2, fijo ? "fijo" : "variable");
      cat.bind(3, fijo ? "mes" : "hora");
      cat.bind(4, base);
      cat.bind(5, "5.3." + numerado("", i + 1, 2));
      cat.exec();
      // Keeps the id with its starting amount, from which the monthly budgets below are derived.
      conceptos.push_back({db_.getLastInsertRowid(), base});
    }
    Sentencia pre(db_,
                          "INSERT INTO cif_presupuesto (periodo_id, cif_id, monto_presupuestado,"
                          " base_actividad, cantidad_base_presup) VALUES (?, ?, ?, 'horas_mod', ?)");
    Sentencia real(db_,
                           "INSERT INTO cif_reales (periodo_id, cif_id, departamento_id, monto_real, fecha,"
                           " descripcion) VALUES (?, ?, ?, ?, ?, ?)");
    // Estimated hours of direct labor: 0.7 is the same share trabajadores uses to draw direct
    // workers. The monthly hours come from nomina(), so that has to run first.
    const double horas_base = static_cast<double>(n(kTrabajadores)) * 0.7 * horas_mes_;
    long long lineas = 0;
    for (int m = 0; m < kMeses; ++m) {
      const Mes& mes = cal_.meses[static_cast<std::size_t>(m)];
      for (const Concepto& c : conceptos) {
        // The budget rises with inflation from the catalog amount.
        const double presupuesto = centimos(c.base * inflacion(m));
        pre.reset();
        pre.bind(1, static_cast<int64_t>(mes.periodo_id));
        pre.bind(2, static_cast<int64_t>(c.id));
        pre.bind(3, presupuesto);
        // The activity base is the same in every month, because the number of workers does not
        // change.
        pre.bind(4, std::round(horas_base));
        pre.exec();
        real.reset();
        real.bind(1, static_cast<int64_t>(mes.periodo_id));
        real.bind(2, static_cast<int64_t>(c.id));
        real.bind(3, static_cast<int64_t>(a.uno(departamentos_)));
        // Actual spending falls within 15 % of the budget, above or below, and goes to a random
        // department.
        real.bind(4, centimos(presupuesto * a.real(0.85, 1.15)));
        real.bind(5, cal_.fechas[static_cast<std::size_t>(mes.primer_dia + mes.dias - 1)]);
        real.bind(6, "Gasto del mes");
        real.exec();
        ++lineas;
      }
    }
    tx.fin();
    contar("cif_catalogo", total);
    contar("cif_presupuesto", lineas);
    contar("cif_reales", lineas);
  }

  void activos() {
    Azar a = azar(10);
    const long long total = n(kActivos);
    Lotes tx(db_, 100000);
    Sentencia ins(db_,
                          "INSERT INTO activos_fijos (rubro, descripcion, fecha_origen, vida_util_meses,"
                          " costo_historico, depreciacion_acum, inpc_origen, cuenta_contable)"
                          " VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    for (long long i = 0; i < total; ++i) {
      // Bought from 2005 on; month 0 of the INPC table is 2016-01.
      const long long desde = a.entre(-132, kMeses - 1);
      // Rounding down, not towards zero, is needed for months before the start: -1 must fall in
      // the year before, not in the first year.
      const int anio = kPrimerAnio + static_cast<int>(std::floor(static_cast<double>(desde) / 12));
      // In C++ the remainder of a negative number is negative, so 12 is added first. For -1 this
      // gives 12, December.
      const int mes = static_cast<int>(((desde % 12) + 12) % 12) + 1;
      char fecha[48];
      std::snprintf(fecha, sizeof fecha, "%04d-%02d-%02lld", anio, mes, a.entre(1, 28));
      const long long vida = a.entre(3, 20) * 12;
      // The price level is that of the month of purchase, so older assets cost less.
      const double costo = centimos(a.real(1000, 500000) * inflacion(static_cast<double>(desde)));
      // Share of the useful life gone by the end of the data, at most 1. Bought in month 96 of 120
      // with a life of 60 months, it is 24 / 60 = 0.4.
      const double usado = std::min(1.0, static_cast<double>(kMeses - desde) / static_cast<double>(vida));
      const std::string rubro = ciclico(kRubros, a.entre(0, 5));
      ins.reset();
      ins.bind(1, rubro);
      ins.bind(2, rubro + " " + numerado("", i + 1, 4));
      ins.bind(3, fecha);
      ins.bind(4, static_cast<int64_t>(vida));
      ins.bind(5, costo);
      ins.bind(6, centimos(costo * usado));
      // Computed by formula because the stored index has no months before 0. From month 0 on it
      // equals the stored value, with the same rounding.
      ins.bind(7, std::round(valor_inpc(static_cast<double>(desde)) * 10000) / 10000);
      ins.bind(8, "1.2." + numerado("", static_cast<long long>(i % 6) + 1, 2));
      ins.exec();
    }
    tx.fin();
    contar("activos_fijos", total);
  }

  void patrimonio() {
    Azar a = azar(11);
    const long long total = n(kPartidasPatrimonio);
    Lotes tx(db_, 100000);
    Sentencia ins(db_,
                          "INSERT INTO patrimonio_fiscal (periodo_id, concepto, monto_historico,"
                          " monto_actualizado, tipo, fecha) VALUES (?, ?, ?, ?, ?, ?)");
    for (long long i = 0; i < total; ++i) {
      // Spreads the entries over the months as ordenes does, while the concept below changes with
      // every entry.
      const int m = static_cast<int>(i * kMeses / total);
      const Mes& mes = cal_.meses[static_cast<std::size_t>(m)];
      const auto& partida = kPartidas[static_cast<std::size_t>(i) % std::size(kPartidas)];
      const double historico = centimos(a.real(10000, 2000000));
      ins.reset();
      ins.bind(1, static_cast<int64_t>(mes.periodo_id));
      ins.bind(2, partida[0]);
      ins.bind(3, historico);
      // Restated to the prices of the last month: an entry of that month keeps its amount, and one
      // from twelve months before is raised by about 26.8 %.
      ins.bind(4, centimos(historico * inflacion(kMeses - 1 - m)));
      ins.bind(5, partida[1]);
      ins.bind(6, cal_.fechas[static_cast<std::size_t>(mes.primer_dia + mes.dias - 1)]);
      ins.exec();
    }
    tx.fin();
    contar("patrimonio_fiscal", total);
  }
};

bool tiene_filas(Base& db, const char* tabla) {
  // EXISTS stops at the first row, so a large table costs no more than a small one. A table name
  // cannot be bound as a parameter, so it is joined into the text; callers pass fixed names.
  return db.execAndGet(std::string("SELECT EXISTS (SELECT 1 FROM ") + tabla + ")").getInt() != 0;
}

}  // namespace

// Writes one kardex line through a statement the caller has prepared, so a long loop does not
// compile it again. It opens no transaction of its own. Parameters 5 to 7 are the receipt side, 8
// to 10 the issue side and 11 to 13 the balance after the movement; the side that does not apply
// gets zeros.
void escribir_kardex(Sentencia& kdx, long long material_id, long long movimiento_id,
                     const std::string& fecha, bool entrada, double cantidad, double unit,
                     double importe, double saldo_cantidad, double saldo_total) {
  kdx.reset();
  kdx.bind(1, static_cast<int64_t>(material_id));
  kdx.bind(2, static_cast<int64_t>(movimiento_id));
  kdx.bind(3, fecha);
  kdx.bind(4, entrada ? "entrada" : "salida");
  kdx.bind(5, entrada ? cantidad : 0.0);
  kdx.bind(6, entrada ? unit : 0.0);
  kdx.bind(7, entrada ? importe : 0.0);
  kdx.bind(8, entrada ? 0.0 : cantidad);
  kdx.bind(9, entrada ? 0.0 : unit);
  kdx.bind(10, entrada ? 0.0 : importe);
  kdx.bind(11, saldo_cantidad);
  // Average cost of what is left: 200 over 80 units is 2.50. An empty balance gives 0 and avoids a
  // division by zero.
  kdx.bind(12, saldo_cantidad > 0 ? saldo_total / saldo_cantidad : 0.0);
  kdx.bind(13, saldo_total);
  kdx.exec();
}

Informe llenar(const Opciones& o) {
  // Written as a negation so that NaN, which fails every comparison, is refused along with zero
  // and negatives. Infinity passes the first test and is caught by the second.
  if (!(o.escala > 0) || !std::isfinite(o.escala)) throw std::invalid_argument("la escala debe ser mayor a 0");
  const auto inicio = std::chrono::steady_clock::now();
  Conexion db = get_connection();
  // Existing rows would clash with the generated data and break the consecutive order ids, so the
  // check comes before any setting or schema change.
  for (const char* tabla : {"materiales", "movimientos_inventario", "trabajadores", "ordenes_produccion"}) {
    if (tiene_filas(db, tabla)) {
      throw std::runtime_error(std::string("la base ya tiene datos en ") + tabla + "; llene una base nueva");
    }
  }
  // Bulk loading only: nobody else has the file open, and a failed fill is
  // thrown away, so durability and the foreign key checks can wait.
  db.exec("PRAGMA journal_mode=MEMORY");
  db.exec("PRAGMA synchronous=OFF");
  // SQLite ignores this setting inside a transaction, so it is made before the first BEGIN.
  db.exec("PRAGMA foreign_keys=OFF");
  // A negative size is in KiB, so this is 512 MiB of page cache.
  db.exec("PRAGMA cache_size=-524288");
  db.exec("PRAGMA temp_store=MEMORY");

  // Indexes of the big tables are built once at the end: a sort per index
  // instead of a million scattered B-tree insertions each.
  std::vector<std::string> indices;
  {
    // Indexes SQLite makes itself for UNIQUE and PRIMARY KEY have no SQL text and cannot be
    // dropped, so the query leaves them out. The CREATE text of the others is kept to build them
    // again.
    Sentencia q(db,
                        "SELECT name, sql FROM sqlite_schema WHERE type = 'index' AND sql IS NOT NULL"
                        " AND tbl_name IN ('movimientos_inventario', 'kardex', 'nomina_costos',"
                        " 'boletas_trabajo')");
    std::vector<std::string> nombres;
    while (q.executeStep()) {
      nombres.push_back(q.getColumn(0).getString());
      indices.push_back(q.getColumn(1).getString());
    }
    // The names are gathered first and the query is reset, because dropping an index while reading
    // the schema would run into the open read.
    q.reset();
    for (const std::string& nombre : nombres) db.exec("DROP INDEX \"" + nombre + "\"");
  }

  // The counting, closing and month-sum triggers likewise: one count and one
  // build of the closes and sums at the end instead of an update of
  // contadores, cierres_inventario and sumas_mes per row.
  std::vector<std::string> disparadores;
  {
    // Chosen by the tables their SQL mentions, so a new trigger on one of them is set aside
    // without a change here.
    Sentencia q(db,
                        "SELECT name, sql FROM sqlite_schema WHERE type = 'trigger'"
                        " AND (sql LIKE '%contadores%' OR sql LIKE '%cierres_inventario%' OR sql LIKE '%sumas_mes%')");
    std::vector<std::string> nombres;
    while (q.executeStep()) {
      nombres.push_back(q.getColumn(0).getString());
      disparadores.push_back(q.getColumn(1).getString());
    }
    q.reset();
    for (const std::string& nombre : nombres) db.exec("DROP TRIGGER \"" + nombre + "\"");
  }

  // From here until the indexes and triggers are back, the store is incomplete, and an exception
  // leaves it so.
  Llenador l(db, o);
  l.todo();
  for (const std::string& sql : indices) db.exec(sql);
  // Put back after the last row, so they do not fire for the fill.
  for (const std::string& sql : disparadores) db.exec(sql);
  // Makes up for the updates the dropped triggers would have done, so it needs all the rows in
  // place.
  recontar(db);

  // Write-ahead logging is recorded in the file and must be set again. The other settings belong
  // to this connection and end with it.
  db.exec("PRAGMA journal_mode=WAL");
  Informe r;
  r.conteos = std::move(l.conteos);
  // Includes rebuilding the indexes and recounting. The steady clock is not affected by changes to
  // the system time.
  r.segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
  return r;
}

}  // namespace tavik::fill
