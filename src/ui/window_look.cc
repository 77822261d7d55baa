/*
 * Supplies the look the windows share: two fonts with fallback families, a palette whose window
 * colour is the button face, and SVG pictures rendered to pixmaps. The resource library is
 * registered once, on the first svgPixmap call.
 */
#include "ui/window_look.h"

#include <QPainter>
#include <QPalette>
#include <QSvgRenderer>
#include <QWidget>

// The pictures live in this static library: without a reference the linker
// would drop them.
static void initPictures() { Q_INIT_RESOURCE(resources); }

namespace kestrino {

QFont windowFont() {
  QFont font;
  font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"),
                    QStringLiteral("DejaVu Sans")});
  font.setPixelSize(11);
  return font;
}

QFont headlineFont() {
  QFont font;
  font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                    QStringLiteral("DejaVu Sans")});
  font.setPixelSize(19);
  font.setBold(true);
  return font;
}

void applyWindowLook(QWidget& window) {
  window.setFont(windowFont());
  QPalette palette = window.palette();
  palette.setColor(QPalette::Window, palette.color(QPalette::Button));
  window.setPalette(palette);
  window.setAutoFillBackground(true);
}

QPixmap svgPixmap(const QString& resource, QSize size) {
  // A function-local static runs initPictures exactly once, on the first call, and C++ makes that
  // first run thread-safe.
  static const bool picturesReady = (initPictures(), true);
  (void)picturesReady;
  QPixmap pixmap(size);
  // A new pixmap's content is undefined, so filling it transparent leaves areas the SVG does not
  // paint see-through.
  pixmap.fill(Qt::transparent);
  QSvgRenderer renderer(resource);
  QPainter painter(&pixmap);
  renderer.render(&painter);
  return pixmap;
}

QIcon svgIcon(const QString& resource, QSize size) { return QIcon(svgPixmap(resource, size)); }

}  // namespace kestrino
