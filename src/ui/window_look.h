#pragma once
// What the windows share in look: the fonts, the button-face background and
// the pictures drawn from the SVG resources.

#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

class QWidget;

namespace kestrino {

/// The window font, 11 pixels high: MS Sans Serif where installed, else the
/// nearest sans serif face.
QFont window_font();

/// Arial bold, 19 pixels high (Liberation Sans stands in for Arial).
QFont headline_font();

/// Window font and the button-face colour as the background.
void apply_window_look(QWidget& window);

/// An SVG resource drawn at exactly `size` pixels.
QPixmap svg_pixmap(const QString& resource, QSize size);
QIcon svg_icon(const QString& resource, QSize size);

}  // namespace kestrino
