#include "platform/profile_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string_view>
#include <unordered_set>

#include "platform/app_folders.h"
#include "platform/ascii_case.h"
#include "platform/atomic_file.h"
#include "platform/io_error.h"

namespace kestrino {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// Files edited on the other platform end their lines in CR LF.
std::string_view without_cr(std::string_view s) {
  if (!s.empty() && s.back() == '\r') s.remove_suffix(1);
  return s;
}

std::string folded_name(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = ascii_upper(c);
  return folded;
}

enum class LineKind { other, section, key };

struct ParsedLine {
  LineKind kind = LineKind::other;
  std::string_view name;   // section or key name, blanks trimmed
  size_t equals = 0;       // position of "=" in a key line
};

ParsedLine parse_line(std::string_view line) {
  const std::string_view body = trim_blanks(without_cr(line));
  if (!body.empty() && body.front() == '[') {
    const size_t close = body.find(']');
    if (close == std::string_view::npos) return {};
    return {LineKind::section, trim_blanks(body.substr(1, close - 1)), 0};
  }
  const size_t equals = line.find('=');
  if (equals == std::string_view::npos) return {};
  return {LineKind::key, trim_blanks(line.substr(0, equals)), equals};
}

std::string value_of(std::string_view line, const ParsedLine& parsed) {
  return std::string(without_cr(line.substr(parsed.equals + 1)));
}

bool is_blank_line(std::string_view line) { return trim_blanks(without_cr(line)).empty(); }

// Reads one line at a time, so a huge file never sits in memory whole.
class LineReader {
 public:
  explicit LineReader(const std::string& path) : in_(path, std::ios::binary) {}

  bool next(std::string& line, bool& has_newline) {
    if (!std::getline(in_, line)) return false;
    has_newline = !in_.eof();
    return true;
  }
  bool failed() const { return in_.bad(); }

 private:
  std::ifstream in_;
};

// Calls `visit(line, parsed)` for each line of the first section named
// `section`; stops when `visit` returns false.
template <typename Visit>
void scan_section(const std::string& path, const std::string& section, Visit visit) {
  LineReader reader(path);
  std::string line;
  bool has_newline = false;
  bool inside = false;
  while (reader.next(line, has_newline)) {
    const ParsedLine parsed = parse_line(line);
    if (parsed.kind == LineKind::section) {
      if (inside) return;
      inside = ascii_iequal(parsed.name, section);
    } else if (inside && parsed.kind == LineKind::key && !visit(line, parsed)) {
      return;
    }
  }
}

// Copies the old file into the new one line by line, putting the keys in.
class ProfileRewriter {
 public:
  ProfileRewriter(AtomicFile& out, const std::string& section, const ProfileFile::Entries& keys)
      : out_(out), section_(section), keys_(keys), done_(keys.size(), false) {}

  void on_line(const std::string& line, bool has_newline) {
    const ParsedLine parsed = parse_line(line);
    if (parsed.kind == LineKind::section) {
      if (inside_) put_missing_keys();
      flush_blanks();
      inside_ = !section_seen_ && ascii_iequal(parsed.name, section_);
      section_seen_ = section_seen_ || inside_;
      put(line, has_newline);
      return;
    }
    const size_t key = inside_ && parsed.kind == LineKind::key ? pending_key(parsed.name) : keys_.size();
    if (key < keys_.size()) {
      flush_blanks();
      put(line.substr(0, parsed.equals + 1) + keys_[key].second + (ends_in_cr(line) ? "\r" : ""),
          has_newline);
      done_[key] = true;
    } else if (inside_ && any_pending() && is_blank_line(line)) {
      blanks_ += line + (has_newline ? "\n" : "");
    } else {
      flush_blanks();
      put(line, has_newline);
    }
  }

  void finish() {
    if (inside_) put_missing_keys();
    if (!section_seen_) {
      flush_blanks();
      start_line();
      write("[" + section_ + "]\n");
      put_missing_keys();
    }
    flush_blanks();
  }

 private:
  static bool ends_in_cr(const std::string& line) { return !line.empty() && line.back() == '\r'; }

  // The first key still to write that `name` names.
  size_t pending_key(std::string_view name) const {
    for (size_t i = 0; i < keys_.size(); ++i) {
      if (!done_[i] && ascii_iequal(name, keys_[i].first)) return i;
    }
    return keys_.size();
  }
  bool any_pending() const {
    for (bool done : done_) {
      if (!done) return true;
    }
    return false;
  }
  // New keys go after the section's last non-blank line, in the order given.
  void put_missing_keys() {
    for (size_t i = 0; i < keys_.size(); ++i) {
      if (done_[i]) continue;
      start_line();
      write(keys_[i].first + "=" + keys_[i].second + "\n");
      done_[i] = true;
    }
  }
  void flush_blanks() {
    write(blanks_);
    blanks_.clear();
  }
  void start_line() {
    if (!at_line_start_) write("\n");
  }
  void put(const std::string& line, bool has_newline) {
    write(line);
    if (has_newline) write("\n");
  }
  void write(std::string_view bytes) {
    if (bytes.empty()) return;
    // A failure sticks in the file and comes back from its commit().
    static_cast<void>(out_.write(bytes));
    at_line_start_ = bytes.back() == '\n';
  }

  AtomicFile& out_;
  const std::string& section_;
  const ProfileFile::Entries& keys_;
  std::vector<bool> done_;
  bool inside_ = false;
  bool section_seen_ = false;
  bool at_line_start_ = true;
  std::string blanks_;  // blank lines that may end the section, held until we know
};

bool holds_line_break(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace

std::string profile_path(const std::string& file_name) { return user_config_folder() + "/" + file_name; }

std::int64_t profile_int(const std::string& value) {
  std::string_view s = value;
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  const bool negative = !s.empty() && s.front() == '-';
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) s.remove_prefix(1);
  std::int64_t magnitude = 0;
  const auto [end, err] = std::from_chars(s.data(), s.data() + s.size(), magnitude);
  if (end == s.data()) return 0;
  if (err == std::errc::result_out_of_range) {
    return negative ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
  }
  return negative ? -magnitude : magnitude;
}

std::string ProfileFile::get_string(const std::string& section, const std::string& key,
                                    const std::string& fallback) const {
  std::string found = fallback;
  scan_section(path_, section, [&](const std::string& line, const ParsedLine& parsed) {
    if (!ascii_iequal(parsed.name, key)) return true;
    found = value_of(line, parsed);
    return false;
  });
  return found;
}

std::int64_t ProfileFile::get_int(const std::string& section, const std::string& key,
                                  std::int64_t fallback) const {
  bool present = false;
  std::int64_t found = fallback;
  scan_section(path_, section, [&](const std::string& line, const ParsedLine& parsed) {
    if (!ascii_iequal(parsed.name, key)) return true;
    present = true;
    found = profile_int(value_of(line, parsed));
    return false;
  });
  return present ? found : fallback;
}

ProfileFile::Entries ProfileFile::get_section(const std::string& section) const {
  Entries entries;
  std::unordered_set<std::string> seen;
  scan_section(path_, section, [&](const std::string& line, const ParsedLine& parsed) {
    if (!seen.insert(folded_name(parsed.name)).second) return true;
    entries.emplace_back(std::string(parsed.name), value_of(line, parsed));
    return true;
  });
  return entries;
}

Status ProfileFile::write_string(const std::string& section, const std::string& key,
                                 const std::string& value) {
  return write_strings(section, {{key, value}});
}

Status ProfileFile::write_strings(const std::string& section, const Entries& keys) {
  // A line break would end the line early and let the rest pose as keys
  // or sections of their own.
  bool refused = holds_line_break(section);
  for (const auto& [key, value] : keys) refused = refused || holds_line_break(key) || holds_line_break(value);
  if (refused) return io_failure("Cannot store a line break in file", path_, EINVAL);

  const std::filesystem::path folder = std::filesystem::path(path_).parent_path();
  std::error_code ignored;
  if (!folder.empty()) std::filesystem::create_directories(folder, ignored);

  // An existing file that cannot be read must not be replaced by one holding
  // only the new keys.
  struct stat st;
  const bool exists = ::stat(path_.c_str(), &st) == 0;
  if (exists && ::access(path_.c_str(), R_OK) != 0) {
    const int error = errno;
    return io_failure("Cannot read file", path_, error);
  }
  AtomicFile out(path_);
  if (Status opened = out.open(); !opened.ok()) return opened;
  ProfileRewriter rewriter(out, section, keys);
  LineReader reader(path_);
  std::string line;
  bool has_newline = false;
  while (reader.next(line, has_newline)) rewriter.on_line(line, has_newline);
  if (reader.failed()) return io_failure("Cannot read file", path_, EIO);
  rewriter.finish();
  return out.commit();
}

}  // namespace kestrino
