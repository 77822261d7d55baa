/*
 * Offers to open a just-saved file with the program associated with its extension. It asks the
 * user a French Yes/No question naming the file kind, repaints on Yes, then launches the program.
 * No program, a No answer or a failed launch all give false.
 */
#include "output/launcher.h"

#include <optional>

#include "platform/associated_program.h"

namespace kestrino {

bool Open_with_associated(const AskYesNo& ask_yes_no, const std::function<void()>& repaint,
                          AssociatedPrograms& programs, const std::string& extension,
                          const std::string& file_name) {
  const std::optional<AssociatedProgram> program = programs.program_for_extension(extension);
  if (!program) return false;
  const std::string question =
      "Voulez-vous ouvrir ce fichier avec le logiciel associé : \"" + program->file_kind + "\" ?";
  if (!ask_yes_no(question, "Kestrino")) return false;
  if (repaint) repaint();
  return programs.launch(*program, file_name).ok();
}

}  // namespace kestrino
