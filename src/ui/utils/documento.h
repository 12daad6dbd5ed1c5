#pragma once
// A report on paper: the one writer that lays a report (costing/lineas.h)
// out on pages for a PDF file or a printer. Every page carries the company's
// name and RIF, the report's title and period, the date of issue and
// "Pagina N de M"; a section or table that runs onto the next page repeats
// its title (and its column titles) at the top of it.
#include <QPagedPaintDevice>
#include <QPainter>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "costing/lineas.h"

class QPrinter;

namespace tavik {

struct Membrete {
  std::string empresa;  // razon_social
  std::string rif;
  std::string emitido;  // the date of issue, YYYY-MM-DD
};

// The company of the open store and today's date.
Membrete membrete_actual();

// A block drawn after the report's lines by the caller (a chart): `alto` px
// of the page's width, painted by `dibujar` within the rectangle it is given.
struct BloqueImagen {
  int alto = 0;
  std::function<void(QPainter&, const QRectF&)> dibujar;
};

// The page size of the system's default printer, else A4, or Letter where
// the locale measures in inches.
QPageSize tamano_pagina();

// Lays the report out on the device's pages (the device starts on its first
// page); gives how many pages it took.
int dibujar_documento(QPagedPaintDevice& dispositivo, const Reporte& r, const Membrete& m,
                      const std::vector<BloqueImagen>& bloques = {});

// Writes the report to a PDF file at `ruta`, without asking anything; gives
// how many pages it took. Throws std::runtime_error when the file cannot be
// written.
int escribir_pdf(const Reporte& r, const QString& ruta, const Membrete& m,
                 const std::vector<BloqueImagen>& bloques = {});

// The actions of a report's buttons. `actual` gives the report on screen, or
// nullptr when none is drawn ("Genere el reporte primero.").
// exportar_pdf proposes nombre_archivo(r, ".pdf") in a save dialog;
// imprimir opens the print dialog. Both report failures as an "Error".
void exportar_pdf(QWidget* parent, const Reporte* actual, const std::vector<BloqueImagen>& bloques = {});
void imprimir(QWidget* parent, const Reporte* actual, const std::vector<BloqueImagen>& bloques = {});

inline constexpr const char* kMsgSinReporte = "Genere el reporte primero.";

}  // namespace tavik
