#pragma once
// What the window remembers of itself between starts, in a profile file of
// the program's own ("kestrino-window.ini", section "window"): its size,
// whether it was maximised, the order of its word rows, and what the last
// run was given. The mask
// history's file keeps only the history.

#include <optional>
#include <string>

#include "output/word_rows.h"

namespace kestrino {

/// The file in the user's configuration folder.
std::string window_settings_path();

struct WindowSize {
  int width = 0;
  int height = 0;
  bool maximized = false;
};

/// The size remembered; nothing when none is, or it is not a size.
std::optional<WindowSize> Load_window_size(const std::string& profile_path = window_settings_path());
/// Remembers `size`. A size that cannot be kept is dropped without a word:
/// it is a convenience, as the other choices are.
void Remember_window_size(const WindowSize& size, const std::string& profile_path = window_settings_path());

/// The order remembered; the order of first appearance when none is.
WordOrder Load_word_order(const std::string& profile_path = window_settings_path());
void Remember_word_order(WordOrder order, const std::string& profile_path = window_settings_path());

/// What the last run was given: its folder and dictionary as their bytes,
/// and the two check boxes.
struct RunFields {
  std::string folder;
  std::string dictionary;
  bool wordList = false;
  bool subFolders = false;
};

/// The fields remembered: an empty folder and dictionary, and nothing
/// ticked, where none is.
RunFields Load_run_fields(const std::string& profile_path = window_settings_path());
/// Remembers `fields`, dropped without a word when they cannot be kept. A
/// path holding a line break is not kept (nor, then, the rest).
void Remember_run_fields(const RunFields& fields, const std::string& profile_path = window_settings_path());
/// Remembers the two check boxes alone, as they are ticked between runs.
void Remember_check_boxes(bool wordList, bool subFolders, const std::string& profile_path = window_settings_path());

}  // namespace kestrino
