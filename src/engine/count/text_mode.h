#pragma once

namespace kestrino {

/// How a run reads the bytes of its entries as characters. Windows-1252:
/// one byte, one character, classes of byte_classes.h. UTF-8: characters
/// decoded from their sequences, classes from their Unicode categories,
/// words the same whatever their letter case (see utf8_scan.h, caseless.h).
/// Automatic: each entry read as UTF-8 when it is well-formed UTF-8 as a
/// whole, else as Windows-1252 decoded to code points, both counted by the
/// UTF-8 mode's rules (see auto_text.h).
enum class TextMode { windows_1252, utf_8, automatic };

}  // namespace kestrino
