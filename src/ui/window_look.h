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
QFont windowFont();

/// Arial bold, 19 pixels high (Liberation Sans stands in for Arial).
QFont headlineFont();

/// Window font and the button-face colour as the background.
void applyWindowLook(QWidget& window);

/// An SVG resource drawn at exactly `size` pixels.
QPixmap svgPixmap(const QString& resource, QSize size);
QIcon svgIcon(const QString& resource, QSize size);

}  // namespace kestrino
