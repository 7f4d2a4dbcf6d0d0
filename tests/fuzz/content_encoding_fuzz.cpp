// Inflating gzip and deflate bodies under a small cap, so that compression
// bombs meet the cap and corrupt or cut-off streams are refused.
#include <fuzzer/FuzzedDataProvider.h>
#include <zlib.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tests/fuzz/fuzz_check.h"
#include "web/content_decoding.h"

namespace {

using velmora::web::DecodeContentEncoding;

// Header values as servers write them, with and without the usual noise.
constexpr std::array<std::string_view, 8> kEncodings{"gzip", "x-gzip",   "deflate", " Deflate ",
                                                     "GZIP", "identity", "",        "br"};

// The text compressed as gzip (windowBits 31) or zlib-wrapped deflate (15).
std::string Compress(const std::string& text, int windowBits, int level) {
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        std::abort();
    }
    std::string out(deflateBound(&stream, static_cast<uLong>(text.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&stream, Z_FINISH);
    FUZZ_CHECK(rc == Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

bool IsCompressed(std::string_view encoding) {
    return encoding.find("zip") != std::string_view::npos ||
           encoding.find("ZIP") != std::string_view::npos ||
           encoding.find("eflate") != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string_view encoding = input.PickValueInArray(kEncodings);
    // At most about 128 KB: a bomb in the corpus inflates far beyond that.
    const std::size_t cap = 1 + std::size_t{input.ConsumeIntegral<uint8_t>()} * 512;
    const int level = input.ConsumeIntegralInRange(0, 9);
    const std::string body = input.ConsumeRemainingBytesAsString();

    const std::optional<std::string> decoded = DecodeContentEncoding(body, encoding, cap);
    if (encoding == "br") {
        // A coding we cannot undo is refused, never read as the page.
        FUZZ_CHECK(!decoded.has_value());
    } else if (!IsCompressed(encoding)) {
        // No coding at all passes unchanged, within the same cap.
        FUZZ_CHECK(decoded.has_value() == (body.size() <= cap));
        FUZZ_CHECK(!decoded || *decoded == body);
    } else if (decoded) {
        FUZZ_CHECK(decoded->size() <= cap);
        // The cap is exact: the same stream decodes alike right at its size
        // and is refused one byte below it.
        FUZZ_CHECK(DecodeContentEncoding(body, encoding, decoded->size()) == decoded);
        if (!decoded->empty()) {
            FUZZ_CHECK(!DecodeContentEncoding(body, encoding, decoded->size() - 1));
        }
        FUZZ_CHECK(DecodeContentEncoding(body, encoding, cap * 4) == decoded);
    }

    // What a server compresses comes back byte for byte.
    const std::string gzipped = Compress(body, 16 + MAX_WBITS, level);
    FUZZ_CHECK(DecodeContentEncoding(gzipped, "gzip", body.size()) == body);
    const std::string wrapped = Compress(body, MAX_WBITS, level);
    FUZZ_CHECK(DecodeContentEncoding(wrapped, "deflate", body.size()) == body);
    if (!body.empty()) {
        FUZZ_CHECK(!DecodeContentEncoding(gzipped, "gzip", body.size() - 1));
    }
    // Two gzip members in a row inflate to both texts.
    FUZZ_CHECK(DecodeContentEncoding(gzipped + gzipped, "gzip", 2 * body.size()) == body + body);
    return 0;
}
