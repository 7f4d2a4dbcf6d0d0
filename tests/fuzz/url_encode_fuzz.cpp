// Percent-encoding of keywords for search addresses: only unreserved bytes
// and %XX come out, and decoding gives back the very bytes that went in.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/fuzz/fuzz_check.h"
#include "web/codec.h"

namespace {

bool IsUpperHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

int HexValue(char c) {
    return c <= '9' ? c - '0' : c - 'A' + 10;
}

bool IsKeptByte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const bool keepSafe = input.ConsumeBool();
    const bool utf8 = input.ConsumeBool();
    const std::string text = input.ConsumeRemainingBytesAsString();

    const std::string encoded = velmora::web::UrlEncode(text, keepSafe, utf8);
    std::string decoded;
    for (std::size_t i = 0; i < encoded.size();) {
        const char c = encoded[i];
        if (c == '%') {
            FUZZ_CHECK(i + 2 < encoded.size());
            FUZZ_CHECK(IsUpperHex(encoded[i + 1]) && IsUpperHex(encoded[i + 2]));
            const char byte =
                static_cast<char>(HexValue(encoded[i + 1]) * 16 + HexValue(encoded[i + 2]));
            // A byte that could have stayed as it is was encoded only when asked to.
            FUZZ_CHECK(!keepSafe || !IsKeptByte(byte));
            decoded.push_back(byte);
            i += 3;
        } else {
            FUZZ_CHECK(keepSafe && IsKeptByte(c));
            decoded.push_back(c);
            ++i;
        }
    }
    // The program's text is UTF-8 already, so both forms are byte-exact.
    FUZZ_CHECK(decoded == text);
    if (!keepSafe) {
        FUZZ_CHECK(encoded.size() == 3 * text.size());
    }
    return 0;
}
