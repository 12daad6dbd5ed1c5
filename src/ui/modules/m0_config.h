#pragma once
// The configuration page: company data, legal parameters, exchange rates,
// accounting periods, backups, the server and its users.
#include <QLabel>
#include <QLineEdit>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "utils/page.h"

namespace tavik {

class M0Config : public ModulePage {
  Q_OBJECT
 public:
  explicit M0Config(QWidget* parent, StatusBar* status_bar = nullptr);

  // Empresa
  std::map<std::string, LabelEntry*> emp_fields;  // by company column
  LabelEntry* hrs_entry = nullptr;
  LabelCombo* moneda_combo = nullptr;
  LabelCombo* formato_combo = nullptr;

  // Parametros Legales: value entry by clave, in display order
  std::vector<std::pair<std::string, QLineEdit*>> param_entries;

  // Tasa BCV
  LabelEntry* bcv_fecha = nullptr;
  LabelEntry* bcv_tasa = nullptr;
  FiltroLista* bcv_filtro = nullptr;
  ScrollableTable* bcv_table = nullptr;

  // Periodos
  LabelEntry* per_anio = nullptr;
  LabelCombo* per_mes = nullptr;
  LabelCombo* per_cierre = nullptr;  // the period to close or reopen
  ScrollableTable* per_table = nullptr;

  // Respaldos
  QLabel* backup_label = nullptr;

  // Usuarios (books on a server)
  LabelEntry* usr_login = nullptr;
  LabelEntry* usr_nombre = nullptr;
  LabelCombo* usr_area = nullptr;
  LabelEntry* usr_clave = nullptr;
  ScrollableTable* usr_table = nullptr;

 private:
  void _build_empresa_tab(Form& f);
  void _build_params_tab(Form& f);
  void _build_bcv_tab(Form& f);
  void _build_periodos_tab(Form& f);
  void _build_backup_tab(Form& f);
  void _build_servidor_tab(Form& f);
  void _build_usuarios_tab(Form& f);
  void _load_usuarios();
  void _save_usuario();
  void _desactivar_usuario();
  void _clear_usuario();
  void _conectar_servidor();
  void _usar_archivo_local();
  void _llevar_libros();

  void _load_empresa();
  void _save_empresa();
  void _save_params();
  void _load_bcv();
  void _save_bcv();
  void _load_periodos();
  void _add_periodo();
  void _cerrar_periodo();
  void _reabrir_periodo();
  void _do_backup();
};

}  // namespace tavik
