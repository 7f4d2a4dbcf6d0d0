/*
 * Both directions run through Convert, which opens an iconv descriptor for the call and converts
 * through a 4096-byte buffer. On a bad byte it writes the replacement given in the target
 * encoding, skips that byte and resets the descriptor's state before going on. A closing call
 * flushes any pending output, and opening throws std::runtime_error when iconv lacks the pair.
 */
#include "app/gb18030.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace velmora::app {
namespace {

constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

class IconvHandle {
  public:
    IconvHandle(const char* to, const char* from) : handle_(iconv_open(to, from)) {
        if (handle_ == reinterpret_cast<iconv_t>(-1)) {
            throw std::runtime_error("iconv cannot convert to GB18030 on this system");
        }
    }
    ~IconvHandle() { iconv_close(handle_); }
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;
    iconv_t Get() const { return handle_; }

  private:
    iconv_t handle_;
};

// Converts `in`; on an invalid or cut sequence appends `replacement` (already
// in the target encoding), skips one input byte and goes on.
std::string Convert(const char* to, const char* from, std::string_view in,
                    std::string_view replacement) {
    IconvHandle cd(to, from);
    std::string out;
    out.reserve(in.size() * 2 + 16);
    // iconv's POSIX signature takes char** for its input, though it only reads it.
    char* inPtr = const_cast<char*>(in.data());
    size_t inLeft = in.size();
    char buffer[4096];
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        const size_t result = iconv(cd.Get(), &inPtr, &inLeft, &outPtr, &outLeft);
        out.append(buffer, outPtr);
        if (result == static_cast<size_t>(-1)) {
            // The buffer is full: what fit was appended above and the pointers have advanced, so
            // the loop goes on with an emptied buffer.
            if (errno == E2BIG) {
                continue;
            }
            // EILSEQ or EINVAL: an invalid or incomplete sequence.
            out.append(replacement);
            // One replacement per skipped byte: three bad bytes in a row give three replacements.
            ++inPtr;
            --inLeft;
            iconv(cd.Get(), nullptr, nullptr, nullptr, nullptr);
        }
    }
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    iconv(cd.Get(), nullptr, nullptr, &outPtr, &outLeft);
    out.append(buffer, outPtr);
    return out;
}

}  // namespace

std::string Utf8ToGb18030(std::string_view utf8) {
    // U+FFFD in GB18030.
    return Convert("GB18030", "UTF-8", utf8, "\x84\x31\xA4\x37");
}

std::string Gb18030ToUtf8(std::string_view gb18030) {
    return Convert("UTF-8", "GB18030", gb18030, kReplacementUtf8);
}

}  // namespace velmora::app
