#pragma once
// Offers to open a file with the program that the associations name for an
// extension, and starts it when the user agrees. Silent about every failure.

#include <functional>
#include <string>

namespace kestrino {

class AssociationStore;
class ProgramStarter;

/// Asks a Yes/No question with no icon under `caption`; true for Yes.
using AskYesNo = std::function<bool(const std::string& question, const std::string& caption)>;

/// The command line that starts `command` on `file_name`: cut at the first
/// "%1" (the file name closing an opening quote, else quoted after a space),
/// or, without "%1", cut at "/dde" and the quoted file name appended.
std::string compose_command_line(const std::string& command, const std::string& file_name);

/// Looks `extension` up in `store` (edit command first, then open command),
/// asks the user and starts the command on `file_name`. `repaint` (may be
/// empty) runs once the user said Yes. True only when the program started.
bool Open_with_associated(const AskYesNo& ask_yes_no, const std::function<void()>& repaint,
                          AssociationStore& store, ProgramStarter& starter,
                          const std::string& extension, const std::string& file_name);

}  // namespace kestrino
