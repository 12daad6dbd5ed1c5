/*
 * Builds the configuration page: company data, legal parameters, exchange rates, periods, backups,
 * the server connection and its users, one tab for each. A build method creates a tab's fields and
 * keeps them in members, a load method fills them from the store, and a button handler hands the
 * typed values to a store function through save() or guard(), then refreshes what is on view.
 * Fields and tables must therefore exist before their load method runs. Switching between the
 * local file and a server ends in TavikCostSuite::al_cambiar_libros, where main replaces the whole
 * window, this page included.
 */
#include "modules/m0_config.h"

#include "costing/etiquetas.h"

#include <QHBoxLayout>

#include "costing/config.h"
#include "main_window.h"
#include "utils/database.h"
#include "utils/servidor_dialogo.h"
#include "utils/traslado.h"
#include "utils/format.h"

namespace tavik {
namespace {

// The fixed width is what lines up the parameter list: header and rows are separate bands, and
// they form columns because both use 280, 80, 50 and 200.
QLabel* fixed_label(QWidget* parent, const QString& text, int width, int px, bool bold,
                    const QString& color) {
  QLabel* l = make_label(parent, text, px, bold, color);
  l->setFixedWidth(width);
  l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  return l;
}

// A horizontal band with a background colour and rounded corners.
QFrame* band(QWidget* parent, const QString& color, int radius) {
  auto* f = new QFrame(parent);
  f->setObjectName("band");
  // The selector names the band, so its colour and rounded corners do not spread to the labels and
  // entries inside it.
  f->setStyleSheet(
      QString("QFrame#band { background-color: %1; border-radius: %2px; }").arg(color).arg(radius));
  return f;
}

// column is the name in the company record and also the key in emp_fields; the other two are texts
// for the user.
struct EmpresaCampo {
  const char* column;
  const char* label;
  const char* placeholder;
};

// The form follows this order. _save_empresa copies the fields one by one under the same names, so
// a new entry here is shown and loaded by the loops but saved only with a line added there.
const EmpresaCampo kEmpresaCampos[] = {
    {"rif", "RIF", "J-12345678-9"},
    {"razon_social", "Razon Social", "Nombre de la empresa"},
    {"direccion", "Direccion", "Direccion completa"},
    {"telefono", "Telefono", "0412-1234567"},
    {"actividad_economica", "Actividad Economica", "Manufactura, Comercio, etc."},
    {"clasificacion_sundde", "Clasificacion SUNDDE", "Productor, Importador, etc."},
};

}  // namespace

// The page's own writing area is the administrator's; the buttons for rates and periods name
// Area::costos instead. It is set before the tabs are built, because their build methods mark the
// writing buttons.
M0Config::M0Config(QWidget* parent, StatusBar* status_bar) : ModulePage(parent, status_bar) {
  area_escritura = Area::administrador;
  // These titles are also addresses: the first steps of the home page open "Empresa", "Parametros
  // Legales" and "Periodos" by exact text, so renaming one here means renaming it there.
  build_tabs({{"Empresa", [this](Form& f) { _build_empresa_tab(f); }},
              {"Parametros Legales", [this](Form& f) { _build_params_tab(f); }},
              {"Tasa BCV", [this](Form& f) { _build_bcv_tab(f); }},
              {"Periodos", [this](Form& f) { _build_periodos_tab(f); }},
              {"Respaldos", [this](Form& f) { _build_backup_tab(f); }},
              {"Servidor", [this](Form& f) { _build_servidor_tab(f); }},
              {"Usuarios", [this](Form& f) { _build_usuarios_tab(f); }}});
}

// ---- Empresa -------------------------------------------------------------------------

void M0Config::_build_empresa_tab(Form& f) {
  f.heading("Datos de la Empresa");
  f.space(9);
  for (const EmpresaCampo& c : kEmpresaCampos) {
    // Keyed by column, so that loading can loop over the fields and saving can pick them by name.
    emp_fields[c.column] = f.entry(c.label, 350, c.placeholder);
    f.space(4);
  }
  {
    auto row = f.row(8);
    hrs_entry = f.entry("Horas Semanales", 100, "44");
    // The company's own week; payroll prices hours by the legal parameter.
    f.label("Referencial: la nomina usa las horas de Parametros Legales.", 11, false, GRAY);
  }
  f.space(4);
  moneda_combo = f.combo("Moneda Base", {"Bs", "USD"});
  f.space(4);
  // The options are samples written in the two formats. The sample text itself is what the form
  // hands over, and _load_empresa turns it back into a format with formato_de_muestra.
  formato_combo = f.combo("Formato de numeros", {muestra_formato(FormatoNumeros::punto_decimal),
                                                 muestra_formato(FormatoNumeros::coma_decimal)});
  f.space(20);
  escribe(f.button("Guardar Datos", GREEN, 160, [this] { _save_empresa(); }, true));
  f.stretch();
  // Comes last because it writes to the fields created above.
  _load_empresa();
}

void M0Config::_load_empresa() {
  const Record emp = get_empresa();
  // With no company record yet, the fields stay as they were built.
  if (emp.empty()) return;
  // A column the record lacks gives an empty Value, so a missing column and a null one take the
  // same defaults below.
  auto value = [&emp](const char* column) {
    auto it = emp.find(column);
    return it == emp.end() ? Value{} : it->second;
  };
  for (auto& [column, field] : emp_fields) field->set(value(column.c_str()));
  const Value horas = value("horas_semanales");
  hrs_entry->set(is_null(horas) ? Value{kHorasSemanalesDefault} : horas);
  const Value moneda = value("moneda_base");
  moneda_combo->set(is_null(moneda) ? Value{std::string("Bs")} : moneda);
  const Value formato = value("formato_numeros");
  // A null and a text that matches neither sample both end as nullopt, and the next line then
  // chooses the decimal point.
  const auto f = is_null(formato) ? std::nullopt : formato_de_muestra(plain_text(formato));
  formato_combo->set(QString(muestra_formato(f.value_or(FormatoNumeros::punto_decimal))));
}

void M0Config::_save_empresa() {
  // The values travel as text, with no conversion here. The names in brackets must be columns of
  // kEmpresaCampos: operator[] on an unknown key would insert an empty pointer, and the call on it
  // would fail.
  EmpresaForm form;
  form.rif = ss(emp_fields["rif"]->get());
  form.razon_social = ss(emp_fields["razon_social"]->get());
  form.direccion = ss(emp_fields["direccion"]->get());
  form.telefono = ss(emp_fields["telefono"]->get());
  form.actividad_economica = ss(emp_fields["actividad_economica"]->get());
  form.clasificacion_sundde = ss(emp_fields["clasificacion_sundde"]->get());
  form.horas_semanales = ss(hrs_entry->get());
  form.moneda_base = ss(moneda_combo->get());
  form.formato_numeros = ss(formato_combo->get());
  save([&form] { save_empresa(form); },
       [this] {
         // Read back from the store rather than from the field, so the status bar and the sidebar
         // show the name as it was saved.
         const QString nombre = qs(datos_empresa().razon_social);
         set_status("Datos de empresa guardados: " + nombre);
         // The sidebar names the company at once.
         emit Ventana::instancia().empresa_guardada(nombre);
         show_message(this, "Guardado", "Datos de empresa actualizados.", "success");
       });
}

// ---- Parametros Legales -----------------------------------------------------------------

void M0Config::_build_params_tab(Form& f) {
  f.heading("Parametros Legales Editables");
  f.label("Estos valores se usan para calcular cargas patronales, salario integral y estructura SUNDDE.",
          12, false, GRAY);
  f.space(10);

  QWidget* body = f.body();
  QFrame* header = band(body, NAVY, 4);
  auto* hl = new QHBoxLayout(header);
  hl->setContentsMargins(4, 4, 4, 4);
  hl->setSpacing(4);
  hl->addWidget(fixed_label(header, "Parametro", 280, 12, true, WHITE));
  hl->addWidget(fixed_label(header, "Valor", 80, 12, true, WHITE));
  // This header is blank because its column is filled for one parameter only, the inventory
  // method.
  hl->addWidget(fixed_label(header, QString(), 50, 12, true, WHITE));
  hl->addWidget(fixed_label(header, "Base Legal", 200, 12, true, WHITE));
  hl->addStretch(1);
  f.add(header);

  // The rows come from the store's list, so a parameter added there appears here and is saved
  // without changes to this page.
  const std::vector<ParametroLegal> params = list_parametros();
  for (std::size_t i = 0; i < params.size(); ++i) {
    const ParametroLegal& p = params[i];
    QFrame* row = band(body, i % 2 == 0 ? VERY_LIGHT : WHITE, 2);
    auto* rl = new QHBoxLayout(row);
    rl->setContentsMargins(4, 1, 4, 1);
    rl->setSpacing(4);
    rl->addWidget(fixed_label(row, qs(p.descripcion), 280, 12, false, TEXT_DARK));
    auto* entry = new QLineEdit(qs(texto_entrada(p.valor)), row);
    entry->setFixedWidth(80);
    entry->setStyleSheet("QLineEdit { font-size: 12px; }");
    rl->addWidget(entry);
    // The valuation method is a figure that names a method: its name beside it.
    QLabel* nombre = fixed_label(row, QString(), 50, 12, true, NAVY);
    if (p.clave == "metodo_inventario") {
      // Runs at each change of the text. A text that is not a number clears the name instead of
      // leaving the previous one beside it.
      auto mostrar = [nombre](const QString& t) {
        const auto v = parse_decimal(ss(t));
        nombre->setText(qs(v ? etiqueta_metodo(*v) : std::string()));
      };
      // textChanged reports later changes only, so the initial value needs this call.
      mostrar(entry->text());
      // The label is the context object, so the connection ends with the label whose pointer the
      // lambda holds.
      QObject::connect(entry, &QLineEdit::textChanged, nombre, mostrar);
    }
    rl->addWidget(nombre);
    rl->addWidget(fixed_label(row, qs(p.base_legal), 200, 11, false, GRAY));
    rl->addStretch(1);
    // The key is stored beside its entry because the entry itself does not know which parameter it
    // edits; _save_params reads these pairs.
    param_entries.emplace_back(p.clave, entry);
    f.track(entry);
    f.add(row);
  }
  f.space(11);
  escribe(f.button("Guardar Parametros", GREEN, 180, [this] { _save_params(); }, true));
  f.stretch();
}

void M0Config::_save_params() {
  // The whole list goes to save_parametros in one call, changed or not, as the raw text of the
  // entries.
  std::vector<std::pair<std::string, std::string>> valores;
  for (const auto& [clave, entry] : param_entries) valores.emplace_back(clave, ss(entry->text()));
  save([&] { save_parametros(valores); },
       [this] {
         set_status("Parametros legales actualizados");
         show_message(this, "Guardado", "Parametros legales actualizados.", "success");
       });
}

// ---- Tasa BCV --------------------------------------------------------------------------

void M0Config::_build_bcv_tab(Form& f) {
  f.heading("Tasa de Cambio BCV (Bs/USD)");
  f.space(9);
  {
    auto row = f.row();
    const QString hoy = qs(fecha_hoy());
    bcv_fecha = f.entry("Fecha", 130, hoy);
    // Today's date is the real value as well as the placeholder, so today's rate can be registered
    // by typing the figure alone.
    bcv_fecha->set(hoy);
    bcv_tasa = f.entry("Tasa USD", 130, "0.00");
    escribe(Area::costos, f.button("Registrar", GREEN, 100, [this] { _save_bcv(); }, true));
  }
  f.space(16);
  f.subheading("Historial de Tasas");
  f.space(1);
  // The filter calls _load_bcv, and _load_bcv reads through the filter, so both the filter and the
  // table must be assigned before the first load at the end of this method.
  bcv_filtro = f.filtro_lista([this] { guard([this] { _load_bcv(); }); }, kTasasListadas);
  bcv_filtro->pista("Filtrar por fecha o fuente");
  bcv_table = f.table({"Fecha", "Tasa Bs/USD", "Fuente"}, {150, 150, 120}, 250, true);
  _load_bcv();
}

void M0Config::_load_bcv() {
  // Rows are appended below, so without clearing first a reload would list the rates twice.
  bcv_table->clear_rows();
  // The query function is handed to the filter, which calls it with what the user typed; this
  // method only draws the result.
  for (const TasaBcv& t : bcv_filtro->leer(list_tasas)) {
    bcv_table->add_row({qs(fmt_fecha(t.fecha)), qs(fmt_num(t.tasa_usd, 4)), qs(etiqueta(t.fuente))});
  }
}

void M0Config::_save_bcv() {
  const QString fecha = bcv_fecha->get();
  const std::string tasa_text = ss(bcv_tasa->entry->text());
  // The first lambda fills it and the second reads it, so the status bar shows the figure that
  // register_tasa returned, not the text as typed.
  double tasa = 0;
  save([&] { tasa = register_tasa(ss(fecha), tasa_text); },
       [&] {
         // The date stays in its field; only the rate is emptied for the next entry.
         bcv_tasa->entry->clear();
         _load_bcv();
         set_status(QString("Tasa BCV %1 registrada para %2").arg(qs(texto_entrada(tasa)), fecha));
       });
}

// ---- Periodos ---------------------------------------------------------------------------

void M0Config::_build_periodos_tab(Form& f) {
  f.heading("Periodos Contables");
  f.space(9);
  {
    auto row = f.row();
    per_anio = f.entry("Anio", 80, "2026");
    QStringList meses;
    // Months are offered as plain numbers, 1 to 12, and create_periodo receives the chosen one as
    // text.
    for (int m = 1; m <= 12; ++m) meses << QString::number(m);
    per_mes = f.combo("Mes", meses, 80);
    escribe(Area::costos, f.button("Crear Periodo", GREEN, 120, [this] { _add_periodo(); }, true));
  }
  f.space(6);
  {
    // A closed month refuses every write dated in it or belonging to it.
    auto row = f.row();
    // This selector decides which period both buttons act on. Clicking a row of the table below
    // sets it too.
    per_cierre = f.periodo("Periodo", to_qlist(get_periodos()), 100);
    escribe(Area::costos, f.button("Cerrar Periodo", ORANGE, 130, [this] { _cerrar_periodo(); }));
    escribe(Area::costos, f.button("Reabrir Periodo", BLUE, 130, [this] { _reabrir_periodo(); }));
  }
  f.space(6);
  per_table = f.table({"Anio", "Mes", "Estado", "Fecha Cierre"}, {120, 80, 120, 120}, 250, true);
  _load_periodos();
}

void M0Config::_load_periodos() {
  per_table->clear_rows();
  for (const Periodo& p : list_periodos()) {
    const QString label = qs(periodo_label(p.anio, p.mes));
    // The period's label travels with the row as its tag, and a click puts it in the selector,
    // ready to be closed or reopened.
    per_table->add_row({QString::number(p.anio), QString::number(p.mes), qs(etiqueta(p.estado)),
                        qs(fmt_fecha(p.fecha_cierre))},
                       label, [this](const QVariant& tag) { per_cierre->set(tag.toString()); });
  }
}

void M0Config::_add_periodo() {
  const std::string anio = ss(per_anio->entry->text());
  const std::string mes = ss(per_mes->get());
  // Filled by the first lambda with what create_periodo returns, so the message is made from the
  // stored numbers, such as "Periodo 3/2026 creado".
  Periodo p;
  save([&] { p = create_periodo(anio, mes); },
       [&] {
         _load_periodos();
         // The new period has to enter the selector, or it could not be chosen for closing.
         // Closing and reopening skip this step because they change a period's state and not the
         // list of periods.
         refill_combo(per_cierre, to_qlist(get_periodos()));
         set_status(QString("Periodo %1/%2 creado").arg(p.mes).arg(p.anio));
       });
}

void M0Config::_cerrar_periodo() {
  const std::string periodo = ss(per_cierre->get());
  save([&] { cerrar_periodo(periodo); },
       [&] {
         // The reload brings the new state and closing date into the table.
         _load_periodos();
         set_status(qs("Periodo " + periodo + " cerrado"));
       });
}

void M0Config::_reabrir_periodo() {
  // Read before the question, so the period named in the dialog is the one that is reopened.
  const std::string periodo = ss(per_cierre->get());
  if (!confirm_dialog(this, "Confirmar",
                      qs("Reabrir el periodo " + periodo +
                         "? Sus registros y reportes podran cambiar de nuevo."))) {
    return;
  }
  save([&] { reabrir_periodo(periodo); },
       [&] {
         _load_periodos();
         set_status(qs("Periodo " + periodo + " reabierto"));
       });
}

// ---- Respaldos --------------------------------------------------------------------------

void M0Config::_build_backup_tab(Form& f) {
  f.heading("Respaldo de Base de Datos");
  f.space(9);
  f.label("Crear una copia de seguridad de todos los datos del sistema.", 13);
  f.space(6);
  // The folder is chosen at start (--datos, or the user's own): say which one.
  // A server's books are copied by pg_dump; either way the copies land in the backup folder.
  QLabel* carpeta = f.label(servidor_en_uso()
                                ? "Libros en el " + qs(libros_abiertos()) +
                                      "\nEl respaldo se hace con pg_dump y se guarda en: " + qs(get_backup_dir().string())
                                : "Carpeta de datos: " + qs(get_db_dir().string()) +
                                      "\nLos respaldos se guardan en: " + qs(get_backup_dir().string()),
                            12, false, GRAY);
  // Selectable, so the user can copy the folder's path.
  carpeta->setTextInteractionFlags(Qt::TextSelectableByMouse);
  f.space(10);
  escribe(f.button("Crear Respaldo Ahora", GREEN, 200, [this] { _do_backup(); }, true, 40, 14));
  f.space(6);
  // Stays empty until _do_backup writes the path of the new copy.
  backup_label = f.label(QString(), 12, false, TEAL);
  backup_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  f.stretch();
}

// ---- Usuarios ---------------------------------------------------------------------------

void M0Config::_build_usuarios_tab(Form& f) {
  f.heading("Usuarios y Areas");
  f.space(9);
  const Sesion& yo = sesion_ventana();
  QLabel* actual = f.label("Usuario actual: " + qs(yo.login) + " (" + qs(yo.descripcion()) + ")", 12, true, TEAL);
  actual->setTextInteractionFlags(Qt::TextSelectableByMouse);
  f.space(6);
  // On the local file the tab ends here: the fields and the table for users are not created, which
  // is why _load_usuarios tests the table before using it.
  if (!servidor_en_uso()) {
    f.label(kMsgSoloServidor, 13);
    f.label("En el archivo local, quien usa el programa registra en todas las paginas.", 12, false, GRAY);
    f.stretch();
    return;
  }
  f.label("Cada persona entra con su propio usuario del servidor. Su area decide en que paginas registra:\n"
          "Almacen (inventarios), Nomina (trabajadores, nomina y boletas), Costos (CIF, produccion, SUNDDE,\n"
          "reajuste, tasas y periodos) y Administrador (todo, y los usuarios). Todos consultan todo.",
          12, false, GRAY);
  f.space(6);
  {
    auto row = f.row();
    usr_login = f.entry("Usuario", 160, "Nombre de entrada");
    usr_nombre = f.entry("Nombre", 240, "Nombre y apellido");
  }
  f.space(4);
  {
    auto row = f.row();
    QStringList areas;
    // The options are the areas' labels, and the label is the text that goes to guardar_usuario.
    // area_de_texto makes the way back when the list is read.
    for (Area a : kAreas) areas << etiqueta_area(a);
    usr_area = f.combo("Area", areas, 160);
    usr_clave = f.entry("Clave", 240, "Solo al crear o cambiar la clave");
    // Hides the characters as they are typed.
    usr_clave->entry->setEchoMode(QLineEdit::Password);
  }
  f.space(6);
  {
    auto row = f.row();
    escribe(Area::administrador,
            f.button("Guardar Usuario", GREEN, 150, [this] { _save_usuario(); }, true));
    // Not marked with escribe, as it only empties fields and writes nothing to the store.
    f.button("Limpiar", GRAY, 100, [this] { _clear_usuario(); });
    escribe(Area::administrador,
            f.button("Desactivar Usuario", RED, 160, [this] { _desactivar_usuario(); }));
  }
  f.space(10);
  usr_table = f.table({"Usuario", "Nombre", "Area", "Estado"}, {160, 240, 140, 100}, 220, true);
  _load_usuarios();
}

void M0Config::_load_usuarios() {
  if (!usr_table) return;
  usr_table->clear_rows();
  for (const Usuario& u : listar_usuarios()) {
    // An area text that is not recognised is shown as it was stored, and clicking its row then
    // leaves the area selector alone.
    const std::optional<Area> a = area_de_texto(u.area);
    usr_table->add_row({qs(u.login), qs(u.nombre), a ? etiqueta_area(*a) : qs(u.area),
                        u.activo ? "Activo" : "Inactivo"},
                       qs(u.login), [this, u](const QVariant&) {
                         // A click copies the user into the form for editing. The lambda holds its
                         // own copy of the record, because the list it came from is gone once this
                         // method returns.
                         usr_login->set(qs(u.login));
                         usr_nombre->set(qs(u.nombre));
                         if (const std::optional<Area> area = area_de_texto(u.area)) usr_area->set(etiqueta_area(*area));
                         // Emptied so that a password typed for one user is not saved for the next
                         // one chosen.
                         usr_clave->set(QString());
                       });
  }
}

void M0Config::_save_usuario() {
  // Copied before saving, since the follow-up needs login and area for its message.
  const std::string login = ss(usr_login->get()), nombre = ss(usr_nombre->get()), area = ss(usr_area->get());
  const std::string clave = ss(usr_clave->entry->text());
  save([&] { guardar_usuario(login, nombre, area, clave); },
       [&] {
         // The password does not stay in the form once it has been used.
         usr_clave->set(QString());
         _load_usuarios();
         set_status(qs("Usuario " + login + " guardado en el area " + area));
       });
}

void M0Config::_desactivar_usuario() {
  const std::string login = ss(usr_login->get());
  // Without this check the dialog would ask about deactivating a user with no name.
  if (login.empty()) {
    show_error("Elija un usuario de la lista.");
    return;
  }
  if (!confirm_dialog(this, "Confirmar",
                      qs("Desactivar a " + login + "? Podra entrar al servidor, pero no vera ni registrara nada."))) {
    return;
  }
  save([&] { desactivar_usuario(login); },
       [&] {
         // Emptying the form keeps the deactivated user from being saved again by mistake from the
         // same fields.
         _clear_usuario();
         _load_usuarios();
         set_status(qs("Usuario " + login + " desactivado"));
       });
}

void M0Config::_clear_usuario() {
  usr_login->set(QString());
  usr_nombre->set(QString());
  // The area selector keeps its choice.
  usr_clave->set(QString());
}

// ---- Servidor ---------------------------------------------------------------------------

void M0Config::_build_servidor_tab(Form& f) {
  f.heading("Libros en un Servidor");
  f.space(9);
  f.label("Varias personas pueden llevar los mismos libros a la vez desde un servidor PostgreSQL.", 13);
  f.space(6);
  QLabel* abiertos = f.label("Libros abiertos: " + qs(libros_abiertos()), 12, true, TEAL);
  abiertos->setTextInteractionFlags(Qt::TextSelectableByMouse);
  f.space(10);
  f.button("Conectar a Servidor", BLUE, 220, [this] { _conectar_servidor(); }, true, 40, 14);
  f.space(6);
  // The second action depends on where the books are: from a server one can go back to the file,
  // and from the file one can copy the books to a server. The choice is made once, at building,
  // which is enough because a switch builds a new window.
  if (servidor_en_uso()) {
    f.button("Usar Archivo Local", GRAY, 220, [this] { _usar_archivo_local(); }, true, 40, 14);
  } else {
    f.label("Llevar los libros de este archivo a una base de datos vacia del servidor:", 12, false, GRAY);
    f.button("Llevar libros al servidor", GREEN, 220, [this] { _llevar_libros(); }, true, 40, 14);
  }
  f.stretch();
}

void M0Config::_conectar_servidor() {
  // The dialog starts from the server in use or, when working on the file, from the last one
  // remembered.
  ServidorDialogo d(this, "Conectar a Servidor", servidor_en_uso() ? servidor_en_uso() : servidor_recordado());
  if (d.exec() != QDialog::Accepted) return;
  // The order matters: the server is remembered only after its books have opened, so a failed or
  // abandoned attempt leaves the next start as it was.
  if (!abrir_en_servidor(this, d.datos(), d.clave())) return;
  recordar_servidor(d.datos());
  // Comes last because it leads to this page's deletion. main's function defers the replacement to
  // the event loop, so this method and the dialog can finish first.
  if (auto& f = TavikCostSuite::al_cambiar_libros()) f();
}

void M0Config::_usar_archivo_local() {
  if (!confirm_dialog(this, "Confirmar", qs("Cerrar los libros del servidor y abrir el archivo " +
                                            get_db_path().string() + "?"))) {
    return;
  }
  guard([&] {
    volver_al_archivo_local();  // refused, in words, while another program has the file open
    // Reached only when the file was opened. With no server remembered, the next start goes to the
    // local file unless the command line names a server.
    recordar_servidor(std::nullopt);
    if (auto& f = TavikCostSuite::al_cambiar_libros()) f();
  });
}

void M0Config::_llevar_libros() {
  ServidorDialogo d(this, "Llevar libros al servidor", servidor_recordado());
  if (d.exec() != QDialog::Accepted) return;
  guard([&] {
    // Copies the books from the local file into the server's database. If it throws, the steps
    // below are skipped and the program stays on the file.
    const InformeTraslado r = llevar_libros_al_servidor(get_db_path(), d.datos(), d.clave());
    long long filas = 0;
    // r.filas has one entry per table, so its size is the number of tables and the sum is the
    // number of rows: counts of 10, 0 and 5 read "15 filas de 3 tablas".
    for (const auto& [tabla, n] : r.filas) filas += n;
    set_status("Libros llevados al servidor");
    const QString texto = qs("Se copiaron " + std::to_string(filas) + " filas de " + std::to_string(r.filas.size()) +
                             " tablas a " + descripcion_servidor(d.datos()) +
                             ".\nCuadran en ambos lados: filas de cada tabla, stock (" + plain_text(r.stock) +
                             "), kardex (" + fmt_bs(r.kardex) + ") y nomina (" + fmt_bs(r.nomina) + ")." +
                             (r.aviso_derechos.empty() ? std::string() : "\n\n" + r.aviso_derechos) +
                             "\n\nAbrir ahora los libros del servidor?");
    // Answering no leaves the copy on the server while work goes on in the local file, and the
    // server is not remembered.
    if (!confirm_dialog(this, "Libros en el servidor", texto)) return;
    if (!abrir_en_servidor(this, d.datos(), d.clave())) return;
    recordar_servidor(d.datos());
    if (auto& f = TavikCostSuite::al_cambiar_libros()) f();
  });
}

void M0Config::_do_backup() {
  guard([&] {
    // The messages below depend on this returning: a failure leaves the lambda before any of them
    // claims success, and the path they show is the one make_backup gave.
    const std::string path = make_backup();
    backup_label->setText("Respaldo creado: " + qs(path));
    set_status("Respaldo creado exitosamente");
    show_message(this, "Respaldo", "Archivo guardado en:\n" + qs(path), "success");
  });
}

}  // namespace tavik
