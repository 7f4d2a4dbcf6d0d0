// Charset decoding at the program's edge: whatever bytes and Content-Type a
// page comes with, the program's text is valid UTF-8.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tests/fuzz/fuzz_check.h"
#include "web/codec.h"
#include "web/content_decoding.h"

namespace {

using velmora::web::IsValidUtf8;

constexpr std::array<std::string_view, 9> kContentTypes{"text/html; charset=utf-8",
                                                        "text/html; charset=GBK",
                                                        "text/html;charset=\"gb2312\"",
                                                        "text/html",
                                                        "",
                                                        "application/json; charset=gb18030",
                                                        "text/html; charset=x-gbk ",
                                                        "text/html; charset=UTF-8",
                                                        "text/html; charset=iso-8859-1"};

// The validity test walked character by character, as the slow path does.
bool ValidByWalking(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = velmora::web::Utf8SequenceLength(text, at);
        if (length == 0) {
            return false;
        }
        at += length;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    std::string contentType = input.ConsumeBool()
                                  ? input.ConsumeRandomLengthString(48)
                                  : std::string(input.PickValueInArray(kContentTypes));
    const std::string body = input.ConsumeRemainingBytesAsString();

    const bool valid = IsValidUtf8(body);
    FUZZ_CHECK(valid == ValidByWalking(body));

    const std::string sanitized = velmora::web::SanitizeUtf8(body);
    FUZZ_CHECK(IsValidUtf8(sanitized));
    FUZZ_CHECK(valid == (sanitized == body));
    FUZZ_CHECK(velmora::web::SanitizeUtf8(sanitized) == sanitized);
    FUZZ_CHECK(velmora::web::Utf8ToLocal(body) == sanitized);

    const std::string page = velmora::web::BodyToUtf8(body, contentType);
    FUZZ_CHECK(IsValidUtf8(page));
    if (contentType.find("utf-8") != std::string::npos ||
        contentType.find("UTF-8") != std::string::npos) {
        FUZZ_CHECK(page == sanitized);
    }

    const std::string fromGb = velmora::web::Gb18030ToUtf8(body);
    FUZZ_CHECK(IsValidUtf8(fromGb));
    FUZZ_CHECK(body.empty() == fromGb.empty());

    // GB18030 holds every Unicode character: the program's text survives the
    // trip through the settings file's code page.
    const std::string encoded = velmora::web::Utf8ToGb18030(sanitized);
    FUZZ_CHECK(velmora::web::Gb18030ToUtf8(encoded) == sanitized);
    return 0;
}
