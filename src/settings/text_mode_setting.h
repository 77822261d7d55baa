#pragma once
// The window's text mode, remembered between starts in a profile file of
// its own beside the mask history ("kestrino-text.ini", section
// "kestrino", key "encoding": "auto", "utf-8" or "windows-1252"), so that the
// history's file keeps only the history.

#include <string>

#include "engine/count/text_mode.h"

namespace kestrino {

/// The file in the user's configuration folder.
std::string text_mode_setting_path();

/// The remembered mode; the automatic one when none is, or the value is
/// unknown: it reads the text of either kind of file.
TextMode Load_text_mode();
TextMode Load_text_mode(const std::string& profile_path);

/// Remembers `mode`. A mode that cannot be kept is dropped without a word:
/// the choice is a convenience.
void Remember_text_mode(TextMode mode);
void Remember_text_mode(TextMode mode, const std::string& profile_path);

}  // namespace kestrino
