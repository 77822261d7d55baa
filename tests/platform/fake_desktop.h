#pragma once
// A throw-away desktop for tests of the desktop's default programs. The XDG
// folders point into a temporary folder that holds application entries and
// the defaults for some types; the system's MIME database stays visible, its
// applications do not. An editor and a terminal (first on PATH under the
// name GIO tries first) record the arguments they were started with.
// GIO reads these folders once per process, so make the desktop before the
// first GIO call of the test program.

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "temp_dir.h"

namespace kestrino {

class FakeDesktop {
 public:
  FakeDesktop() : root_(temp_.path()) {
    namespace fs = std::filesystem;
    fs::create_directories(root_ + "/data/applications");
    fs::create_directories(root_ + "/config");
    fs::create_directories(root_ + "/bin");
    setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
    setenv("XDG_DATA_DIRS", system_mime_only().c_str(), 1);
    setenv("PATH", (root_ + "/bin:" + getenv_or("PATH", "/usr/bin:/bin")).c_str(), 1);
    setenv("LANGUAGE", "C", 1);  // file kinds read in English whatever the host's language

    // The editor's name holds a space, so every Exec line must quote it.
    editor_ = root_ + "/bin/test editor";
    write_program(editor_, records("editor") + "\n");
    // Records, then runs the command after its one option ("--" or "-e").
    write_program(root_ + "/bin/gnome-terminal", records("terminal") + "\nshift\nexec \"$@\"\n");
  }

  /// Makes an application entry with `exec` the default for `mime_type`;
  /// `terminal` asks for it to run in a terminal.
  void set_default(const std::string& mime_type, const std::string& exec, bool terminal = false) {
    const std::string id = "kestrino-test-" + std::to_string(++entries_) + ".desktop";
    std::ofstream(root_ + "/data/applications/" + id)
        << "[Desktop Entry]\nType=Application\nName=Test " << entries_ << "\nExec=" << exec
        << "\nTerminal=" << (terminal ? "true" : "false") << "\nMimeType=" << mime_type << ";\n";
    defaults_ += mime_type + "=" + id + "\n";
    std::ofstream(root_ + "/config/mimeapps.list") << "[Default Applications]\n" << defaults_;
  }

  const std::string& root() const { return root_; }
  /// The recording editor's full path, to put in an Exec line.
  const std::string& editor() const { return editor_; }
  /// The arguments of the editor's last start, waiting for it to run.
  std::vector<std::string> editor_args() const { return recorded("editor"); }
  /// The arguments of the terminal's last start, waiting for it to run.
  std::vector<std::string> terminal_args() const { return recorded("terminal"); }

 private:
  static std::string getenv_or(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? value : fallback;
  }

  // Data folders that hold the system's MIME database and nothing else.
  std::string system_mime_only() const {
    std::stringstream dirs(getenv_or("XDG_DATA_DIRS", "/usr/local/share:/usr/share"));
    std::string list;
    int n = 0;
    for (std::string dir; std::getline(dirs, dir, ':');) {
      if (!std::filesystem::is_directory(dir + "/mime")) continue;
      const std::string stand_in = root_ + "/system" + std::to_string(++n);
      std::filesystem::create_directories(stand_in);
      std::filesystem::create_directory_symlink(dir + "/mime", stand_in + "/mime");
      list += (list.empty() ? "" : ":") + stand_in;
    }
    return list;
  }

  // Shell lines that write the arguments, each ended by a NUL, to the record
  // `name`; the rename makes the record appear whole.
  std::string records(const std::string& name) const {
    const std::string record = root_ + "/" + name;
    return "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"" + record + ".tmp\" && mv \"" + record +
           ".tmp\" \"" + record + "\"";
  }

  static void write_program(const std::string& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body;
    ::chmod(path.c_str(), 0755);
  }

  // Programs start detached: wait for the record, long enough for a loaded
  // machine, then take it so the next start writes a fresh one.
  std::vector<std::string> recorded(const std::string& name) const {
    const std::string record = root_ + "/" + name;
    for (int i = 0; i < 600 && !std::filesystem::exists(record); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::ifstream in(record, std::ios::binary);
    std::vector<std::string> args;
    for (std::string arg; std::getline(in, arg, '\0');) args.push_back(arg);
    std::filesystem::remove(record);
    return args;
  }

  TempDir temp_;
  std::string root_;
  std::string editor_;
  std::string defaults_;
  int entries_ = 0;
};

}  // namespace kestrino
