#pragma once
// Walking a block of bytes to the next byte of a kind, or the next byte not
// of it, by masks of the 64 bytes from where it last looked: each step costs
// a shift and a count of trailing zeros rather than a test per byte.

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace kestrino {

/// `Kind` gives `uint64_t mask64(const uint8_t* p)`, bit i set when byte i of
/// the 64 at `p` is of the kind, and `bool is(uint8_t b)` for the last bytes
/// of the block.
template <class Kind>
class MaskCursor {
 public:
  MaskCursor(Kind kind, const uint8_t* data, size_t size) : kind_(kind), data_(data), size_(size), base_(size) {}

  /// The first byte from `p` on that is of the kind (`of_kind`) or that is
  /// not, or the end of the block.
  const uint8_t* next(const uint8_t* p, bool of_kind) {
    for (size_t at = static_cast<size_t>(p - data_); at < size_;) {
      if (at < base_ || at - base_ >= 64) look_from(at);
      const uint64_t bits = (of_kind ? mask_ : ~mask_) >> (at - base_);
      if (bits != 0) return data_ + std::min(size_, at + static_cast<size_t>(__builtin_ctzll(bits)));
      at = base_ + 64;
    }
    return data_ + size_;
  }

 private:
  void look_from(size_t at) {
    base_ = at;
    if (size_ - at >= 64) {
      mask_ = kind_.mask64(data_ + at);
      return;
    }
    mask_ = 0;
    for (size_t i = at; i < size_; ++i) mask_ |= uint64_t{kind_.is(data_[i])} << (i - at);
  }

  const Kind kind_;
  const uint8_t* const data_;
  const size_t size_;
  size_t base_;  // where the mask begins; size_ before the first look
  uint64_t mask_ = 0;
};

}  // namespace kestrino
