#pragma once
// Where the program finds its own folder and the user's folders, writes its
// report and starts the dictionary chooser. Beside the executable when that
// folder can be written and is not the "bin" folder of an installation (a
// build tree, a portable copy); else the report goes to the user's data
// folder for the program.

#include <string>

#include "platform/status.h"

namespace kestrino {

/// Fills `path` with the full path of the running executable.
Status executable_path(std::string& path);

/// Fills `folder` with the running executable's folder, trailing "/" included.
Status executable_folder(std::string& folder);

/// The user's home folder: `$HOME` when it is set and not empty, else the
/// home that the password database gives the effective user, else ".".
/// Every folder of the user's that the program writes to starts here.
std::string home_folder();

/// The user's configuration folder, without a trailing "/":
/// `$XDG_CONFIG_HOME` when that is an absolute path, else home_folder()/.config.
std::string user_config_folder();

/// The user's data folder for the program, by the rule below, from
/// `$XDG_DATA_HOME` and home_folder().
std::string user_data_folder();

/// The user's data folder for the program, with its trailing "/":
/// `xdg_data_home`/kestrino/ when that is an absolute path, else
/// `home`/.local/share/kestrino/. Either argument may be null (unset).
std::string user_data_folder(const char* xdg_data_home, const char* home);

/// Whether a file can be created in `folder`.
bool folder_is_writable(const std::string& folder);

struct AppFolders {
  std::string report_path;   ///< where "out.htm" is written
  std::string words_folder;  ///< where the dictionary chooser starts
  bool uses_data_folder = false;  ///< the report goes to the user's data folder
};

/// Whether `exe_folder` (ending in "/") is the "bin" folder of a prefix,
/// where an installation puts its programs (/usr/bin, ~/.local/bin).
bool is_installed_folder(const std::string& exe_folder);

/// The one decision: both beside `exe_folder` when it is writable and not
/// an installation's (is_installed_folder); else the report in
/// `data_folder` and the chooser in its "words" when that folder exists,
/// else in `home` for an installation (whose "bin" holds no words) and
/// beside the executable for a copy that cannot be written. The folders
/// of `exe_folder` and `data_folder` end in "/".
AppFolders choose_app_folders(const std::string& exe_folder, bool exe_folder_writable,
                              const std::string& data_folder, const std::string& home);

/// Fills `folders` by choose_app_folders for this process and this user.
/// Each of these fails only when the executable's own path cannot be read.
Status app_folders(AppFolders& folders);

/// Fills `path` with the full path of the dictionary report "out.htm", and
/// creates the user's data folder when the report goes there; should that
/// fail, writing the report fails too and names the path.
Status report_path(std::string& path);

/// Fills `folder` with the folder in which the dictionary chooser starts.
Status words_folder(std::string& folder);

}  // namespace kestrino
