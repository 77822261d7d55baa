#pragma once

namespace kestrino {

/// How a run reads the bytes of its entries as characters. Windows-1252:
/// one byte, one character, classes of byte_classes.h. UTF-8: characters
/// decoded from their sequences, classes from their Unicode categories,
/// words the same whatever their letter case (see utf8_scan.h, caseless.h).
enum class TextMode { windows_1252, utf_8 };

}  // namespace kestrino
