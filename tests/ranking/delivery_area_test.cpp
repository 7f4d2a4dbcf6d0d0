// The delivery area as the seller gives it, and as a fetch sends it.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ranking/delivery_area.h"

namespace velmora::ranking {
namespace {

// A nullopt code means the text is refused; an empty string means no area was given.
struct AreaCase {
    const char* text;
    std::optional<std::string> code;
};

TEST(DeliveryArea, ReadsCitiesAndCodesAndRefusesTheRest) {
    // Blank text gives no area. A city, with or without its province and spacing, gives its code.
    // A numeric code of up to four parts, dash or underscore separated, is padded with _0 to four
    // parts. Empty parts, leading zeros, a first part of 0, letters, five parts, 1234567890,
    // unknown names and space separators are refused.
    const AreaCase cases[] = {
        {"", ""},
        {"  ", ""},
        {"广州", "19_1601_0_0"},
        {"广东 广州", "19_1601_0_0"},
        {"广东广州", "19_1601_0_0"},
        {" 深圳 ", "19_1607_0_0"},
        {"北京朝阳区", "1_72_0_0"},
        {"19-1601", "19_1601_0_0"},
        {"19_1601_3633_0", "19_1601_3633_0"},
        {"22", "22_0_0_0"},
        {"19-1601-3633-0-1", std::nullopt},  // five parts
        {"19--1601", std::nullopt},
        {"-19", std::nullopt},
        {"19-", std::nullopt},
        {"019-1601", std::nullopt},
        {"0-72", std::nullopt},
        {"19-1601a", std::nullopt},
        {"1234567890", std::nullopt},
        {"火星", std::nullopt},
        {"19 1601", std::nullopt},
    };
    for (const AreaCase& c : cases) {
        EXPECT_EQ(ParseDeliveryArea(c.text), c.code) << "'" << c.text << "'";
    }
}

// Every listed area must parse from both its city and its code and name itself as province, a
// space, then city; a code not in the list names itself, and empty stays empty.
TEST(DeliveryArea, EveryKnownCityReadsBackToItsOwnCodeAndName) {
    for (const DeliveryArea& area : KnownDeliveryAreas()) {
        EXPECT_EQ(ParseDeliveryArea(area.city), std::string(area.code)) << area.city;
        EXPECT_EQ(ParseDeliveryArea(area.code), std::string(area.code)) << area.code;
        EXPECT_EQ(DeliveryAreaName(area.code),
                  std::string(area.province) + " " + std::string(area.city));
    }
    EXPECT_EQ(DeliveryAreaName("5_142_0_0"), "5_142_0_0");
    EXPECT_EQ(DeliveryAreaName(""), "");
}

// The area joins the query with & or ?, before any #fragment, and an empty area leaves the address
// alone; the cookies carry the code with dashes plus its first part alone, and no area gives no
// cookies.
TEST(DeliveryArea, AFetchSendsItAsThePagesOwnParameterAndCookie) {
    EXPECT_EQ(WithDeliveryArea("https://search.jd.com/Search?keyword=a&page=1", "19_1601_0_0"),
              "https://search.jd.com/Search?keyword=a&page=1&area=19_1601_0_0");
    EXPECT_EQ(WithDeliveryArea("https://list.jd.com/list.html#top", "1_72_0_0"),
              "https://list.jd.com/list.html?area=1_72_0_0#top");
    EXPECT_EQ(WithDeliveryArea("https://list.jd.com/list.html?cat=1", ""),
              "https://list.jd.com/list.html?cat=1");
    using Cookies = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(DeliveryAreaCookies("19_1601_3633_0"),
              (Cookies{{"ipLoc-djd", "19-1601-3633-0"}, {"areaId", "19"}}));
    EXPECT_TRUE(DeliveryAreaCookies("").empty());
}

}  // namespace
}  // namespace velmora::ranking
