#include "platform/app_folders.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace kestrino {

std::string executable_path() {
  std::vector<char> buf(PATH_MAX + 1);
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return {};
    if (static_cast<size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<size_t>(n));
    buf.resize(buf.size() * 2);
  }
}

std::string executable_folder() {
  const std::string exe = executable_path();
  const size_t slash = exe.rfind('/');
  return slash == std::string::npos ? std::string() : exe.substr(0, slash + 1);
}

std::string user_data_folder(const char* xdg_data_home, const char* home) {
  // The base directory rules ignore a relative XDG_DATA_HOME.
  if (xdg_data_home && xdg_data_home[0] == '/') return std::string(xdg_data_home) + "/kestrino/";
  return std::string(home ? home : "") + "/.local/share/kestrino/";
}

bool folder_is_writable(const std::string& folder) {
  return !folder.empty() && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

AppFolders choose_app_folders(const std::string& exe_folder, bool exe_folder_writable,
                              const std::string& data_folder) {
  if (exe_folder_writable) return {exe_folder + "out.htm", exe_folder + "words", false};
  std::error_code ec;
  const std::string data_words = data_folder + "words";
  const bool has_words = std::filesystem::is_directory(data_words, ec);
  return {data_folder + "out.htm", has_words ? data_words : exe_folder + "words", true};
}

AppFolders app_folders() {
  const std::string exe_folder = executable_folder();
  return choose_app_folders(exe_folder, folder_is_writable(exe_folder),
                            user_data_folder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME")));
}

std::string report_path() {
  const AppFolders folders = app_folders();
  if (folders.uses_data_folder) {
    // A failure shows up as the report's own write error, which names the path.
    std::error_code ec;
    std::filesystem::create_directories(
        std::filesystem::path(folders.report_path).parent_path(), ec);
  }
  return folders.report_path;
}

std::string words_folder() { return app_folders().words_folder; }

}  // namespace kestrino
