// A category list address as a seller gives it: made whole, or refused with
// the part at fault named, before anything is fetched.
#include "ranking/category/list_address.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace velmora::ranking {

// This sits in velmora::ranking beside ListAddressCheck, so gtest finds it by argument-dependent
// lookup when a comparison fails. The problem is printed as its underlying number through the
// cast.
void PrintTo(const ListAddressCheck& check, std::ostream* out) {
    *out << "{\"" << check.address << "\", problem " << static_cast<int>(check.problem)
         << ", part \"" << check.part << "\"}";
}

namespace {

// The address need not use the configured host's scheme. With this http host, https addresses pass
// (Https), and addresses with no scheme are given https (NoSchemeGetsHttps).
constexpr const char* kListHost = "http://list.jd.com";
// Only the configured host passes: with this one, list.jd.com is refused
// (RealHostWhereAnotherIsConfigured). The port is part of the match, as OtherPort shows for
// list.jd.com:8080.
constexpr const char* kTestHost = "http://127.0.0.1:9";

ListAddressCheck Passed(std::string address) {
    return ListAddressCheck{std::move(address), ListAddressProblem::None, {}};
}

// A refusal carries no address. part is the piece named as at fault, and it is empty where a case
// expects none (Empty, Spaces, NoCategory).
ListAddressCheck Refused(ListAddressProblem problem, std::string part = {}) {
    return ListAddressCheck{{}, problem, std::move(part)};
}

// listHost is the host handed to CheckListAddress, so one table covers both the real list host and
// a test host.
struct ListAddressCase {
    const char* name;
    std::string typed;
    const char* listHost;
    ListAddressCheck expected;
};

// A failing case names itself.
inline void PrintTo(const ListAddressCase& c, std::ostream* os) {
    *os << c.name;
}

class ListAddress : public ::testing::TestWithParam<ListAddressCase> {};

// The whole ListAddressCheck is compared with the expected one and printed through the PrintTo
// above on failure.
TEST_P(ListAddress, IsMadeWholeOrRefused) {
    const ListAddressCase& c = GetParam();
    EXPECT_EQ(CheckListAddress(c.typed, c.listHost), c.expected);
}

constexpr ListAddressProblem kEmpty = ListAddressProblem::Empty;
constexpr ListAddressProblem kNotWeb = ListAddressProblem::NotWeb;
constexpr ListAddressProblem kOtherHost = ListAddressProblem::OtherHost;
constexpr ListAddressProblem kSpaces = ListAddressProblem::Spaces;
constexpr ListAddressProblem kNotAList = ListAddressProblem::NotAList;
constexpr ListAddressProblem kNoCategory = ListAddressProblem::NoCategory;
constexpr ListAddressProblem kBadCategory = ListAddressProblem::BadCategory;

// Worked examples of making an address whole: surrounding whitespace is trimmed, a missing or
// scheme-relative scheme becomes https, and an upper-case scheme is lowered while host and path
// keep their capitals. The fragment is cut off, and %2C or %2c commas are accepted and left
// encoded.
INSTANTIATE_TEST_SUITE_P(
    Passed, ListAddress,
    ::testing::Values(
        ListAddressCase{"Https", "https://list.jd.com/list.html?cat=9987,653,655", kListHost,
                        Passed("https://list.jd.com/list.html?cat=9987,653,655")},
        ListAddressCase{
            "HttpWithMoreParameters",
            "http://list.jd.com/list.html?cat=9987,653,655&ev=exbrand_1&sort=sort_rank_asc",
            kListHost,
            Passed("http://list.jd.com/list.html?cat=9987,653,655&ev=exbrand_1&sort="
                   "sort_rank_asc")},
        ListAddressCase{"NoSchemeGetsHttps", "list.jd.com/list.html?cat=9987,653,655", kListHost,
                        Passed("https://list.jd.com/list.html?cat=9987,653,655")},
        ListAddressCase{"SchemeRelativeGetsHttps", "//list.jd.com/list.html?cat=1", kListHost,
                        Passed("https://list.jd.com/list.html?cat=1")},
        ListAddressCase{"SpaceAroundIsDropped", " \thttps://list.jd.com/list.html?cat=1\n",
                        kListHost, Passed("https://list.jd.com/list.html?cat=1")},
        ListAddressCase{"CapitalsInSchemeAndHost", "HTTPS://LIST.JD.COM/List.html?cat=1", kListHost,
                        Passed("https://LIST.JD.COM/List.html?cat=1")},
        ListAddressCase{"FragmentIsLeftOut", "https://list.jd.com/list.html?cat=1,2#J_main",
                        kListHost, Passed("https://list.jd.com/list.html?cat=1,2")},
        ListAddressCase{"EncodedCommas", "https://list.jd.com/list.html?cat=9987%2C653%2c655",
                        kListHost, Passed("https://list.jd.com/list.html?cat=9987%2C653%2c655")},
        ListAddressCase{"CategoryAfterOtherParameters", "list.jd.com/list.html?tid=7&cat=1",
                        kListHost, Passed("https://list.jd.com/list.html?tid=7&cat=1")},
        ListAddressCase{"ConfiguredHost", "http://127.0.0.1:9/list.html?cat=1,2,3", kTestHost,
                        Passed("http://127.0.0.1:9/list.html?cat=1,2,3")}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Refused, ListAddress,
    ::testing::Values(
        ListAddressCase{"Nothing", "", kListHost, Refused(kEmpty)},
        ListAddressCase{"OnlySpaces", "  \t ", kListHost, Refused(kEmpty)},
        ListAddressCase{"Words", "hello world", kListHost, Refused(kOtherHost, "hello world")},
        ListAddressCase{"OtherScheme", "ftp://list.jd.com/list.html?cat=1", kListHost,
                        Refused(kNotWeb, "ftp")},
        ListAddressCase{"SearchHost", "https://search.jd.com/list.html?cat=1", kListHost,
                        Refused(kOtherHost, "search.jd.com")},
        ListAddressCase{"HostThatOnlyStartsAlike", "https://list.jd.com.example.cn/list.html?cat=1",
                        kListHost, Refused(kOtherHost, "list.jd.com.example.cn")},
        ListAddressCase{"UserBeforeTheHost", "https://list.jd.com@example.cn/list.html?cat=1",
                        kListHost, Refused(kOtherHost, "list.jd.com@example.cn")},
        ListAddressCase{"OtherPort", "list.jd.com:8080/list.html?cat=1", kListHost,
                        Refused(kOtherHost, "list.jd.com:8080")},
        ListAddressCase{"NoHost", "https:///list.html?cat=1", kListHost, Refused(kOtherHost, "")},
        ListAddressCase{"RealHostWhereAnotherIsConfigured", "https://list.jd.com/list.html?cat=1",
                        kTestHost, Refused(kOtherHost, "list.jd.com")},
        ListAddressCase{"SpaceInside", "https://list.jd.com/list.html?cat=1, 2", kListHost,
                        Refused(kSpaces)},
        ListAddressCase{"HostOnly", "https://list.jd.com", kListHost, Refused(kNotAList, "/")},
        ListAddressCase{"OtherPage", "list.jd.com/9987-653-655.html", kListHost,
                        Refused(kNotAList, "/9987-653-655.html")},
        ListAddressCase{"NoQuery", "https://list.jd.com/list.html", kListHost,
                        Refused(kNoCategory)},
        ListAddressCase{"CategoryOnlyAfterTheFragment", "https://list.jd.com/list.html#cat=1",
                        kListHost, Refused(kNoCategory)},
        ListAddressCase{"SubcategoryIsNoCategory", "https://list.jd.com/list.html?subcat=1",
                        kListHost, Refused(kNoCategory)},
        ListAddressCase{"CategoryOfLetters", "list.jd.com/list.html?cat=abc", kListHost,
                        Refused(kBadCategory, "abc")},
        ListAddressCase{"EmptyCategory", "list.jd.com/list.html?cat=&x=1", kListHost,
                        Refused(kBadCategory, "")},
        ListAddressCase{"DoubleComma", "list.jd.com/list.html?cat=1,,2", kListHost,
                        Refused(kBadCategory, "1,,2")},
        ListAddressCase{"TrailingComma", "list.jd.com/list.html?cat=1,", kListHost,
                        Refused(kBadCategory, "1,")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ListAddressProblemText, NamesThePartAtFaultAndTheListHost) {
    const auto words = CheckListAddress("hello world", kListHost);
    EXPECT_NE(ListAddressProblemText(words, kListHost).find("list.jd.com, not on 'hello world'"),
              std::string::npos)
        << ListAddressProblemText(words, kListHost);
    const auto letters = CheckListAddress("list.jd.com/list.html?cat=abc", kListHost);
    EXPECT_NE(ListAddressProblemText(letters, kListHost).find("'abc'"), std::string::npos);
    const auto scheme = CheckListAddress("ftp://list.jd.com/list.html?cat=1", kListHost);
    EXPECT_NE(ListAddressProblemText(scheme, kListHost).find("not ftp://"), std::string::npos);
    EXPECT_EQ(ListAddressProblemText(CheckListAddress("list.jd.com/list.html?cat=1", kListHost),
                                     kListHost),
              "");
}

}  // namespace
}  // namespace velmora::ranking
