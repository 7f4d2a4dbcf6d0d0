/*
 * Turns a raw HTTP body into page text in two stages. DecodeContentEncoding splits the
 * Content-Encoding list, rejects unknown codings and overlong lists, and peels the layers off from
 * the last applied to the first. It does this through Inflate, which wraps zlib in ZStream and
 * holds every layer to the byte cap. BodyToUtf8 then picks UTF-8 or GB18030 from the lowered
 * Content-Type, using Charset, or from the bytes themselves.
 */
#include "web/content_decoding.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

#include "web/codec.h"

namespace velmora::web {
namespace {

// Servers apply one coding, rarely two; each layer may inflate up to the cap,
// so a long list would only multiply the work a hostile reply can demand.
constexpr std::size_t kMaxCodingLayers = 4;

// Casting through unsigned char keeps bytes above 0x7F, such as GBK text, from reaching tolower as
// negative values.
std::string Lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Only spaces and tabs count as blank; an all-blank input yields an empty string.
std::string Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

// A zlib stream opens with a header whose two bytes form a multiple of 31.
bool HasZlibHeader(std::string_view body) {
    if (body.size() < 2) {
        return false;
    }
    const auto cmf = static_cast<unsigned char>(body[0]);
    const auto flg = static_cast<unsigned char>(body[1]);
    // Low nibble 8 means deflate, high nibble at most 7 a window of at most 32 KiB; for the common
    // 0x78 0x9C, 0x789C is 30876, which is 31 times 996.
    return (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && ((cmf << 8) | flg) % 31 == 0;
}

class ZStream {
  public:
    // 16 plus the window size expects gzip framing, a negative value raw deflate, the plain size a
    // zlib header; inflateEnd runs only after a successful init.
    explicit ZStream(int windowBits) { ok_ = inflateInit2(&stream_, windowBits) == Z_OK; }
    ~ZStream() {
        if (ok_) {
            inflateEnd(&stream_);
        }
    }
    ZStream(const ZStream&) = delete;
    ZStream& operator=(const ZStream&) = delete;
    bool Ok() const { return ok_; }
    z_stream* operator->() { return &stream_; }
    z_stream* Get() { return &stream_; }

  private:
    z_stream stream_{};
    bool ok_ = false;
};

std::optional<std::string> Inflate(std::string_view body, int windowBits, bool gzipMembers,
                                   std::size_t maxBytes, DecodeFailure& failure) {
    // Preset so every early failure below reports a damaged stream unless it is the cap.
    failure = DecodeFailure::Corrupt;
    ZStream stream(windowBits);
    if (!stream.Ok()) {
        return std::nullopt;
    }
    std::string out;
    char buffer[65536];
    stream->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
    stream->avail_in = static_cast<uInt>(body.size());
    for (;;) {
        stream->next_out = reinterpret_cast<Bytef*>(buffer);
        stream->avail_out = sizeof buffer;
        const int rc = inflate(stream.Get(), Z_NO_FLUSH);
        const std::size_t produced = sizeof buffer - stream->avail_out;
        // Tested before appending, so out never grows past maxBytes: with a cap of 100 and 90
        // held, a 20-byte chunk fails.
        if (out.size() + produced > maxBytes) {
            failure = DecodeFailure::TooLarge;
            return std::nullopt;
        }
        out.append(buffer, produced);
        if (rc == Z_STREAM_END) {
            // Several gzip members may follow one another; trailing padding does not count.
            if (gzipMembers && stream->avail_in >= 2 && stream->next_in[0] == 0x1F &&
                stream->next_in[1] == 0x8B) {
                if (inflateReset(stream.Get()) != Z_OK) {
                    return std::nullopt;
                }
                continue;
            }
            failure = DecodeFailure::None;
            return out;
        }
        if (rc != Z_OK) {
            // Z_BUF_ERROR with no input left means the stream was cut off.
            return std::nullopt;
        }
        // A pass with no input left that produced nothing cannot make progress, so the stream
        // counts as cut off.
        if (stream->avail_in == 0 && produced == 0) {
            return std::nullopt;
        }
    }
}

std::string Charset(std::string_view lowerContentType) {
    const auto at = lowerContentType.find("charset=");
    if (at == std::string_view::npos) {
        return {};
    }
    // Takes the text after the first "charset=" up to a semicolon, with quotes dropped: text/html;
    // charset="gbk" gives gbk. The input must already be lowered.
    std::string value(lowerContentType.substr(at + 8));
    value = value.substr(0, value.find(';'));
    value.erase(std::remove(value.begin(), value.end(), '"'), value.end());
    return Trim(value);
}

}  // namespace

std::optional<std::string> DecodeContentEncoding(std::string_view body,
                                                 std::string_view contentEncoding,
                                                 std::size_t maxBytes, DecodeFailure* failure) {
    DecodeFailure ignored = DecodeFailure::None;
    // why refers to the caller's slot or a local one, so the code below sets it without null
    // checks.
    DecodeFailure& why = failure ? *failure : ignored;
    why = DecodeFailure::None;
    std::vector<std::string> codings;
    for (std::string_view rest = contentEncoding; !rest.empty();) {
        const auto comma = rest.find(',');
        // Each coding is trimmed and lowered; identity and empty items are dropped, so "gzip,
        // identity" yields one layer and an empty header none.
        const std::string coding = Lower(Trim(rest.substr(0, comma)));
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        if (!coding.empty() && coding != "identity") {
            codings.push_back(coding);
        }
    }
    if (codings.size() > kMaxCodingLayers) {
        why = DecodeFailure::UnknownCoding;
        return std::nullopt;
    }
    // The cap is on what the page becomes: a compressed body is held to it
    // layer by layer as it inflates, a plain one as it stands.
    if (codings.empty() && body.size() > maxBytes) {
        why = DecodeFailure::TooLarge;
        return std::nullopt;
    }
    std::string text(body);
    // Reverse order undoes the last coding applied first: for "deflate, gzip" the gzip layer is
    // inflated, then the deflate one.
    for (auto coding = codings.rbegin(); coding != codings.rend(); ++coding) {
        std::optional<std::string> layer;
        if (*coding == "gzip" || *coding == "x-gzip") {
            layer = Inflate(text, 16 + MAX_WBITS, true, maxBytes, why);
        } else if (*coding == "deflate") {
            layer =
                Inflate(text, HasZlibHeader(text) ? MAX_WBITS : -MAX_WBITS, false, maxBytes, why);
        } else {
            // Passing such a body on would read compressed bytes as the page.
            why = DecodeFailure::UnknownCoding;
        }
        if (!layer) {
            return std::nullopt;
        }
        text = std::move(*layer);
    }
    return text;
}

std::string BodyToUtf8(std::string_view body, std::string_view contentType) {
    const std::string type = Lower(contentType);
    // Any "utf-8" in the type counts, not only one in a charset parameter.
    if (type.find("utf-8") != std::string::npos) {
        return SanitizeUtf8(body);
    }
    const std::string charset = Charset(type);
    if (charset == "gbk" || charset == "gb2312" || charset == "gb18030" || charset == "x-gbk" ||
        charset == "cp936") {
        return Gb18030ToUtf8(body);
    }
    if (IsValidUtf8(body)) {
        return std::string(body);
    }
    return Gb18030ToUtf8(body);
}

}  // namespace velmora::web
