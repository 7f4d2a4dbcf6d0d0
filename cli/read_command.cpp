#include "cli/read_command.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>

#include "cli/check_command.h"
#include "web/regex_object.h"
#include "web/text.h"

namespace velmora::cli {
namespace {

// The file's bytes, or why they could not be had.
std::optional<std::string> FileBytes(const std::string& name, std::string& why) {
    std::ifstream file(name, std::ios::binary);
    if (!file) {
        why = std::strerror(errno);
        return std::nullopt;
    }
    std::string bytes;
    char buffer[65536];
    while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
        bytes.append(buffer, static_cast<std::size_t>(file.gcount()));
        if (bytes.size() > kMaxSavedPageBytes) {
            why = "larger than a result page can be";
            return std::nullopt;
        }
    }
    if (file.bad()) {
        why = "read error";
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

std::string RenderSavedPage(const ranking::SavedPageReading& reading) {
    std::string text = "kind: " + std::string(ranking::PageKindName(reading.kind)) + "\n";
    text += "position\tsku\tad\ttitle\n";
    int position = 0;
    for (const ranking::MarkupProduct& product : reading.products) {
        text += product.side ? std::string("side") : web::NumberToText(++position);
        text += "\t" + TsvEscape(product.sku) + "\t" + (product.ad ? "yes" : "no") + "\t" +
                TsvEscape(product.title) + "\n";
    }
    return text;
}

int ReadSavedPages(const std::vector<std::string>& files, std::ostream& out, std::ostream& err) {
    int status = kExitFound;
    web::RegexObject re;
    for (const std::string& name : files) {
        std::string why;
        const auto bytes = FileBytes(name, why);
        if (!bytes) {
            err << "velmora-check: cannot read " << name << ": " << why << "\n";
            status = kExitFailed;
            continue;
        }
        const ranking::SavedPageReading reading =
            ranking::ReadSavedPage(re, ranking::SavedPageText(*bytes));
        if (files.size() > 1) {
            out << "file: " << name << "\n";
        }
        out << RenderSavedPage(reading);
        if (reading.reason != ranking::FailureReason::None) {
            err << "velmora-check: " << name << ": " << ranking::FailureReasonName(reading.reason)
                << "\n";
        }
    }
    out.flush();
    return status;
}

}  // namespace velmora::cli
