#include "platform/directory_search.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/ascii_case.h"
#include "platform/io_error.h"

namespace kestrino {
namespace {

bool glob(std::string_view m, std::string_view n) {
  size_t mi = 0, ni = 0, star = std::string_view::npos, resume = 0;
  while (ni < n.size()) {
    if (mi < m.size() && m[mi] == '*') {
      star = mi++;
      resume = ni;
    } else if (mi < m.size() && (m[mi] == '?' || ascii_upper(m[mi]) == ascii_upper(n[ni]))) {
      ++mi;
      ++ni;
    } else if (star != std::string_view::npos) {
      mi = star + 1;
      ni = ++resume;
    } else {
      return false;
    }
  }
  while (mi < m.size() && m[mi] == '*') ++mi;
  return mi == m.size();
}

bool is_dot_entry(std::string_view s) { return s == "." || s == ".."; }

Status folder_failure(const std::string& shown_path, int error_number) {
  return io_failure("cannot open folder", shown_path, error_number);
}

bool entry_kinds_unknown = false;

using DirCloser = std::unique_ptr<DIR, int (*)(DIR*)>;

// Reads every name of `folder`, handing each with its kind to `take`.
// A duplicate descriptor is read, so that the folder's own stays usable.
template <typename Take>
Status read_folder(const OpenFolder& folder, const std::string& shown_path, Take&& take) {
  const int fd = ::fcntl(folder.fd(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return folder_failure(shown_path, errno);
  DirCloser dir(::fdopendir(fd), closedir);
  if (!dir) {
    const int error_number = errno;
    ::close(fd);
    return folder_failure(shown_path, error_number);
  }
  ::rewinddir(dir.get());  // the duplicate shares the position of the original
  for (;;) {
    errno = 0;
    const dirent* e = ::readdir(dir.get());
    if (!e) break;
    const unsigned char kind = entry_kinds_unknown ? static_cast<unsigned char>(DT_UNKNOWN) : e->d_type;
    take(std::string_view(e->d_name), kind);
  }
  if (errno != 0) return folder_failure(shown_path, errno);
  return {};
}

enum class TreeKind { entry, sub_folder, skipped };

// Where a name goes in a tree walk. Symbolic links are looked through only
// when the name could be an entry: one to a folder is skipped, not walked.
TreeKind tree_kind(const OpenFolder& folder, std::string_view name, unsigned char type, bool matches) {
  if (is_dot_entry(name)) return TreeKind::skipped;
  if (type == DT_UNKNOWN) {
    struct stat st;
    const std::string n(name);
    if (::fstatat(folder.fd(), n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
    }
  }
  if (type == DT_DIR) return TreeKind::sub_folder;
  if (!matches) return TreeKind::skipped;
  if (type == DT_LNK) {
    struct stat st;
    const std::string n(name);
    if (::fstatat(folder.fd(), n.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode)) return TreeKind::skipped;
  }
  return TreeKind::entry;
}

Status open_sub_folder(const OpenFolder& parent, const std::string& name, const std::string& shown_path,
                       FolderRef& folder) {
  // O_NOFOLLOW: a sub-folder swapped for a link since it was listed is not walked.
  FileDescriptor fd(::openat(parent.fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.is_open()) return folder_failure(shown_path, errno);
  folder = std::make_shared<const OpenFolder>(std::move(fd));
  return {};
}

}  // namespace

void set_entry_kinds_unknown_for_testing(bool unknown) { entry_kinds_unknown = unknown; }

namespace {

bool pattern_matches(std::string_view pattern, std::string_view name) {
  if (glob(pattern, name)) return true;
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
      name.find('.') == std::string_view::npos) {
    return glob(pattern.substr(0, pattern.size() - 2), name);
  }
  return false;
}

std::string_view without_spaces_around(std::string_view pattern) {
  while (!pattern.empty() && pattern.front() == ' ') pattern.remove_prefix(1);
  while (!pattern.empty() && pattern.back() == ' ') pattern.remove_suffix(1);
  return pattern;
}

}  // namespace

bool mask_matches(std::string_view mask, std::string_view name) {
  if (mask.find(';') == std::string_view::npos) return pattern_matches(mask, name);
  // Several patterns, as file dialogs take them: "*.txt; *.md". An empty
  // one, as after a last ";", matches nothing.
  while (true) {
    const size_t end = mask.find(';');
    const std::string_view pattern = without_spaces_around(mask.substr(0, end));
    if (!pattern.empty() && pattern_matches(pattern, name)) return true;
    if (end == std::string_view::npos) return false;
    mask.remove_prefix(end + 1);
  }
}

bool entry_before(const std::string& a, const std::string& b) {
  if (is_dot_entry(a) || is_dot_entry(b)) {
    if (is_dot_entry(a) && is_dot_entry(b)) return a.size() < b.size();
    return is_dot_entry(a);
  }
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = ascii_upper(a[i]), y = ascii_upper(b[i]);
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

Status open_folder(const std::string& path, FolderRef& folder) {
  FileDescriptor fd(::open((path + "/").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.is_open()) return folder_failure(path, errno);
  folder = std::make_shared<const OpenFolder>(std::move(fd));
  return {};
}

Status find_entries(const OpenFolder& folder, const std::string& shown_path, const std::string& mask,
                    std::vector<std::string>& names) {
  names.clear();
  Status status = read_folder(folder, shown_path, [&](std::string_view name, unsigned char) {
    if (mask_matches(mask, name)) names.emplace_back(name);
  });
  std::sort(names.begin(), names.end(), entry_before);
  return status;
}

struct FolderWalk::Level {
  FolderRef folder;   // null while given up for room; opened again when needed
  dev_t dev = 0;      // which folder it is, to tell a loop and to know it again
  ino_t ino = 0;
  std::string below;  // "" for the walked folder, else "sub/" with its slash
  std::vector<std::string> entries;
  std::vector<bool> regular;  // entries[i] was listed as a regular file
  std::vector<std::string> sub_folders;
  size_t next_entry = 0;
  size_t next_sub_folder = 0;
};

namespace {

bool is_shortage(int error_number) { return error_number == EMFILE || error_number == ENFILE; }

// Descriptors left free once the walk has run short, for the entry being
// read and the listing of a folder.
constexpr size_t kSpareDescriptors = 8;

bool is_folder(int fd, dev_t dev, ino_t ino) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && st.st_dev == dev && st.st_ino == ino;
}

}  // namespace

FolderWalk::FolderWalk(std::string folder, std::string mask, bool recursive)
    : folder_(std::move(folder)), mask_(std::move(mask)), recursive_(recursive), spare_(kSpareDescriptors) {}

FolderWalk::~FolderWalk() = default;

void FolderWalk::leave_descriptors_for_others(size_t count) {
  spare_ += count;
  const size_t free = free_file_descriptors();
  budget_ = std::min(budget_, free > spare_ + 1 ? free - spare_ : size_t{1});
}

std::string FolderWalk::shown_path(const std::string& below) const {
  return below.empty() ? folder_ : folder_ + "/" + below.substr(0, below.size() - 1);
}

Status FolderWalk::list(Level& level) {
  const std::string shown = shown_path(level.below);
  if (!recursive_) return find_entries(*level.folder, shown, mask_, level.entries);
  std::vector<std::pair<std::string, bool>> entries;
  Status status = read_folder(*level.folder, shown, [&](std::string_view name, unsigned char type) {
    const bool matches = mask_matches(mask_, name);
    switch (tree_kind(*level.folder, name, type, matches)) {
      case TreeKind::entry: entries.emplace_back(name, type == DT_REG); break;
      case TreeKind::sub_folder: level.sub_folders.emplace_back(name); break;
      case TreeKind::skipped: break;
    }
  });
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return entry_before(a.first, b.first); });
  for (auto& [name, regular] : entries) {
    level.entries.push_back(std::move(name));
    level.regular.push_back(regular);
  }
  std::sort(level.sub_folders.begin(), level.sub_folders.end(), entry_before);
  return status;
}

bool FolderWalk::enter(FolderRef folder, std::string below, WalkStep& failure) {
  Level level{std::move(folder), 0, 0, std::move(below), {}, {}, {}, 0, 0};
  struct stat st;
  if (::fstat(level.folder->fd(), &st) == 0) {
    level.dev = st.st_dev;
    level.ino = st.st_ino;
  }
  levels_.push_back(std::move(level));
  ++held_;
  Status status;
  for (;;) {
    Level& entered = levels_.back();
    entered.entries.clear();
    entered.regular.clear();
    entered.sub_folders.clear();
    status = list(entered);
    if (status.ok() || !is_shortage(status.error_number()) || !ran_short()) break;
  }
  if (!status.ok()) {
    failure = WalkStep{std::move(status), nullptr, {}, {}, shown_path(levels_.back().below)};
    drop_deepest();
    return false;
  }
  return true;
}

void FolderWalk::drop_deepest() {
  if (levels_.back().folder) --held_;
  levels_.pop_back();
}

// Gives up the descriptor of the deepest folder above the one walked now:
// that folder is the last to be needed again, and the one walked now opens
// it again through "..".
bool FolderWalk::give_up_one() {
  for (size_t i = levels_.size() - 1; i-- > 0;) {
    if (!levels_[i].folder) continue;
    levels_[i].folder.reset();
    --held_;
    return true;
  }
  return false;
}

// Out of descriptors: from now on the walk holds fewer folders open than it
// did, so that those it opens leave room for the entries. False when it
// holds no folder it could give up.
bool FolderWalk::ran_short() {
  budget_ = held_ > spare_ ? held_ - spare_ : 1;
  return give_up_one();
}

void FolderWalk::keep_to_budget() {
  while (held_ >= budget_ && give_up_one()) {
  }
}

// A folder met again below itself (a mount loop) would make the walk endless.
bool FolderWalk::is_on_the_way_down(const OpenFolder& folder) const {
  struct stat st;
  if (::fstat(folder.fd(), &st) != 0) return false;
  for (const Level& level : levels_) {
    if (level.dev == st.st_dev && level.ino == st.st_ino) return true;
  }
  return false;
}

Status FolderWalk::open_sub_folder_with_room(const Level& level, const std::string& name,
                                             const std::string& shown, FolderRef& sub) {
  keep_to_budget();
  for (;;) {
    Status status = open_sub_folder(*level.folder, name, shown, sub);
    if (status.ok() || !is_shortage(status.error_number()) || !ran_short()) return status;
  }
}

bool FolderWalk::next_sub_folder(Level& level, WalkStep& step) {
  const std::string& name = level.sub_folders[level.next_sub_folder++];
  std::string below = level.below + name;
  const std::string shown = folder_ + "/" + below;
  FolderRef sub;
  Status status = open_sub_folder_with_room(level, name, shown, sub);
  if (status.ok() && is_on_the_way_down(*sub)) status = folder_failure(shown, ELOOP);
  if (!status.ok()) {
    step = WalkStep{std::move(status), nullptr, {}, {}, shown};
    return true;
  }
  return !enter(std::move(sub), below + "/", step);  // `level` may move here
}

// The folder of level `i`, given up for room, opened again as the walk
// leaves the one below it: through "..", or else by its names from the
// nearest folder above that is open. Either way it must be the very folder
// given up, else the walk of it ends there.
Status FolderWalk::reopen(size_t i) {
  Level& level = levels_[i];
  const std::string shown = shown_path(level.below);
  int fd = -1;
  if (i + 1 < levels_.size() && levels_[i + 1].folder) {
    fd = ::openat(levels_[i + 1].folder->fd(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 && !is_folder(fd, level.dev, level.ino)) {
      ::close(fd);
      fd = -1;
    }
  }
  if (fd < 0) {
    // The one below is being left: its descriptor serves the walk down.
    if (i + 1 < levels_.size() && levels_[i + 1].folder) {
      levels_[i + 1].folder.reset();
      --held_;
    }
    if (const Status status = open_by_names(i, fd); !status.ok()) return folder_failure(shown, status.error_number());
  }
  level.folder = std::make_shared<const OpenFolder>(FileDescriptor(fd));
  ++held_;
  return {};
}

// Goes down from the nearest open folder above level `i` (or from the walked
// folder's own path) one name at a time, never through a link.
Status FolderWalk::open_by_names(size_t i, int& fd) {
  size_t from = i;
  while (from-- > 0 && !levels_[from].folder) {
  }
  const bool from_top = from == static_cast<size_t>(-1);
  FileDescriptor at(from_top ? ::open((folder_ + "/").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                             : ::fcntl(levels_[from].folder->fd(), F_DUPFD_CLOEXEC, 0));
  if (!at.is_open()) return Status::failure(errno, {});
  std::string_view rest = levels_[i].below;
  if (!from_top) rest.remove_prefix(levels_[from].below.size());
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    const std::string name(rest.substr(0, slash));
    rest.remove_prefix(slash + 1);
    FileDescriptor down(::openat(at.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!down.is_open()) return Status::failure(errno, {});
    at = std::move(down);
  }
  if (!is_folder(at.get(), levels_[i].dev, levels_[i].ino)) return Status::failure(ENOENT, {});
  fd = at.release();
  return {};
}

bool FolderWalk::next(WalkStep& step) {
  if (!started_) {
    started_ = true;
    FolderRef top;
    if (Status status = open_folder(folder_, top); !status.ok()) {
      step = WalkStep{std::move(status), nullptr, {}, {}, folder_};
      return true;
    }
    if (!enter(std::move(top), "", step)) return true;
  }
  while (!levels_.empty()) {
    Level& level = levels_.back();
    if (level.next_entry < level.entries.size()) {
      const bool regular = !level.regular.empty() && level.regular[level.next_entry];
      const std::string& name = level.entries[level.next_entry++];
      std::string below = level.below + name;
      step = WalkStep{{}, level.folder, name, below, folder_ + "/" + below, regular};
      return true;
    }
    if (level.next_sub_folder < level.sub_folders.size()) {
      if (next_sub_folder(level, step)) return true;
      continue;
    }
    if (leave_level(step)) return true;
  }
  return false;
}

// Back up to the folder above, opened again if it was given up and still
// has sub-folders to walk. True with a failed step when it cannot be: its
// other sub-folders are then left out.
bool FolderWalk::leave_level(WalkStep& step) {
  const size_t above = levels_.size() - 1;
  bool failed = false;
  if (above > 0) {
    Level& up = levels_[above - 1];
    if (!up.folder && up.next_sub_folder < up.sub_folders.size()) {
      keep_to_budget();
      if (Status status = reopen(above - 1); !status.ok()) {
        step = WalkStep{std::move(status), nullptr, {}, {}, shown_path(up.below)};
        up.next_sub_folder = up.sub_folders.size();
        failed = true;
      }
    }
  }
  drop_deepest();
  return failed;
}

}  // namespace kestrino
