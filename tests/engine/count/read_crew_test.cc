// One read shared among a crew of threads gives what one read gives: the
// bytes in a row from where it starts, cut at a piece read short or failed.

#include "engine/count/read_crew.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "engine/count/entry_open.h"
#include "temp_dir.h"

namespace kestrino {
namespace {

// Reads that reach past `fail_from` fail with EIO.
class FailingFrom final : public EntryReader {
 public:
  explicit FailingFrom(uint64_t fail_from) : fail_from_(fail_from) {}
  Status read_at(const FileDescriptor& file, uint64_t offset, uint8_t* buffer, size_t size,
                 size_t& got) const override {
    if (offset + size > fail_from_) return Status::failure(EIO, std::strerror(EIO));
    return EntryReader::read_at(file, offset, buffer, size, got);
  }

 private:
  const uint64_t fail_from_;
};

TEST(ReadCrewTest, GivesTheBytesInARowUpToAShortOrFailedPiece) {
  TempDir dir;
  std::string text;
  for (int i = 0; text.size() < 100000; ++i) text += std::to_string(i) + ' ';
  text.resize(100000);
  const std::string path = dir.write("text.txt", text);
  struct Case {
    const char* name;
    uint64_t offset;
    size_t size;
    uint64_t fail_from;
    size_t expected;  // bytes got
    bool fails;
  };
  const Case cases[] = {
      {"whole", 0, 100000, UINT64_MAX, 100000, false},
      {"past the end", 40000, 80000, UINT64_MAX, 60000, false},
      {"from the end", 100000, 5000, UINT64_MAX, 0, false},
      // Pieces of 50,000 bytes or less: the first half reads.
      {"a later piece fails", 0, 100000, 50000, 50000, false},
      {"the first piece fails", 0, 100000, 0, 0, true},
      {"smaller than two pieces", 10, 1500, UINT64_MAX, 1500, false},
  };
  for (const unsigned helpers : {0u, 1u, 3u}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << helpers << " helpers");
      // Alone, the reader reads it in one piece, which fails.
      if (helpers == 0 && c.fail_from != UINT64_MAX && c.fail_from != 0) continue;
      const OpenedEntry entry = open_entry(AT_FDCWD, path);
      const FailingFrom reader(c.fail_from);
      ReadCrew crew(reader, 1000);
      EXPECT_EQ(crew.start(helpers), helpers);
      std::vector<uint8_t> buffer(c.size);
      size_t got = 12345;
      const Status status = crew.read_at(entry.file, c.offset, buffer.data(), c.size, got);
      EXPECT_EQ(status.ok(), !c.fails);
      if (c.fails) continue;
      ASSERT_EQ(got, c.expected);
      EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + static_cast<long>(got)), text.substr(c.offset, got));
    }
  }
}

}  // namespace
}  // namespace kestrino
