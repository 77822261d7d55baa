// Placeholder until the mask history lands.
#include "settings/mask_history.h"

namespace kestrino {
void Remember_mask(const std::string&) {}
std::vector<std::string> Load_mask_history() { return {}; }
}  // namespace kestrino
