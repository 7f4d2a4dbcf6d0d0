#include "marketplace_double/gbk.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace velmora::testing {

std::string Utf8ToGbk(std::string_view utf8) {
    iconv_t converter = iconv_open("GB18030", "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        throw std::runtime_error("iconv cannot convert UTF-8 to GB18030");
    }
    // GB18030 needs at most four bytes for a character that UTF-8 writes in one to four.
    std::string out(utf8.size() * 4, '\0');
    char* in = const_cast<char*>(utf8.data());  // iconv only reads its input
    std::size_t inLeft = utf8.size();
    char* next = out.data();
    std::size_t outLeft = out.size();
    const std::size_t result = iconv(converter, &in, &inLeft, &next, &outLeft);
    const int error = errno;
    iconv_close(converter);
    if (result == static_cast<std::size_t>(-1)) {
        throw std::runtime_error(error == EILSEQ || error == EINVAL ? "input is not valid UTF-8"
                                                                    : "iconv failed");
    }
    out.resize(out.size() - outLeft);
    return out;
}

}  // namespace velmora::testing
