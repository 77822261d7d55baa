// The profile file: read, write one key, read again. The key reads back with
// its value, every other key of the section keeps its value and order, and
// every other line of the file (other sections, junk, blank lines) stays
// byte for byte where it was. A text holding a line break is refused and
// the file left alone. Writing the same key again changes nothing.
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/profile_file.h"

namespace kestrino::fuzz {
namespace {

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool has_line_break(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool blank_edged(const std::string& s) { return !s.empty() && (is_blank(s.front()) || is_blank(s.back())); }

// Names the line format can hold at all: a key holds no "=" and does not
// start with "[", a section holds no "]", and neither has blanks around it
// (they are trimmed on reading).
bool representable(const std::string& section, const std::string& key) {
  return section.find(']') == std::string::npos && !blank_edged(section) &&
         key.find('=') == std::string::npos && !blank_edged(key) && (key.empty() || key[0] != '[');
}

// Lines with their LF; a last line without one is given one, as the
// writer may add it when it appends after that line.
std::vector<std::string> lines_of(std::string text) {
  if (!text.empty() && text.back() != '\n') text += '\n';
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1)
    lines.push_back(text.substr(from, at + 1 - from));
  return lines;
}

// After the write, the lines are the old ones with exactly one change: the
// key's line given its value in place, one key line put in, or the section
// added at the end with the key.
void check_lines(const std::vector<std::string>& before, const std::vector<std::string>& after,
                 const std::string& section, const std::string& key, const std::string& value) {
  const std::string key_line = key + "=" + value + "\n";
  size_t i = 0;
  while (i < before.size() && i < after.size() && before[i] == after[i]) ++i;
  if (after.size() == before.size()) {
    if (i == before.size()) return;  // the value was already there
    const std::string& old = before[i];
    const bool cr = old.size() >= 2 && old[old.size() - 2] == '\r';
    check(after[i] == old.substr(0, old.find('=') + 1) + value + (cr ? "\r\n" : "\n"), "replaced line");
    check(std::equal(before.begin() + i + 1, before.end(), after.begin() + i + 1), "lines after the key");
  } else if (after.size() == before.size() + 1) {
    check(after[i] == key_line, "inserted line");
    check(std::equal(before.begin() + i, before.end(), after.begin() + i + 1), "lines after the new key");
  } else {
    check(after.size() == before.size() + 2 && i == before.size(), "only a new section may be appended");
    check(after[i] == "[" + section + "]\n" && after[i + 1] == key_line, "appended section");
  }
}

}  // namespace
}  // namespace kestrino::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kestrino;
  using namespace kestrino::fuzz;
  FuzzedDataProvider input(data, size);
  const std::string section = input.ConsumeRandomLengthString(16);
  const std::string key = input.ConsumeRandomLengthString(16);
  const std::string value = input.ConsumeRandomLengthString(64);
  const std::string file = input.ConsumeRemainingBytesAsString();

  const std::string path = scratch_folder() + "/test.ini";
  std::ofstream(path, std::ios::binary | std::ios::trunc) << file;
  ProfileFile profile(path);
  ProfileFile::Entries expected = profile.get_section(section);

  const Status written = profile.write_string(section, key, value);
  if (has_line_break(section) || has_line_break(key) || has_line_break(value)) {
    check(!written.ok(), "a line break was accepted");
    check(read_bytes(path) == file, "a refused write changed the file");
    return 0;
  }
  check(written.ok(), "write failed");
  if (!representable(section, key)) return 0;
  const std::string after = read_bytes(path);

  check(profile.get_string(section, key, value + "x") == value, "the key does not read back");
  bool replaced = false;
  for (auto& [name, old_value] : expected) {
    if (same_folded(name, key)) {
      old_value = value;
      replaced = true;
      break;
    }
  }
  if (!replaced) expected.emplace_back(key, value);
  check(profile.get_section(section) == expected, "the section's other keys changed");
  check_lines(lines_of(file), lines_of(after), section, key, value);

  check(profile.write_string(section, key, value).ok(), "second write failed");
  check(read_bytes(path) == after, "writing the same value again changed the file");
  return 0;
}
