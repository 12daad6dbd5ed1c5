// Every long list of every page answers its filter: a text that names
// nothing empties it and hides "Ver mas"; emptying the filter brings back
// the rows it showed.
#include <QLayout>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

#include "fill_lib.h"
#include "modules/m0_config.h"
#include "modules/m1_inventarios.h"
#include "modules/m2_mano_obra.h"
#include "modules/m3_cif.h"
#include "modules/m4_produccion.h"
#include "modules/m7_reajuste.h"
#include "utils/page.h"
#include "widget_test_support.h"

using namespace tavik;
using namespace tavik::testing;

namespace {

// The table placed right after a list's filter in its form.
ScrollableTable* tabla_de(FiltroLista* f) {
  QLayout* lay = f->parentWidget()->layout();
  for (int i = lay->indexOf(f) + 1; i < lay->count(); ++i) {
    if (auto* t = qobject_cast<ScrollableTable*>(lay->itemAt(i)->widget())) return t;
  }
  return nullptr;
}

void escribir(QLineEdit* e, const char* texto) {
  QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(e, Qt::Key_Delete);
  QTest::keyClicks(e, texto);
}

}  // namespace

class TestListas : public QObject {
  Q_OBJECT
 private slots:
  void cleanup() { close_dialogs(); }

  void every_filter_refills_its_list() {
    FreshStore store;
    fill::llenar({0.001, 7});
    const std::vector<std::function<ModulePage*()>> paginas = {
        [] { return new M0Config(nullptr, nullptr); },     [] { return new M1Inventarios(nullptr, nullptr); },
        [] { return new M2ManoObra(nullptr, nullptr); },   [] { return new M3CIF(nullptr, nullptr); },
        [] { return new M4Produccion(nullptr, nullptr); }, [] { return new M7Reajuste(nullptr, nullptr); },
    };
    int listas = 0, con_filas = 0;
    for (const auto& crear : paginas) {
      std::unique_ptr<ModulePage> page(crear());
      page->show();
      for (int i = 0; i < page->tabs->count(); ++i) page->tabs->setCurrentIndex(i);
      for (FiltroLista* f : page->findChildren<FiltroLista*>()) {
        ScrollableTable* t = tabla_de(f);
        QVERIFY2(t, qPrintable(f->filtro->placeholderText()));
        const QString lista = page->metaObject()->className() + QString(": ") + f->filtro->placeholderText();
        const int filas = t->row_count();
        ++listas;
        if (filas > 0) ++con_filas;
        escribir(f->filtro, "zzq-nada");
        QVERIFY2(t->row_count() == 0, qPrintable(lista));
        QVERIFY2(!f->mas->isVisibleTo(page.get()), qPrintable(lista));
        escribir(f->filtro, "");
        QVERIFY2(t->row_count() == filas, qPrintable(lista));
        QCOMPARE(last_message(), QStringList());
      }
    }
    // Catalog, receipts, issues, both returns, rates, workers, tickets,
    // concepts, budget, actual overhead, products, orders, dispatches, assets.
    QCOMPARE(listas, 15);
    QVERIFY2(con_filas >= 10, qPrintable(QString::number(con_filas)));
  }
};

QTEST_MAIN(TestListas)
#include "test_listas.moc"
