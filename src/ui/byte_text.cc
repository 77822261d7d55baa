#include "ui/byte_text.h"

#include <QByteArray>
#include <QFile>
#include <QStringDecoder>

namespace kestrino {
namespace {

QByteArray viewOf(std::string_view bytes) {
  return QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

QString nameText(std::string_view bytes) { return QFile::decodeName(viewOf(bytes)); }

std::string nameBytes(const QString& name) { return QFile::encodeName(name).toStdString(); }

QString localText(std::string_view bytes) {
  return QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string localBytes(const QString& text) { return text.toLocal8Bit().toStdString(); }

// Every byte of Windows-1252 decodes on its own, so one decoder serves all
// rows; a Qt built without it falls back to Latin-1, equal but for 0x80-0x9F.
QString windows1252Text(std::string_view bytes) {
  static QStringDecoder decoder("windows-1252");
  if (!decoder.isValid()) return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
  return decoder.decode(viewOf(bytes));
}

QString utf8Text(std::string_view bytes) { return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())); }

}  // namespace kestrino
