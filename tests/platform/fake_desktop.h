#pragma once
// A throw-away desktop for tests of the associations: XDG_DATA_HOME and
// XDG_CONFIG_HOME point into a temporary folder that holds application
// entries, the defaults for some types, and a program that records the
// arguments it was started with. GIO reads these folders once per process,
// so set it up before the first GIO call of the test program.

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "temp_dir.h"

namespace kestrino {

class FakeDesktop {
 public:
  FakeDesktop() : root_(temp_.path()) {
    std::filesystem::create_directories(root_ + "/data/applications");
    std::filesystem::create_directories(root_ + "/config");
    std::filesystem::create_directories(root_ + "/bin");
    recorder_ = root_ + "/bin/record-args";
    std::ofstream(recorder_) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"" + root_ +
                                    "/record.tmp\" && mv \"" + root_ + "/record.tmp\" \"" + record_path() +
                                    "\"\n";
    ::chmod(recorder_.c_str(), 0755);
    setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
  }

  /// Makes an application entry with `exec` the default for `mime_type`.
  void set_default(const std::string& mime_type, const std::string& exec) {
    const std::string id = "kestrino-test-" + std::to_string(++entries_) + ".desktop";
    std::ofstream(root_ + "/data/applications/" + id)
        << "[Desktop Entry]\nType=Application\nName=Test " << entries_ << "\nExec=" << exec
        << "\nMimeType=" << mime_type << ";\n";
    defaults_ += mime_type + "=" + id + "\n";
    std::ofstream(root_ + "/config/mimeapps.list") << "[Default Applications]\n" << defaults_;
  }

  const std::string& root() const { return root_; }
  const std::string& recorder() const { return recorder_; }
  std::string record_path() const { return root_ + "/record"; }

  /// The arguments the recorder was started with. It runs detached, so
  /// wait for its record, long enough for a loaded machine.
  std::vector<std::string> recorded_args() const {
    for (int i = 0; i < 600 && !std::filesystem::exists(record_path()); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::ifstream in(record_path(), std::ios::binary);
    std::vector<std::string> args;
    for (std::string arg; std::getline(in, arg, '\0');) args.push_back(arg);
    std::filesystem::remove(record_path());
    return args;
  }

 private:
  TempDir temp_;
  std::string root_;
  std::string recorder_;
  std::string defaults_;
  int entries_ = 0;
};

}  // namespace kestrino
