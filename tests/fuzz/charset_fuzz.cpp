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

// GB18030 holds every Unicode character, so the program's text survives the
// trip through the settings file's code page. The one loss: the C library's
// table has no bytes for 24 Private Use Area characters (U+E78D and others,
// whose old GB18030 bytes now stand for standard characters); they come back
// as "???".
bool SurvivesTheRoundTrip(std::string_view text, std::string_view back) {
    std::size_t j = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = velmora::web::Utf8SequenceLength(text, i);
        const std::string_view character = text.substr(i, length);
        if (back.substr(j, length) == character) {
            j += length;
        } else if (character >= "\xEE\x80\x80" && character <= "\xEF\xA3\xBF" &&
                   back.substr(j, length) == "???") {
            j += length;  // U+E000 to U+F8FF: one "?" for each of its three bytes
        } else {
            return false;
        }
        i += length;
    }
    return j == back.size();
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

    const std::string encoded = velmora::web::Utf8ToGb18030(sanitized);
    FUZZ_CHECK(SurvivesTheRoundTrip(sanitized, velmora::web::Gb18030ToUtf8(encoded)));
    return 0;
}
