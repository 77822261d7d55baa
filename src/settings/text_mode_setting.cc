/*
 * Reads and writes the text mode as one string under one key. On load the stored value is matched
 * without regard to ASCII case, and any other value, a missing key included, gives the automatic
 * mode.
 */
#include "settings/text_mode_setting.h"

#include "platform/ascii_case.h"
#include "platform/profile_file.h"

namespace kestrino {
namespace {

constexpr char kSection[] = "kestrino";
constexpr char kKey[] = "encoding";
constexpr char kUtf8[] = "utf-8";
constexpr char kWindows1252[] = "windows-1252";
constexpr char kAuto[] = "auto";

}  // namespace

std::string text_mode_setting_path() { return profile_path("kestrino-text.ini"); }

TextMode Load_text_mode() { return Load_text_mode(text_mode_setting_path()); }

TextMode Load_text_mode(const std::string& path) {
  const std::string value = ProfileFile(path).get_string(kSection, kKey, kAuto);
  if (ascii_iequal(value, kUtf8)) return TextMode::utf_8;
  if (ascii_iequal(value, kWindows1252)) return TextMode::windows_1252;
  return TextMode::automatic;
}

void Remember_text_mode(TextMode mode) { Remember_text_mode(mode, text_mode_setting_path()); }

void Remember_text_mode(TextMode mode, const std::string& path) {
  // Any mode other than utf_8 and automatic is written as "windows-1252"; the status of the write
  // is discarded.
  const char* value = mode == TextMode::utf_8 ? kUtf8 : mode == TextMode::automatic ? kAuto : kWindows1252;
  static_cast<void>(ProfileFile(path).write_string(kSection, kKey, value));
}

}  // namespace kestrino
