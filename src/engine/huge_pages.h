#pragma once
// Memory for large tables visited at random. On 4 KiB pages every such
// visit may also miss the address translation cache, and each page costs a
// fault when first touched; on 2 MiB pages few visits and few faults do.

#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <new>

namespace kestrino {

inline constexpr size_t kHugePageBytes = size_t{2} << 20;

/// Memory of at least `bytes`, on huge pages when that large; free it with
/// std::free. Not cleared.
inline void* allocate_huge(size_t bytes) {
  if (bytes < kHugePageBytes) {
    void* p = std::malloc(bytes == 0 ? 1 : bytes);
    if (p == nullptr) throw std::bad_alloc();
    return p;
  }
  const size_t rounded = (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
  void* p = std::aligned_alloc(kHugePageBytes, rounded);
  if (p == nullptr) throw std::bad_alloc();
  ::madvise(p, rounded, MADV_HUGEPAGE);  // a hint: failure changes nothing
  return p;
}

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

/// As HugePageAllocator, but a container grown with resize() leaves the new
/// elements as they come, for bytes about to be copied over.
template <typename T>
struct HugePageBufferAllocator : HugePageAllocator<T> {
  using value_type = T;
  template <typename U>
  struct rebind {
    using other = HugePageBufferAllocator<U>;
  };
  HugePageBufferAllocator() = default;
  template <typename U>
  HugePageBufferAllocator(const HugePageBufferAllocator<U>&) {}
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(static_cast<Args&&>(args)...);
  }
};

}  // namespace kestrino
