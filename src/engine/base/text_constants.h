#pragma once
// Bytes and sizes that more than one wing reads text by.

#include <cstddef>
#include <cstdint>

namespace kestrino {

/// The byte order mark that may open a UTF-8 file.
inline constexpr uint8_t kUtf8Bom[] = {0xEF, 0xBB, 0xBF};
/// Ctrl-Z, which ends a text file for the programs of old.
inline constexpr uint8_t kCtrlZ = 26;
/// The size of the blocks that files are read in.
inline constexpr size_t kReadBlock = 256 * 1024;

}  // namespace kestrino
