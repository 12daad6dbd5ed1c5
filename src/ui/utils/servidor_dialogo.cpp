/*
 * Lets a user pick a database server and opens the books on it. The dialog only gathers the
 * connection values, starting from those it is handed, while two functions keep the last choice in
 * QSettings. Opening is a loop that tries a connection, makes that server the one in use and
 * prepares the books, starting over when a password is asked for. The password travels apart from
 * the other values, so it is not among the settings written.
 */
#include "utils/servidor_dialogo.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QVBoxLayout>

#include "utils/common.h"
#include "utils/database.h"

namespace tavik {

std::optional<DatosServidor> servidor_recordado() {
  QSettings s;
  // A key never written reads as false, so a user without settings gets nothing.
  if (!s.value("libros/en_servidor", false).toBool()) return std::nullopt;
  return DatosServidor{ss(s.value("libros/host").toString()), ss(s.value("libros/puerto").toString()),
                       ss(s.value("libros/base").toString()), ss(s.value("libros/usuario").toString())};
}

void recordar_servidor(const std::optional<DatosServidor>& d) {
  QSettings s;
  s.setValue("libros/en_servidor", d.has_value());
  // Forgetting only turns the flag off: the earlier host, port, base and user stay stored, but
  // servidor_recordado checks the flag first and ignores them.
  if (!d) return;
  s.setValue("libros/host", qs(d->host));
  s.setValue("libros/puerto", qs(d->puerto));
  s.setValue("libros/base", qs(d->base));
  s.setValue("libros/usuario", qs(d->usuario));
}

ServidorDialogo::ServidorDialogo(QWidget* parent, const QString& titulo, const std::optional<DatosServidor>& inicial)
    : QDialog(parent) {
  setWindowTitle(titulo);
  auto* v = new QVBoxLayout(this);
  auto* forma = new QFormLayout;
  const DatosServidor d = inicial.value_or(DatosServidor{"", "5432", "tavik", ""});
  host_ = new QLineEdit(qs(d.host));
  host_->setPlaceholderText("servidor.planta.local o 192.168.1.10");
  puerto_ = new QLineEdit(qs(d.puerto));
  base_ = new QLineEdit(qs(d.base));
  usuario_ = new QLineEdit(qs(d.usuario));
  // Starts empty even when `inicial` is given, since the password is not part of it.
  clave_ = new QLineEdit;
  clave_->setEchoMode(QLineEdit::Password);
  clave_->setPlaceholderText("vacia: la del archivo ~/.pgpass");
  forma->addRow("Servidor:", host_);
  forma->addRow("Puerto:", puerto_);
  forma->addRow("Base de datos:", base_);
  forma->addRow("Usuario:", usuario_);
  forma->addRow("Clave:", clave_);
  v->addLayout(forma);
  auto* nota = new QLabel("La clave no se guarda: se usa solo para conectar.");
  nota->setStyleSheet(QString("color: %1;").arg(GRAY));
  v->addWidget(nota);
  auto* botones = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  botones->button(QDialogButtonBox::Ok)->setText("Conectar");
  botones->button(QDialogButtonBox::Cancel)->setText("Cancelar");
  connect(botones, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(botones, &QDialogButtonBox::rejected, this, &QDialog::reject);
  v->addWidget(botones);
  resize(420, sizeHint().height());
}

DatosServidor ServidorDialogo::datos() const {
  return {ss(host_->text().trimmed()), ss(puerto_->text().trimmed()), ss(base_->text().trimmed()),
          ss(usuario_->text().trimmed())};
}

// Unlike the other fields it is not trimmed, because spaces can belong to a password.
std::string ServidorDialogo::clave() const { return ss(clave_->text()); }

bool abrir_en_servidor(QWidget* parent, DatosServidor d, std::string clave) {
  // Only a newly typed password leads to another round; success, cancelling and any other failure
  // return.
  for (;;) {
    try {
      { Servidor prueba(d, clave); }
      // Reached only when the trial connection above was made; that one is already destroyed by
      // now.
      usar_servidor(d, clave);
      init_db();
      return true;
    } catch (const ErrorServidor& e) {
      // init_db can fail after the switch, so the server is dropped first. Cancelling the password
      // prompt then leaves none in use either.
      usar_servidor(std::nullopt);
      if (e.tipo() != ErrorServidor::Tipo::clave_requerida) {
        show_message(parent, "Error", qs(e.what()), "error");
        return false;
      }
      bool ok = false;
      const QString c = QInputDialog::getText(parent, "Clave del servidor",
                                              qs("Clave de " + d.usuario + " en " + descripcion_servidor(d) + ":"),
                                              QLineEdit::Password, QString(), &ok);
      if (!ok) return false;
      clave = ss(c);
    } catch (const std::exception& e) {
      usar_servidor(std::nullopt);
      show_message(parent, "Error", qs(e.what()), "error");
      return false;
    }
  }
}

}  // namespace tavik
