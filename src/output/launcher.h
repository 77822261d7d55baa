#pragma once
// Right after a save the user may want to read the file in their own
// editor. The offer is a convenience on top of a save that already
// succeeded, so when it cannot be made or kept it stays silent: the
// question is the only thing it ever shows.

#include <functional>
#include <string>

namespace kestrino {

class AssociatedPrograms;

/// Asks a Yes/No question with no icon under `caption`; true for Yes.
using AskYesNo = std::function<bool(const std::string& question, const std::string& caption)>;

/// Asks whether to open `file_name` with the default program for
/// `extension`, naming the kind of file in words, and on Yes runs `repaint`
/// (may be empty) and starts the program on the file. Asks nothing when
/// there is no such program. True only when the program started.
bool Open_with_associated(const AskYesNo& ask_yes_no, const std::function<void()>& repaint,
                          AssociatedPrograms& programs, const std::string& extension,
                          const std::string& file_name);

}  // namespace kestrino
