#pragma once
// One read of a large entry's block shared among several threads, each
// copying a piece of it from the system's cache. A single thread copying
// into blocks that many other threads keep reading copies at a fraction of
// the memory's speed, and then sets the pace of a run whose dictionary is
// walked on many lanes (see docs/dictionary.md).

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/count/entry_read.h"

namespace kestrino {

class ReadCrew {
 public:
  /// Reads through `reader`, which must outlive the crew, each piece of
  /// `least_piece` bytes at least.
  ReadCrew(const EntryReader& reader, size_t least_piece);
  ReadCrew(const ReadCrew&) = delete;
  ReadCrew& operator=(const ReadCrew&) = delete;
  /// Ends the crew's threads.
  ~ReadCrew();

  /// Starts up to `helpers` threads beside the caller's, fewer when some
  /// cannot start; returns how many started.
  unsigned start(unsigned helpers);

  /// What one read_at() of the reader gives, shared among the crew: up to
  /// `size` bytes from `offset` of `file` into `buffer`. `got` counts the
  /// bytes read in a row from `offset`; a piece read short or failed ends
  /// them, and a failure is returned only when nothing came before it.
  Status read_at(const FileDescriptor& file, uint64_t offset, uint8_t* buffer, size_t size, size_t& got);

 private:
  struct Piece {
    uint64_t offset;
    uint8_t* buffer;
    size_t size;
    size_t got = 0;
    Status status;
  };
  void help();
  // Reads the pieces not yet taken; true when it read any.
  void read_pieces(std::unique_lock<std::mutex>& lock);

  const EntryReader& reader_;
  const size_t least_piece_;
  std::vector<std::thread> threads_;

  // Shared, under mutex_.
  std::mutex mutex_;
  std::condition_variable posted_, done_;
  const FileDescriptor* file_ = nullptr;
  std::vector<Piece> pieces_;
  size_t next_ = 0;  // the next piece to take
  size_t read_ = 0;  // the pieces read
  bool ending_ = false;
};

}  // namespace kestrino
