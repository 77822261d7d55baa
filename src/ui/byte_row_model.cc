/*
 * A Qt list model whose rows come from one of three sources: raw row bytes appended into one
 * buffer with end offsets, a shared word tally, or a shared dictionary list. An optional vector of
 * entry indices picks and orders the rows shown. rowCount reports only the published count, so
 * appended rows reach views only after publish() or setShownRows(). Shown text is decoded from the
 * bytes by the Decode function given at construction and cut to a length limit with an ellipsis.
 */
#include "ui/byte_row_model.h"

#include <cassert>

#include "output/row_format.h"
#include "engine/words/word_tally.h"
#include "engine/dictionary/dictionary.h"

namespace kestrino {

ByteRowModel::ByteRowModel(Decode decode, QObject* parent)
    : QAbstractListModel(parent), decode_(decode) {}

ByteRowModel::~ByteRowModel() = default;

void ByteRowModel::clear() {
  beginResetModel();
  // Swapping with empty values gives the buffers' memory back, which clear() alone would keep as
  // capacity.
  std::string().swap(bytes_);
  std::vector<uint64_t>().swap(ends_);
  words_.reset();
  lines_.reset();
  shown_.reset();
  published_ = 0;
  notes_.clear();
  endResetModel();
}

void ByteRowModel::reserve(size_t rows, size_t bytes) {
  ends_.reserve(ends_.size() + rows);
  bytes_.reserve(bytes_.size() + bytes);
}

void ByteRowModel::append(std::string_view rowBytes) {
  // Raw rows and a tally cannot be mixed: bytes are appended only while no words or dictionary are
  // held.
  assert(!holdsTally());
  bytes_.append(rowBytes);
  ends_.push_back(bytes_.size());
}

void ByteRowModel::setWords(std::shared_ptr<const Tlist_Mot> words) {
  assert(size() == 0);
  words_ = std::move(words);
}

void ByteRowModel::setDictionary(std::shared_ptr<const DictionaryList> lines) {
  assert(size() == 0);
  lines_ = std::move(lines);
}

// A word tally wins over a dictionary, which wins over raw rows.
size_t ByteRowModel::entryCount() const {
  if (words_) return words_->size();
  if (lines_) return lines_->size();
  return ends_.size();
}

void ByteRowModel::setShownRows(std::optional<std::vector<size_t>> entries) {
  // Every row in order already: a reset would only lay millions of rows out again.
  if (!shown_ && !entries) return;
  beginResetModel();
  shown_ = std::move(entries);
  // Every row of the new selection is published at once by the reset.
  published_ = size();
  endResetModel();
}

std::string_view ByteRowModel::word(size_t row) const {
  return words_ ? words_->word(entryOf(row)) : lines_->line(entryOf(row));
}

int64_t ByteRowModel::count(size_t row) const {
  return words_ ? words_->count(entryOf(row)) : lines_->count(entryOf(row));
}

void ByteRowModel::publish() {
  if (!hasUnpublishedRows()) return;
  const size_t rows = size();
  // The new rows are announced as one range; for example 10 published of 25 held inserts rows 10
  // to 24.
  beginInsertRows(QModelIndex(), static_cast<int>(published_), static_cast<int>(rows - 1));
  published_ = rows;
  endInsertRows();
}

size_t ByteRowModel::size() const { return shown_ ? shown_->size() : entryCount(); }

std::string_view ByteRowModel::rowBytes(size_t row, std::string& room) const {
  if (words_) {
    room.clear();
    append_word_list_row(room, *words_, entryOf(row));
    return room;
  }
  if (lines_) {
    room.clear();
    append_word_list_row(room, *lines_, entryOf(row));
    return room;
  }
  // Raw row r spans ends_[r-1] up to ends_[r]; with ends 3 and 8, row 1 is bytes 3 to 7. Raw rows
  // are indexed directly, not through entryOf.
  const uint64_t begin = row == 0 ? 0 : ends_[row - 1];
  return std::string_view(bytes_).substr(begin, ends_[row] - begin);
}

std::string ByteRowModel::rowCopy(size_t row) const {
  std::string room;
  return std::string(rowBytes(row, room));
}

std::vector<std::string> ByteRowModel::allRowBytes() const {
  std::vector<std::string> rows;
  rows.reserve(size());
  for (size_t row = 0; row < size(); ++row) rows.push_back(rowCopy(row));
  return rows;
}

QString ByteRowModel::rowText(size_t row) const {
  std::string room;
  return decode_(rowBytes(row, room));
}

int ByteRowModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(published_);
}

QString ByteRowModel::shownText(size_t row, qsizetype limit) const {
  // The body is what may be cut, the tail what a cut row keeps after "…".
  std::string_view body;
  std::string_view tail;
  std::string room;
  if (holdsTally()) {
    // A word of hundreds of megabytes is never copied to be shown.
    body = word(row);
    append_count_part(room, count(row));
    tail = room;
  } else {
    body = rowBytes(row, room);
    if (countPartKept_) {
      // Split at the last " (" so that the count part becomes the tail that a cut row still shows.
      const size_t open = body.rfind(" (");
      if (open != std::string_view::npos) {
        tail = body.substr(open);
        body = body.substr(0, open);
      }
    }
  }
  // A body within the limit in bytes decodes to no more characters than that, so the whole row is
  // shown.
  if (body.size() <= static_cast<size_t>(limit)) return rowText(row);
  // Every byte gives one character at least, and a character takes four
  // bytes at most: a head of that many bytes is enough to cut the text.
  QString text = decode_(body.substr(0, static_cast<size_t>(limit) * 4));
  // The decoded head fits and was the whole body, so nothing needs cutting after all.
  if (text.size() <= limit && body.size() <= static_cast<size_t>(limit) * 4) return rowText(row);
  qsizetype cut = limit;
  if (text.at(cut - 1).isHighSurrogate()) --cut;  // keep a pair whole
  text.truncate(cut);
  text += QChar(0x2026);
  // The tail follows the ellipsis whole, uncut.
  text += decode_(tail);
  return text;
}

QVariant ByteRowModel::data(const QModelIndex& index, int role) const {
  // Rows held but not yet published are refused like invalid ones.
  if (!index.isValid() || index.row() >= rowCount()) return QVariant();
  const size_t row = static_cast<size_t>(index.row());
  if (role == Qt::DisplayRole) return shownText(row, kShownChars);
  if (role == kTipRole) return shownText(row, kTipChars);
  // The tooltip comes only from a stored note for the row; a row without one has none.
  if (role == Qt::ToolTipRole) {
    const auto note = notes_.find(row);
    if (note != notes_.end()) return note->second;
  }
  return QVariant();
}

}  // namespace kestrino
