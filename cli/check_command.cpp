/*
 * Turns the words after velmora-check into a ParsedArguments value, and turns a finished rank
 * check into progress lines, text, TSV or JSON output and an exit status. ParseArguments first
 * lifts every --browser form out of the words before "--". ParseSubcommand then answers --help or
 * -h found anywhere, and otherwise hands the words to one reader chosen by the first word. Each
 * reader lets a CLI11-based SubcommandParser bind options to local strings, then checks those
 * strings in its own code and returns Bad(message) at the first problem. Each success path fills
 * one member of the result. "track add" reuses ParseCheck from its fourth word with --format left
 * out.
 */
#include "cli/check_command.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <ctime>

#include "ranking/category/list_address.h"
#include "ranking/delivery_area.h"
#include "ranking/reading/html_scan.h"
#include "web/hosts.h"
#include "web/text.h"

namespace velmora::cli {
namespace {

using ranking::Outcome;
using ranking::RankMode;
using ranking::RankSource;

// from_chars must use up the whole text, so "12x" fails on the end test. A number too big for
// int32_t fails with result_out_of_range, and "0" or "-3" fails the lower bound; each of these
// gives nullopt.
std::optional<int32_t> PositiveNumber(std::string_view text) {
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1) {
        return std::nullopt;
    }
    return value;
}

// Reads the value of --page or --pages into `number`; an error message when
// it is no whole number from 1 to the last page the marketplace lists.
std::string ReadPageNumber(std::string_view option, const std::string& value, int32_t& number) {
    // Only ASCII digits pass, so "+5", " 5" and "-1" get the "whole number" message rather than
    // the range one.
    const bool digits = !value.empty() && std::all_of(value.begin(), value.end(),
                                                      [](char c) { return c >= '0' && c <= '9'; });
    const std::string name(option);
    // A value made only of zeros ("0", "000") is below 1 and gets the same message as text that is
    // not digits. "007" passes this test and later parses to 7.
    if (!digits || value.find_first_not_of('0') == std::string::npos) {
        return name + " needs a whole number of at least 1, not '" + value + "'";
    }
    // A number too large for int32_t is past the last page all the same.
    const auto parsed = PositiveNumber(value);
    // This is reached only with nonempty digits that are not all zeros, so a nullopt here can only
    // mean int32_t overflow, which is reported as past the last page too.
    if (!parsed || *parsed > ranking::kMaxListedPages) {
        return name + " cannot be " + value + ": the marketplace lists at most " +
               web::NumberToText(ranking::kMaxListedPages) + " pages";
    }
    // `number` is written only on success; on any error the caller's value is left as it was.
    number = *parsed;
    return {};
}

// Whether `text` holds nothing but white space, the ideographic and the
// no-break space included, which a Chinese input method types.
bool IsBlank(std::string_view text) {
    // Returns true for empty text. Any byte that is not one of the listed spaces ends the scan
    // with false.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
            continue;
        }
        // substr near the end of the text gives a shorter piece that cannot match, so no read goes
        // past the end. The skip of 2 plus the loop's ++i steps over all three bytes of the
        // sequence.
        if (text.substr(i, 3) == "\xE3\x80\x80") {
            i += 2;
            continue;
        }
        // The two-byte sequence is skipped the same way: 1 here plus the loop's ++i.
        if (text.substr(i, 2) == "\xC2\xA0") {
            i += 1;
            continue;
        }
        return false;
    }
    return true;
}

// Declared ahead because ParseArguments, defined outside this anonymous namespace, calls it before
// its definition in the second anonymous block.
ParsedArguments ParseSubcommand(const std::vector<std::string>& arguments);

// The result carries only an error. ParseArguments tests error.empty(), and ParseTrack passes on a
// ParseCheck result that has no command.
ParsedArguments Bad(std::string message) {
    ParsedArguments parsed;
    parsed.error = std::move(message);
    return parsed;
}

// One subcommand's reader: CLI11 reads the words and options; the messages
// of what the values must be stay ours, and so does the help text, which
// names every subcommand's usage at once.
class SubcommandParser {
  public:
    // set_help_flag() with no name takes away CLI11's own help flag, so --help is never eaten
    // here; ParseSubcommand answers it before any parser is built. With allow_extras(false), an
    // option that was not registered is a parse error.
    explicit SubcommandParser(std::string name) : app_("", std::move(name)) {
        app_.set_help_flag();
        app_.allow_extras(false);
    }

    // With the Throw policy, giving the same option twice is a parse error instead of keeping one
    // of the values.
    CLI::Option* Valued(const std::string& name, std::string& value) {
        return app_.add_option(name, value)->multi_option_policy(CLI::MultiOptionPolicy::Throw);
    }
    // Flags use the same policy, so "--no-wait --no-wait" is rejected.
    CLI::Option* Flag(const std::string& name, bool& value) {
        return app_.add_flag(name, value)->multi_option_policy(CLI::MultiOptionPolicy::Throw);
    }
    // Every positional argument collects in `words`; callers check how many they got.
    void Words(std::vector<std::string>& words) { app_.add_option("words", words); }

    // Reads arguments[first...]; CLI11's message naming the argument at fault,
    // or nothing.
    std::string Parse(const std::vector<std::string>& arguments, std::size_t first) {
        // CLI11 takes the arguments last first.
        std::vector<std::string> reversed(arguments.rbegin(),
                                          arguments.rend() - static_cast<std::ptrdiff_t>(first));
        // The copy leaves out the first `first` words. For example, {"keyword","usb","--sku","1"}
        // with first 1 becomes {"1","--sku","usb"}.
        try {
            app_.parse(reversed);
        } catch (const CLI::ParseError& error) {
            // Unknown options, repeated options and options with no value all come here as CLI11's
            // own message.
            return error.what();
        }
        return {};
    }

  private:
    // Options are bound by reference to the calling function's locals, which stay alive as long as
    // the parser does.
    CLI::App app_;
};

// "read" registers no options, so any option after it becomes a CLI11 error with the hint added.
ParsedArguments ParseRead(const std::vector<std::string>& arguments) {
    ReadCommand read;
    SubcommandParser parser("read");
    parser.Words(read.files);
    if (std::string error = parser.Parse(arguments, 1); !error.empty()) {
        return Bad(error + " (read takes FILE names only)");
    }
    if (read.files.empty()) {
        return Bad("missing FILE: read needs one or more saved pages");
    }
    ParsedArguments parsed;
    parsed.read = std::move(read);
    return parsed;
}

// Only the exact lowercase names match: "JSON" or "Text" gives nullopt.
std::optional<OutputFormat> ParseFormat(std::string_view value) {
    if (value == "text") {
        return OutputFormat::Text;
    }
    if (value == "tsv") {
        return OutputFormat::Tsv;
    }
    if (value == "json") {
        return OutputFormat::Json;
    }
    return std::nullopt;
}

// Reads a --format value into `format`; an error message when it is not one.
std::string ReadFormat(const std::optional<std::string>& value, OutputFormat& format) {
    // When no value was given, `format` keeps whatever the command already held.
    if (value) {
        const auto parsed = ParseFormat(*value);
        if (!parsed) {
            return "--format must be text, tsv or json, not '" + *value + "'";
        }
        format = *parsed;
    }
    return {};
}

// Returns nullopt both for an option that was never registered (nullptr) and for one not on the
// command line, so an explicitly given empty value stays apart from an absent one.
std::optional<std::string> Given(const CLI::Option* option, std::string value) {
    if (option == nullptr || option->count() == 0) {
        return std::nullopt;
    }
    return value;
}

// Used in both the missing and the unknown subcommand messages.
constexpr std::string_view kSubcommands =
    "keyword, category, tracked, track, history, export or read";

// `first` indexes the word "keyword" or "category". When allowFormat is false, --format is not
// registered, so giving it is a CLI11 error.
ParsedArguments ParseCheck(const std::vector<std::string>& arguments, std::size_t first,
                           bool allowFormat) {
    CheckCommand command;
    ranking::RankRequest& request = command.request;
    // Both callers make sure this word exists: ParseSubcommand rejects an empty list, and
    // ParseTrack requires at least four words before passing 3.
    const std::string& subcommand = arguments[first];
    if (subcommand == "keyword") {
        request.source = RankSource::KeywordSearch;
    } else if (subcommand == "category") {
        request.source = RankSource::CategoryList;
    } else {
        return Bad("unknown check '" + subcommand + "' (keyword or category)");
    }
    SubcommandParser parser(subcommand);
    std::vector<std::string> words;
    std::string sku, title, order, page, pages, format, store, area;
    parser.Words(words);
    const CLI::Option* skuOption = parser.Valued("--sku", sku);
    const CLI::Option* areaOption = parser.Valued("--area", area);
    const CLI::Option* titleOption = parser.Valued("--title", title);
    const CLI::Option* orderOption = parser.Valued("--order", order);
    const CLI::Option* pageOption = parser.Valued("--page", page);
    const CLI::Option* pagesOption = parser.Valued("--pages", pages);
    const CLI::Option* formatOption = allowFormat ? parser.Valued("--format", format) : nullptr;
    const CLI::Option* storeOption = parser.Valued("--store", store);
    // Options and words are read from the word after the check kind.
    if (std::string error = parser.Parse(arguments, first + 1); !error.empty()) {
        return Bad(error);
    }
    // The Throw policy has already rejected a repeated --sku or --title, which is what "once"
    // refers to.
    if (skuOption->count() > 0 && titleOption->count() > 0) {
        return Bad("give one of --sku and --title, once");
    }
    // Without either option there is nothing to match products against.
    if (skuOption->count() == 0 && titleOption->count() == 0) {
        return Bad("missing --sku or --title: how to recognise the product");
    }
    // A seller's SKU names one product: 12043978 is not 100012043978.
    request.match =
        skuOption->count() > 0 ? ranking::MatchKind::WholeSku : ranking::MatchKind::Title;
    // The value is only stored here. Its emptiness, blankness and SKU form are checked further
    // down, after the option checks, so a bad option is reported first.
    request.condition = skuOption->count() > 0 ? sku : title;
    // A category check with --order is refused. Without --order, request.order keeps its default.
    if (orderOption->count() > 0) {
        if (request.source != RankSource::KeywordSearch) {
            return Bad("--order applies to keyword searches only");
        }
        if (order == "relevance") {
            request.order = ranking::SearchOrder::Relevance;
        } else if (order == "sales") {
            request.order = ranking::SearchOrder::Sales;
        } else {
            return Bad("--order must be relevance or sales, not '" + order + "'");
        }
    }
    // The two page options choose different modes, so only one may be given.
    if (pageOption->count() > 0 && pagesOption->count() > 0) {
        return Bad("give --page or --pages, not both");
    }
    // When the area is not recognised, the message lists the city of each known delivery area,
    // joined with ", ".
    if (areaOption->count() > 0) {
        const std::optional<std::string> code = ranking::ParseDeliveryArea(area);
        if (!code) {
            std::string known;
            for (const ranking::DeliveryArea& each : ranking::KnownDeliveryAreas()) {
                known += (known.empty() ? "" : ", ") + std::string(each.city);
            }
            return Bad("--area must be a city (" + known +
                       ") or an area code such as 19-1601, not '" + area + "'");
        }
        request.area = *code;
    }
    // For example "--page 007" leaves number 7 and pageText "7" in SinglePage mode.
    if (pageOption->count() > 0) {
        int32_t number = 0;
        if (std::string error = ReadPageNumber("--page", page, number); !error.empty()) {
            return Bad(error);
        }
        request.mode = RankMode::SinglePage;
        request.pageText = web::NumberToText(number);
    }
    // The page count is written straight into the request. When neither page option is given,
    // request.mode keeps its default.
    if (pagesOption->count() > 0) {
        if (std::string error = ReadPageNumber("--pages", pages, request.pageCount);
            !error.empty()) {
            return Bad(error);
        }
        request.mode = RankMode::Walk;
    }
    if (std::string error = ReadFormat(Given(formatOption, format), command.format);
        !error.empty()) {
        return Bad(error);
    }
    command.store = Given(storeOption, store);
    // An empty value gets this message before the blank test, which would also catch "".
    if (request.condition.empty()) {
        return Bad("the --sku or --title value must not be empty");
    }
    // Only a title is tested for blankness; a title of one ideographic space, for example, is
    // refused.
    if (request.match == ranking::MatchKind::Title && IsBlank(request.condition)) {
        return Bad("the --title value must not be blank: give a piece of the product's title");
    }
    // The SKU form test applies only to --sku; a title may hold any characters.
    if (request.match == ranking::MatchKind::WholeSku && !ranking::IsSkuNumber(request.condition)) {
        return Bad(
            "--sku needs the product's SKU, its digits only (as in item.jd.com/"
            "100012043978.html), not '" +
            request.condition + "'");
    }
    // A keyword search needs one or more words; a category check needs exactly one.
    if (request.source == RankSource::KeywordSearch) {
        if (words.empty()) {
            return Bad("missing search WORDS");
        }
        // Words are joined with single spaces, for example {"usb","hub"} gives "usb hub". Spaces
        // inside one quoted word are kept as given.
        for (std::size_t i = 0; i < words.size(); ++i) {
            request.keyword += (i == 0 ? "" : " ") + words[i];
        }
        // The test runs on the joined text, so words that are all blank (for example {" "}) are
        // refused here.
        if (IsBlank(request.keyword)) {
            return Bad("the search WORDS are blank: give the words a shopper types");
        }
    } else {
        // words[1] is the first extra word, named in the message.
        if (words.size() != 1) {
            return Bad(words.empty() ? "missing the category list ADDRESS"
                                     : "one category list ADDRESS only, got '" + words[1] + "'");
        }
        // The address is checked against the list host of a default-built MarketplaceHosts, and
        // that same host is named in the problem text.
        const std::string listHost = web::MarketplaceHosts{}.list;
        const ranking::ListAddressCheck address = ranking::CheckListAddress(words[0], listHost);
        if (!address.ok()) {
            return Bad(ranking::ListAddressProblemText(address, listHost));
        }
        // The request takes the address as CheckListAddress returned it, not the raw word.
        request.listAddress = address.address;
    }
    ParsedArguments parsed;
    parsed.command = std::move(command);
    return parsed;
}

// Every word names a tracked check to run; none means all. --browser never reaches this parser:
// ParseArguments takes it out and copies it onto the result afterwards.
ParsedArguments ParseTracked(const std::vector<std::string>& arguments) {
    TrackedCommand tracked;
    std::string format, store;
    SubcommandParser parser("tracked");
    parser.Words(tracked.names);
    const CLI::Option* formatOption = parser.Valued("--format", format);
    const CLI::Option* storeOption = parser.Valued("--store", store);
    parser.Flag("--no-wait", tracked.noWait);
    if (std::string error = parser.Parse(arguments, 1); !error.empty()) {
        return Bad(error);
    }
    if (std::string error = ReadFormat(Given(formatOption, format), tracked.format);
        !error.empty()) {
        return Bad(error);
    }
    tracked.store = Given(storeOption, store);
    ParsedArguments parsed;
    parsed.tracked = std::move(tracked);
    return parsed;
}

// arguments[0] is "track", so the action is the second word.
ParsedArguments ParseTrack(const std::vector<std::string>& arguments) {
    if (arguments.size() < 2) {
        return Bad("missing what to do: track add, remove, rename or list");
    }
    const std::string& action = arguments[1];
    TrackCommand track;
    if (action == "add") {
        // A name starting with "--" counts as missing, so "track add --sku 1" reports the missing
        // NAME rather than an unknown check kind.
        if (arguments.size() < 3 || arguments[2].starts_with("--")) {
            return Bad("missing NAME: track add NAME keyword WORDS... or NAME category ADDRESS");
        }
        if (arguments.size() < 4) {
            return Bad("missing the check after the name: keyword WORDS... or category ADDRESS");
        }
        // The check is read from the fourth word, without --format. Any error it returns is passed
        // on unchanged.
        ParsedArguments check = ParseCheck(arguments, 3, false);
        if (!check.command) {
            return check;
        }
        track.action = TrackAction::Add;
        track.name = arguments[2];
        // Only the request and the store are kept from the parsed check; the tracked check has no
        // output format of its own.
        track.request = std::move(check.command->request);
        track.store = std::move(check.command->store);
        ParsedArguments parsed;
        parsed.track = std::move(track);
        return parsed;
    }
    // The number of NAME words each action takes: remove 1, rename 2, list 0, alerts 1.
    std::size_t names = 0;
    if (action == "remove") {
        track.action = TrackAction::Remove;
        names = 1;
    } else if (action == "rename") {
        track.action = TrackAction::Rename;
        names = 2;
    } else if (action == "list") {
        track.action = TrackAction::List;
    } else if (action == "alerts") {
        track.action = TrackAction::Alerts;
        names = 1;
    } else {
        return Bad("unknown track action '" + action + "' (add, remove, rename, list or alerts)");
    }
    std::vector<std::string> words;
    std::string format, store, drop, pages, failures;
    SubcommandParser parser("track " + action);
    parser.Words(words);
    // --format exists only for list and the alert settings only for alerts, so any other action
    // rejects them as unknown options.
    const CLI::Option* formatOption =
        action == "list" ? parser.Valued("--format", format) : nullptr;
    const CLI::Option* storeOption = parser.Valued("--store", store);
    const bool alerts = action == "alerts";
    const CLI::Option* dropOption = alerts ? parser.Valued("--drop", drop) : nullptr;
    const CLI::Option* pagesOption = alerts ? parser.Valued("--leaves-pages", pages) : nullptr;
    const CLI::Option* failuresOption = alerts ? parser.Valued("--failures", failures) : nullptr;
    if (std::string error = parser.Parse(arguments, 2); !error.empty()) {
        return Bad(error);
    }
    // A setting is a whole number from 0 (off) to 1000.
    const auto setting = [](const CLI::Option* option, const std::string& text,
                            std::optional<int>& value) {
        // An absent option leaves `value` untouched and counts as success. The length limit of
        // four digits keeps stoi within range: "0100" gives 100, "1001" fails the bound, and
        // "01000" fails on length even though it means 1000.
        if (option == nullptr || option->count() == 0) {
            return true;
        }
        if (text.empty() || text.size() > 4 ||
            !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
            std::stoi(text) > 1000) {
            return false;
        }
        value = std::stoi(text);
        return true;
    };
    // The first bad setting stops the chain, and a single message covers all three options.
    if (!setting(dropOption, drop, track.dropPlaces) ||
        !setting(pagesOption, pages, track.leavesPages) ||
        !setting(failuresOption, failures, track.failuresInARow)) {
        return Bad(
            "--drop, --leaves-pages and --failures take a whole number from 0 (off) to "
            "1000");
    }
    // For example "track remove a b" reports "unexpected 'b'", and "track rename a" reports the
    // missing names.
    if (words.size() != names) {
        if (words.size() > names) {
            return Bad("unexpected '" + words[names] + "' after track " + action);
        }
        return Bad(action == "rename" ? "missing names: track rename OLD NEW"
                                      : "missing NAME: track " + action + " NAME");
    }
    // Only list registers --format, so for the other actions track.format keeps its default.
    if (std::string error = ReadFormat(Given(formatOption, format), track.format); !error.empty()) {
        return Bad(error);
    }
    if (names >= 1) {
        track.name = words[0];
    }
    if (names == 2) {
        track.newName = words[1];
    }
    track.store = Given(storeOption, store);
    ParsedArguments parsed;
    parsed.track = std::move(track);
    return parsed;
}

// history [NAME] and export FILE [NAME]: the same filter options.
ParsedArguments ParseRecords(const std::vector<std::string>& arguments) {
    // arguments[0] is "history" or "export". Export has a fixed CSV output and no --competitors,
    // so those options are registered only for history.
    const bool isExport = arguments[0] == "export";
    std::vector<std::string> words;
    std::string sinceText, format, store, columns;
    SubcommandParser parser(arguments[0]);
    parser.Words(words);
    const CLI::Option* sinceOption = parser.Valued("--since", sinceText);
    const CLI::Option* formatOption = isExport ? nullptr : parser.Valued("--format", format);
    const CLI::Option* columnsOption = parser.Valued("--columns", columns);
    const CLI::Option* storeOption = parser.Valued("--store", store);
    bool competitors = false;
    if (!isExport) {
        parser.Flag("--competitors", competitors);
    }
    if (std::string error = parser.Parse(arguments, 1); !error.empty()) {
        return Bad(error);
    }
    std::optional<int64_t> since;
    // --since accepts the forms ParseDate accepts; the value is kept in seconds.
    if (sinceOption->count() > 0) {
        since = ParseDate(sinceText);
        if (!since) {
            return Bad("--since needs a date like 2024-05-01 or 2024-05-01T08:00, not '" +
                       sinceText + "'");
        }
    }
    // Export's first word is the FILE. For example "export out.csv daily" gives words
    // {"out.csv","daily"} and name "daily"; history takes zero or one word.
    const std::size_t files = isExport ? 1 : 0;
    if (words.size() < files) {
        return Bad("missing FILE: export FILE.csv [NAME]");
    }
    if (words.size() > files + 1) {
        return Bad("unexpected '" + words[files + 1] + "': one tracked check NAME at most");
    }
    std::optional<std::string> name;
    if (words.size() == files + 1) {
        name = words[files];
    }
    // zh is the default, so an explicit "zh" is allowed but changes nothing.
    if (columnsOption->count() > 0 && columns != "zh" && columns != "en") {
        return Bad("--columns must be zh or en, not '" + columns + "'");
    }
    // Only an explicit "--columns en" chooses the script field names.
    const bool scriptColumns = columnsOption->count() > 0 && columns == "en";
    ParsedArguments parsed;
    // Export always writes CSV, with the seller's columns unless --columns en is given.
    if (isExport) {
        parsed.exportRecords = ExportCommand{
            words[0], std::move(name), since, Given(storeOption, store),
            scriptColumns ? tracking::RecordFormat::Csv : tracking::RecordFormat::SellerCsv};
        return parsed;
    }
    // History prints TSV unless --format says otherwise.
    HistoryCommand history{std::move(name), since, tracking::RecordFormat::Tsv,
                           Given(storeOption, store)};
    // For csv the column names again follow --columns; tsv and json always use the script names.
    if (formatOption->count() > 0) {
        if (format == "csv") {
            history.format =
                scriptColumns ? tracking::RecordFormat::Csv : tracking::RecordFormat::SellerCsv;
        } else if (format == "tsv") {
            history.format = tracking::RecordFormat::Tsv;
        } else if (format == "json") {
            history.format = tracking::RecordFormat::Json;
        } else {
            return Bad("--format for history must be csv, tsv or json, not '" + format + "'");
        }
    }
    // With TSV as the default, "history --columns en" without "--format csv" is refused here too.
    if (columnsOption->count() > 0 && history.format != tracking::RecordFormat::Csv &&
        history.format != tracking::RecordFormat::SellerCsv) {
        return Bad("--columns goes with --format csv: TSV and JSON keep the script names");
    }
    // A competitor comparison needs one named check and its latest two records, so --since and CSV
    // output are refused with it.
    if (competitors) {
        if (!history.name) {
            return Bad("--competitors needs the NAME of a tracked check");
        }
        if (since) {
            return Bad("--competitors compares the latest two checks: no --since");
        }
        if (history.format != tracking::RecordFormat::Tsv &&
            history.format != tracking::RecordFormat::Json) {
            return Bad("--format for --competitors must be tsv or json");
        }
        history.competitors = true;
    }
    parsed.history = std::move(history);
    return parsed;
}

// Gives the TSV ad cell, to match the JSON true/false.
std::string_view YesNo(bool value) {
    return value ? "yes" : "no";
}

}  // namespace

// The text is written by hand, not built from the parsers, so an option added to a parser shows
// here only once it is written in.
std::string HelpText() {
    return "usage: velmora-check keyword WORDS... (--sku N | --title TEXT) [--order "
           "relevance|sales]\n"
           "                     [--page P | --pages N] [--area AREA] [--format text|tsv|json]\n"
           "                     [--store FILE]\n"
           "       velmora-check category ADDRESS (--sku N | --title TEXT) [--page P | --pages N]\n"
           "                     [--area AREA] [--format text|tsv|json] [--store FILE]\n"
           "       velmora-check tracked [NAME...] [--no-wait] [--format text|tsv|json]\n"
           "       velmora-check track add NAME keyword WORDS... (--sku N | --title TEXT)\n"
           "                     [--order relevance|sales] [--page P | --pages N] [--area AREA]\n"
           "       velmora-check track add NAME category ADDRESS (--sku N | --title TEXT)\n"
           "                     [--page P | --pages N] [--area AREA]\n"
           "       velmora-check track remove NAME | track rename OLD NEW\n"
           "       velmora-check track list [--format text|tsv|json]\n"
           "       velmora-check track alerts NAME [--drop N] [--leaves-pages N] [--failures K]\n"
           "       velmora-check history [NAME] [--since DATE] [--format csv|tsv|json]\n"
           "                     [--columns zh|en]\n"
           "       velmora-check history NAME --competitors [--format tsv|json]\n"
           "       velmora-check export FILE.csv [NAME] [--since DATE] [--columns zh|en]\n"
           "       velmora-check read FILE...\n"
           "\n"
           "Finds on which result page and position a product stands on the marketplace.\n"
           "  keyword    search WORDS (joined with single spaces), relevance order by default\n"
           "  category   the category list at ADDRESS, as copied from the browser:\n"
           "             https://list.jd.com/list.html?cat=...; https:// may be left out\n"
           "  tracked    runs the tracked checks (all, or those NAMEd) one after another at\n"
           "             the marketplace's pace, records each and prints a line per check;\n"
           "             a second run waits for the first and says so (--no-wait: exit 75)\n"
           "  track      keeps the tracked checks: add one under a NAME, remove, rename, list;\n"
           "             alerts shows or sets when tracked tells of NAME: when its rank drops\n"
           "             N places or more (default 10), leaves the first N pages (default off),\n"
           "             or K checks in a row fail (default 3); 0 turns one off\n"
           "  history    prints the records of every check (of one tracked check with NAME)\n"
           "             as TSV (the default), CSV or JSON lines; with --competitors, the\n"
           "             products above NAME's product at its latest check and how each moved\n"
           "             since the check before (new, up, down, same, out) and by how many\n"
           "  export     writes the same records as a CSV file for spreadsheets (UTF-8 with\n"
           "             a byte order mark)\n"
           "  --area     the delivery area the results are read for: a city (广州, 深圳, 杭州,\n"
           "             北京朝阳区, …) or the marketplace's area code (19-1601 or 19_1601_0_0);\n"
           "             by default the marketplace's own choice\n"
           "  --columns  of a CSV: zh (the default) the seller's Chinese columns (时间, 跟踪名称,\n"
           "             结果, 页, 位, 总排名, …; empty cells where nothing was found), en the\n"
           "             field names TSV and JSON use, for scripts\n"
           "  read       saved result pages, in any encoding the marketplace used: for each\n"
           "             \"file: NAME\" (several files only), \"kind: KIND\", then the products\n"
           "             as TSV (position, sku, ad, title; side-box products at position side)\n"
           "  --sku N    the product's SKU, digits only: the product whose SKU is N\n"
           "  --title T  a piece of the product's title, letter case as on the page\n"
           "  --page P   check page P only (the default is page 1)\n"
           "  --pages N  walk pages 1 to N until the product turns up; the marketplace\n"
           "             lists at most 100 pages\n"
           "  --format   text (the default), tsv or json; csv, tsv or json for history\n"
           "  --since D  records from D on: 2024-05-01 (from midnight here), 2024-05-01T08:00,\n"
           "             or with Z or +08:00 after the time\n"
           "  --browser  (keyword, category, tracked) fetch through a browser, without a\n"
           "             window, signed in as the window's \"登录京东\" left it (a copy of\n"
           "             the window's browser profile); for result pages built by script.\n"
           "             The seller's own Chromium or Chrome where one is installed, else\n"
           "             the built-in engine; --browser=chromium or --browser=builtin\n"
           "             names one\n"
           "  --store F  the check store file; else $VELMORA_STORE, else\n"
           "             $XDG_DATA_HOME/velmora/checks.sqlite3 or\n"
           "             ~/.local/share/velmora/checks.sqlite3, which the window shares\n"
           "\n"
           "Every keyword, category and tracked check is recorded in the store. A record\n"
           "that cannot be kept is named in one line on stderr; the check's output and exit\n"
           "status stay as they are.\n"
           "\n"
           "Requests go out paced like a person browsing, through http_proxy (https_proxy\n"
           "for https) where it is set and no_proxy does not exempt the host. They carry the\n"
           "marketplace sign-in of the window's sign-in page, kept in the cookie jar\n"
           "$VELMORA_COOKIE_JAR, else cookies.txt beside the default store; a jar that is\n"
           "open to others, not to be trusted or damaged is named in one line on stderr.\n"
           "One progress line per page goes to stderr, the outcome to stdout.\n"
           "\n"
           "Page kinds: products, no-results, sign-in, verification, rate-limit, script-shell,\n"
           "unreadable, failed (with a reason). A page of any kind but products and\n"
           "no-results makes the check fail.\n"
           "\n"
           "exit status: 0 found, 1 not found (also when the marketplace found no results),\n"
           "             2 the check failed or a FILE could not be read, 64 bad usage,\n"
           "             130 interrupted\n"
           "  tracked:   0 every check ran (found or not found), 2 any check failed or the\n"
           "             store cannot be read, 3 an alert fired (before 2: an \"alert:\" line\n"
           "             per alert, on stdout as text, on stderr with tsv or json), 64 an\n"
           "             unknown NAME, 75 busy with --no-wait, 130 interrupted (also while\n"
           "             waiting for the other run)\n"
           "  track, history, export: 0 done, 2 the store or FILE cannot be read or written,\n"
           "             64 bad usage or an unknown NAME\n";
}

// Takes out every --browser form before "--" so that the subcommand parsers, which do not register
// it, never see it.
ParsedArguments ParseArguments(const std::vector<std::string>& given) {
    // --browser may stand anywhere before "--", as a global option does.
    std::vector<std::string> arguments;
    bool browser = false;
    BrowserChoice choice = BrowserChoice::Either;
    bool optionsEnded = false;
    for (const std::string& argument : given) {
        // substr(10) skips the ten characters of "--browser=": "--browser=chromium" leaves
        // "chromium". A bare "--browser" leaves the choice at Either, and when it is given more
        // than once the last form wins.
        if (!optionsEnded && argument.starts_with("--browser=")) {
            const std::string_view name = std::string_view(argument).substr(10);
            if (name != "chromium" && name != "builtin") {
                return Bad("--browser= takes chromium or builtin, not '" + std::string(name) + "'");
            }
            choice = name == "chromium" ? BrowserChoice::Chromium : BrowserChoice::Builtin;
        }
        // Both forms are dropped from the list handed on, and they turn fetching through a browser
        // on.
        if (!optionsEnded && (argument == "--browser" || argument.starts_with("--browser="))) {
            browser = true;
            continue;
        }
        // The "--" itself is passed on to CLI11. A --browser after it stays in the list and so
        // becomes an unknown word or option there.
        optionsEnded = optionsEnded || argument == "--";
        arguments.push_back(argument);
    }
    ParsedArguments parsed = ParseSubcommand(arguments);
    // Errors and help come through unchanged. Only a successful parse into something other than a
    // check or tracked run is refused.
    if (browser && parsed.error.empty() && !parsed.help && !parsed.command && !parsed.tracked) {
        return Bad("--browser applies to keyword, category and tracked only");
    }
    parsed.browser = browser;
    parsed.browserChoice = choice;
    // A tracked run also gets its own copy of the setting.
    if (parsed.tracked) {
        parsed.tracked->browser = browser;
    }
    return parsed;
}

namespace {

// --help or -h anywhere, even as an option's value or after "--", gives help before any other
// check, so "track add x --help" prints help.
ParsedArguments ParseSubcommand(const std::vector<std::string>& arguments) {
    if (arguments.empty()) {
        return Bad("missing subcommand (" + std::string(kSubcommands) + ")");
    }
    for (const std::string& argument : arguments) {
        if (argument == "--help" || argument == "-h") {
            ParsedArguments parsed;
            parsed.help = true;
            return parsed;
        }
    }
    const std::string& subcommand = arguments[0];
    if (subcommand == "read") {
        return ParseRead(arguments);
    }
    if (subcommand == "keyword" || subcommand == "category") {
        return ParseCheck(arguments, 0, true);
    }
    if (subcommand == "tracked") {
        return ParseTracked(arguments);
    }
    if (subcommand == "track") {
        return ParseTrack(arguments);
    }
    if (subcommand == "history" || subcommand == "export") {
        return ParseRecords(arguments);
    }
    return Bad("unknown subcommand '" + subcommand + "' (" + std::string(kSubcommands) + ")");
}

}  // namespace

// The date has fixed places: year in 0–3, '-' at 4, month 5–6, '-' at 7, day 8–9. For example
// "2024-05-01T08:00+08:00" reads the hour at 11, the minute at 14 and a '+' at 16 with total
// length 22; the offset is 28800 seconds, and the result is midnight UTC.
std::optional<int64_t> ParseDate(std::string_view text) {
    // YYYY-MM-DD, then optionally T (or a space) HH:MM[:SS], then Z or ±HH:MM.
    auto digits = [&](std::size_t at, std::size_t count) -> std::optional<int> {
        // The range check comes before the text is read, so a short date such as "2024-5-1" or
        // "2024-05-01T08" gives nullopt instead of reading past the end.
        if (at + count > text.size()) {
            return std::nullopt;
        }
        int value = 0;
        for (std::size_t i = at; i < at + count; ++i) {
            if (text[i] < '0' || text[i] > '9') {
                return std::nullopt;
            }
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    auto at = [&](std::size_t i, char c) { return i < text.size() && text[i] == c; };
    const auto year = digits(0, 4);
    const auto month = digits(5, 2);
    const auto day = digits(8, 2);
    if (!year || !month || !day || !at(4, '-') || !at(7, '-')) {
        return std::nullopt;
    }
    // Starting from zero fields, a date alone means local midnight.
    std::tm tm{};
    tm.tm_year = *year - 1900;
    tm.tm_mon = *month - 1;
    tm.tm_mday = *day;
    std::size_t i = 10;
    // Text after the date must start with T or a space, so a zone straight after the date
    // ("2024-05-01Z") is refused.
    if (i < text.size()) {
        if (!at(i, 'T') && !at(i, ' ')) {
            return std::nullopt;
        }
        const auto hour = digits(i + 1, 2);
        const auto minute = digits(i + 4, 2);
        if (!hour || !minute || !at(i + 3, ':') || *hour > 23 || *minute > 59) {
            return std::nullopt;
        }
        tm.tm_hour = *hour;
        tm.tm_min = *minute;
        i += 6;
        // Seconds are optional; when they are present, i moves past ":SS".
        if (at(i, ':')) {
            const auto second = digits(i + 1, 2);
            if (!second || *second > 59) {
                return std::nullopt;
            }
            tm.tm_sec = *second;
            i += 3;
        }
    }
    std::optional<int> offsetSeconds;  // none: local time
    // Z is taken only as the last character. Anything after it leaves i short of the end and is
    // refused below.
    if (at(i, 'Z') && i + 1 == text.size()) {
        offsetSeconds = 0;
        ++i;
    } else if ((at(i, '+') || at(i, '-')) && text.size() == i + 6) {
        const auto hours = digits(i + 1, 2);
        const auto minutes = digits(i + 4, 2);
        if (!hours || !minutes || !at(i + 3, ':') || *hours > 23 || *minutes > 59) {
            return std::nullopt;
        }
        offsetSeconds = (*hours * 3600 + *minutes * 60) * (text[i] == '-' ? -1 : 1);
        i = text.size();
    }
    // Any text left over, or a month or day out of range, gives nullopt. A day of 31 still passes
    // here for every month.
    if (i != text.size() || *month < 1 || *month > 12 || *day < 1 || *day > 31) {
        return std::nullopt;
    }
    // A copy of the fields as given, to compare with after mktime or timegm normalises them.
    const std::tm asked = tm;
    std::tm normalised = tm;
    int64_t seconds = 0;
    if (offsetSeconds) {
        // timegm reads the fields as UTC; taking away the offset turns the local time given into
        // UTC seconds.
        seconds = static_cast<int64_t>(timegm(&normalised)) - *offsetSeconds;
    } else {
        // -1 lets mktime work out whether summer time applies at that local date.
        normalised.tm_isdst = -1;
        seconds = static_cast<int64_t>(mktime(&normalised));
    }
    // 31 February comes back as March: no such day.
    if (normalised.tm_mday != asked.tm_mday || normalised.tm_mon != asked.tm_mon) {
        // For example, 2023-02-31 comes back as 3 March, so the day and month no longer match.
        return std::nullopt;
    }
    return seconds;
}

// A page with no rows shows its kind, plus a reason unless the reason is None. Otherwise it shows
// counts, for example "page 2: 30 products (1 ad), found at 7".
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
    // The warning is added whether or not rows were read.
    if (page.listCheck == ranking::ListCheck::Differs) {
        line += "; the page showed other products than its own list reply named: check it by hand";
    }
    return line + "\n";
}

// Gives members without braces, so callers can set them inside a larger object. The fields come in
// the same order as the TSV header.
std::string OutcomeJsonMembers(const ranking::RankOutcome& outcome) {
    return "\"outcome\":" + JsonString(ranking::OutcomeName(outcome.outcome)) +
           ",\"page\":" + web::NumberToText(outcome.page) +
           ",\"position\":" + web::NumberToText(outcome.position) +
           ",\"overallRank\":" + web::NumberToText(static_cast<double>(outcome.overallRank)) +
           ",\"pageProducts\":" + web::NumberToText(outcome.pageProducts) +
           ",\"title\":" + JsonString(outcome.title) + ",\"link\":" + JsonString(outcome.link) +
           ",\"ad\":" + (outcome.ad ? "true" : "false") +
           ",\"kind\":" + JsonString(ranking::PageKindName(outcome.kind)) +
           ",\"reason\":" + JsonString(ranking::FailureReasonName(outcome.reason));
}

// Ten columns, matching OutcomeTsvCells one for one.
std::string OutcomeTsvHeader() {
    return "outcome\tpage\tposition\toverallRank\tpageProducts\ttitle\tlink\tad\tkind\treason";
}

// Title and link go through TsvEscape, since they come from the page. ad is written as yes or no.
std::string OutcomeTsvCells(const ranking::RankOutcome& outcome) {
    return std::string(ranking::OutcomeName(outcome.outcome)) + "\t" +
           web::NumberToText(outcome.page) + "\t" + web::NumberToText(outcome.position) + "\t" +
           web::NumberToText(static_cast<double>(outcome.overallRank)) + "\t" +
           web::NumberToText(outcome.pageProducts) + "\t" + TsvEscape(outcome.title) + "\t" +
           TsvEscape(outcome.link) + "\t" + std::string(YesNo(outcome.ad)) + "\t" +
           std::string(ranking::PageKindName(outcome.kind)) + "\t" +
           std::string(ranking::FailureReasonName(outcome.reason));
}

// With --browser already given, a script-shell page has no advice left, and a sign-in page only
// points to signing in; kinds not listed get no advice.
std::string WhatToDo(ranking::PageKind kind, bool browser) {
    switch (kind) {
        case ranking::PageKind::SignIn:
            return browser ? "sign in with the window's 登录京东"
                           : "sign in with the window's 登录京东, or add --browser";
        case ranking::PageKind::ScriptShell:
            return browser ? "" : "add --browser";
        case ranking::PageKind::Verification:
            return "open the window and pass the check with its 打开验证页面";
        default:
            return {};
    }
}

// JSON and TSV return from the first switch; only Text goes on to the sentences below.
std::string RenderOutcome(const ranking::RankOutcome& outcome, OutputFormat format, bool browser) {
    const std::string kind(ranking::PageKindName(outcome.kind));
    const std::string reason(ranking::FailureReasonName(outcome.reason));
    const std::string page = web::NumberToText(outcome.page);
    const std::string position = web::NumberToText(outcome.position);
    const std::string rank = web::NumberToText(static_cast<double>(outcome.overallRank));
    const std::string products = web::NumberToText(outcome.pageProducts);
    switch (format) {
        case OutputFormat::Json:
            return "{" + OutcomeJsonMembers(outcome) + "}\n";
        case OutputFormat::Tsv:
            return OutcomeTsvHeader() + "\n" + OutcomeTsvCells(outcome) + "\n";
        case OutputFormat::Text:
            break;
    }
    switch (outcome.outcome) {
        case Outcome::Found:
            // For example "found on page 2 at position 7 (overall rank 37, 30 products on the
            // page)", then the title and the link, each on its own line.
            return "found on page " + page + " at position " + position + " (overall rank " + rank +
                   ", " + products + " products on the page" + (outcome.ad ? ", an ad" : "") +
                   ")\n" + outcome.title + "\n" + outcome.link + "\n";
        case Outcome::NotFound:
            if (outcome.kind == ranking::PageKind::NoResults) {
                return "not found: the marketplace found no results on page " + page + "\n";
            }
            // After more than one page read, `page` is used as the count of pages walked, as in
            // "not found within 5 pages".
            return outcome.pagesRead > 1 ? "not found within " + page + " pages\n"
                                         : "not found on page " + page + "\n";
        case Outcome::Stopped:
            return "stopped after page " + page + ", not found so far\n";
        case Outcome::Failed: {
            const std::string advice = WhatToDo(outcome.kind, browser);
            // The reason's parentheses are left out when its name is empty, and the advice line is
            // left out when WhatToDo gives none.
            return "the check failed on page " + page + ": " + kind +
                   (reason.empty() ? "" : " (" + reason + ")") + "\n" +
                   (advice.empty() ? "" : advice + "\n");
        }
    }
    // Reached only when the outcome holds a value outside the four enumerators.
    return "\n";
}

// A stopped walk gives the interrupted status, the same as a check broken off by the user.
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
    // A value outside the enumerators counts as a failed check.
    return kExitFailed;
}

}  // namespace velmora::cli
