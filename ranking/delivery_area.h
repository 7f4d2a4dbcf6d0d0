// The delivery area a check reads the results for. The marketplace ranks and
// stocks by where the shopper's parcel goes: its pages carry the area as
// province_city_county_town codes, in the `area` parameter of the search
// and in the `ipLoc-djd` cookie the 配送至 picker sets (dashes there).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::ranking {

struct DeliveryArea {
    std::string_view province;
    std::string_view city;
    std::string_view code;  // "19_1601_0_0"
};

// The areas the window offers, province by province: the cities most
// sellers ship from and to. Any other area can be given by its code.
std::span<const DeliveryArea> KnownDeliveryAreas();

// The stored form of an area the seller gave: a known city's name ("广州",
// "广东 广州", "广东广州"), or a code of one to four numbers joined by "_"
// or "-" ("19-1601", "19_1601_3633_0"). Blank text: the marketplace's own
// choice (an empty code). Nothing when the text is neither.
std::optional<std::string> ParseDeliveryArea(std::string_view text);

// "广东 广州" for a known code, the code itself for another, empty for none.
std::string DeliveryAreaName(std::string_view code);

// What a fetch for `code` sends: the `ipLoc-djd` cookie in the picker's
// form and the `areaId` of the province; none for the marketplace's own choice.
std::vector<std::pair<std::string, std::string>> DeliveryAreaCookies(std::string_view code);

// `url` with "area=CODE" added to its query; as it was for none.
std::string WithDeliveryArea(std::string_view url, std::string_view code);

}  // namespace velmora::ranking
