/*
 * Builds a fixed demo marketplace in memory and answers page, name and word lookups on it. It
 * holds keyword searches, each in relevance and sales order, and category listings, each made of a
 * few planted products at known places with generated products around them. The constructor runs
 * every plan once: it seeds a generator from the plan's keyword or ids, records each planted
 * product in known_, generates fillers for the rest of the list, and lets Arrange put the two
 * together. SearchPage, ListPage and the Find methods only read keywords_, categories_ and words_.
 * Slip is the one call that reorders the lists afterwards, and it moves the product in every list
 * that holds it.
 */
#include "demo/catalogue.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <set>
#include <stdexcept>
#include <utility>

#include "web/hosts.h"

namespace velmora::demo {
namespace {

// A small generator of our own rather than <random>'s distributions, whose
// results differ between standard libraries: the documented places must hold
// wherever the demo is built.
class SplitMix {
  public:
    // The same seed always yields the same sequence, which keeps every plan's generated list
    // identical from build to build.
    explicit SplitMix(std::uint64_t seed) : state_(seed) {}
    // Each call advances the state by a fixed step and mixes it with shifts and multiplies, so the
    // result depends only on the seed and the number of earlier calls.
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // A value in [0, bound) taken by remainder. Every draw, whatever it is for, advances the one
    // sequence, so adding or reordering draws changes all later products.
    std::size_t Below(std::size_t bound) { return static_cast<std::size_t>(Next() % bound); }
    // One word chosen by index from the list; the same word may come back on the next pick.
    const char* Pick(const std::vector<const char*>& words) { return words[Below(words.size())]; }

  private:
    std::uint64_t state_;
};

// Seeds depend on the plan's text alone, so each plan's generated products do not depend on the
// other plans or on their order.
std::uint64_t SeedOf(std::string_view text) {
    std::uint64_t hash = 0xCBF29CE484222325ULL;  // FNV-1a
    for (const char c : text) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3ULL;
    }
    return hash;
}

// The words a list's generated titles are made of.
struct Vocabulary {
    // Also the word the titles carry, wrapped in the highlight tag when highlight is set.
    std::string noun;        // what the list sells
    bool highlight = false;  // search pages mark the searched word in every title
    std::vector<const char*> brands;
    std::vector<const char*> fronts;  // what comes before the noun: fit, size, style
    std::vector<const char*> features;
    std::vector<const char*> promos;
    // Inclusive bounds of the whole-unit part of a generated price.
    int minPrice = 10;
    int maxPrice = 100;
};

// A product put at a fixed place so the demo can say where it is.
struct Planted {
    FakeProduct product;
    MatchBy matchBy = MatchBy::Sku;
    std::string condition;  // the SKU itself when matching by SKU
    Spot relevance;         // for categories: the only place
    // Used only by keyword plans, for the sales order; category plans leave it at its default.
    Spot sales{};
};

struct KeywordPlan {
    std::string keyword;  // lower case, single blanks: the lookup form
    Vocabulary words;
    // Pages as a Spot counts them; each holds two search pages of products, so the list has
    // userPages * 2 * kProductsPerSearchPage entries.
    int userPages = 12;
    std::vector<Planted> planted;
};

struct CategoryPlan {
    // Comma-separated ids: the key into categories_ and the cat value of the recorded list URL.
    std::string ids;
    CategoryNames names;
    Vocabulary words;
    // Pages of kProductsPerListPage products each.
    int pages = 12;
    std::vector<Planted> planted;
};

// The SKU is both the product's SKU and its match condition, so it is copied into the product
// before being moved into the result.
Planted BySku(std::string sku, std::string titleHtml, Spot relevance, Spot sales = {}) {
    FakeProduct product{sku, std::move(titleHtml)};
    return {std::move(product), MatchBy::Sku, std::move(sku), relevance, sales};
}

// Each condition passed to this below is text found in its own title.
Planted ByTitle(std::string sku, std::string titleHtml, std::string condition, Spot relevance,
                Spot sales = {}) {
    return {FakeProduct{std::move(sku), std::move(titleHtml)}, MatchBy::Title, std::move(condition),
            relevance, sales};
}

// Shared by the 手机壳 keyword plan and the 9987,830,866 category plan through PhoneCaseWords.
const std::vector<const char*> kCaseBrands = {"青禾", "墨岩", "云栖", "拾光", "北辰", "木槿",
                                              "鹿野", "晴川", "星屿", "橙柚", "白鲸", "极客派"};
const std::vector<const char*> kCaseFronts = {
    "适用苹果15",      "适用苹果15 Pro Max", "适用华为Mate60", "适用小米14",
    "适用OPPO Reno11", "适用vivo X100",      "适用荣耀Magic6", "适用苹果14"};
const std::vector<const char*> kCaseFeatures = {
    "透明",     "全包防摔", "磁吸", "硅胶软壳", "液态硅胶", "超薄", "镜头全包",
    "气囊防摔", "男女款",   "简约", "肤感磨砂", "支架款",   "新款", "保护套"};
const std::vector<const char*> kCommonPromos = {"【买一送一】", "下单赠钢化膜", "限时直降",
                                                "官方正品", "次日达"};

// Prices run 9 to 79. Highlight is on for the search plan and off for the category plan, whose
// titles carry no highlight tag.
Vocabulary PhoneCaseWords(bool highlight) {
    return {"手机壳", highlight, kCaseBrands, kCaseFronts, kCaseFeatures, kCommonPromos, 9, 79};
}

// Each keyword is already in lookup form, because it becomes the key of keywords_ and FindKeyword
// normalizes only the query. Spots count user pages, and no two products in one plan may share a
// relevance or a sales place, or Arrange throws. Example: the first product is planted at page 3,
// position 5 by relevance and at page 1, position 12 by sales.
std::vector<KeywordPlan> KeywordPlans() {
    std::vector<KeywordPlan> plans;
    plans.push_back(
        {"手机壳",
         PhoneCaseWords(true),
         12,
         {BySku("100012043978",
                "<em>磐石</em> 适用苹果15 Pro <font class=\"skcolor_ljg\">手机壳</font> "
                "磁吸\t液态硅胶 镜头全包",
                {3, 5}, {1, 12}),
          ByTitle("100029875514",
                  "\n\t\t<em>鹤岭</em> 适用华为Mate60 Pro <font "
                  "class=\"skcolor_ljg\">手机壳</font>军工级防摔 气囊四角\n\t\t"
                  "<i class=\"promo-words\" id=\"J_AD_100029875514\">下单赠钢化膜</i>\n",
                  "军工级防摔", {7, 31}, {4, 2})}});
    plans.push_back(
        {"充电宝",
         {"充电宝",
          true,
          {"电狐", "轻氪", "极能", "绿野", "原力", "星河", "锐刻", "麦芒", "方舟", "云豹"},
          {"20000毫安", "10000毫安", "30000毫安", "自带线", "磁吸无线", "迷你", "超薄"},
          {"22.5W快充", "PD20W", "大容量", "便携", "适用苹果华为小米", "可上飞机", "数显",
           "移动电源", "双向快充"},
          kCommonPromos,
          39,
          199},
         12,
         {BySku("100021367452",
                "<em>极光</em> 20000毫安<font class=\"skcolor_ljg\">充电宝</font> 22.5W快充 "
                "自带双线",
                {5, 42}, {2, 7}),
          ByTitle("100044120983",
                  "<em>锐刻</em> 磁吸无线<font class=\"skcolor_ljg\">充电宝</font> "
                  "冰川蓝限定款 10000毫安",
                  "冰川蓝限定款", {9, 30}, {11, 60})}});
    plans.push_back(
        {"连衣裙",
         {"连衣裙",
          true,
          {"栖云", "若素", "南絮", "半亩", "初棠", "拾月", "柚见", "晚枫", "浅夏", "素锦"},
          {"2024夏季新款", "法式", "碎花", "气质", "收腰", "小个子", "复古", "韩版"},
          {"女装", "显瘦", "长裙", "中长款", "雪纺", "吊带", "短袖", "泡泡袖", "方领", "V领",
           "桔梗裙"},
          {"限时直降", "官方正品", "新品上市"},
          59,
          399},
         12,
         {ByTitle("100031206677",
                  "<em>栖云</em> 法式<font class=\"skcolor_ljg\">连衣裙</font>女 栀子白 "
                  "方领泡泡袖",
                  "栀子白", {2, 18}, {1, 3}),
          BySku("100038845120",
                "<em>初棠</em> 碎花<font class=\"skcolor_ljg\">连衣裙</font>\t雪纺 中长款", {6, 1},
                {8, 45})}});
    plans.push_back(
        {"usb hub",
         {"USB HUB",
          true,
          {"Nexlink", "Kubo", "Tavo", "Lumen", "优联", "讯捷", "酷拓", "速睿"},
          {"4口", "7口", "USB3.0", "Type-C", "分线器"},
          {"扩展坞", "集线器", "一拖四", "带供电", "高速传输", "笔记本电脑", "台式机", "1米线"},
          {"限时直降", "次日达"},
          29,
          259},
         12,
         {BySku("100056781234",
                "<em>讯捷</em> 4口<font class=\"skcolor_ljg\">USB HUB</font> 3.0 集线器", {4, 60},
                {6, 31}),
          ByTitle("100061554802",
                  "<em>Strato</em> X7 Pro <font class=\"skcolor_ljg\">USB HUB</font> 7口 "
                  "带供电",
                  "Strato X7 Pro", {10, 2}, {1, 1})}});
    return plans;
}

// Category lists have one order only, so planted products get only a relevance Spot, counted in
// pages of kProductsPerListPage products.
std::vector<CategoryPlan> CategoryPlans() {
    std::vector<CategoryPlan> plans;
    plans.push_back({"1315,1342,9736",
                     {"男装", "夹克"},
                     {"夹克",
                      false,
                      {"北辰", "木槿", "鹿野", "晴川", "远山", "青柏", "朔风", "原野"},
                      {"男士", "春秋季", "立领", "连帽", "工装", "休闲", "商务"},
                      {"外套", "男装", "宽松", "修身", "防风", "棒球服", "飞行员", "青年"},
                      {"限时直降", "官方正品"},
                      129,
                      699},
                     12,
                     {ByTitle("100035511024", "<em>鹤鸣</em> 男士立领机能夹克 防泼水外套",
                              "立领机能夹克", {2, 1}),
                      BySku("100035728190", "<em>远山</em> 连帽\t工装夹克 男装 宽松", {9, 46})}});
    plans.push_back({"9987,830,866",
                     {"手机", "手机壳"},
                     PhoneCaseWords(false),
                     12,
                     {ByTitle("100052093318", "<em>墨岩</em> 适用苹果15 手机壳 曜石黑 磁吸防摔",
                              "曜石黑", {6, 23})}});
    plans.push_back(
        {"1320,1583,1590",
         {"休闲食品", "坚果炒货"},
         {"坚果",
          false,
          {"山野", "果仁铺", "松间", "谷丰", "林语", "禾下"},
          {"每日", "混合", "原味", "奶油味", "盐焗"},
          {"750g", "30包", "礼盒装", "零食大礼包", "碧根果", "夏威夷果", "腰果", "巴旦木"},
          {"年货礼盒", "限时直降"},
          19,
          159},
         12,
         {BySku("100049217365", "<em>松间</em> 每日坚果 <b>30包</b> 混合果仁", {11, 38})}});
    return plans;
}

// A title as the marketplace writes them, in the several shapes its pages mix:
// with and without line breaks and TABs, nested tags, entities and promotions.
std::string FillerTitle(const Vocabulary& words, SplitMix& random, const std::string& sku) {
    // All five words are drawn before the shape is chosen, so every title uses the same draws
    // whatever its shape, plus one promotion in shape 0. The three features are independent draws
    // and may repeat.
    const std::string brand = random.Pick(words.brands);
    const std::string front = random.Pick(words.fronts);
    const std::string first = random.Pick(words.features);
    const std::string second = random.Pick(words.features);
    const std::string third = random.Pick(words.features);
    const std::string noun =
        words.highlight ? "<font class=\"skcolor_ljg\">" + words.noun + "</font>" : words.noun;
    // Shapes 0, 1 and 2 each come one time in eight; the default shape the other five.
    switch (random.Below(8)) {
        case 0:
            return "\n\t\t<em>" + brand + " " + front + noun + first + "</em>\n\t\t" +
                   "<i class=\"promo-words\" id=\"J_AD_" + sku + "\">" + random.Pick(words.promos) +
                   "</i>\n";
        case 1:
            return "<em>" + brand + "</em>" + front + noun + " " + first + "\t" + second + " " +
                   third;
        case 2:
            return "<em>" + brand + " " + front + "</em>" + noun + " " + first + " &amp; " + second;
        default:
            return "<em>" + brand + "</em> " + front + noun + " " + first + " " + second + " " +
                   third;
    }
}

// Loops until a number passes both tests. taken starts with the plan's planted SKUs, so no
// generated product repeats one of them or an earlier filler.
std::string FillerSku(SplitMix& random, std::set<std::string>& taken,
                      const std::vector<Planted>& planted) {
    while (true) {
        // Mostly today's twelve-digit numbers, some of the older eight-digit ones.
        const std::uint64_t number = random.Below(10) == 0
                                         ? 10'000'000 + random.Below(89'999'999)
                                         : 100'000'000'000 + random.Below(70'000'000'000);
        // Eight-digit numbers run from 10,000,000 to 99,999,998 and twelve-digit ones from
        // 100,000,000,000 to 169,999,999,999. One draw in ten takes the eight-digit range.
        std::string sku = std::to_string(number);
        // The program matches a SKU anywhere in the link, so no other link may hold a
        // planted one.
        const bool hidesPlanted = std::ranges::any_of(planted, [&](const Planted& p) {
            // Only SKU-matched planted products count; a title condition cannot be hidden inside a
            // SKU.
            return p.matchBy == MatchBy::Sku && sku.find(p.condition) != std::string::npos;
        });
        // insert reports false for a duplicate, which sends the loop round again.
        if (!hidesPlanted && taken.insert(sku).second) {
            return sku;
        }
    }
}

// Draws happen in the order SKU, title, price, cents and link. Changing that order changes every
// later generated product, though not the planted places.
FakeProduct FillerProduct(const Vocabulary& words, SplitMix& random, std::set<std::string>& taken,
                          const std::vector<Planted>& planted) {
    FakeProduct product;
    product.sku = FillerSku(random, taken, planted);
    product.titleHtml = FillerTitle(words, random, product.sku);
    // Inclusive range: with 9 and 79 the span is 71, so prices run from 9.00 to 79.90.
    const std::size_t span = static_cast<std::size_t>(words.maxPrice - words.minPrice + 1);
    product.price = std::to_string(words.minPrice + static_cast<int>(random.Below(span))) +
                    (random.Below(3) == 0 ? ".90" : ".00");
    // About one product in nine gets a full item link; the rest keep whatever FakeProduct holds by
    // default.
    if (random.Below(9) == 0) {
        product.link = "https://item.jd.com/" + product.sku + ".html";
    }
    return product;
}

// Turns a one-based page and position into a zero-based index. For example, page 3, position 5
// with perPage 10 gives 2 * 10 + 4 = 24.
std::size_t SlotOf(Spot spot, int perPage, std::size_t total) {
    const long slot = static_cast<long>(spot.page - 1) * perPage + (spot.position - 1);
    // page < 1 is tested first, so a negative slot is never cast. A position past the page or a
    // slot past the list also throws.
    if (spot.page < 1 || spot.position < 1 || spot.position > perPage ||
        static_cast<std::size_t>(slot) >= total) {
        throw std::logic_error("a planted product lies outside its list");
    }
    return static_cast<std::size_t>(slot);
}

// The planted products at their places and the generated ones, in order, around them.
std::vector<FakeProduct> Arrange(const std::vector<FakeProduct>& fillers,
                                 const std::vector<std::pair<std::size_t, FakeProduct>>& fixed,
                                 std::size_t total) {
    // The pointers refer into fixed, which stays alive and unchanged until the copies below are
    // made.
    std::vector<const FakeProduct*> slots(total, nullptr);
    // A shared place is a plan error; it stops construction rather than letting one product
    // overwrite another.
    for (const auto& [slot, product] : fixed) {
        if (slots[slot] != nullptr) {
            throw std::logic_error("two planted products share a place");
        }
        slots[slot] = &product;
    }
    std::vector<FakeProduct> arranged;
    arranged.reserve(total);
    auto next = fillers.begin();
    // Fillers go into the empty slots in their own order. The caller supplies total minus the
    // planted count, so with distinct places next never runs past the end.
    for (const FakeProduct* slot : slots) {
        arranged.push_back(slot != nullptr ? *slot : *next++);
    }
    return arranged;
}

// Drops leading and trailing blanks, collapses runs of spaces and TABs to one space, and lowers
// ASCII capitals. Other bytes, such as UTF-8 Chinese text, pass unchanged. Example: "  USB\tHub "
// becomes "usb hub".
std::string NormalizedKeyword(std::string_view keyword) {
    std::string normalized;
    bool blank = false;
    for (const char c : keyword) {
        if (c == ' ' || c == '\t') {
            // A blank before any text leaves the flag false, so leading blanks add nothing; a
            // trailing blank is never written.
            blank = !normalized.empty();
            continue;
        }
        if (blank) {
            normalized += ' ';
            blank = false;
        }
        normalized += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return normalized;
}

// Returns a one-based page of perPage items. A page before 1 or past the end is empty, and the
// last page may be short: with 30 products, 12 per page, page 3 gives items 24 to 29.
std::vector<FakeProduct> PageOf(const std::vector<FakeProduct>& products, int page, int perPage) {
    if (page < 1 || static_cast<std::size_t>(page - 1) * perPage >= products.size()) {
        return {};
    }
    const auto first = products.begin() + static_cast<long>(page - 1) * perPage;
    const auto last = first + std::min<long>(perPage, products.end() - first);
    return {first, last};
}

// Keys are in lookup form. FindWord takes the first key that the query prefixes, so this order
// decides which entry a short prefix finds.
std::vector<std::pair<std::string, WordServices>> WordEntries() {
    std::vector<std::pair<std::string, WordServices>> entries;
    entries.push_back({"手机壳",
                       {{{"2865412", "手机壳苹果15"},
                         {"1937605", "手机壳华为mate60"},
                         {"1422981", "手机壳透明"},
                         {"986230", "手机壳防摔"},
                         {"754118", "手机壳磁吸"},
                         {"603377", "手机壳女款"},
                         {"418906", "手机壳硅胶"},
                         {"0", "手机壳定制"}},
                        true,
                        {"手机保护套", "手机膜", "手机支架", "苹果手机壳", "华为手机壳",
                         "硅胶手机壳", "透明手机壳", "磁吸手机壳"},
                        false}});
    entries.push_back({"充电宝",
                       {{{"3318790", "充电宝20000毫安"},
                         {"2204561", "充电宝小巧便携"},
                         {"1650032", "充电宝自带线"},
                         {"1204875", "充电宝磁吸"},
                         {"880341", "充电宝快充"},
                         {"512664", "充电宝超薄"},
                         {"309127", "充电宝大容量"}},
                        false,
                        {"移动电源", "无线充电宝", "磁吸充电宝", "迷你充电宝", "快充充电宝",
                         "充电宝自带线", "户外电源"},
                        false}});
    entries.push_back(
        {"连衣裙",
         {{{"5120887", "连衣裙女夏"},
           {"3687412", "连衣裙长裙"},
           {"2543390", "连衣裙法式"},
           {"1876025", "连衣裙碎花"},
           {"1320467", "连衣裙收腰显瘦"},
           {"946210", "连衣裙白色"},
           {"688503", "连衣裙大码"},
           {"401256", "连衣裙中长款"}},
          true,
          {"半身裙", "碎花裙", "法式连衣裙", "长裙", "吊带裙", "衬衫裙", "针织连衣裙"},
          true}});
    entries.push_back(
        {"usb hub",
         {{{"486120", "usb hub 3.0"},
           {"352074", "usb hub typec"},
           {"219863", "usb hub 扩展坞"},
           {"164502", "usb hub 一拖四"},
           {"98731", "usb hub 带供电"},
           {"45018", "usb hub 分线器"}},
          false,
          {"usb扩展坞", "usb分线器", "typec扩展坞", "集线器", "usb3.0集线器", "hub转接头"},
          false}});
    return entries;
}

}  // namespace

// Spells out where a planted product stands. A keyword query shows its search order's label; a
// category query shows its list URL.
std::string Describe(const KnownProduct& known) {
    const std::string what = known.matchBy == MatchBy::Sku ? "SKU" : "title";
    std::string line =
        known.kind == ListKind::Keyword
            ? "search " + known.query + " (" +
                  (known.order == SearchOrder::Relevance ? "按相关性查询" : "按销量查询") + ")"
            : "category " + known.query;
    return line + " with condition " + known.condition + " (" + what + ") — it is on page " +
           std::to_string(known.spot.page) + ", position " + std::to_string(known.spot.position);
}

// known_ gets two entries for each planted keyword product, one per order, and one for each
// planted category product.
Catalogue::Catalogue() : words_(WordEntries()) {
    for (const KeywordPlan& plan : KeywordPlans()) {
        SplitMix random(SeedOf(plan.keyword));
        // For example, 12 user pages hold 24 search pages' worth of products.
        const std::size_t total =
            static_cast<std::size_t>(plan.userPages) * 2 * kProductsPerSearchPage;
        // Spots count user pages, so slots are computed with the doubled page size.
        const int perUserPage = 2 * kProductsPerSearchPage;
        std::set<std::string> taken;
        std::vector<std::pair<std::size_t, FakeProduct>> byRelevance;
        std::vector<std::pair<std::size_t, FakeProduct>> bySales;
        // Planted SKUs are reserved before any filler is drawn, so FillerSku never produces them.
        for (const Planted& planted : plan.planted) {
            taken.insert(planted.product.sku);
            byRelevance.emplace_back(SlotOf(planted.relevance, perUserPage, total),
                                     planted.product);
            bySales.emplace_back(SlotOf(planted.sales, perUserPage, total), planted.product);
            for (const SearchOrder order : {SearchOrder::Relevance, SearchOrder::Sales}) {
                known_.push_back(
                    {ListKind::Keyword, plan.keyword, order, planted.matchBy, planted.condition,
                     order == SearchOrder::Relevance ? planted.relevance : planted.sales});
            }
        }
        // Each filler gets a random sold count below 200,000 right after it is made, as part of
        // the plan's fixed draw order.
        std::vector<std::pair<std::uint64_t, FakeProduct>> fillers;
        for (std::size_t i = plan.planted.size(); i < total; ++i) {
            FakeProduct product = FillerProduct(plan.words, random, taken, plan.planted);
            fillers.emplace_back(random.Below(200'000), std::move(product));
        }
        // Generation order is the relevance order.
        std::vector<FakeProduct> relevance;
        for (const auto& [sold, product] : fillers) {
            relevance.push_back(product);
        }
        // Best sellers first; stable, so equal sales keep their relevance order.
        std::ranges::stable_sort(fillers, std::greater<>{}, [](const auto& f) { return f.first; });
        std::vector<FakeProduct> sales;
        for (const auto& [sold, product] : fillers) {
            sales.push_back(product);
        }
        // Both orders hold the same fillers and planted products, only at different places.
        keywords_[plan.keyword] = {Arrange(relevance, byRelevance, total),
                                   Arrange(sales, bySales, total)};
    }

    // Category queries are recorded as list URLs on this host.
    const std::string listHost = web::MarketplaceHosts{}.list;
    for (const CategoryPlan& plan : CategoryPlans()) {
        SplitMix random(SeedOf(plan.ids));
        const std::size_t total = static_cast<std::size_t>(plan.pages) * kProductsPerListPage;
        std::set<std::string> taken;
        std::vector<std::pair<std::size_t, FakeProduct>> fixed;
        for (const Planted& planted : plan.planted) {
            taken.insert(planted.product.sku);
            fixed.emplace_back(SlotOf(planted.relevance, kProductsPerListPage, total),
                               planted.product);
            known_.push_back({ListKind::Category, listHost + "/list.html?cat=" + plan.ids,
                              SearchOrder::Relevance, planted.matchBy, planted.condition,
                              planted.relevance});
        }
        std::vector<FakeProduct> fillers;
        for (std::size_t i = plan.planted.size(); i < total; ++i) {
            fillers.push_back(FillerProduct(plan.words, random, taken, plan.planted));
        }
        categories_[plan.ids] = {plan.names, Arrange(fillers, fixed, total)};
    }
}

// The query is normalized first, so its case and blanks do not matter; an unknown keyword gives
// nullptr.
const Catalogue::KeywordListing* Catalogue::FindKeyword(std::string_view keyword) const {
    const auto found = keywords_.find(NormalizedKeyword(keyword));
    return found != keywords_.end() ? &found->second : nullptr;
}

// An unknown keyword gives an empty page, the same as a page past the end. Pages here are search
// pages, half a user page each.
std::vector<FakeProduct> Catalogue::SearchPage(std::string_view keyword, SearchOrder order,
                                               int page) const {
    const KeywordListing* listing = FindKeyword(keyword);
    if (listing == nullptr) {
        return {};
    }
    return PageOf(order == SearchOrder::Relevance ? listing->relevance : listing->sales, page,
                  kProductsPerSearchPage);
}

// Moves the product with this SKU `places` positions later in every list that holds it, shifting
// the products in between one place earlier. The move stops at the last place.
void Catalogue::Slip(std::string_view sku, int places) {
    const auto slip = [sku, places](std::vector<FakeProduct>& products) {
        const auto found = std::find_if(products.begin(), products.end(),
                                        [sku](const FakeProduct& p) { return p.sku == sku; });
        // No match, or a count of zero or less, leaves that list unchanged.
        if (found == products.end() || places <= 0) {
            return;
        }
        const auto from = found - products.begin();
        const auto to = std::min<std::ptrdiff_t>(from + places,
                                                 static_cast<std::ptrdiff_t>(products.size()) - 1);
        // Example: from 2 with places 3 in ten products gives to 5. Rotating [2, 6) puts the
        // product at 5 and moves those at 3 to 5 up to 2 to 4.
        std::rotate(products.begin() + from, products.begin() + from + 1,
                    products.begin() + to + 1);
    };
    for (auto& [keyword, listing] : keywords_) {
        slip(listing.relevance);
        slip(listing.sales);
    }
    for (auto& [ids, listing] : categories_) {
        slip(listing.products);
    }
}

// Category ids must match a plan's ids exactly; they are not normalized.
std::vector<FakeProduct> Catalogue::ListPage(std::string_view categoryIds, int page) const {
    const auto found = categories_.find(categoryIds);
    return found != categories_.end() ? PageOf(found->second.products, page, kProductsPerListPage)
                                      : std::vector<FakeProduct>{};
}

const CategoryNames* Catalogue::FindCategory(std::string_view categoryIds) const {
    const auto found = categories_.find(categoryIds);
    return found != categories_.end() ? &found->second.names : nullptr;
}

// Prefix lookup on the normalized word: "USB" finds the "usb hub" entry.
const WordServices* Catalogue::FindWord(std::string_view word) const {
    const std::string wanted = NormalizedKeyword(word);
    // Without this test an empty query would prefix every entry and return the first one.
    if (wanted.empty()) {
        return nullptr;
    }
    for (const auto& [entry, services] : words_) {
        if (entry.starts_with(wanted)) {
            return &services;
        }
    }
    return nullptr;
}

// Keys come in the order keywords_ iterates them, already normalized.
std::vector<std::string> Catalogue::Keywords() const {
    std::vector<std::string> keywords;
    for (const auto& [keyword, listing] : keywords_) {
        keywords.push_back(keyword);
    }
    return keywords;
}

std::vector<std::string> Catalogue::CategoryIds() const {
    std::vector<std::string> ids;
    for (const auto& [id, listing] : categories_) {
        ids.push_back(id);
    }
    return ids;
}

}  // namespace velmora::demo
