/*
 * Converts between areas a seller types, stored codes, and what fetches send. ParseDeliveryArea
 * trims the text, tries it as a numeric code, then matches city or province-plus-city names
 * against a fixed table. DeliveryAreaName maps a code back to a name. DeliveryAreaCookies and
 * WithDeliveryArea put a stored code into cookies and the query. An empty code stands for the
 * marketplace's own choice, and both of the latter then add nothing.
 */
#include "ranking/delivery_area.h"

#include <algorithm>

namespace velmora::ranking {
namespace {

// Codes as the marketplace's own pages set them for each city.
constexpr DeliveryArea kAreas[] = {
    {"北京", "朝阳区", "1_72_0_0"},  {"上海", "浦东新区", "2_2830_0_0"},
    {"江苏", "南京", "12_904_0_0"},  {"浙江", "杭州", "15_1213_0_0"},
    {"湖北", "武汉", "17_1381_0_0"}, {"广东", "广州", "19_1601_0_0"},
    {"广东", "深圳", "19_1607_0_0"}, {"四川", "成都", "22_1930_0_0"},
    {"陕西", "西安", "27_2376_0_0"},
};

std::string_view Trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    // Only spaces and tabs are trimmed: " 广州\t" gives "广州".
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// "19-1601" or "19_1601_3633_0" as "19_1601_3633_0", four parts, missing ones 0.
std::optional<std::string> CodeOf(std::string_view text) {
    std::vector<std::string> parts;
    std::string part;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            part += c;
        } else if ((c == '_' || c == '-') && !part.empty()) {
            parts.push_back(part);
            part.clear();
        } else {
            return std::nullopt;
        }
    }
    if (part.empty() || parts.size() >= 4) {
        return std::nullopt;
    }
    parts.push_back(part);
    // No leading zeros: a code is a number, and "019" is not one the
    // marketplace ever gave. A province is never 0.
    for (const std::string& p : parts) {
        // Each part may have at most nine digits, and "0" is the only part allowed to start with
        // 0.
        if (p.size() > 9 || (p.size() > 1 && p[0] == '0')) {
            return std::nullopt;
        }
    }
    if (parts[0] == "0") {
        return std::nullopt;
    }
    while (parts.size() < 4) {
        parts.push_back("0");
    }
    return parts[0] + "_" + parts[1] + "_" + parts[2] + "_" + parts[3];
}

}  // namespace

std::span<const DeliveryArea> KnownDeliveryAreas() {
    return kAreas;
}

std::optional<std::string> ParseDeliveryArea(std::string_view text) {
    text = Trim(text);
    if (text.empty()) {
        // Blank text is a valid choice, the empty code, unlike unparseable text, which gives
        // nothing.
        return std::string();
    }
    if (auto code = CodeOf(text)) {
        return code;
    }
    // Only spaces are removed, so "广东 广州" and "广东广州" both become "广东广州"; a tab between the words
    // stays and matches nothing.
    std::string joined;  // the words without the space between them
    for (const char c : text) {
        if (c != ' ') {
            joined += c;
        }
    }
    for (const DeliveryArea& area : kAreas) {
        // The first table entry whose city or province-plus-city equals the text wins.
        if (joined == area.city || joined == std::string(area.province) + std::string(area.city)) {
            return std::string(area.code);
        }
    }
    return std::nullopt;
}

std::string DeliveryAreaName(std::string_view code) {
    for (const DeliveryArea& area : kAreas) {
        if (area.code == code) {
            return std::string(area.province) + " " + std::string(area.city);
        }
    }
    // An unknown code comes back unchanged, and the empty code gives empty text.
    return std::string(code);
}

std::vector<std::pair<std::string, std::string>> DeliveryAreaCookies(std::string_view code) {
    if (code.empty()) {
        return {};
    }
    std::string dashed(code);
    std::replace(dashed.begin(), dashed.end(), '_', '-');
    // "19_1601_0_0" gives ipLoc-djd "19-1601-0-0" and areaId "19". A code without "_" is used
    // whole as the areaId.
    return {{"ipLoc-djd", dashed}, {"areaId", std::string(code.substr(0, code.find('_')))}};
}

std::string WithDeliveryArea(std::string_view url, std::string_view code) {
    std::string out(url);
    if (code.empty()) {
        return out;
    }
    // Before a fragment, were there one.
    const std::size_t hash = out.find('#');
    const std::string tail = hash == std::string::npos ? "" : out.substr(hash);
    out = out.substr(0, hash);
    out += out.find('?') == std::string::npos ? '?' : '&';
    out += "area=";
    out += code;
    return out + tail;
}

}  // namespace velmora::ranking
