// The demo marketplace's sample catalogue: keyword result lists in two orders,
// category lists, search-box suggestions and related words, with a few products
// planted at documented places so a user knows what to look for.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "marketplace_double/fake_pages.h"

namespace velmora::demo {

using testing::FakeProduct;

enum class SearchOrder { Relevance, Sales };
enum class MatchBy { Title, Sku };
enum class ListKind { Keyword, Category };

// Where a product stands: the page as the program counts it (a user page of two
// marketplace pages for keywords, a list page for categories) and the 1-based
// position on it.
struct Spot {
    int page = 0;
    int position = 0;
    bool operator==(const Spot&) const = default;
};

// One documented product sighting: what to type into the program and what it answers.
struct KnownProduct {
    ListKind kind = ListKind::Keyword;
    std::string query;  // the keyword, or the category address as the user pastes it
    SearchOrder order = SearchOrder::Relevance;  // keywords only
    MatchBy matchBy = MatchBy::Sku;
    std::string condition;  // what to type as the matching condition
    Spot spot;
    bool operator==(const KnownProduct&) const = default;
};

// One line for people: what to search, what to type, where it turns up.
std::string Describe(const KnownProduct& known);

struct CategoryNames {
    std::string parent;  // e.g. 男装
    std::string name;    // e.g. 夹克
};

// The words a query word brings from the two word services.
struct WordServices {
    std::vector<testing::Suggestion> suggestions;
    // That service is older and answers in GBK without naming a charset, for some words.
    bool suggestionsInGbk = false;
    std::vector<std::string> related;
    bool relatedTrailingStar = false;
};

class Catalogue {
  public:
    static constexpr int kProductsPerSearchPage = 30;  // per marketplace page
    static constexpr int kProductsPerListPage = 60;

    // Builds the sample catalogue; the same every time.
    Catalogue();

    // Products of marketplace page `page` (from 1) for a keyword as the search host
    // receives it (already URL-decoded). Letter case and surrounding blanks of ASCII
    // keywords do not matter. Empty for an unknown keyword or a page outside the list.
    std::vector<FakeProduct> SearchPage(std::string_view keyword, SearchOrder order,
                                        int page) const;

    // Products of list page `page` (from 1) of the category with these ids
    // ("1315,1342,9736"); empty for an unknown category or a page outside the list.
    std::vector<FakeProduct> ListPage(std::string_view categoryIds, int page) const;
    // The category's place in the marketplace's tree, for the page title and breadcrumbs;
    // nothing when unknown.
    const CategoryNames* FindCategory(std::string_view categoryIds) const;

    // The word services' answer for a query word: the entry of the first catalogue
    // word that starts with it, as a search box completes what has been typed so far.
    // Nothing for an empty or unknown word.
    const WordServices* FindWord(std::string_view word) const;

    std::vector<std::string> Keywords() const;
    std::vector<std::string> CategoryIds() const;

    // The documented sightings; the first is the one to try first.
    const std::vector<KnownProduct>& KnownProducts() const { return known_; }

    // Moves the product with `sku` `places` later in every list that holds
    // it, the products it passes moving up one each: a seller's product that
    // lost ground overnight, and the competitors that overtook it.
    void Slip(std::string_view sku, int places);

  private:
    struct KeywordListing {
        std::vector<FakeProduct> relevance;
        std::vector<FakeProduct> sales;
    };
    struct CategoryListing {
        CategoryNames names;
        std::vector<FakeProduct> products;
    };

    const KeywordListing* FindKeyword(std::string_view keyword) const;

    std::map<std::string, KeywordListing, std::less<>> keywords_;
    std::map<std::string, CategoryListing, std::less<>> categories_;
    std::vector<std::pair<std::string, WordServices>> words_;
    std::vector<KnownProduct> known_;
};

}  // namespace velmora::demo
