#pragma once
// The program the desktop opens a kind of file with, found from a file name
// extension, and starting it on one file. The saved word list is offered to
// the user's own text editor this way.

#include <optional>
#include <string>

#include "platform/status.h"

namespace kestrino {

struct AssociatedProgram {
  std::string content_type;  ///< the desktop's name for the kind of file, e.g. "text/plain"
  std::string file_kind;     ///< the same kind in words a person reads, e.g. "plain text document"
};

class AssociatedPrograms {
 public:
  virtual ~AssociatedPrograms() = default;

  /// The default program for files named with `extension` (".txt", dot
  /// included); nothing when the desktop has none it could start.
  virtual std::optional<AssociatedProgram> program_for_extension(const std::string& extension) = 0;

  /// Starts `program` on the file at `path`, handed over as one file
  /// whatever bytes its name holds, and does not wait for it.
  virtual Status launch(const AssociatedProgram& program, const std::string& path) = 0;
};

/// The freedesktop defaults (mimeapps.list and application entries) through
/// GIO, which also runs Terminal=true editors in a terminal and expands
/// every field code of their Exec line.
class DesktopAssociatedPrograms : public AssociatedPrograms {
 public:
  std::optional<AssociatedProgram> program_for_extension(const std::string& extension) override;
  Status launch(const AssociatedProgram& program, const std::string& path) override;
};

}  // namespace kestrino
