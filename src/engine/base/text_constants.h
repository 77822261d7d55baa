#pragma once
// Bytes and sizes that every reader of text in the engine shares.

#include <cstddef>
#include <cstdint>

namespace kestrino {

/// The UTF-8 byte-order mark, which a text in that encoding may begin
/// with but which is no part of its first line or word.
inline constexpr uint8_t kUtf8Bom[] = {0xEF, 0xBB, 0xBF};

/// Ctrl-Z, which ends a dictionary file wherever it stands.
inline constexpr uint8_t kCtrlZ = 26;

/// The block a file is read by: large enough that a read costs little
/// beside what is done with its bytes, small enough to stay in the caches.
inline constexpr size_t kReadBlock = 256 * 1024;

}  // namespace kestrino
