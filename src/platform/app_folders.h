#pragma once
// Where the program finds its own folder, writes its report and starts the
// dictionary chooser.

#include <string>

namespace kestrino {

/// Full path of the running executable ("" when it cannot be told).
std::string executable_path();

/// Folder of the running executable, with its trailing "/" ("" when unknown).
std::string executable_folder();

/// Full path of the dictionary report "out.htm": beside the executable when
/// that folder can be written, else in the user's data folder for the program.
std::string report_path();

/// Folder in which the dictionary chooser starts ("words").
std::string words_folder();

}  // namespace kestrino
