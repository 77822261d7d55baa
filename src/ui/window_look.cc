#include "ui/window_look.h"

#include <QPainter>
#include <QPalette>
#include <QSvgRenderer>
#include <QWidget>

// The pictures live in this static library: without a reference the linker
// would drop them.
static void init_pictures() { Q_INIT_RESOURCE(resources); }

namespace kestrino {

QFont window_font() {
  QFont font;
  font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"),
                    QStringLiteral("DejaVu Sans")});
  font.setPixelSize(11);
  return font;
}

QFont headline_font() {
  QFont font;
  font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                    QStringLiteral("DejaVu Sans")});
  font.setPixelSize(19);
  font.setBold(true);
  return font;
}

void apply_window_look(QWidget& window) {
  window.setFont(window_font());
  QPalette palette = window.palette();
  palette.setColor(QPalette::Window, palette.color(QPalette::Button));
  window.setPalette(palette);
  window.setAutoFillBackground(true);
}

QPixmap svg_pixmap(const QString& resource, QSize size) {
  static const bool pictures_ready = (init_pictures(), true);
  (void)pictures_ready;
  QPixmap pixmap(size);
  pixmap.fill(Qt::transparent);
  QSvgRenderer renderer(resource);
  QPainter painter(&pixmap);
  renderer.render(&painter);
  return pixmap;
}

QIcon svg_icon(const QString& resource, QSize size) { return QIcon(svg_pixmap(resource, size)); }

}  // namespace kestrino
