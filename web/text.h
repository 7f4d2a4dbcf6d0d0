// The program's text and number conventions: 1-based byte positions that never
// land inside a multi-byte character, splitting, and numbers read from and
// written as text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::web {

// 1-based position of `needle` in `text` at or after `start` (below 1 counts as
// 1), or -1. An empty needle is found at the start of any non-empty text. A
// match never starts on a UTF-8 continuation byte. Ignoring case folds ASCII
// letters only.
int64_t FindText(std::string_view text, std::string_view needle, int64_t start = 1,
                 bool ignoreCase = false);

// 0-based index of the first occurrence of `needle` in `text` at or after
// `from`, ASCII letters compared without case and every other byte exactly, or
// npos. Unlike FindText a match may start on any byte. An empty needle is found
// at `from` when that lies within the text or at its end.
std::size_t FindIgnoringAsciiCase(std::string_view text, std::string_view needle,
                                  std::size_t from = 0);

// The text with A-Z made a-z; every other byte as it is.
std::string AsciiLowered(std::string_view text);

// `length` bytes from the 1-based `start`; empty when the start lies outside
// the text or the length is 0 or less; cut at the end of the text.
std::string MiddleText(std::string_view text, int64_t start, int64_t length);

// Replaces `count` occurrences (all when negative) of `find` from the 1-based
// `start` on; the text before the start is kept. Replacements never overlap
// and are not searched again. An empty `find` changes nothing.
std::string ReplaceText(std::string_view text, std::string_view find, std::string_view replacement,
                        int64_t start = 1, int64_t count = -1, bool ignoreCase = false);

// The pieces between delimiters: two delimiters in a row give an empty piece,
// a delimiter at the very end gives no empty last piece, and an empty text
// gives no piece. An empty delimiter gives the whole text as one piece.
std::vector<std::string> SplitText(std::string_view text, std::string_view delimiter);

// The leading decimal number of a text (optional blanks, sign, digits and a
// fraction), or 0 when the text does not start with one.
double ReadNumber(std::string_view text);

// ReadNumber truncated toward zero and clamped to the 32-bit range.
int32_t ReadWholeNumber(std::string_view text);

// Plain decimal with at most 13 significant digits, no exponent, and no
// decimal point when the value is whole.
std::string NumberToText(double value);

}  // namespace velmora::web
