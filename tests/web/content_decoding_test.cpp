/*
 * Tests DecodeContentEncoding and BodyToUtf8 on bodies made with zlib's deflate. Each supported
 * coding round-trips, while truncated or garbage streams and output over the cap fail. A
 * comma-separated coding list is undone from its last item back, and unknown codings or too many
 * layers are refused with the matching DecodeFailure. The Content-Type charset picks how a body
 * becomes UTF-8. Compress is the one helper that makes compressed input; Gzip stacks it to imitate
 * a server compressing twice.
 */
#include "web/content_decoding.h"

#include <gtest/gtest.h>

#include <zlib.h>
#include <ostream>

#include <optional>
#include <string>

namespace velmora::web {
namespace {

// windowBits: 16 + 15 for gzip, 15 for zlib-wrapped deflate, -15 for raw deflate.
std::string Compress(const std::string& data, int windowBits) {
    z_stream s{};
    // Memory level 8 and the default strategy are zlib's usual settings; windowBits alone picks
    // the wrapper.
    deflateInit2(&s, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the worst-case size for this input, and the 64 spare bytes add margin, so
    // a single Z_FINISH call can emit the whole stream.
    std::string out(deflateBound(&s, data.size()) + 64, '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    s.avail_in = static_cast<uInt>(data.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    deflate(&s, Z_FINISH);
    // total_out is the length of the finished stream, so the spare room is cut away.
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

// Multibyte UTF-8 plus 5000 repeated bytes makes a page that compresses well and whose bytes must
// come back exactly.
const std::string kPage = "<html>手机壳 " + std::string(5000, 'x') + "</html>";
// A 1 MiB output cap for every case that does not pass its own.
constexpr std::size_t kCap = 1 << 20;

struct EncodingCase {
    const char* name;
    std::string encoding;
    int windowBits;
};

// A failing case names itself.
inline void PrintTo(const EncodingCase& c, std::ostream* os) {
    *os << c.name;
}

class InflateTest : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(InflateTest, RoundTrips) {
    const auto& c = GetParam();
    // The encoding string is passed as the Content-Encoding value would be.
    const auto decoded = DecodeContentEncoding(Compress(kPage, c.windowBits), c.encoding, kCap);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, kPage);
}

TEST_P(InflateTest, TruncatedStreamFails) {
    const auto& c = GetParam();
    const std::string body = Compress(kPage, c.windowBits);
    // Half the compressed bytes end the stream early, which must fail rather than return the
    // partial output.
    EXPECT_FALSE(DecodeContentEncoding(body.substr(0, body.size() / 2), c.encoding, kCap));
}

TEST_P(InflateTest, OutputBeyondTheCapFails) {
    const auto& c = GetParam();
    // A small body that inflates to 4 MiB: the shape of a compression bomb.
    const std::string bomb = Compress(std::string(4 << 20, '\0'), c.windowBits);
    // 4 MiB of zeros compresses below 20000 bytes, so a small input asks for four times kCap of
    // output.
    EXPECT_LT(bomb.size(), 20000u);
    EXPECT_FALSE(DecodeContentEncoding(bomb, c.encoding, kCap));
}

// GzipUpperCase shows coding names are matched without regard to case and with surrounding blanks
// trimmed. The two deflate cases show "deflate" accepts both zlib-wrapped and raw streams.
INSTANTIATE_TEST_SUITE_P(Encodings, InflateTest,
                         ::testing::Values(EncodingCase{"Gzip", "gzip", 16 + MAX_WBITS},
                                           EncodingCase{"GzipUpperCase", " GZIP ", 16 + MAX_WBITS},
                                           EncodingCase{"ZlibDeflate", "deflate", MAX_WBITS},
                                           EncodingCase{"RawDeflate", "deflate", -MAX_WBITS}),
                         [](const auto& info) { return info.param.name; });

TEST(DecodeContentEncoding, ConcatenatedGzipMembersAllCount) {
    const std::string body =
        Compress("first ", 16 + MAX_WBITS) + Compress("second", 16 + MAX_WBITS);
    // Two gzip members back to back decode to both texts joined; stopping after the first would
    // give "first ".
    EXPECT_EQ(DecodeContentEncoding(body, "gzip", kCap).value_or("?"), "first second");
}

TEST(DecodeContentEncoding, GarbageUnderGzipFails) {
    EXPECT_FALSE(DecodeContentEncoding("not compressed at all", "gzip", kCap));
}

TEST(DecodeContentEncoding, IdentityPassesUnchangedUnderTheCap) {
    // Empty and identity codings return the body unchanged, but the cap still applies: 4 bytes
    // against a cap of 3 fails.
    EXPECT_EQ(DecodeContentEncoding("abc", "", kCap).value_or("?"), "abc");
    EXPECT_EQ(DecodeContentEncoding("abc", "identity", kCap).value_or("?"), "abc");
    EXPECT_FALSE(DecodeContentEncoding("abcd", "", 3));
}

// The stacked form a server produces when it compresses what was compressed already.
std::string Gzip(const std::string& data) {
    return Compress(data, 16 + MAX_WBITS);
}

struct CodingListCase {
    const char* name;
    std::string body;
    std::string encoding;
    std::optional<std::string> expected;
    DecodeFailure failure;
};

// A failing case names itself.
inline void PrintTo(const CodingListCase& c, std::ostream* os) {
    *os << c.name;
}

class CodingListTest : public ::testing::TestWithParam<CodingListCase> {};

TEST_P(CodingListTest, UndoesEachCodingLastFirst) {
    const auto& c = GetParam();
    // failure starts at None, so a successful call that leaves it alone still matches the expected
    // None.
    DecodeFailure failure = DecodeFailure::None;
    EXPECT_EQ(DecodeContentEncoding(c.body, c.encoding, kCap, &failure), c.expected);
    EXPECT_EQ(failure, c.failure);
}

// Items are undone from the last to the first: "deflate, gzip" means gzip was applied last and is
// removed first, so the reverse order is Corrupt. A declared layer with no compression under it is
// Corrupt too. Five gzip layers are refused as UnknownCoding. The cap holds for an inner layer as
// well as the outer one.
INSTANTIATE_TEST_SUITE_P(
    Lists, CodingListTest,
    ::testing::Values(
        CodingListCase{"GzipTwice", Gzip(Gzip(kPage)), "gzip, gzip", kPage, DecodeFailure::None},
        CodingListCase{"GzipTwiceNoSpace", Gzip(Gzip(kPage)), "GZIP,x-gzip", kPage,
                       DecodeFailure::None},
        CodingListCase{"DeflateThenGzip", Gzip(Compress(kPage, MAX_WBITS)), "deflate, gzip", kPage,
                       DecodeFailure::None},
        CodingListCase{"OrderMatters", Gzip(Compress(kPage, MAX_WBITS)), "gzip, deflate",
                       std::nullopt, DecodeFailure::Corrupt},
        CodingListCase{"IdentityInTheList", Gzip(kPage), "identity, gzip", kPage,
                       DecodeFailure::None},
        CodingListCase{"EmptyItemsIgnored", Gzip(kPage), " , gzip ,", kPage, DecodeFailure::None},
        CodingListCase{"OnlyOneOfTwoApplied", Gzip(kPage), "gzip, gzip", std::nullopt,
                       DecodeFailure::Corrupt},
        CodingListCase{"UnknownCodingRefused", "compressed?", "br", std::nullopt,
                       DecodeFailure::UnknownCoding},
        CodingListCase{"UnknownUnderGzipRefused", Gzip("compressed?"), "br, gzip", std::nullopt,
                       DecodeFailure::UnknownCoding},
        CodingListCase{"MoreLayersThanAnyServerSends", Gzip(Gzip(Gzip(Gzip(Gzip(kPage))))),
                       "gzip, gzip, gzip, gzip, gzip", std::nullopt, DecodeFailure::UnknownCoding},
        CodingListCase{"InnerLayerBeyondTheCap", Gzip(Gzip(std::string(4 << 20, '\0'))),
                       "gzip, gzip", std::nullopt, DecodeFailure::TooLarge}),
    [](const auto& info) { return info.param.name; });

struct CharsetCase {
    const char* name;
    std::string body;
    std::string contentType;
    std::string expected;
};

// A failing case names itself.
inline void PrintTo(const CharsetCase& c, std::ostream* os) {
    *os << c.name;
}

class BodyToUtf8Test : public ::testing::TestWithParam<CharsetCase> {};

// With a declared UTF-8 charset, invalid bytes become the replacement character. GBK and gb2312,
// quoted or not, are decoded. With no charset, valid UTF-8 is kept and other bytes are read as
// GBK. NUL bytes pass through.
TEST_P(BodyToUtf8Test, Decodes) {
    EXPECT_EQ(BodyToUtf8(GetParam().body, GetParam().contentType), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BodyToUtf8Test,
    ::testing::Values(
        CharsetCase{"Utf8Declared", "手机", "text/html; charset=UTF-8", "手机"},
        CharsetCase{"Utf8DeclaredInvalidBytesReplaced", "a\xFF", "text/html;charset=utf-8",
                    "a\xEF\xBF\xBD"},
        CharsetCase{"GbkDeclared", "\xCA\xD6\xBB\xFA", "text/html; charset=GBK", "手机"},
        CharsetCase{"Gb2312Quoted", "\xCA\xD6", "text/html; charset=\"gb2312\"", "手"},
        CharsetCase{"NoCharsetValidUtf8Kept", "手机", "text/html", "手机"},
        CharsetCase{"NoCharsetGbkDecoded", "\xCA\xD6\xBB\xFA", "", "手机"},
        CharsetCase{"NulBytesKept", std::string("a\0b", 3), "text/plain", std::string("a\0b", 3)}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace velmora::web
