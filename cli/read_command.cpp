#include "cli/read_command.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include "cli/check_command.h"
#include "web/files.h"
#include "web/regex_object.h"
#include "web/text.h"

namespace velmora::cli {
namespace {

// The file's bytes, or why they could not be had: only a regular file is read
// (a pipe without a writer or a terminal is refused at once rather than
// waited on), and no more than a result page can be.
std::optional<std::string> FileBytes(const std::string& name, std::string& why) {
    web::FileRead read = web::ReadRegularFile(name, kMaxSavedPageBytes);
    if (read.problem == web::ReadProblem::TooLarge) {
        why = "larger than a result page can be";
        return std::nullopt;
    }
    if (!read.ok()) {
        why = read.reason;
        return std::nullopt;
    }
    return std::move(read.bytes);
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
        // No page's text, in any encoding the marketplace uses, holds a NUL
        // byte; a program or an image does, and the product pattern may
        // still find something in it.
        const bool binary = bytes->find('\0') != std::string::npos;
        const ranking::SavedPageReading reading =
            binary ? ranking::SavedPageReading{ranking::PageKind::Unreadable,
                                               ranking::FailureReason::None,
                                               {}}
                   : ranking::ReadSavedPage(re, ranking::SavedPageText(*bytes));
        if (files.size() > 1) {
            out << "file: " << name << "\n";
        }
        out << RenderSavedPage(reading);
        if (binary) {
            err << "velmora-check: " << name << ": binary data, not a saved page\n";
        } else if (reading.reason != ranking::FailureReason::None) {
            err << "velmora-check: " << name << ": " << ranking::FailureReasonName(reading.reason)
                << "\n";
        }
    }
    out.flush();
    return status;
}

}  // namespace velmora::cli
