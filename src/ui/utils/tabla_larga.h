#pragma once
// A list too long to hold on screen whole (a kardex of a hundred thousand
// lines): the table asks its source how many rows there are and reads only
// the runs of rows it paints, writing their cells as they come into sight.
// ScrollableTable::mostrar shows one with the look of every other table.
#include <QAbstractTableModel>
#include <QStringList>

#include <deque>
#include <memory>
#include <vector>

namespace tavik {

// Where a long list's rows come from.
class FuenteFilas {
 public:
  virtual ~FuenteFilas() = default;
  // How many rows the list has.
  virtual int filas() const = 0;
  // The cells of rows desde .. desde + cuantas - 1 in the order in force.
  virtual std::vector<QStringList> leer(int desde, int cuantas) = 0;
  // Orders the rows by a column as its cells read (see TableModel::sort);
  // false when the list keeps its own order. A column below 0 returns to it.
  virtual bool ordenar(int columna, Qt::SortOrder orden) {
    (void)columna;
    (void)orden;
    return false;
  }
};

// The model of a long list: rows read a block at a time and a few blocks kept.
class ModeloLargo : public QAbstractTableModel {
  Q_OBJECT
 public:
  static constexpr int kBloque = 200;
  static constexpr std::size_t kBloquesGuardados = 12;

  ModeloLargo(QObject* parent, QStringList columns);

  // Shows the rows of `fuente` (nothing for none) from its first.
  void mostrar(std::shared_ptr<FuenteFilas> fuente);
  void vaciar() { mostrar(nullptr); }
  bool vacio() const { return !fuente_; }

  // The cells of row `r`, read with its block when not held.
  QStringList fila(int r) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

 private:
  struct Bloque {
    int primero;
    std::vector<QStringList> filas;
  };
  const Bloque& bloque(int numero) const;

  QStringList columns_;
  std::shared_ptr<FuenteFilas> fuente_;
  int filas_ = 0;
  mutable std::deque<Bloque> bloques_;  // newest first
};

}  // namespace tavik
