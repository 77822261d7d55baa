#pragma once
// The window's one crossing between the bytes the engine works on and the
// QString texts Qt shows. Three kinds of bytes cross it:
// - file and folder names, in the file system's encoding (QFile's);
// - texts typed into the window (masks, folder texts, messages), in the
//   locale's 8-bit encoding;
// - words cut from scanned files, which are Windows-1252 or UTF-8 as the
//   run that cut them read its text, whatever the locale.

#include <QString>
#include <string>
#include <string_view>

namespace kestrino {

QString nameText(std::string_view nameBytes);
std::string nameBytes(const QString& name);

QString localText(std::string_view bytes);
std::string localBytes(const QString& text);

QString windows1252Text(std::string_view bytes);
QString utf8Text(std::string_view bytes);

}  // namespace kestrino
