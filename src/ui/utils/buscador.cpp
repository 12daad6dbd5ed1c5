/*
 * A text field that searches a catalogue as the user types and offers the matches in a list below
 * it. Typing or the Down key leads to buscar, which fills the list and has colocar place it; Enter
 * or a click leads to tomar, which puts the label in the field and emits elegido. Text set by code
 * goes through set, which closes the list and emits no elegido. The list ends up as a child of the
 * window, so this class must hide and delete it itself.
 */
#include "utils/buscador.h"

#include <QHBoxLayout>
#include <QKeyEvent>

#include "utils/common.h"

namespace tavik {

namespace {
constexpr int kFilasVisibles = 8;
}

Buscador::Buscador(QWidget* parent, const QString& label, Catalogo catalogo, int width)
    : QFrame(parent), catalogo_(catalogo) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 2, 0, 2);
  row->setSpacing(8);
  lbl = make_label(this, label, 13);
  lbl->setFixedWidth(160);
  lbl->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  entry = new QLineEdit(this);
  entry->setFixedWidth(width);
  entry->setPlaceholderText("Escriba parte del codigo o del nombre");
  row->addWidget(lbl);
  row->addWidget(entry);
  row->addStretch(1);

  // The list floats over the page below the field, as a child of the window
  // (placed when it opens): it never takes the focus, so the cursor stays
  // where the user types.
  lista_ = new QListWidget(this);
  lista_->setFocusPolicy(Qt::NoFocus);
  lista_->setSelectionMode(QAbstractItemView::SingleSelection);
  lista_->setStyleSheet(
      "QListWidget { background: white; border: 1px solid #2E75B6; font-size: 13px; }"
      "QListWidget::item { padding: 2px 4px; }"
      "QListWidget::item:selected { background: #CFE2F7; color: #1B3A5C; }");
  lista_->hide();

  entry->installEventFilter(this);
  // Only keys the user types search; a label set or taken does not.
  connect(entry, &QLineEdit::textEdited, this, [this](const QString& t) { buscar(t); });
  connect(lista_, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* it) { tomar(lista_->row(it)); });

  refrescar();
}

// Once colocar has moved the list to the window, it no longer dies with this field.
Buscador::~Buscador() { delete lista_.data(); }

QString Buscador::get() const { return entry->text(); }

void Buscador::set(const QString& text) {
  cerrar();
  entry->setText(text);
  // A label longer than the field shows its start (the key).
  entry->home(false);
}

// Keeps the text only if the first match equals it exactly; other text gives way to the first
// label of the catalogue, or to the notice for an empty one.
void Buscador::refrescar() {
  const QString actual = get();
  if (!actual.trimmed().isEmpty()) {
    const auto iguales = buscar_etiquetas(catalogo_, ss(actual), 1);
    if (!iguales.empty() && qs(iguales.front()) == actual) {
      set(actual);
      return;
    }
  }
  const auto primero = buscar_etiquetas(catalogo_, "", 1);
  set(primero.empty() ? QString(sin_registros(catalogo_)) : qs(primero.front()));
}

// cerrar only hides the list, so these remain the labels of the last search even while it is
// closed.
QStringList Buscador::opciones() const {
  QStringList out;
  for (int i = 0; i < lista_->count(); ++i) out << lista_->item(i)->text();
  return out;
}

int Buscador::marcada() const { return lista_->currentRow(); }

bool Buscador::lista_abierta() const { return lista_->isVisible(); }

void Buscador::buscar(const QString& texto) {
  lista_->clear();
  for (const std::string& l : buscar_etiquetas(catalogo_, ss(texto))) lista_->addItem(qs(l));
  if (lista_->count() == 0) {
    cerrar();
    return;
  }
  // With no row marked, the first Down goes from -1 to 0, the first match.
  lista_->setCurrentRow(-1);
  colocar();
}

// setParent hides a widget, so show must come after it. The height fits up to eight rows: 3
// matches of 22 px with a 1 px frame give 66 + 2 + 2 = 70, and further matches scroll.
void Buscador::colocar() {
  QWidget* ventana = window();
  if (lista_->parentWidget() != ventana) lista_->setParent(ventana);
  const QPoint abajo = entry->mapTo(ventana, QPoint(0, entry->height()));
  const int fila = lista_->sizeHintForRow(0) > 0 ? lista_->sizeHintForRow(0) : 22;
  const int alto = fila * std::min(lista_->count(), kFilasVisibles) + 2 * lista_->frameWidth() + 2;
  lista_->setGeometry(abajo.x(), abajo.y(), std::max(entry->width(), 420), alto);
  lista_->show();
  lista_->raise();
}

void Buscador::mover(int paso) {
  if (!lista_abierta()) {
    buscar(entry->text());
    if (!lista_abierta()) return;
  }
  const int n = lista_->count();
  // Stops at the ends without wrapping: on the last of 3 rows, 2 + 1 = 3 is brought back to 2.
  int fila = lista_->currentRow() + paso;
  if (fila < 0) fila = 0;
  if (fila >= n) fila = n - 1;
  lista_->setCurrentRow(fila);
}

void Buscador::tomar(int fila) {
  if (fila < 0 || fila >= lista_->count()) return;
  // Copied before the signal, as a receiver may start a search that clears the items.
  const QString label = lista_->item(fila)->text();
  set(label);
  emit elegido(label);
}

void Buscador::cerrar() {
  if (lista_->isVisible()) lista_->hide();
}

void Buscador::hideEvent(QHideEvent* ev) {
  // As a child of the window, the list would stay on view when a tab change hides the field.
  cerrar();
  QFrame::hideEvent(ev);
}

bool Buscador::eventFilter(QObject* obj, QEvent* ev) {
  if (obj == entry) {
    if (ev->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(ev);
      switch (k->key()) {
        case Qt::Key_Down:
          mover(1);
          return true;
        case Qt::Key_Up:
          if (!lista_abierta()) return false;
          mover(-1);
          return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
          // With the list open Enter takes the marked match (the first when
          // none is marked); closed, it goes on to the form.
          if (!lista_abierta()) return false;
          tomar(std::max(lista_->currentRow(), 0));
          return true;
        case Qt::Key_Escape:
          if (!lista_abierta()) return false;
          cerrar();
          return true;
        default:
          break;
      }
    } else if (ev->type() == QEvent::FocusOut) {
      // The event is not consumed, so the line edit still handles its loss of focus.
      cerrar();
    }
  }
  return QFrame::eventFilter(obj, ev);
}

}  // namespace tavik
