#pragma once
// A test fixture holding one file in a throw-away folder, with helpers to
// lay down and read back its exact bytes.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace kestrino {

class ScratchFileTest : public ::testing::Test {
 protected:
  explicit ScratchFileTest(std::string file_name) : file_name_(std::move(file_name)) {}

  void SetUp() override {
    char pattern[] = "/tmp/kestrino-test-XXXXXX";
    folder_ = ::mkdtemp(pattern);
    path_ = folder_ + "/" + file_name_;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  void put(const std::string& bytes) { std::ofstream(path_, std::ios::binary) << bytes; }
  std::string bytes() const {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string file_name_;
  std::string folder_;
  std::string path_;
};

}  // namespace kestrino
