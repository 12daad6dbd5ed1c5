// Renders the program's SVG icon to the PNG sizes a desktop menu looks for:
//   tavik_icon <icon.svg> <out-dir> <size>...
// writes <out-dir>/<size>x<size>/apps/<icon name>.png for each size.
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

// Loads the SVG once, then draws and saves the sizes in argument order, so a bad size or failed
// write ends the run with the earlier PNGs already on disk.
int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "uso: %s ICONO.svg CARPETA TAMANO...\n", argv[0]);
    return 2;
  }
  QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
  if (!svg.isValid()) {
    std::fprintf(stderr, "no se pudo leer %s\n", argv[1]);
    return 1;
  }
  const QString name = QFileInfo(QString::fromLocal8Bit(argv[1])).completeBaseName();
  for (int i = 3; i < argc; ++i) {
    // toInt gives 0 for text that is not a number, so the one test below also rejects "abc".
    const int size = QString(argv[i]).toInt();
    if (size <= 0) {
      std::fprintf(stderr, "tamano invalido: %s\n", argv[i]);
      return 2;
    }
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, which would show wherever the icon paints nothing.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    svg.render(&p);
    p.end();
    // Both %2 marks take the size: 48 gives 48x48/apps under the output folder.
    const QString dir = QString("%1/%2x%2/apps").arg(QString::fromLocal8Bit(argv[2])).arg(size);
    const QString out = dir + "/" + name + ".png";
    if (!QDir().mkpath(dir) || !img.save(out, "PNG")) {
      std::fprintf(stderr, "no se pudo escribir %s\n", qPrintable(out));
      return 1;
    }
  }
  return 0;
}
