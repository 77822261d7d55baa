#pragma once
// Stand-in for a wildcard directory search: the entries of one folder whose
// names match a mask, of every kind, "." and ".." included when they match;
// and the walk of a folder tree, entry by entry, in a fixed order.
//
// Folders are held open while their entries are listed and read, and every
// entry is reached relative to its folder: a change of the current folder or
// a rename of a folder's path during a run cannot make it read another one.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/read_only_file.h"
#include "platform/status.h"

namespace kestrino {

/// Wildcard match of a whole entry name. `*` matches any run (empty too),
/// `?` exactly one byte, ASCII letters match without regard to case, every
/// other byte matches itself. A mask ending in ".*" also matches a name with
/// no dot when the part before ".*" matches the whole name. A mask holding
/// ";" is several such patterns, spaces around each ignored, and matches a
/// name that any non-empty one of them matches.
bool mask_matches(std::string_view mask, std::string_view name);

/// True when entry name `a` is listed before `b`: "." and ".." first, then
/// by their bytes with a-z folded to A-Z, ties by plain bytes.
bool entry_before(const std::string& a, const std::string& b);

/// A folder held open. Shared, so that whoever still reads one of its
/// entries keeps it open.
class OpenFolder {
 public:
  explicit OpenFolder(FileDescriptor fd) : fd_(std::move(fd)) {}
  int fd() const { return fd_.get(); }

 private:
  FileDescriptor fd_;
};
using FolderRef = std::shared_ptr<const OpenFolder>;

/// Opens the folder `path` + "/": entry paths are formed as path, "/", name,
/// so an empty path is the root, as it is for them. The message on failure:
/// "cannot open folder 'PATH': reason".
Status open_folder(const std::string& path, FolderRef& folder);

/// Names (without folder) of the entries of `folder` that match `mask`, in
/// entry_before order. The message on failure names `shown_path` as
/// open_folder's does.
Status find_entries(const OpenFolder& folder, const std::string& shown_path, const std::string& mask,
                    std::vector<std::string>& names);

/// One step of a FolderWalk: an entry to count, or a folder that failed.
struct WalkStep {
  Status status;       ///< not ok: the folder at `path` could not be opened or read
  FolderRef folder;    ///< the open folder holding the entry; null on failure
  std::string name;    ///< the entry's name in `folder`
  std::string below;   ///< its path below the walked folder ("sub/name"; the name at the top)
  std::string path;    ///< the walked folder's text, "/", `below`
  bool regular = false;  ///< the listing gave the entry as a regular file
};

/// The entries of a folder that match a mask, one step at a time.
/// Flat: every kind of entry of that one folder, in entry_before order.
/// Recursive: in each folder its own matching entries first, in that order,
/// then each sub-folder, in that order, walked the same way (depth first).
/// Sub-folders are walked whatever the mask says and are never entries; "."
/// and ".." are never entries; a symbolic link to a folder is neither
/// followed nor an entry; a folder met again below itself (a mount loop)
/// fails with ELOOP. Only the folders on the way down are held open; when
/// descriptors run short (EMFILE, ENFILE), the walk gives up those of the
/// folders above the deepest few and opens each again when it gets back to
/// it, through ".." or by its names, so that a tree deeper than the limit
/// on open files loses nothing.
class FolderWalk {
 public:
  FolderWalk(std::string folder, std::string mask, bool recursive);
  FolderWalk(const FolderWalk&) = delete;
  FolderWalk& operator=(const FolderWalk&) = delete;
  ~FolderWalk();

  /// Leaves `count` descriptors free, more than it needs itself, for
  /// entries that other threads hold open meanwhile: from the start, it
  /// holds no more folders open than the process's free descriptors less
  /// those, and as many fewer once short of them.
  void leave_descriptors_for_others(size_t count);

  /// Fills `step` with the next step; false when the walk is over.
  bool next(WalkStep& step);

 private:
  struct Level;
  std::string shown_path(const std::string& below) const;
  Status list(Level& level);
  bool enter(FolderRef folder, std::string below, WalkStep& failure);
  bool next_sub_folder(Level& level, WalkStep& step);
  Status open_sub_folder_with_room(const Level& level, const std::string& name, const std::string& shown,
                                   FolderRef& sub);
  bool is_on_the_way_down(const OpenFolder& folder) const;
  bool leave_level(WalkStep& step);
  void drop_deepest();
  bool give_up_one();
  bool ran_short();
  void keep_to_budget();
  Status reopen(size_t i);
  Status open_by_names(size_t i, int& fd);

  std::string folder_;
  std::string mask_;
  bool recursive_;
  bool started_ = false;
  std::vector<Level> levels_;
  size_t held_ = 0;                       // levels whose folder is open
  size_t budget_ = static_cast<size_t>(-1);  // the most held at once, once short of descriptors
  size_t spare_;                          // descriptors left free then
};

/// For tests only: folder listings then give the kind of every entry as
/// unknown, as some file systems do, so that the walk looks each one up.
void set_entry_kinds_unknown_for_testing(bool unknown);

}  // namespace kestrino
