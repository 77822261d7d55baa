#pragma once
// A small INI ("profile") file: "[section]" lines, then "key=value" lines.
// Section and key names compare without regard to ASCII case; values are
// kept byte for byte (no trimming, quotes kept), so what is written reads
// back the same. Every other line of the file (comments, junk, other
// sections) is kept as it is on write and skipped on read.
//
// Only a regular file of at most 1 MiB is read; anything else in its place
// (a FIFO, a device, a folder, a larger file) reads as absent and is never
// written over. A write holds an advisory lock on ".NAME.lock" beside the
// file from its read to its rename, so that processes writing the file at
// once take turns instead of losing each other's keys.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/status.h"

namespace kestrino {

/// The program's own folder in the user's configuration folder
/// (`$XDG_CONFIG_HOME`, or `~/.config` when that is unset or not absolute):
/// ".../kestrino", without a trailing "/".
std::string profile_folder();

/// `file_name` in profile_folder(). Every settings file is named here.
std::string profile_path(const std::string& file_name);

/// Where earlier versions kept `file_name`: the configuration folder itself.
std::string old_profile_path(const std::string& file_name);

/// Moves the file `file_name` from its old place to profile_path(), bytes
/// and name unchanged, unless a file is there already (then both stay as
/// they are) or the old one is not a regular file. Nothing to move is no
/// failure; one that cannot be moved is, and it stays where it was.
Status move_profile_from_old_place(const std::string& file_name);

/// The integer a profile value starts with: optional blanks and sign, then
/// decimal digits (clamped to the 64-bit range); 0 when no digit follows.
std::int64_t profile_int(const std::string& value);

class ProfileFile {
 public:
  using Entries = std::vector<std::pair<std::string, std::string>>;

  explicit ProfileFile(std::string path) : path_(std::move(path)) {}

  const std::string& path() const { return path_; }

  /// The value of `key`; `fallback` when the file, section or key is missing.
  std::string get_string(const std::string& section, const std::string& key,
                         const std::string& fallback) const;

  /// profile_int() of the value of `key`; `fallback` when it is missing.
  std::int64_t get_int(const std::string& section, const std::string& key,
                       std::int64_t fallback) const;

  /// Every key of `section` with its value, in file order, the first line of
  /// each key only (later duplicates are hidden, as for get_string). One pass.
  Entries get_section(const std::string& section) const;

  /// Sets `key` to `value`, creating the folder, file, section and key as
  /// needed. An existing key keeps its line and place; a new key goes after
  /// the section's last non-blank line. Written through a temporary file
  /// renamed into place. A section, key or value holding CR or LF is
  /// refused and nothing is written.
  Status write_string(const std::string& section, const std::string& key, const std::string& value);

  /// write_string for several keys in one replacement of the file: new keys
  /// go in the order given, and either all are written or none.
  Status write_strings(const std::string& section, const Entries& keys);

  /// The keys to write, from the entries `section` holds now (as
  /// get_section gives them); none: nothing is written.
  using Change = std::function<Entries(const Entries& section_now)>;
  /// A read-modify-write of `section` under the file's lock: another
  /// process's write waits for it to end, so that neither is lost.
  Status update_strings(const std::string& section, const Change& change);

 private:
  std::string path_;
};

}  // namespace kestrino
