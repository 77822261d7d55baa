/*
 * Finds the running executable through /proc/self/exe and works out, from its folder, the
 * environment and the password database, where the report is written and where the dictionary
 * chooser starts. app_folders reads the executable's folder and checks whether it can be written.
 * It passes that, the user's data folder and the home folder to choose_app_folders, which decides
 * from plain strings alone and so can be tried without a real process. report_path and
 * words_folder each call app_folders anew; report_path also creates the report's parent folder
 * when it lies in the data folder.
 */
#include "platform/app_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/io_error.h"

namespace kestrino {

Status executable_path(std::string& path) {
  constexpr char kSelf[] = "/proc/self/exe";
  std::vector<char> buf(PATH_MAX + 1);
  for (;;) {
    // readlink writes no terminating NUL and fills the whole buffer when the path is cut off, so a
    // result as long as the buffer is read again in a doubled one; only a shorter result is known
    // to be whole.
    const ssize_t n = ::readlink(kSelf, buf.data(), buf.size());
    if (n < 0) {
      const int error = errno;
      return io_failure("Cannot read the program's own path", kSelf, error);
    }
    if (static_cast<size_t>(n) < buf.size()) {
      path.assign(buf.data(), static_cast<size_t>(n));
      return Status();
    }
    buf.resize(buf.size() * 2);  // a path longer than PATH_MAX: read it again whole
  }
}

Status executable_folder(std::string& folder) {
  std::string exe;
  Status status = executable_path(exe);
  if (!status.ok()) return status;
  // The kernel gives an absolute path, so a "/" is always there.
  folder = exe.substr(0, exe.rfind('/') + 1);
  return status;
}

std::string home_folder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
  return ".";
}

std::string user_config_folder() {
  // The base directory rules ignore a relative XDG_CONFIG_HOME.
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') return xdg;
  return home_folder() + "/.config";
}

std::string user_data_folder() {
  // The temporary string from home_folder() lives to the end of this full expression, so its
  // c_str() stays valid for the whole call.
  return user_data_folder(std::getenv("XDG_DATA_HOME"), home_folder().c_str());
}

std::string user_data_folder(const char* xdg_data_home, const char* home) {
  // The base directory rules ignore a relative XDG_DATA_HOME.
  if (xdg_data_home && xdg_data_home[0] == '/') return std::string(xdg_data_home) + "/kestrino/";
  // A null `home` leaves the path rooted at "/", giving "/.local/share/kestrino/".
  return std::string(home ? home : "") + "/.local/share/kestrino/";
}

bool folder_is_writable(const std::string& folder) {
  // X_OK is checked with W_OK because creating a file in a folder needs search permission on it as
  // well as write permission.
  return !folder.empty() && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

bool is_installed_folder(const std::string& exe_folder) {
  constexpr std::string_view kBin = "/bin/";
  // "/home/u/.local/bin/" and "/usr/bin/" end in "/bin/"; "/opt/kestrino/" does not, and a folder
  // shorter than "/bin/" never matches.
  return exe_folder.size() >= kBin.size() &&
         std::string_view(exe_folder).substr(exe_folder.size() - kBin.size()) == kBin;
}

AppFolders choose_app_folders(const std::string& exe_folder, bool exe_folder_writable,
                              const std::string& data_folder, const std::string& home) {
  // Root can write /usr/bin, and a user ~/.local/bin: neither is a portable copy.
  const bool installed = is_installed_folder(exe_folder);
  if (exe_folder_writable && !installed) {
    return {exe_folder + "out.htm", exe_folder + "words", false};
  }
  std::error_code ec;
  const std::string data_words = data_folder + "words";
  // The error_code overload keeps a failed check from throwing; a failure counts as no such
  // folder.
  if (std::filesystem::is_directory(data_words, ec)) return {data_folder + "out.htm", data_words, true};
  // For example, exe folder "/usr/bin/" with no "words" in the data folder puts the report in the
  // data folder and starts the chooser in `home`.
  return {data_folder + "out.htm", installed ? home : exe_folder + "words", true};
}

Status app_folders(AppFolders& folders) {
  std::string exe_folder;
  Status status = executable_folder(exe_folder);
  if (!status.ok()) return status;
  folders = choose_app_folders(exe_folder, folder_is_writable(exe_folder), user_data_folder(), home_folder());
  return status;
}

Status report_path(std::string& path) {
  AppFolders folders;
  Status status = app_folders(folders);
  if (!status.ok()) return status;
  if (folders.uses_data_folder) {
    // A failure shows up as the report's own write error, which names the path.
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(folders.report_path).parent_path(), ignored);
  }
  path = folders.report_path;
  return status;
}

Status words_folder(std::string& folder) {
  AppFolders folders;
  Status status = app_folders(folders);
  if (status.ok()) folder = folders.words_folder;
  return status;
}

}  // namespace kestrino
