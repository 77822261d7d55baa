// GIO is included here only, never from a header, so Qt code that includes
// associations.h does not meet GLib's macros.
#include <gio/gio.h>

#include <map>
#include <memory>
#include <vector>

#include "platform/associations.h"

namespace kestrino {
namespace {

// These deleters let unique_ptr hand GLib's allocations back through g_free, g_object_unref or
// g_strfreev on every early return below.
struct GFreeDeleter {
  void operator()(void* p) const { g_free(p); }
};
struct GObjectDeleter {
  void operator()(void* p) const { g_object_unref(p); }
};
struct GStrvDeleter {
  void operator()(char** p) const { g_strfreev(p); }
};
using GString_ptr = std::unique_ptr<char, GFreeDeleter>;

constexpr char kOpenCommand[] = "shell\\open\\command";

bool is_file_field_code(const std::string& arg) {
  return arg == "%f" || arg == "%F" || arg == "%u" || arg == "%U";
}

// Field codes that stand alone and add nothing for one local file.
bool is_dropped_field_code(const std::string& arg) {
  // Only a two-byte argument counts, so "%i" or "%k" is dropped while "%ix" is kept as a word.
  return arg.size() == 2 && arg[0] == '%' && std::string("icdDnNvmk").find(arg[1]) != std::string::npos;
}

// Each "%%" becomes one "%": the first is copied and the second skipped, so "100%%" gives "100%".
std::string without_double_percent(const std::string& arg) {
  std::string out;
  for (size_t i = 0; i < arg.size(); ++i) {
    out += arg[i];
    if (arg[i] == '%' && i + 1 < arg.size() && arg[i + 1] == '%') ++i;
  }
  return out;
}

// One word of a command line in the other platform's form, where double
// quotes group and nothing escapes them: a word holding one cannot be said.
std::optional<std::string> command_word(const std::string& arg) {
  if (arg.find('"') != std::string::npos) return std::nullopt;
  // A non-empty word with no space or tab goes out bare; an empty word or one with blanks is
  // wrapped in quotes so that it stays one word.
  if (!arg.empty() && arg.find_first_of(" \t") == std::string::npos) return arg;
  return "\"" + arg + "\"";
}

// The desktop entry's Exec line rewritten as "program" args "%1".
std::optional<std::string> command_from_exec(const char* exec) {
  int argc = 0;
  char** raw_argv = nullptr;
  // Splits the Exec line by shell quoting rules; a line GLib cannot parse gives no command.
  if (!g_shell_parse_argv(exec, &argc, &raw_argv, nullptr)) return std::nullopt;
  const std::unique_ptr<char*, GStrvDeleter> argv(raw_argv);
  // The program is looked up through PATH to get its full path; one that cannot be found gives no
  // command.
  const GString_ptr program(g_find_program_in_path(argv.get()[0]));
  if (!program) return std::nullopt;
  const std::string program_path = program.get();
  if (program_path.find('"') != std::string::npos) return std::nullopt;
  std::string line = "\"" + program_path + "\"";
  bool file_code_seen = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv.get()[i];
    if (is_file_field_code(arg)) {
      // Only the first file field code becomes "%1", so the file is passed once: "gedit %U"
      // becomes "/usr/bin/gedit" "%1", each part quoted.
      if (!file_code_seen) line += " \"%1\"";
      file_code_seen = true;
      continue;
    }
    if (is_dropped_field_code(arg)) continue;
    const std::optional<std::string> word = command_word(without_double_percent(arg));
    if (!word) return std::nullopt;
    line += " " + *word;
  }
  return line;
}

std::optional<std::string> default_command_for(const std::string& mime_type) {
  const std::unique_ptr<GAppInfo, GObjectDeleter> app(
      g_app_info_get_default_for_type(mime_type.c_str(), FALSE));
  if (!app) return std::nullopt;
  const char* exec = g_app_info_get_commandline(app.get());
  if (!exec) return std::nullopt;
  return command_from_exec(exec);
}

std::optional<std::string> mime_type_of_extension(const std::string& extension) {
  if (extension.size() < 2 || extension[0] != '.' || extension.find('/') != std::string::npos) {
    return std::nullopt;
  }
  gboolean uncertain = FALSE;
  const std::string name = "file" + extension;
  // The guess uses the name alone, with no file data; an uncertain guess is refused rather than
  // returned.
  const GString_ptr type(g_content_type_guess(name.c_str(), nullptr, 0, &uncertain));
  if (!type || uncertain) return std::nullopt;
  const GString_ptr mime(g_content_type_get_mime_type(type.get()));
  if (!mime) return std::nullopt;
  return std::string(mime.get());
}

bool is_known_type(const std::string& name) {
  // A name needs a "/" to count as a type, so a bare name such as "txtfile" is never opened as
  // one.
  return name.find('/') != std::string::npos && !g_content_type_is_unknown(name.c_str());
}

bool same_path(const std::string& a, const char* b) { return g_ascii_strcasecmp(a.c_str(), b) == 0; }

class DesktopAssociationStore : public AssociationStore {
 public:
  std::optional<Key> open_key(Key parent, const std::string& path) override {
    if (parent == root) return open_under_root(path);
    const auto it = open_.find(parent);
    // Only a type key has a sub-key, and only "shell\open\command", matched without regard to
    // ASCII case.
    if (it == open_.end() || !it->second.is_type || !same_path(path, kOpenCommand)) return std::nullopt;
    const std::optional<std::string> command = default_command_for(it->second.name);
    if (!command) return std::nullopt;
    // The command key is not a type key, so opening anything further under it fails.
    return add(Node{false, {}, *command});
  }

  std::optional<std::string> default_value(Key key) override {
    const auto it = open_.find(key);
    if (it == open_.end()) return std::nullopt;
    return it->second.value;
  }

  // Erasing a key that is not open does nothing; the root is never stored, so closing it changes
  // nothing.
  void close_key(Key key) override { open_.erase(key); }

 private:
  struct Node {
    bool is_type = false;
    std::string name;   // the file type, for a type key
    std::optional<std::string> value;
  };

  std::optional<Key> open_under_root(const std::string& path) {
    if (!path.empty() && path[0] == '.') {
      const std::optional<std::string> type = mime_type_of_extension(path);
      if (!type) return std::nullopt;
      // An extension key holds the MIME type as its value but is not a type key: the launcher must
      // open that type under the root to reach its command.
      return add(Node{false, path, *type});
    }
    if (!is_known_type(path)) return std::nullopt;
    const GString_ptr description(g_content_type_get_description(path.c_str()));
    Node node{true, path, std::nullopt};
    if (description) node.value = description.get();
    // A type key's value is the desktop's description of the type, or none when GIO has none.
    return add(std::move(node));
  }

  Key add(Node node) {
    open_[next_] = std::move(node);
    // Keys count up from 1, so they never equal the root key 0 and a closed key's number is never
    // given out again by this store.
    return next_++;
  }

  std::map<Key, Node> open_;
  Key next_ = 1;
};

}  // namespace

std::unique_ptr<AssociationStore> make_desktop_association_store() {
  return std::make_unique<DesktopAssociationStore>();
}

}  // namespace kestrino
