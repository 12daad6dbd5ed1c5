#pragma once
// A chooser of a record from a large catalog: a label and a field; typing
// part of a code or a name lists the first matches under the field (read
// through an index as each key is typed, busqueda.h), Down/Up move in the
// list, Enter or a click takes the match, Esc closes the list. The field
// holds the "code - description" label the domain resolves.
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QStringList>

#include "costing/busqueda.h"

namespace tavik {

class Buscador : public QFrame {
  Q_OBJECT
 public:
  Buscador(QWidget* parent, const QString& label, Catalogo catalogo, int width = 200);
  ~Buscador() override;

  // The field's text, untrimmed: a label taken from the list or typed.
  QString get() const;
  // Shows `text` from its start, the list closed.
  void set(const QString& text);
  // Shows the first record of the catalog (or its "(sin ...)" text) unless
  // the field already names a record still listed: after a save, as a combo
  // refilled with the records keeps its choice.
  void refrescar();

  // The labels the list offers now, and the one Down/Up marks (-1: none).
  QStringList opciones() const;
  int marcada() const;
  bool lista_abierta() const;

  QLabel* lbl;
  QLineEdit* entry;

 signals:
  // A match was taken from the list (Enter or a click).
  void elegido(const QString& label);

 protected:
  bool eventFilter(QObject* obj, QEvent* ev) override;
  // The list floats over the window: it closes with the field's tab or page.
  void hideEvent(QHideEvent* ev) override;

 private:
  void buscar(const QString& texto);
  void mover(int paso);
  void tomar(int fila);
  void cerrar();
  void colocar();

  Catalogo catalogo_;
  // Owned by the window while open over it; gone with it or with this.
  QPointer<QListWidget> lista_;
};

}  // namespace tavik
