/*
 * caseless_form turns a UTF-8 word into UTF-16, applies NFD, full case folding and NFD again, then
 * converts back to UTF-8. Two thread-local buffers take turns as source and destination. Each ICU
 * call goes through into, which retries once with a buffer of the reported size and throws on any
 * failure. add_new_caseless_word adds a spelling under its caseless form and records which entry
 * that spelling belongs to. caseless_key_before orders the keys of such a list.
 */
#include "engine/words/caseless.h"

#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "engine/words/folded_key.h"

namespace kestrino {
namespace {

// Runs an ICU call that writes into `out`, growing `out` once when it was
// too small.
template <typename Call>
int32_t into(std::vector<UChar>& out, Call&& call) {
  UErrorCode status = U_ZERO_ERROR;
  // On U_BUFFER_OVERFLOW_ERROR, ICU returns the length it needs. The resize adds one unit of room
  // for the terminating NUL.
  int32_t len = call(out.data(), static_cast<int32_t>(out.size()), status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    out.resize(static_cast<size_t>(len) + 1);
    status = U_ZERO_ERROR;
    len = call(out.data(), static_cast<int32_t>(out.size()), status);
  }
  // Any other error, or a second failure after the resize, throws std::runtime_error naming the
  // ICU error.
  if (U_FAILURE(status)) throw std::runtime_error(std::string("Unicode folding failed: ") + u_errorName(status));
  return len;
}

const UNormalizer2* nfd() {
  // Looked up once. If it throws, the static stays uninitialised and the next call tries again.
  static const UNormalizer2* const instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* n = unorm2_getNFDInstance(&status);
    if (U_FAILURE(status)) throw std::runtime_error("Unicode normalisation data missing");
    return n;
  }();
  return instance;
}

}  // namespace

void caseless_form(std::string_view word, std::string& out) {
  // These buffers are reused across calls on the same thread, so most words need no allocation.
  thread_local std::vector<UChar> a(256), b(256);
  const UNormalizer2* norm = nfd();
  int32_t len = into(a, [&](UChar* dst, int32_t cap, UErrorCode& st) {
    int32_t n = 0;
    u_strFromUTF8(dst, cap, &n, word.data(), static_cast<int32_t>(word.size()), &st);
    return n;
  });
  // len is reassigned at each step, and each step reads only that many units of the previous
  // step's buffer.
  len = into(b, [&](UChar* dst, int32_t cap, UErrorCode& st) { return unorm2_normalize(norm, a.data(), len, dst, cap, &st); });
  len = into(a, [&](UChar* dst, int32_t cap, UErrorCode& st) {
    return u_strFoldCase(dst, cap, b.data(), len, U_FOLD_CASE_DEFAULT, &st);
  });
  len = into(b, [&](UChar* dst, int32_t cap, UErrorCode& st) { return unorm2_normalize(norm, a.data(), len, dst, cap, &st); });
  // One UTF-16 unit becomes at most 3 UTF-8 bytes, and a surrogate pair becomes 4 bytes, within
  // its 6. So len * 3 + 1 always has room and no retry is needed.
  out.resize(static_cast<size_t>(len) * 3 + 1);
  UErrorCode status = U_ZERO_ERROR;
  int32_t bytes = 0;
  u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &bytes, b.data(), len, &status);
  if (U_FAILURE(status)) throw std::runtime_error(std::string("Unicode folding failed: ") + u_errorName(status));
  out.resize(static_cast<size_t>(bytes));
}

void add_caseless_word(Tlist_Mot& list, std::string_view spelling, int64_t times) {
  add_caseless_word(list, spelling, times,
                    folded_key(reinterpret_cast<const uint8_t*>(spelling.data()), spelling.size()));
}

void add_new_caseless_word(Tlist_Mot& list, std::string_view spelling, int64_t times, const FoldedKey& key) {
  thread_local std::string caseless;
  caseless_form(spelling, caseless);
  // The entry index returned for the caseless form is remembered for this spelling, so
  // add_caseless_word later finds it through entry_of_spelling without folding again.
  const size_t entry = list.Add_keyed(caseless, spelling, times);
  list.remember_spelling(spelling, key, entry);
}

bool caseless_key_before(std::string_view a, std::string_view b) {
  // A key holding non-ASCII is a caseless form already; an ASCII key still
  // has its capitals, whose caseless form is the small letter.
  const auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; };
  // Only ASCII capitals are lowered. Bytes are compared as unsigned, so non-ASCII sorts after
  // ASCII, in UTF-8 byte order, which matches code-point order. For example, "Apple" against
  // "apricot": 'p' equals 'p', then 'p' < 'r', so the result is true.
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) {
    return lower(static_cast<unsigned char>(x)) < lower(static_cast<unsigned char>(y));
  });
}

}  // namespace kestrino
