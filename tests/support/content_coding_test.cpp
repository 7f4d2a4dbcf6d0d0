/*
 * Checks that each content coding the marketplace double offers is read back by plain zlib in its
 * own format and refused in another. It also checks that an encoded reply carries the compressed
 * body with its Content-Encoding label and an unchanged Content-Type. Separately, it checks that
 * the UTF-8 to GBK conversion yields the expected bytes and throws on invalid UTF-8.
 */
#include "marketplace_double/content_coding.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "marketplace_double/gbk.h"
#include "marketplace_double/header_lookup.h"
#include "marketplace_double/replies.h"

namespace velmora::testing {
namespace {

// Inflates with plain zlib; nothing here shares code with the encoders under test.
std::optional<std::string> Inflate(const std::string& compressed, int windowBits) {
    z_stream stream{};
    // A windowBits value that zlib rejects gives no result.
    if (inflateInit2(&stream, windowBits) != Z_OK) {
        return std::nullopt;
    }
    std::string out;
    char chunk[4096];
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    int result = Z_OK;
    // The loop drains output in 4096-byte chunks until zlib stops returning Z_OK. Stream end, a
    // data error or a lack of progress all end it.
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        result = inflate(&stream, Z_NO_FLUSH);
        out.append(chunk, sizeof chunk - stream.avail_out);
    }
    // Success needs a complete stream with no bytes left over, so trailing garbage also counts as
    // a failure.
    const bool ended = result == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    return ended ? std::optional(out) : std::nullopt;
}

// The payloads are an empty string, short ASCII, UTF-8 Chinese with tab and line breaks, and
// 200,000 noise bytes that force multiple inflate chunks.
std::vector<std::string> Payloads() {
    std::string noise(200'000, '\0');
    std::uint32_t state = 12345;  // fixed seed: incompressible bytes, the same on every run
    for (char& byte : noise) {
        // A linear congruential step whose top byte becomes the next noise byte.
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
    }
    return {"", "<html><body>hello</body></html>", "手机壳 保护套\t\r\n", noise};
}

struct CodingCase {
    const char* name;
    Coding coding;
    std::string (*encode)(std::string_view);
    int windowBits;         // what zlib needs to read it back
    int foreignWindowBits;  // a reading that must refuse it
    const char* contentEncoding;
};

std::string Gzip(std::string_view bytes) {
    return GzipEncode(bytes);
}
std::string Zlib(std::string_view bytes) {
    return DeflateEncode(bytes, true);
}
std::string Raw(std::string_view bytes) {
    return DeflateEncode(bytes, false);
}

// In zlib, 16 + 15 reads a gzip wrapper, 15 reads a zlib wrapper and -15 reads raw deflate. Each
// encoding must therefore fail under a neighbouring setting.
const CodingCase kCodings[] = {
    {"gzip", Coding::Gzip, Gzip, 16 + 15, 15, "gzip"},
    {"zlib-wrapped deflate", Coding::ZlibDeflate, Zlib, 15, -15, "deflate"},
    {"raw deflate", Coding::RawDeflate, Raw, -15, 15, "deflate"},
};

TEST(ContentCoding, EveryEncodingRoundTripsThroughZlibInItsOwnFormatOnly) {
    for (const CodingCase& c : kCodings) {
        SCOPED_TRACE(c.name);
        for (const std::string& payload : Payloads()) {
            SCOPED_TRACE(payload.size());
            const std::string encoded = c.encode(payload);
            EXPECT_EQ(Inflate(encoded, c.windowBits), payload);
            EXPECT_EQ(Inflate(encoded, c.foreignWindowBits), std::nullopt);
        }
    }
}

TEST(ContentCoding, EncodedReplyCarriesTheCompressedBodyAndItsLabel) {
    const std::string page = "<html>页面</html>";
    for (const CodingCase& c : kCodings) {
        SCOPED_TRACE(c.name);
        // Both deflate forms share the "deflate" label, so only the body tells them apart.
        const HttpReply reply = Encoded(HtmlReply(page), c.coding);
        EXPECT_EQ(HeaderValue(reply.headers, "Content-Encoding"), c.contentEncoding);
        EXPECT_EQ(HeaderValue(reply.headers, "Content-Type"), "text/html; charset=utf-8");
        EXPECT_EQ(Inflate(reply.body, c.windowBits), page);
    }
}

TEST(Utf8ToGbk, GivesTheGbkBytes) {
    struct Case {
        std::string utf8;
        std::string gbk;
    };
    const Case cases[] = {
        {"", ""},
        {"abc 123", "abc 123"},
        {"中", "\xD6\xD0"},
        {"手机壳", "\xCA\xD6\xBB\xFA\xBF\xC7"},
        {"上一页", "\xC9\xCF\xD2\xBB\xD2\xB3"},
        {"€", "\xA2\xE3"},  // outside GBK proper, but GB18030 still has two bytes for it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(Utf8ToGbk(c.utf8), c.gbk);
    }
    // Bytes that are not valid UTF-8 throw rather than pass through.
    EXPECT_THROW(Utf8ToGbk("\xFF\xFE"), std::runtime_error);
}

}  // namespace
}  // namespace velmora::testing
