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

// Closes every open dialog (between steps of a test).
inline void close_dialogs() {
  for (QDialog* d : open_dialogs()) d->close();
  QApplication::processEvents();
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
