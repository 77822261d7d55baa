// The JSON writer's text members: whatever the bytes, the document parses;
// valid UTF-8 comes back as the same string; any other text comes back with
// its exact bytes from the "_b64" member, and a string that is valid UTF-8.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "cli/json_output.h"
#include "fuzz_support.h"

namespace kestrino::fuzz {
namespace {

// A plain base64 decoder, written apart from the encoder under test.
std::optional<std::string> from_base64(const std::string& text) {
  static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  size_t padding = 0;
  for (const char c : text) {
    if (c == '=') {
      ++padding;
      bits <<= 6;
    } else {
      const size_t value = kAlphabet.find(c);
      if (value == std::string::npos || padding > 0) return std::nullopt;
      bits = (bits << 6) | static_cast<uint32_t>(value);
    }
    if (++count == 4) {
      out += static_cast<char>(bits >> 16);
      out += static_cast<char>(bits >> 8);
      out += static_cast<char>(bits);
      bits = 0;
      count = 0;
    }
  }
  if (padding > 2) return std::nullopt;
  out.resize(out.size() - padding);
  return out;
}

// The parser's own check of UTF-8, apart from the writer's.
bool valid_utf8(const std::string& text) {
  try {
    static_cast<void>(nlohmann::json(text).dump());
    return true;
  } catch (const nlohmann::json::type_error&) {
    return false;
  }
}

}  // namespace
}  // namespace kestrino::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kestrino::fuzz;
  FuzzedDataProvider input(data, size);
  // The writer's own member names; texts are what a folder or file holds.
  static const char* const kKeys[] = {"name", "path", "word", "folder", "mask", "reason", "file"};
  const std::string key = kKeys[input.ConsumeIntegralInRange<size_t>(0, 6)];
  const std::string text = input.ConsumeRemainingBytesAsString();

  const std::string document = "{" + kestrino::cli::json_text_member(key, text) + "}";
  const nlohmann::json parsed = nlohmann::json::parse(document, nullptr, false);
  check(!parsed.is_discarded(), "the document does not parse");
  check(parsed.contains(key) && parsed[key].is_string(), "the text member is missing");
  const std::string b64_key = key + "_b64";
  const bool has_b64 = parsed.contains(b64_key);
  if (has_b64) {
    check(parsed[b64_key].is_string(), "the _b64 member is not a string");
    check(from_base64(parsed[b64_key].get<std::string>()) == text, "_b64 does not give the bytes back");
  }
  // A NUL byte (which no name, path or word holds) may go either way.
  const bool has_nul = text.find('\0') != std::string::npos;
  if (!valid_utf8(text)) {
    check(has_b64, "the _b64 member is missing");
  } else if (!has_nul) {
    check(parsed[key].get<std::string>() == text, "UTF-8 text changed");
    check(!has_b64, "UTF-8 text given a _b64 member");
  } else if (!has_b64) {
    check(parsed[key].get<std::string>() == text, "text with NUL changed");
  }
  return 0;
}
