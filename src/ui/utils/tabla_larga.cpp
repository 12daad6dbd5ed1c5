/*
 * Serves a long list to a table view without holding it whole. The view asks for cells, the row is
 * mapped to a block of rows, and the block comes from a small cache or is read from the source.
 * The cache holds rows in the order in force, so a new source or a new order empties it.
 */
#include "utils/tabla_larga.h"

#include <QWidget>

#include <exception>

#include "utils/common.h"

namespace tavik {

ModeloLargo::ModeloLargo(QObject* parent, QStringList columns)
    : QAbstractTableModel(parent), columns_(std::move(columns)) {}

void ModeloLargo::mostrar(std::shared_ptr<FuenteFilas> fuente) {
  beginResetModel();
  fuente_ = std::move(fuente);
  // The count is taken once and answers rowCount until the next mostrar.
  filas_ = fuente_ ? fuente_->filas() : 0;
  bloques_.clear();
  endResetModel();
}

// Needs a source, which fila checks. The block used last moves to the front, so the one dropped
// from the back is the least recently used. The reference holds only until the next call, which
// may move or drop blocks.
const ModeloLargo::Bloque& ModeloLargo::bloque(int numero) const {
  const int primero = numero * kBloque;
  for (auto it = bloques_.begin(); it != bloques_.end(); ++it) {
    if (it->primero != primero) continue;
    if (it != bloques_.begin()) {
      Bloque b = std::move(*it);
      bloques_.erase(it);
      bloques_.push_front(std::move(b));
    }
    return bloques_.front();
  }
  Bloque b{primero, {}};
  try {
    b.filas = fuente_->leer(primero, kBloque);
  } catch (const std::exception&) {
    // Painting cannot show a dialog: a block the store fails to give shows
    // empty and is asked again when next painted.
    static const Bloque kVacio{-1, {}};
    return kVacio;
  }
  bloques_.push_front(std::move(b));
  if (bloques_.size() > kBloquesGuardados) bloques_.pop_back();
  return bloques_.front();
}

QStringList ModeloLargo::fila(int r) const {
  if (!fuente_ || r < 0 || r >= filas_) return {};
  const Bloque& b = bloque(r / kBloque);
  // Place within the block: row 450 is in block 2, which starts at 400, so i is 50.
  const std::size_t i = static_cast<std::size_t>(r - r / kBloque * kBloque);
  // A block that came back short or failed gives an empty row.
  return i < b.filas.size() ? b.filas[i] : QStringList();
}

int ModeloLargo::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : filas_; }

int ModeloLargo::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant ModeloLargo::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= filas_) return {};
  // Only the text needs the row read; the colours come from its place.
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) {
    return celda_de_tabla(QStringList(), index.row(), index.column(), role);
  }
  return celda_de_tabla(fila(index.row()), index.row(), index.column(), role);
}

QVariant ModeloLargo::headerData(int section, Qt::Orientation o, int role) const {
  if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
  return section < columns_.size() ? columns_[section] : QString();
}

void ModeloLargo::sort(int column, Qt::SortOrder order) {
  if (!fuente_ || column < 0 || column >= columnCount() || filas_ < 2) return;
  emit layoutAboutToBeChanged();
  // Held until layoutChanged is out, so the message never appears between the two layout signals.
  QString fallo;
  try {
    if (fuente_->ordenar(column, order)) bloques_.clear();
  } catch (const std::exception& e) {
    fallo = QString::fromUtf8(e.what());
  }
  emit layoutChanged();
  // A list that changed length meanwhile is shown anew.
  if (fuente_->filas() != filas_) mostrar(fuente_);
  if (!fallo.isEmpty()) show_message(qobject_cast<QWidget*>(parent()), "Error", fallo, "error");
}

}  // namespace tavik
