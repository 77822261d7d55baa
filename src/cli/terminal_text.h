#pragma once
// Texts bound for the user's terminal (stderr, the progress line). Names are
// bytes from the disk: written raw, an ESC or BEL in one could retitle or
// recolour the terminal, and a line feed would break the progress line.

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrino::cli {

/// `text` with every control character shown as an escape: \n, \r, \t,
/// \033 for ESC, \xHH for the other bytes below 32 and for 127, \u0080 to
/// \u009f for the C1 controls written in UTF-8, \uHHHH for the controls of
/// text direction (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to
/// U+2069), and \xHH for a byte 0x80 to 0x9f that is not part of a UTF-8
/// sequence. Every other byte, backslash
/// included, is kept.
std::string escaped_for_terminal(std::string_view text);

/// The longest start of `text` that takes at most `columns` columns on a
/// UTF-8 terminal (wide characters take two, combining ones none; a byte
/// outside any UTF-8 sequence one). Never ends inside a UTF-8 sequence.
std::string_view cut_to_width(std::string_view text, size_t columns);

}  // namespace kestrino::cli
