/*
 * Stores the window's size, word order, last run fields and check boxes under one section of one
 * profile file. Each load gives a default where a key is missing or out of range. Booleans are
 * written as "1" or "0" and read back as any nonzero integer, and every write's status is
 * discarded.
 */
#include "settings/window_settings.h"

#include "platform/profile_file.h"

namespace kestrino {
namespace {

constexpr char kSection[] = "window";
constexpr char kWidth[] = "width";
constexpr char kHeight[] = "height";
constexpr char kMaximized[] = "maximized";
constexpr char kWordOrder[] = "word_order";
constexpr char kLastFolder[] = "last_folder";
constexpr char kDictionary[] = "dictionary";
constexpr char kWordList[] = "word_list";
constexpr char kSubFolders[] = "sub_folders";

struct OrderName {
  WordOrder order;
  const char* name;
};
// The exact, case-sensitive names written and read for each order; a stored name matching none of
// them loads as first.
constexpr OrderName kOrderNames[] = {
    {WordOrder::first, "first"}, {WordOrder::count, "count"}, {WordOrder::word, "word"}};

// Far past any screen: a value beyond it is no size the window had.
constexpr int64_t kLargestSide = 100000;

}  // namespace

std::string window_settings_path() { return profile_path("kestrino-window.ini"); }

std::optional<WindowSize> Load_window_size(const std::string& path) {
  const ProfileFile file(path);
  const int64_t width = file.get_int(kSection, kWidth, 0);
  const int64_t height = file.get_int(kSection, kHeight, 0);
  // Both sides default to 0, so a missing key fails the positive test; for example width 1920 with
  // height 100001 gives nothing. The upper bound also keeps the int casts below in range.
  if (width <= 0 || height <= 0 || width > kLargestSide || height > kLargestSide) return std::nullopt;
  // Maximized is read only once the size passes, and any nonzero value counts as true.
  return WindowSize{static_cast<int>(width), static_cast<int>(height), file.get_int(kSection, kMaximized, 0) != 0};
}

void Remember_window_size(const WindowSize& size, const std::string& path) {
  static_cast<void>(ProfileFile(path).write_strings(kSection, {{kWidth, std::to_string(size.width)},
                                                               {kHeight, std::to_string(size.height)},
                                                               {kMaximized, size.maximized ? "1" : "0"}}));
}

WordOrder Load_word_order(const std::string& path) {
  const std::string value = ProfileFile(path).get_string(kSection, kWordOrder, "");
  for (const OrderName& known : kOrderNames) {
    // Exact comparison: "Count" or "WORD" match nothing and fall through to first.
    if (value == known.name) return known.order;
  }
  return WordOrder::first;
}

void Remember_word_order(WordOrder order, const std::string& path) {
  // An order missing from kOrderNames writes nothing, leaving the stored one as it was.
  for (const OrderName& known : kOrderNames) {
    if (known.order == order) static_cast<void>(ProfileFile(path).write_string(kSection, kWordOrder, known.name));
  }
}

RunFields Load_run_fields(const std::string& path) {
  const ProfileFile file(path);
  RunFields fields;
  // Missing keys give an empty folder and dictionary and unticked boxes, matching a fresh
  // RunFields.
  fields.folder = file.get_string(kSection, kLastFolder, "");
  fields.dictionary = file.get_string(kSection, kDictionary, "");
  fields.wordList = file.get_int(kSection, kWordList, 0) != 0;
  fields.subFolders = file.get_int(kSection, kSubFolders, 0) != 0;
  return fields;
}

void Remember_run_fields(const RunFields& fields, const std::string& path) {
  static_cast<void>(ProfileFile(path).write_strings(kSection, {{kLastFolder, fields.folder},
                                                               {kDictionary, fields.dictionary},
                                                               {kWordList, fields.wordList ? "1" : "0"},
                                                               {kSubFolders, fields.subFolders ? "1" : "0"}}));
}

void Remember_check_boxes(bool wordList, bool subFolders, const std::string& path) {
  // Only the two box keys are written, so the folder and dictionary stay as the last run stored
  // them.
  static_cast<void>(ProfileFile(path).write_strings(
      kSection, {{kWordList, wordList ? "1" : "0"}, {kSubFolders, subFolders ? "1" : "0"}}));
}

}  // namespace kestrino
