#include "platform/profile_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string_view>
#include <unordered_set>

#include "platform/app_folders.h"
#include "platform/ascii_case.h"
#include "platform/atomic_file.h"
#include "platform/io_error.h"
#include "platform/read_only_file.h"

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

// No history comes near this: a file larger is not one of ours.
constexpr size_t kMaxProfileBytes = 1 << 20;

enum class FileState { absent, read, unusable };

// The file's bytes, when it is a regular file of at most kMaxProfileBytes.
struct ProfileText {
  FileState state = FileState::absent;
  std::string bytes;
  Status why_unusable;
};

ProfileText unusable(const std::string& what, const std::string& path, int error_number) {
  return {FileState::unusable, {}, io_failure(what, path, error_number)};
}

// Opened without blocking and looked at once open: a FIFO in the file's
// place would hold open() until some writer came, and a device would give
// bytes for ever.
ProfileText read_profile_text(const std::string& path) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.is_open()) {
    if (errno == ENOENT) return {};
    return unusable("Cannot read file", path, errno);
  }
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return unusable("Cannot read file", path, errno);
  if (S_ISDIR(st.st_mode)) return unusable("Cannot read file", path, EISDIR);
  if (!S_ISREG(st.st_mode)) return unusable("Will not read a settings file that is not a regular file", path, EINVAL);
  if (static_cast<uint64_t>(st.st_size) > kMaxProfileBytes) return unusable("Settings file too large", path, EFBIG);
  ProfileText text{FileState::read, {}, {}};
  // Read until the end, whatever the size said: the file may grow since
  // the look. A byte past the bound is enough to refuse it.
  uint8_t block[64 * 1024];
  for (;;) {
    size_t n = 0;
    if (const Status status = read_block(fd, block, sizeof block, n); !status.ok()) {
      return unusable("Cannot read file", path, status.error_number());
    }
    if (n == 0) return text;
    text.bytes.append(reinterpret_cast<const char*>(block), n);
    if (text.bytes.size() > kMaxProfileBytes) return unusable("Settings file too large", path, EFBIG);
  }
}

// What the readers see: a file that is not usable reads as absent.
std::string readable_bytes(const std::string& path) {
  ProfileText text = read_profile_text(path);
  return text.state == FileState::read ? std::move(text.bytes) : std::string();
}

// The lines of a text, as getline gives them: a last line without a line
// feed is a line, and a text ending in one has no empty line after it.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : rest_(text) {}

  bool next(std::string& line, bool& has_newline) {
    if (rest_.empty()) return false;
    const size_t end = rest_.find('\n');
    has_newline = end != std::string_view::npos;
    line.assign(rest_.substr(0, end));
    rest_.remove_prefix(has_newline ? end + 1 : rest_.size());
    return true;
  }

 private:
  std::string_view rest_;
};

// Calls `visit(line, parsed)` for each line of the first section named
// `section`; stops when `visit` returns false.
template <typename Visit>
void scan_section(std::string_view text, const std::string& section, Visit visit) {
  LineReader reader(text);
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

ProfileFile::Entries section_entries(std::string_view text, const std::string& section) {
  ProfileFile::Entries entries;
  std::unordered_set<std::string> seen;
  scan_section(text, section, [&](const std::string& line, const ParsedLine& parsed) {
    if (!seen.insert(folded_name(parsed.name)).second) return true;
    entries.emplace_back(std::string(parsed.name), value_of(line, parsed));
    return true;
  });
  return entries;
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

bool any_line_break(const std::string& section, const ProfileFile::Entries& keys) {
  bool found = holds_line_break(section);
  for (const auto& [key, value] : keys) found = found || holds_line_break(key) || holds_line_break(value);
  return found;
}

// ".NAME.lock" beside the file. The file itself cannot carry the lock:
// each save renames a new file into its place, and a process waiting on
// the old one would then go on with a file nobody reads any more.
std::string lock_path_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t name_at = slash == std::string::npos ? 0 : slash + 1;
  return path.substr(0, name_at) + "." + path.substr(name_at) + ".lock";
}

// Holds the advisory lock of a settings file while it lives, so that two
// processes that read, change and write the file take turns. Where no lock
// can be had (a file system without them, a lock file that is not a
// regular file), the file is written without one, as it always was.
class ProfileLock {
 public:
  explicit ProfileLock(const std::string& path)
      : fd_(::open(lock_path_of(path).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                   0666)) {
    struct stat st;
    if (!fd_.is_open() || ::fstat(fd_.get(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    while (::flock(fd_.get(), LOCK_EX) != 0 && errno == EINTR) {
    }
  }

 private:
  FileDescriptor fd_;  // closing it lets the lock go
};

}  // namespace

std::string profile_folder() { return user_config_folder() + "/kestrino"; }

std::string profile_path(const std::string& file_name) { return profile_folder() + "/" + file_name; }

std::string old_profile_path(const std::string& file_name) { return user_config_folder() + "/" + file_name; }

Status move_profile_from_old_place(const std::string& file_name) {
  const std::string from = old_profile_path(file_name);
  const std::string to = profile_path(file_name);
  struct stat st;
  // Only a file of settings moves: a link or anything else is the user's.
  if (::lstat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return Status();
  // A file at the new place is newer than the one left behind.
  if (::lstat(to.c_str(), &st) == 0) return Status();
  std::error_code ec;
  std::filesystem::create_directories(profile_folder(), ec);
  if (ec) return io_failure("Cannot create the settings folder", profile_folder(), ec.value());
  // Two windows started at once: the second finds the file moved already.
  int moved = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
  if (moved != 0 && errno == EINVAL) moved = ::rename(from.c_str(), to.c_str());  // no such flag here
  if (moved != 0 && errno != EEXIST && errno != ENOENT) {
    const int error = errno;
    return io_failure("Cannot move the settings file '" + from + "' to", to, error);
  }
  // The lock of the file left behind locks nothing any more.
  ::unlink(lock_path_of(from).c_str());
  return Status();
}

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
  scan_section(readable_bytes(path_), section, [&](const std::string& line, const ParsedLine& parsed) {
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
  scan_section(readable_bytes(path_), section, [&](const std::string& line, const ParsedLine& parsed) {
    if (!ascii_iequal(parsed.name, key)) return true;
    present = true;
    found = profile_int(value_of(line, parsed));
    return false;
  });
  return present ? found : fallback;
}

ProfileFile::Entries ProfileFile::get_section(const std::string& section) const {
  return section_entries(readable_bytes(path_), section);
}

Status ProfileFile::write_string(const std::string& section, const std::string& key,
                                 const std::string& value) {
  return write_strings(section, {{key, value}});
}

Status ProfileFile::write_strings(const std::string& section, const Entries& keys) {
  if (any_line_break(section, keys)) return io_failure("Cannot store a line break in file", path_, EINVAL);
  return update_strings(section, [&keys](const Entries&) { return keys; });
}

Status ProfileFile::update_strings(const std::string& section, const Change& change) {
  const std::filesystem::path folder = std::filesystem::path(path_).parent_path();
  std::error_code ignored;
  if (!folder.empty()) std::filesystem::create_directories(folder, ignored);

  const ProfileLock lock(path_);
  // A file that cannot be read, or is no settings file of ours, must not
  // be replaced by one holding only the new keys.
  const ProfileText text = read_profile_text(path_);
  if (text.state == FileState::unusable) return text.why_unusable;
  const Entries keys = change(section_entries(text.bytes, section));
  if (keys.empty()) return {};
  // A line break would end the line early and let the rest pose as keys
  // or sections of their own.
  if (any_line_break(section, keys)) return io_failure("Cannot store a line break in file", path_, EINVAL);

  AtomicFile out(path_);
  if (Status opened = out.open(); !opened.ok()) return opened;
  ProfileRewriter rewriter(out, section, keys);
  LineReader reader(text.bytes);
  std::string line;
  bool has_newline = false;
  while (reader.next(line, has_newline)) rewriter.on_line(line, has_newline);
  rewriter.finish();
  return out.commit();
}

}  // namespace kestrino
