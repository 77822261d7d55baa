#pragma once
// The rows of the window's two lists, kept as the bytes they came as and
// turned into text only when a row is drawn: a list of two million words
// then costs its bytes and an offset per row, not a QString per row.
// Rows are only ever appended, or all dropped at once. Appended rows reach
// the view in batches (publish()), since a list view lays all its rows out
// again after every insertion.

#include <QAbstractListModel>
#include <QString>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrino {

class ByteRowModel : public QAbstractListModel {
  Q_OBJECT

 public:
  using Decode = QString (*)(std::string_view bytes);

  /// `decode` turns a row's bytes into the text shown.
  explicit ByteRowModel(Decode decode, QObject* parent = nullptr);

  /// Rows are turned into text by `decode` from now on.
  void setDecode(Decode decode) { decode_ = decode; }

  /// Drops every row and the memory they held.
  void clear();
  /// Makes room for `rows` more rows of `bytes` bytes in all at once:
  /// growing by steps would copy the rows and hold them twice meanwhile.
  void reserve(size_t rows, size_t bytes);
  /// Appends a row; the view sees it at the next publish().
  void append(std::string_view rowBytes);
  /// Announces the rows appended since the last call, in one insertion.
  void publish();
  bool hasUnpublishedRows() const { return published_ < ends_.size(); }

  /// Every row, published or not.
  size_t size() const { return ends_.size(); }
  std::string_view rowBytes(size_t row) const;
  std::vector<std::string> allRowBytes() const;
  QString rowText(size_t row) const { return decode_(rowBytes(row)); }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

 private:
  Decode decode_;
  std::string bytes_;           ///< every row's bytes, end to end
  std::vector<uint64_t> ends_;  ///< where each row's bytes end in bytes_
  size_t published_ = 0;        ///< rows the view knows of
};

}  // namespace kestrino
