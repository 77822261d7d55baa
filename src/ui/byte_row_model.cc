#include "ui/byte_row_model.h"

namespace kestrino {

ByteRowModel::ByteRowModel(Decode decode, QObject* parent)
    : QAbstractListModel(parent), decode_(decode) {}

void ByteRowModel::clear() {
  beginResetModel();
  std::string().swap(bytes_);
  std::vector<uint64_t>().swap(ends_);
  published_ = 0;
  endResetModel();
}

void ByteRowModel::reserve(size_t rows, size_t bytes) {
  ends_.reserve(ends_.size() + rows);
  bytes_.reserve(bytes_.size() + bytes);
}

void ByteRowModel::append(std::string_view rowBytes) {
  bytes_.append(rowBytes);
  ends_.push_back(bytes_.size());
}

void ByteRowModel::appendRows(std::string&& bytes, std::vector<uint64_t>&& ends) {
  if (ends_.empty()) {
    bytes_ = std::move(bytes);
    ends_ = std::move(ends);
    return;
  }
  const uint64_t offset = bytes_.size();
  bytes_.append(bytes);
  ends_.reserve(ends_.size() + ends.size());
  for (const uint64_t end : ends) ends_.push_back(offset + end);
}

void ByteRowModel::publish() {
  if (!hasUnpublishedRows()) return;
  beginInsertRows(QModelIndex(), static_cast<int>(published_), static_cast<int>(ends_.size() - 1));
  published_ = ends_.size();
  endInsertRows();
}

std::string_view ByteRowModel::rowBytes(size_t row) const {
  const uint64_t begin = row == 0 ? 0 : ends_[row - 1];
  return std::string_view(bytes_).substr(begin, ends_[row] - begin);
}

std::vector<std::string> ByteRowModel::allRowBytes() const {
  std::vector<std::string> rows;
  rows.reserve(ends_.size());
  for (size_t row = 0; row < ends_.size(); ++row) rows.emplace_back(rowBytes(row));
  return rows;
}

int ByteRowModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(published_);
}

QString ByteRowModel::shownText(size_t row, qsizetype limit) const {
  std::string_view body = rowBytes(row);
  std::string_view tail;
  if (countPartKept_) {
    const size_t open = body.rfind(" (");
    if (open != std::string_view::npos) {
      tail = body.substr(open);
      body = body.substr(0, open);
    }
  }
  if (body.size() <= static_cast<size_t>(limit)) return rowText(row);
  // Every byte gives one character at least, and a character takes four
  // bytes at most: a head of that many bytes is enough to cut the text.
  QString text = decode_(body.substr(0, static_cast<size_t>(limit) * 4));
  if (text.size() <= limit && body.size() <= static_cast<size_t>(limit) * 4) return rowText(row);
  qsizetype cut = limit;
  if (text.at(cut - 1).isHighSurrogate()) --cut;  // keep a pair whole
  text.truncate(cut);
  text += QChar(0x2026);
  text += decode_(tail);
  return text;
}

QVariant ByteRowModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return QVariant();
  const size_t row = static_cast<size_t>(index.row());
  if (role == Qt::DisplayRole) return shownText(row, kShownChars);
  if (role == kTipRole) return shownText(row, kTipChars);
  return QVariant();
}

}  // namespace kestrino
