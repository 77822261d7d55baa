#include "platform/app_folders.h"

#include <unistd.h>

#include <climits>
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

std::string report_path() { return executable_folder() + "out.htm"; }

std::string words_folder() { return executable_folder() + "words"; }

}  // namespace kestrino
