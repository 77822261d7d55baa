#pragma once
// Memory for large tables visited at random. On 4 KiB pages every such
// visit may also miss the address translation cache, and each page costs a
// fault when first touched; on 2 MiB pages few visits and few faults do.

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace kestrino {

inline constexpr size_t kHugePageBytes = size_t{2} << 20;
/// Arrays from this size on go on huge pages, rounded up to whole ones:
/// one fault clearing a huge page costs less than the 256 faults that
/// half of one takes on small pages.
inline constexpr size_t kHugeFromBytes = kHugePageBytes / 2;

/// Memory of at least `bytes` aligned to `align` (a power of two); free it
/// with std::free. Not cleared.
inline void* allocate_aligned(size_t bytes, size_t align) {
  void* p = align <= alignof(std::max_align_t)
                ? std::malloc(bytes == 0 ? 1 : bytes)
                : std::aligned_alloc(align, (std::max<size_t>(bytes, 1) + align - 1) / align * align);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

/// The same, on huge pages when that large. Not cleared.
inline void* allocate_huge(size_t bytes, size_t align = alignof(std::max_align_t)) {
  if (bytes < kHugeFromBytes) return allocate_aligned(bytes, align);
  const size_t rounded = (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
  void* p = std::aligned_alloc(kHugePageBytes, rounded);
  if (p == nullptr) throw std::bad_alloc();
  ::madvise(p, rounded, MADV_HUGEPAGE);  // a hint: failure changes nothing
  return p;
}

/// An array of `size()` elements, all zero bits, on huge pages when large:
/// the system clears each page where it is first touched, so that threads
/// that fill different parts of it share the cost, and pages never touched
/// cost nothing.
template <typename T>
class ZeroedArray {
 public:
  ZeroedArray() = default;
  explicit ZeroedArray(size_t n) : size_(n), bytes_(n * sizeof(T)) {
    if (bytes_ < kHugeFromBytes) {
      data_ = static_cast<T*>(std::calloc(n == 0 ? 1 : n, sizeof(T)));
      if (data_ == nullptr) throw std::bad_alloc();
      return;
    }
    bytes_ = (bytes_ + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
    // Mapped a huge page larger, then trimmed to a huge page's bounds.
    void* p = ::mmap(nullptr, bytes_ + kHugePageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<uintptr_t>(p);
    const uintptr_t aligned = (start + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
    if (aligned != start) ::munmap(p, aligned - start);
    if (aligned + bytes_ != start + bytes_ + kHugePageBytes) {
      ::munmap(reinterpret_cast<void*>(aligned + bytes_), start + kHugePageBytes - aligned);
    }
    data_ = reinterpret_cast<T*>(aligned);
    ::madvise(data_, bytes_, MADV_HUGEPAGE);  // a hint: failure changes nothing
    mapped_ = true;
  }
  ZeroedArray(const ZeroedArray&) = delete;
  ZeroedArray& operator=(const ZeroedArray&) = delete;
  ZeroedArray(ZeroedArray&& other) noexcept { swap(other); }
  ZeroedArray& operator=(ZeroedArray&& other) noexcept {
    ZeroedArray gone(std::move(other));
    swap(gone);
    return *this;
  }
  ~ZeroedArray() {
    if (mapped_) {
      ::munmap(data_, bytes_);
    } else {
      std::free(data_);
    }
  }

  size_t size() const { return size_; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T& operator[](size_t i) { return data_[i]; }
  /// Has the system clear the pages that elements [from, to) lie in now,
  /// rather than where they are first touched.
  void touch(size_t from, size_t to) {
    constexpr size_t kPage = 4096;
    auto* bytes = reinterpret_cast<volatile char*>(data_);
    const size_t end = std::min(to, size_) * sizeof(T);
    for (size_t at = from * sizeof(T); at < end; at += kPage) bytes[at] = 0;
  }
  const T& operator[](size_t i) const { return data_[i]; }

 private:
  void swap(ZeroedArray& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(bytes_, other.bytes_);
    std::swap(mapped_, other.mapped_);
  }

  T* data_ = nullptr;
  size_t size_ = 0;
  size_t bytes_ = 0;
  bool mapped_ = false;
};

/// An allocator for standard containers that puts large arrays on huge pages.
template <typename T>
struct HugePageAllocator {
  using value_type = T;
  HugePageAllocator() = default;
  template <typename U>
  HugePageAllocator(const HugePageAllocator<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(allocate_huge(n * sizeof(T))); }
  void deallocate(T* p, size_t) { std::free(p); }
  template <typename U>
  bool operator==(const HugePageAllocator<U>&) const { return true; }
};

/// Bytes on huge pages when many. Unlike a vector's, the room past size()
/// is plain memory: bytes may be read into it ahead and moved down into
/// place, and growing leaves new bytes as they come.
class ByteBuffer {
 public:
  ByteBuffer() = default;
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;
  ByteBuffer(ByteBuffer&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  ByteBuffer& operator=(ByteBuffer&& other) noexcept {
    ByteBuffer gone(std::move(*this));
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    return *this;
  }
  ~ByteBuffer() { std::free(data_); }

  char* data() { return data_; }
  const char* data() const { return data_; }
  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  const char* begin() const { return data_; }
  const char* end() const { return data_ + size_; }

  /// Room for `n` bytes; the first size() move with them, the rest of the
  /// room does not.
  void reserve(size_t n) {
    if (n <= capacity_) return;
    char* grown = static_cast<char*>(allocate_huge(n));
    if (size_ != 0) std::memcpy(grown, data_, size_);
    std::free(data_);
    data_ = grown;
    capacity_ = n;
  }
  /// Grows or shrinks to `n` bytes; bytes added are whatever lay there.
  void resize(size_t n) {
    if (n > capacity_) reserve(std::max(n, 2 * capacity_));
    size_ = n;
  }
  void clear() { size_ = 0; }

 private:
  char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace kestrino
