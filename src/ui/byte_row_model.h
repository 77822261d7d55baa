#pragma once
// The rows of the window's two lists, kept as the bytes they came as and
// turned into text only when a row is drawn: a list of two million words
// then costs its bytes and an offset per row, not a QString per row. The
// word list goes further: it keeps the run's word tally itself and makes a
// row's bytes only when the row is drawn or saved, so that the end of a run
// over millions of words copies none of them.
// The dictionary's list works the same way, from the run's dictionary.
// Rows are only ever appended, or all dropped at once. Appended rows reach
// the view in batches (publish()), since a list view lays all its rows out
// again after every insertion. The rows of a tally may be shown in another
// order, or only some of them (setShownRows()).

#include <QAbstractListModel>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kestrino {

class DictionaryList;
class Tlist_Mot;

class ByteRowModel : public QAbstractListModel {
  Q_OBJECT

 public:
  using Decode = QString (*)(std::string_view bytes);

  /// `decode` turns a row's bytes into the text shown.
  explicit ByteRowModel(Decode decode, QObject* parent = nullptr);
  ~ByteRowModel() override;

  /// A row shows at most this many characters, then "…"; its tooltip at
  /// most kTipChars. Drawing a text of millions of characters takes
  /// seconds, and one of a hundred million makes the text layout fail.
  static constexpr qsizetype kShownChars = 1000;
  static constexpr qsizetype kTipChars = 4000;
  /// The role that gives a row's text cut for its tooltip. Not Qt's own
  /// tooltip role: a view would show that for every row, cut or not.
  static constexpr int kTipRole = Qt::UserRole;
  /// Rows end in a count part, " (12)", which a cut row keeps after the "…".
  /// (The rows of a word tally always do.)
  void setCountPartKept(bool kept) { countPartKept_ = kept; }
  /// Rows are turned into text by `decode` from now on.
  void setDecode(Decode decode) { decode_ = decode; }

  /// Drops every row and the memory they held.
  void clear();
  /// Makes room for `rows` more rows of `bytes` bytes in all at once:
  /// growing by steps would copy the rows and hold them twice meanwhile.
  void reserve(size_t rows, size_t bytes);
  /// Appends a row; the view sees it at the next publish().
  void append(std::string_view rowBytes);
  /// A word on row `row`, shown as its tooltip (Qt::ToolTipRole): why an
  /// entry was not read.
  void setNote(size_t row, const QString& note) { notes_[row] = note; }
  /// Into an empty model: one row per word of `words`, in its order, each
  /// the word list row of that word, seen at the next publish(). The model
  /// keeps the tally until clear(); nothing can be appended after it.
  void setWords(std::shared_ptr<const Tlist_Mot> words);
  /// The same for the lines of a dictionary, each with its count.
  void setDictionary(std::shared_ptr<const DictionaryList> lines);
  /// The tally given to setWords() or setDictionary(), if any.
  const Tlist_Mot* words() const { return words_.get(); }
  const std::shared_ptr<const Tlist_Mot>& sharedWords() const { return words_; }
  const std::shared_ptr<const DictionaryList>& sharedDictionary() const { return lines_; }
  bool holdsTally() const { return words_ || lines_; }
  /// Entries of the tally, shown or not.
  size_t entryCount() const;
  /// Shows the entries named by `entries`, in that order, from now on, and
  /// nothing else; every entry in tally order when it is nothing.
  void setShownRows(std::optional<std::vector<size_t>> entries);
  /// The tally entry that row `row` shows.
  size_t entryOf(size_t row) const { return shown_ ? (*shown_)[row] : row; }
  /// The word (line) and the count that row `row` of a tally shows.
  std::string_view word(size_t row) const;
  int64_t count(size_t row) const;
  /// Announces the rows appended since the last call, in one insertion.
  void publish();
  bool hasUnpublishedRows() const { return published_ < size(); }

  /// Every row shown, published or not.
  size_t size() const;
  /// Row `row`'s bytes: a view of the model's own, or made in `room` (which
  /// then holds them until its next use).
  std::string_view rowBytes(size_t row, std::string& room) const;
  /// A copy of row `row`'s bytes.
  std::string rowCopy(size_t row) const;
  std::vector<std::string> allRowBytes() const;
  QString rowText(size_t row) const;
  /// The row's text cut to `limit` characters as said above.
  QString shownText(size_t row, qsizetype limit) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

 private:
  Decode decode_;
  bool countPartKept_ = false;
  std::string bytes_;           ///< every row's bytes, end to end
  std::vector<uint64_t> ends_;  ///< where each row's bytes end in bytes_
  std::shared_ptr<const Tlist_Mot> words_;        ///< when set, the rows are its words'
  std::shared_ptr<const DictionaryList> lines_;   ///< when set, the rows are its lines'
  std::optional<std::vector<size_t>> shown_;      ///< the tally's entries shown; none: all in order
  size_t published_ = 0;        ///< rows the view knows of
  std::unordered_map<size_t, QString> notes_;  ///< by row; few rows have one
};

}  // namespace kestrino
