#include "settings/settings_folder.h"

#include <filesystem>
#include <string>

#include "platform/profile_file.h"
#include "settings/mask_history.h"
#include "settings/text_mode_setting.h"
#include "settings/window_settings.h"

namespace kestrino {

Status Move_settings_to_their_folder() {
  Status first_failure;
  // Each file by the name its own path gives, so a file added there moves too.
  for (const std::string& path : {mask_history_path(), window_settings_path(), text_mode_setting_path()}) {
    const Status moved = move_profile_from_old_place(std::filesystem::path(path).filename().string());
    if (!moved.ok() && first_failure.ok()) first_failure = moved;
  }
  return first_failure;
}

}  // namespace kestrino
