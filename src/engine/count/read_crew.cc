/*
 * Shares one block read among helper threads. read_at() cuts the block into pieces under mutex_,
 * wakes the helpers through posted_, and reads pieces itself too. Each thread takes the next
 * untaken piece by next_, reads it with the lock released, and counts it in read_; whoever
 * finishes the last piece wakes done_. The caller then adds up the pieces' bytes in order, up to
 * the first short or failed piece.
 */
#include "engine/count/read_crew.h"

#include <algorithm>

#include "engine/base/thread_start.h"

namespace kestrino {

ReadCrew::ReadCrew(const EntryReader& reader, size_t least_piece)
    : reader_(reader), least_piece_(std::max<size_t>(least_piece, 1)) {}

ReadCrew::~ReadCrew() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
    posted_.notify_all();
  }
  for (std::thread& t : threads_) t.join();
}

unsigned ReadCrew::start(unsigned helpers) {
  try {
    while (threads_.size() < helpers) threads_.push_back(start_thread([this] { help(); }));
  } catch (const ThreadStartError&) {  // fewer threads read the same pieces
  }
  return static_cast<unsigned>(threads_.size());
}

void ReadCrew::help() {
  std::unique_lock lock(mutex_);
  for (;;) {
    posted_.wait(lock, [this] { return ending_ || next_ < pieces_.size(); });
    if (ending_) return;
    read_pieces(lock);
  }
}

void ReadCrew::read_pieces(std::unique_lock<std::mutex>& lock) {
  while (next_ < pieces_.size()) {
    Piece& piece = pieces_[next_++];
    const FileDescriptor& file = *file_;
    lock.unlock();
    piece.status = reader_.read_at(file, piece.offset, piece.buffer, piece.size, piece.got);
    lock.lock();
    if (++read_ == pieces_.size()) done_.notify_one();
  }
}

Status ReadCrew::read_at(const FileDescriptor& file, uint64_t offset, uint8_t* buffer, size_t size, size_t& got) {
  // With 2 helpers and a least_piece_ of 256 KiB, a 1 MiB block gives clamp(4, 1, 3) = 3 pieces; a
  // block under 512 KiB is read directly.
  const size_t count = std::clamp<size_t>(size / least_piece_, 1, threads_.size() + 1);
  if (count == 1) return reader_.read_at(file, offset, buffer, size, got);
  std::unique_lock lock(mutex_);
  file_ = &file;
  pieces_.clear();
  for (size_t k = 0; k < count; ++k) {
    const size_t begin = size * k / count, end = size * (k + 1) / count;
    pieces_.push_back(Piece{offset + begin, buffer + begin, end - begin});
  }
  next_ = read_ = 0;
  posted_.notify_all();
  read_pieces(lock);
  done_.wait(lock, [this] { return read_ == pieces_.size(); });
  got = 0;
  for (const Piece& piece : pieces_) {
    if (!piece.status.ok()) return got == 0 ? piece.status : Status{};
    got += piece.got;
    if (piece.got < piece.size) break;
  }
  return {};
}

}  // namespace kestrino
