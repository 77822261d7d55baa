#pragma once
// Default programs set by hand, for tests of their callers: each start is
// recorded instead of run, and can be made to fail.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/associated_program.h"

namespace kestrino {

class FakeAssociatedPrograms : public AssociatedPrograms {
 public:
  struct Launch {
    std::string content_type;
    std::string path;
  };

  std::optional<AssociatedProgram> program_for_extension(const std::string& extension) override {
    const auto it = programs.find(extension);
    if (it == programs.end()) return std::nullopt;
    return it->second;
  }

  Status launch(const AssociatedProgram& program, const std::string& path) override {
    launched.push_back({program.content_type, path});
    return launch_fails ? Status::failure(0, "cannot start") : Status();
  }

  std::map<std::string, AssociatedProgram> programs;  ///< by extension
  bool launch_fails = false;
  std::vector<Launch> launched;
};

}  // namespace kestrino
