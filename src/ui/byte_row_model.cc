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

QVariant ByteRowModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount()) return QVariant();
  return rowText(static_cast<size_t>(index.row()));
}

}  // namespace kestrino
