#pragma once
// A test fixture holding one file in a throw-away folder, with helpers to
// lay down and read back its exact bytes.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "temp_dir.h"

namespace kestrino {

class ScratchFileTest : public ::testing::Test {
 protected:
  explicit ScratchFileTest(std::string file_name)
      : file_name_(std::move(file_name)), folder_(temp_.path()), path_(temp_.at(file_name_)) {}

  void put(const std::string& bytes) { std::ofstream(path_, std::ios::binary) << bytes; }
  std::string bytes() const {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  TempDir temp_;
  std::string file_name_;
  std::string folder_;
  std::string path_;
};

}  // namespace kestrino
