#include "platform/directory_search.h"

#include <dirent.h>

#include <algorithm>
#include <memory>

#include "platform/ascii_case.h"

namespace kestrino {
namespace {

bool glob(std::string_view m, std::string_view n) {
  size_t mi = 0, ni = 0, star = std::string_view::npos, resume = 0;
  while (ni < n.size()) {
    if (mi < m.size() && m[mi] == '*') {
      star = mi++;
      resume = ni;
    } else if (mi < m.size() && (m[mi] == '?' || ascii_upper(m[mi]) == ascii_upper(n[ni]))) {
      ++mi;
      ++ni;
    } else if (star != std::string_view::npos) {
      mi = star + 1;
      ni = ++resume;
    } else {
      return false;
    }
  }
  while (mi < m.size() && m[mi] == '*') ++mi;
  return mi == m.size();
}

bool dot_rank(const std::string& s) { return s == "." || s == ".."; }

bool entry_before(const std::string& a, const std::string& b) {
  if (dot_rank(a) || dot_rank(b)) {
    if (dot_rank(a) && dot_rank(b)) return a.size() < b.size();
    return dot_rank(a);
  }
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = ascii_upper(static_cast<unsigned char>(a[i]));
    const unsigned char y = ascii_upper(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

}  // namespace

bool mask_matches(std::string_view mask, std::string_view name) {
  if (glob(mask, name)) return true;
  if (mask.size() >= 2 && mask.substr(mask.size() - 2) == ".*" &&
      name.find('.') == std::string_view::npos) {
    return glob(mask.substr(0, mask.size() - 2), name);
  }
  return false;
}

std::vector<std::string> find_entries(const std::string& folder, const std::string& mask) {
  std::vector<std::string> names;
  // Entries are later opened as folder + "/" + name, so search that same folder.
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir((folder + "/").c_str()), closedir);
  if (!dir) return names;
  while (const dirent* e = readdir(dir.get())) {
    if (mask_matches(mask, e->d_name)) names.emplace_back(e->d_name);
  }
  std::sort(names.begin(), names.end(), entry_before);
  return names;
}

}  // namespace kestrino
