#include "output/launcher.h"

#include <optional>

#include "platform/associations.h"
#include "platform/program_starter.h"

namespace kestrino {
namespace {

using Key = AssociationStore::Key;

// Closes the key it holds when it goes out of scope, so every path closes
// every key, the last opened first.
class OpenKey {
 public:
  OpenKey(AssociationStore& store, std::optional<Key> key) : store_(store), key_(key) {}
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  ~OpenKey() {
    if (key_) store_.close_key(*key_);
  }
  explicit operator bool() const { return key_.has_value(); }
  Key get() const { return *key_; }

 private:
  AssociationStore& store_;
  std::optional<Key> key_;
};

std::optional<Key> open_command_key(AssociationStore& store, Key type_key) {
  std::optional<Key> key = store.open_key(type_key, "shell\\edit\\command");
  if (!key) key = store.open_key(type_key, "shell\\open\\command");
  return key;
}

// The other platform's test for a program (".exe" or ".EXE", nothing in
// between), or a first word that names an executable file here, where
// programs carry no extension.
bool names_a_program(const std::string& command) {
  if (command.find(".exe") != std::string::npos || command.find(".EXE") != std::string::npos) {
    return true;
  }
  const std::vector<std::string> words = split_command_line(command);
  return !words.empty() && !find_executable(words[0]).empty();
}

std::string question_for(const std::string& type_name) {
  return "Voulez-vous ouvrir ce fichier avec le logiciel associé : \"" + type_name + "\" ?";
}

}  // namespace

std::string compose_command_line(const std::string& command, const std::string& file_name) {
  const size_t percent_one = command.find("%1");
  if (percent_one != std::string::npos) {
    const std::string head = command.substr(0, percent_one);
    if (percent_one > 0 && command[percent_one - 1] == '"') return head + file_name + "\"";
    return head + " \"" + file_name + "\"";
  }
  return command.substr(0, command.find("/dde")) + " \"" + file_name + "\"";
}

bool Open_with_associated(const AskYesNo& ask_yes_no, const std::function<void()>& repaint,
                          AssociationStore& store, ProgramStarter& starter,
                          const std::string& extension, const std::string& file_name) {
  const OpenKey extension_key(store, store.open_key(AssociationStore::root, extension));
  if (!extension_key) return false;
  const std::optional<std::string> type_name = store.default_value(extension_key.get());
  if (!type_name) return false;
  const OpenKey type_key(store, store.open_key(AssociationStore::root, *type_name));
  if (!type_key) return false;
  const OpenKey command_key(store, open_command_key(store, type_key.get()));
  if (!command_key) return false;
  const std::optional<std::string> command = store.default_value(command_key.get());
  if (!command || !names_a_program(*command)) return false;
  if (!ask_yes_no(question_for(*type_name), "Kestrino")) return false;
  if (repaint) repaint();
  return starter.start({compose_command_line(*command, kFileNameToken), file_name});
}

}  // namespace kestrino
