#pragma once
// Helpers for widget tests: a fresh store per test, and finding and clicking
// widgets by their visible text, as a user would.
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <clocale>
#include <functional>

#include "utils/buscador.h"
#include "utils/common.h"
#include "utils/database.h"

namespace tavik::testing {

// Points the store at a new temporary folder and prepares it.
struct FreshStore {
  QTemporaryDir dir;
  FreshStore() {
    std::setlocale(LC_NUMERIC, "C");
    set_app_root(dir.path().toStdString());
    init_db();
  }
};

// ---- rows, tables and dialogs, found by what the user reads --------------------

// The LabelEntry / LabelCombo under `root` whose label reads `label`.
inline LabelEntry* entry_row(QWidget* root, const QString& label) {
  for (auto* e : root->findChildren<LabelEntry*>()) {
    if (e->lbl->text() == label) return e;
  }
  return nullptr;
}

inline LabelCombo* combo_row(QWidget* root, const QString& label) {
  for (auto* c : root->findChildren<LabelCombo*>()) {
    if (c->lbl->text() == label) return c;
  }
  return nullptr;
}

// The searching chooser under `root` whose label reads `label`.
inline Buscador* buscador_row(QWidget* root, const QString& label) {
  for (auto* b : root->findChildren<Buscador*>()) {
    if (b->lbl->text() == label) return b;
  }
  return nullptr;
}

// The text of a combo row or of a chooser, by its label.
inline QString chosen(QWidget* root, const QString& label) {
  if (Buscador* b = buscador_row(root, label)) return b->get();
  LabelCombo* c = combo_row(root, label);
  if (!c) qFatal("no combo %s", qPrintable(label));
  return c->get();
}

// The labels a chooser lists when its field is emptied and Down is pressed;
// the field's text is put back after.
inline QStringList offered(Buscador* b) {
  const QString antes = b->get();
  b->entry->clear();
  QTest::keyClick(b->entry, Qt::Key_Down);
  const QStringList out = b->opciones();
  b->set(antes);
  return out;
}

// Types `text` into an entry as keystrokes, after emptying it.
inline void type_into(QLineEdit* e, const QString& text) {
  e->clear();
  QTest::keyClicks(e, text);
}

inline void type_into(QWidget* root, const QString& label, const QString& text) {
  LabelEntry* row = entry_row(root, label);
  if (!row) qFatal("no entry %s", qPrintable(label));
  type_into(row->entry, text);
}

// Picks a listed value of a combo row, or types the text when it is not listed.
inline void choose(QWidget* root, const QString& label, const QString& value) {
  if (Buscador* b = buscador_row(root, label)) {
    b->set(value);
    return;
  }
  LabelCombo* row = combo_row(root, label);
  if (!row) qFatal("no combo %s", qPrintable(label));
  const int i = row->combo->findText(value);
  if (i >= 0) row->combo->setCurrentIndex(i);
  else row->combo->setEditText(value);
}

// The cell texts of row `i` of a table.
inline QStringList row_values(const ScrollableTable* t, int i) { return t->row_values(i); }

// The first visible button under `root` whose text (trimmed) is `text`.
inline QAbstractButton* find_button(QWidget* root, const QString& text) {
  for (auto* b : root->findChildren<QAbstractButton*>()) {
    if (b->text().trimmed() == text.trimmed()) return b;
  }
  return nullptr;
}

inline bool click_button(QWidget* root, const QString& text) {
  QAbstractButton* b = find_button(root, text);
  if (!b) return false;
  b->click();
  return true;
}

// A label under `root` whose text is `text`.
inline QLabel* find_label(QWidget* root, const QString& text) {
  for (auto* l : root->findChildren<QLabel*>()) {
    if (l->text() == text) return l;
  }
  return nullptr;
}

// The visible top-level dialogs, newest last.
inline QList<QDialog*> open_dialogs() {
  QList<QDialog*> out;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) out.append(d);
  }
  return out;
}

// The texts of the labels of a dialog, in order (title line, message).
inline QStringList dialog_texts(QDialog* d) {
  QStringList out;
  for (auto* l : d->findChildren<QLabel*>()) out << l->text();
  return out;
}

// Title and message of the newest open dialog; empty when none is open.
inline QStringList last_message() {
  const auto dialogs = open_dialogs();
  if (dialogs.isEmpty()) return {};
  return dialog_texts(dialogs.last()).mid(0, 2);
}

inline long long count_rows(const char* table) {
  Conexion db = get_connection();
  return db.execAndGet(std::string("SELECT COUNT(*) FROM ") + table).getInt64();
}

// Closes every open dialog (between steps of a test).
inline void close_dialogs() {
  for (QDialog* d : open_dialogs()) d->close();
  QApplication::processEvents();
}

// The only open dialog's title line and message, closing it; a single entry
// naming the count when not exactly one dialog is open.
inline QStringList take_dialog() {
  const auto dialogs = open_dialogs();
  if (dialogs.size() != 1) return {QString("%1 dialogs open").arg(dialogs.size())};
  const QStringList texts = dialog_texts(dialogs.front());
  close_dialogs();
  return texts.mid(0, 2);
}

// Answers the next confirm_dialog (which waits in exec) with "Si" or "No".
inline void answer_next_confirm(bool yes) {
  QTimer::singleShot(0, [yes] {
    for (QDialog* d : open_dialogs()) {
      if (auto* b = find_button(d, yes ? "Si" : "No")) {
        b->click();
        return;
      }
    }
  });
}

}  // namespace tavik::testing
