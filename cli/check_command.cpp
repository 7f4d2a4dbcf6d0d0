#include "cli/check_command.h"

#include <charconv>

#include "web/text.h"

namespace velmora::cli {
namespace {

using ranking::Outcome;
using ranking::RankMode;
using ranking::RankSource;

std::optional<int32_t> PositiveNumber(std::string_view text) {
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1) {
        return std::nullopt;
    }
    return value;
}

ParsedArguments Bad(std::string message) {
    ParsedArguments parsed;
    parsed.error = std::move(message);
    return parsed;
}

ParsedArguments ParseRead(const std::vector<std::string>& arguments) {
    ReadCommand read;
    bool optionsEnded = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
            return Bad("unknown option " + argument + " (read takes FILE names only)");
        } else {
            read.files.push_back(argument);
        }
    }
    if (read.files.empty()) {
        return Bad("missing FILE: read needs one or more saved pages");
    }
    ParsedArguments parsed;
    parsed.read = std::move(read);
    return parsed;
}

std::string_view YesNo(bool value) {
    return value ? "yes" : "no";
}

}  // namespace

std::string HelpText() {
    return "usage: velmora-check keyword WORDS... (--sku N | --title TEXT) [--order "
           "relevance|sales]\n"
           "                     [--page P | --pages N] [--format text|tsv|json]\n"
           "       velmora-check category ADDRESS (--sku N | --title TEXT) [--page P | --pages N]\n"
           "                     [--format text|tsv|json]\n"
           "       velmora-check read FILE...\n"
           "\n"
           "Finds on which result page and position a product stands on the marketplace.\n"
           "  keyword    search WORDS (joined with single spaces), relevance order by default\n"
           "  category   the category list at ADDRESS, as copied from the browser\n"
           "  read       saved result pages, in any encoding the marketplace used: for each\n"
           "             \"file: NAME\" (several files only), \"kind: KIND\", then the products\n"
           "             as TSV (position, sku, ad, title; side-box products at position side)\n"
           "  --sku N    the product's SKU: matches a link that contains N\n"
           "  --title T  a piece of the product's title, letter case as on the page\n"
           "  --page P   check page P only (the default is page 1)\n"
           "  --pages N  walk pages 1 to N until the product turns up\n"
           "  --format   text (the default), tsv or json\n"
           "\n"
           "Requests go out paced like a person browsing, through http_proxy where it is set.\n"
           "One progress line per page goes to stderr, the outcome to stdout.\n"
           "\n"
           "Page kinds: products, no-results, sign-in, verification, rate-limit, script-shell,\n"
           "unreadable, failed (with a reason). A page of any kind but products and\n"
           "no-results makes the check fail.\n"
           "\n"
           "exit status: 0 found, 1 not found (also when the marketplace found no results),\n"
           "             2 the check failed or a FILE could not be read, 64 bad usage,\n"
           "             130 interrupted\n";
}

ParsedArguments ParseArguments(const std::vector<std::string>& arguments) {
    if (arguments.empty()) {
        return Bad("missing subcommand (keyword, category or read)");
    }
    for (const std::string& argument : arguments) {
        if (argument == "--help" || argument == "-h") {
            ParsedArguments parsed;
            parsed.help = true;
            return parsed;
        }
    }
    if (arguments[0] == "read") {
        return ParseRead(arguments);
    }
    CheckCommand command;
    ranking::RankRequest& request = command.request;
    const std::string& subcommand = arguments[0];
    if (subcommand == "keyword") {
        request.source = RankSource::KeywordSearch;
    } else if (subcommand == "category") {
        request.source = RankSource::CategoryList;
    } else {
        return Bad("unknown subcommand '" + subcommand + "' (keyword, category or read)");
    }
    std::vector<std::string> words;
    bool haveCondition = false;
    bool havePage = false;
    bool havePages = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool isOption = argument.rfind("--", 0) == 0;
        if (!isOption) {
            words.push_back(argument);
            continue;
        }
        if (i + 1 >= arguments.size()) {
            return Bad("option " + argument + " needs a value");
        }
        const std::string& value = arguments[++i];
        if (argument == "--sku" || argument == "--title") {
            if (haveCondition) {
                return Bad("give one of --sku and --title, once");
            }
            haveCondition = true;
            request.match =
                argument == "--sku" ? ranking::MatchKind::Sku : ranking::MatchKind::Title;
            request.condition = value;
        } else if (argument == "--order") {
            if (request.source != RankSource::KeywordSearch) {
                return Bad("--order applies to keyword searches only");
            }
            if (value == "relevance") {
                request.order = ranking::SearchOrder::Relevance;
            } else if (value == "sales") {
                request.order = ranking::SearchOrder::Sales;
            } else {
                return Bad("--order must be relevance or sales, not '" + value + "'");
            }
        } else if (argument == "--page") {
            const auto page = PositiveNumber(value);
            if (!page) {
                return Bad("--page needs a whole number of at least 1, not '" + value + "'");
            }
            havePage = true;
            request.mode = RankMode::SinglePage;
            request.pageText = web::NumberToText(*page);
        } else if (argument == "--pages") {
            const auto pages = PositiveNumber(value);
            if (!pages) {
                return Bad("--pages needs a whole number of at least 1, not '" + value + "'");
            }
            havePages = true;
            request.mode = RankMode::Walk;
            request.pageCount = *pages;
        } else if (argument == "--format") {
            if (value == "text") {
                command.format = OutputFormat::Text;
            } else if (value == "tsv") {
                command.format = OutputFormat::Tsv;
            } else if (value == "json") {
                command.format = OutputFormat::Json;
            } else {
                return Bad("--format must be text, tsv or json, not '" + value + "'");
            }
        } else {
            return Bad("unknown option " + argument);
        }
    }
    if (havePage && havePages) {
        return Bad("give --page or --pages, not both");
    }
    if (!haveCondition) {
        return Bad("missing --sku or --title: how to recognise the product");
    }
    if (request.condition.empty()) {
        return Bad("the --sku or --title value must not be empty");
    }
    if (request.source == RankSource::KeywordSearch) {
        if (words.empty()) {
            return Bad("missing search WORDS");
        }
        for (std::size_t i = 0; i < words.size(); ++i) {
            request.keyword += (i == 0 ? "" : " ") + words[i];
        }
    } else {
        if (words.size() != 1) {
            return Bad(words.empty() ? "missing the category list ADDRESS"
                                     : "one category list ADDRESS only, got '" + words[1] + "'");
        }
        request.listAddress = words[0];
    }
    ParsedArguments parsed;
    parsed.command = std::move(command);
    return parsed;
}

std::string ProgressLine(const ranking::PageValue& page) {
    std::string line = "page " + page.pageText + ": ";
    if (page.rows.empty()) {
        line += std::string(ranking::PageKindName(page.kind));
        if (page.reason != ranking::FailureReason::None) {
            line += " (" + std::string(ranking::FailureReasonName(page.reason)) + ")";
        }
    } else {
        line += web::NumberToText(page.ProductCount()) + " products";
        if (const int ads = page.AdCount(); ads > 0) {
            line += " (" + web::NumberToText(ads) + (ads == 1 ? " ad)" : " ads)");
        }
        line += ", ";
        line += page.foundPosition ? "found at " + web::NumberToText(*page.foundPosition)
                                   : std::string("not found");
    }
    return line + "\n";
}

std::string RenderOutcome(const ranking::RankOutcome& outcome, OutputFormat format) {
    const std::string name(ranking::OutcomeName(outcome.outcome));
    const std::string kind(ranking::PageKindName(outcome.kind));
    const std::string reason(ranking::FailureReasonName(outcome.reason));
    const std::string page = web::NumberToText(outcome.page);
    const std::string position = web::NumberToText(outcome.position);
    const std::string rank = web::NumberToText(static_cast<double>(outcome.overallRank));
    const std::string products = web::NumberToText(outcome.pageProducts);
    switch (format) {
        case OutputFormat::Json:
            return "{\"outcome\":" + JsonString(name) + ",\"page\":" + page +
                   ",\"position\":" + position + ",\"overallRank\":" + rank +
                   ",\"pageProducts\":" + products + ",\"title\":" + JsonString(outcome.title) +
                   ",\"link\":" + JsonString(outcome.link) +
                   ",\"ad\":" + (outcome.ad ? "true" : "false") + ",\"kind\":" + JsonString(kind) +
                   ",\"reason\":" + JsonString(reason) + "}\n";
        case OutputFormat::Tsv:
            return "outcome\tpage\tposition\toverallRank\tpageProducts\ttitle\tlink\tad\tkind"
                   "\treason\n" +
                   name + "\t" + page + "\t" + position + "\t" + rank + "\t" + products + "\t" +
                   TsvEscape(outcome.title) + "\t" + TsvEscape(outcome.link) + "\t" +
                   std::string(YesNo(outcome.ad)) + "\t" + kind + "\t" + reason + "\n";
        case OutputFormat::Text:
            break;
    }
    switch (outcome.outcome) {
        case Outcome::Found:
            return "found on page " + page + " at position " + position + " (overall rank " + rank +
                   ", " + products + " products on the page" + (outcome.ad ? ", an ad" : "") +
                   ")\n" + outcome.title + "\n" + outcome.link + "\n";
        case Outcome::NotFound:
            if (outcome.kind == ranking::PageKind::NoResults) {
                return "not found: the marketplace found no results on page " + page + "\n";
            }
            return outcome.pagesRead > 1 ? "not found within " + page + " pages\n"
                                         : "not found on page " + page + "\n";
        case Outcome::Stopped:
            return "stopped after page " + page + ", not found so far\n";
        case Outcome::Failed:
            return "the check failed on page " + page + ": " + kind +
                   (reason.empty() ? "" : " (" + reason + ")") + "\n";
    }
    return "\n";
}

int ExitStatusFor(const ranking::RankOutcome& outcome) {
    switch (outcome.outcome) {
        case Outcome::Found:
            return kExitFound;
        case Outcome::NotFound:
            return kExitNotFound;
        case Outcome::Stopped:
            return kExitInterrupted;
        case Outcome::Failed:
            return kExitFailed;
    }
    return kExitFailed;
}

}  // namespace velmora::cli
