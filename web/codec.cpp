#include "web/codec.h"

#include <iconv.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmora::web {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// An iconv descriptor that is closed whatever path the conversion takes.
class IconvHandle {
  public:
    IconvHandle(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
    ~IconvHandle() {
        if (Valid()) {
            iconv_close(handle_);
        }
    }
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;
    bool Valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t Get() const { return handle_; }

  private:
    iconv_t handle_;
};

// Converts with iconv; an undecodable input byte is skipped and `replacement`
// written in its place, so one bad byte never loses the rest of the text.
std::string Convert(std::string_view text, const char* to, const char* from,
                    std::string_view replacement) {
    std::string out;
    if (text.empty()) {
        return out;
    }
    // Opening a converter costs more than converting a settings line, so each
    // thread keeps one per direction; a conversion starts from its initial state.
    thread_local std::map<std::pair<std::string, std::string>, std::unique_ptr<IconvHandle>>
        converters;
    std::unique_ptr<IconvHandle>& slot = converters[{to, from}];
    if (!slot) {
        slot = std::make_unique<IconvHandle>(to, from);
    }
    IconvHandle& cd = *slot;
    if (!cd.Valid()) {
        return out;
    }
    iconv(cd.Get(), nullptr, nullptr, nullptr, nullptr);
    out.reserve(text.size() * 3 / 2 + 16);
    std::string input(text);
    char* in = input.data();
    std::size_t inLeft = input.size();
    char buffer[16384];
    while (inLeft > 0) {
        char* dst = buffer;
        std::size_t dstLeft = sizeof buffer;
        const std::size_t rc = iconv(cd.Get(), &in, &inLeft, &dst, &dstLeft);
        out.append(buffer, static_cast<std::size_t>(dst - buffer));
        if (rc != static_cast<std::size_t>(-1)) {
            continue;
        }
        if (errno == E2BIG) {
            continue;
        }
        // EILSEQ, or EINVAL for a sequence cut off at the end of the text.
        out.append(replacement);
        ++in;
        --inLeft;
        iconv(cd.Get(), nullptr, nullptr, nullptr, nullptr);
    }
    char* dst = buffer;
    std::size_t dstLeft = sizeof buffer;
    iconv(cd.Get(), nullptr, nullptr, &dst, &dstLeft);
    out.append(buffer, static_cast<std::size_t>(dst - buffer));
    return out;
}

// Moves from `at` over ASCII bytes, in large steps since pages are mostly
// ASCII markup; stops at the first other byte, up to seven bytes before it,
// or at the end.
std::size_t SkipAscii(std::string_view text, std::size_t at) {
    const char* const data = text.data();
#if defined(__SSE2__)
    // Text between tags is short: look at the next few bytes before striding.
    const auto firstHigh = [&](std::size_t from) {
        return static_cast<unsigned>(
            _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from))));
    };
    if (text.size() - at >= 16) {
        if (const unsigned high = firstHigh(at); high != 0) {
            return at + static_cast<std::size_t>(std::countr_zero(high));
        }
        at += 16;
    }
    while (text.size() - at >= 64) {
        const auto* block = reinterpret_cast<const __m128i*>(data + at);
        const __m128i any =
            _mm_or_si128(_mm_or_si128(_mm_loadu_si128(block), _mm_loadu_si128(block + 1)),
                         _mm_or_si128(_mm_loadu_si128(block + 2), _mm_loadu_si128(block + 3)));
        if (_mm_movemask_epi8(any) != 0) {
            break;
        }
        at += 64;
    }
    while (text.size() - at >= 16) {
        if (const unsigned high = firstHigh(at); high != 0) {
            return at + static_cast<std::size_t>(std::countr_zero(high));
        }
        at += 16;
    }
#endif
    constexpr uint64_t kHighBits = 0x8080808080808080ULL;
    while (text.size() - at >= 8) {
        uint64_t word;
        std::memcpy(&word, data + at, sizeof word);
        if ((word & kHighBits) != 0) {
            break;
        }
        at += 8;
    }
    return at;
}

}  // namespace

std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) {
            low = 0xA0;  // no overlong forms
        } else if (lead == 0xED) {
            high = 0x9F;  // no surrogates
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) {
            low = 0x90;
        } else if (lead == 0xF4) {
            high = 0x8F;  // nothing above U+10FFFF
        }
    } else {
        return 0;
    }
    if (at + length > text.size()) {
        return 0;
    }
    if (byte(at + 1) < low || byte(at + 1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            return 0;
        }
    }
    return length;
}

void AppendUtf8(std::string& out, std::uint32_t code) {
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        code = 0xFFFD;
    }
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

bool IsValidUtf8(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        at = SkipAscii(text, at);
        if (at == text.size()) {
            break;
        }
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            ++at;  // one the word steps stopped short of
            continue;
        }
        // A run of characters outside ASCII, such as Chinese words.
        do {
            // Most of them are three bytes long and need no check beyond the
            // continuation bytes' top bits (E1 to EC lead neither overlong
            // forms nor surrogates).
            const auto lead = static_cast<unsigned char>(text[at]);
            if (lead >= 0xE1 && lead <= 0xEC && text.size() - at >= 3 &&
                (static_cast<unsigned char>(text[at + 1]) & 0xC0) == 0x80 &&
                (static_cast<unsigned char>(text[at + 2]) & 0xC0) == 0x80) {
                at += 3;
                continue;
            }
            const std::size_t length = Utf8SequenceLength(text, at);
            if (length == 0) {
                return false;
            }
            at += length;
        } while (at < text.size() && static_cast<unsigned char>(text[at]) >= 0x80);
    }
    return true;
}

std::string SanitizeUtf8(std::string_view text) {
    if (IsValidUtf8(text)) {
        return std::string(text);
    }
    std::string out;
    out.reserve(text.size() + 16);
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = Utf8SequenceLength(text, at);
        if (length == 0) {
            out.append(kReplacementCharacter);
            ++at;
        } else {
            out.append(text.substr(at, length));
            at += length;
        }
    }
    return out;
}

std::string Utf8ToLocal(std::string_view text) {
    return SanitizeUtf8(text);
}

std::string LocalToUtf8(std::string_view text) {
    return std::string(text);
}

std::string Gb18030ToUtf8(std::string_view text) {
    return Convert(text, "UTF-8", "GB18030", kReplacementCharacter);
}

std::string Utf8ToGb18030(std::string_view text) {
    return Convert(text, "GB18030", "UTF-8", "?");
}

std::string UrlEncode(std::string_view text, bool keepSafe, bool utf8) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const std::string bytes = utf8 ? LocalToUtf8(text) : std::string(text);
    std::string out;
    out.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        const bool safe = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') ||
                          (b >= '0' && b <= '9') || b == '-' || b == '.';
        if (keepSafe && safe) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 0x0F]);
        }
    }
    return out;
}

}  // namespace velmora::web
