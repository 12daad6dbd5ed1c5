#pragma once
// Choosing the books on a server: the "Conectar a Servidor" dialog, the last
// server this user chose (remembered in the user's settings, never the
// password), and opening the books there.
#include <QDialog>

#include <optional>
#include <string>

#include "utils/servidor.h"

class QLineEdit;

namespace tavik {

// The server this user last opened the books on, if the books were last
// opened there; the file otherwise.
std::optional<DatosServidor> servidor_recordado();
// Remembers (or, with nothing, forgets) where this user opens the books.
void recordar_servidor(const std::optional<DatosServidor>& d);

// Host, port, database and user, and the password when libpq's password
// file has none. `titulo` names what the connection is for.
class ServidorDialogo : public QDialog {
 public:
  ServidorDialogo(QWidget* parent, const QString& titulo, const std::optional<DatosServidor>& inicial);
  DatosServidor datos() const;
  std::string clave() const;

 private:
  QLineEdit *host_, *puerto_, *base_, *usuario_, *clave_;
};

// Opens the books on the server `d`: connects (asking for the password when
// the server wants one that the password file does not hold), then prepares
// the books there as a start does. False when the user gave up; a refusal
// is shown in words under "Error".
bool abrir_en_servidor(QWidget* parent, DatosServidor d, std::string clave = {});

}  // namespace tavik
