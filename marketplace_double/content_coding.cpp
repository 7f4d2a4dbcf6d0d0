#include "marketplace_double/content_coding.h"

#include <zlib.h>

#include <stdexcept>

namespace velmora::testing {
namespace {

constexpr int kWindowBits = 15;
constexpr int kGzipWrapper = 16;  // added to the window bits, selects the gzip header
constexpr int kMemoryLevel = 8;

std::string Compress(std::string_view bytes, int windowBits) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, kMemoryLevel,
                     Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
    // zlib's interface is not const-correct; it only reads the input.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END) {
        throw std::runtime_error("deflate did not finish");
    }
    return out;
}

}  // namespace

std::string GzipEncode(std::string_view bytes) {
    return Compress(bytes, kWindowBits + kGzipWrapper);
}

std::string DeflateEncode(std::string_view bytes, bool zlibWrapped) {
    // Negative window bits ask zlib for raw deflate without header or checksum.
    return Compress(bytes, zlibWrapped ? kWindowBits : -kWindowBits);
}

}  // namespace velmora::testing
