// Text encodings at the program's edges: everything inside is UTF-8, pages and
// files in GBK or GB18030 are converted on the way in and out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmora::web {

bool IsValidUtf8(std::string_view text);

// Byte length of the valid UTF-8 sequence starting at text[at], or 0 when the
// bytes there do not form one.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at);

// The text with every invalid UTF-8 sequence replaced by U+FFFD, so nothing
// downstream ever sees broken characters.
std::string SanitizeUtf8(std::string_view text);

// Appends one code point as UTF-8; a surrogate or a value past U+10FFFF,
// which no UTF-8 may hold, as U+FFFD.
void AppendUtf8(std::string& out, std::uint32_t code);

// Texts from pages and replies become the program's text: valid UTF-8.
std::string Utf8ToLocal(std::string_view text);

// The program's own text already is UTF-8: URL encoding stays byte-exact.
std::string LocalToUtf8(std::string_view text);

// GB18030 (a superset of GBK and GB2312) to UTF-8; undecodable bytes become U+FFFD.
std::string Gb18030ToUtf8(std::string_view text);

// UTF-8 to GB18030, which keeps every GBK byte and nearly every other character
// (glibc lacks a few private-use ones, which become "?" like invalid input
// bytes).
std::string Utf8ToGb18030(std::string_view text);

// Percent-encodes every byte as %XX (upper-case hex); with `keepSafe` the ASCII
// letters, digits, "-" and "." stay as they are. With `utf8` the bytes are
// those of the text's UTF-8 form.
std::string UrlEncode(std::string_view text, bool keepSafe = false, bool utf8 = false);

}  // namespace velmora::web
