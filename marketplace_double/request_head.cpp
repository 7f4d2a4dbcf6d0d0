/*
 * Splits a raw request head into lines, reads the method, target and version from the request
 * line, and splits the target into path and query. It then reads header fields in order, joining
 * folded continuation lines onto the field before them. Any malformed line rejects the whole head
 * rather than being skipped.
 */
#include "marketplace_double/request_head.h"

#include <vector>

namespace velmora::testing {
namespace {

constexpr std::string_view kBlanks = " \t";

// Returns an empty view when the text is all spaces and TABs; "  x\t" gives "x".
std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

// Cuts at each LF and drops one CR before it, then removes trailing empty lines, so the blank line
// ending the head never reaches the header loop, which reads each line's first character.
std::vector<std::string_view> SplitLines(std::string_view head) {
    std::vector<std::string_view> lines;
    while (!head.empty()) {
        const auto end = head.find('\n');
        std::string_view line = head.substr(0, end);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        if (end == std::string_view::npos) {
            break;
        }
        head.remove_prefix(end + 1);
    }
    while (!lines.empty() && lines.back().empty()) {
        lines.pop_back();
    }
    return lines;
}

}  // namespace

TargetParts SplitTarget(std::string_view target) {
    std::string_view rest = target;
    if (rest.empty() || rest.front() != '/') {
        const auto scheme = rest.find("://");
        if (scheme == std::string_view::npos) {
            return {std::string(target), {}};
        }
        rest.remove_prefix(scheme + 3);
        const auto pathStart = rest.find_first_of("/?");
        rest = pathStart == std::string_view::npos ? std::string_view{} : rest.substr(pathStart);
    }
    const auto question = rest.find('?');
    const std::string_view path = rest.substr(0, question);
    TargetParts parts;
    parts.path = path.empty() ? std::string("/") : std::string(path);
    if (question != std::string_view::npos) {
        parts.query = std::string(rest.substr(question + 1));
    }
    return parts;
}

std::optional<ReceivedRequest> ParseRequestHead(std::string_view head) {
    const std::vector<std::string_view> lines = SplitLines(head);
    if (lines.empty()) {
        return std::nullopt;
    }

    ReceivedRequest request;
    request.head = std::string(head);
    const std::string_view requestLine = lines.front();
    const auto firstSpace = requestLine.find(' ');
    // Taking the first and last spaces lets a target hold spaces, so "GET /a b HTTP/1.1" gives
    // target "/a b"; a line with a single space fails because both finds agree.
    const auto lastSpace = requestLine.rfind(' ');
    if (firstSpace == std::string_view::npos || lastSpace == firstSpace) {
        return std::nullopt;
    }
    request.method = std::string(requestLine.substr(0, firstSpace));
    request.target = std::string(requestLine.substr(firstSpace + 1, lastSpace - firstSpace - 1));
    request.version = std::string(requestLine.substr(lastSpace + 1));
    if (request.method.empty() || request.target.empty() || !request.version.starts_with("HTTP/")) {
        return std::nullopt;
    }
    TargetParts parts = SplitTarget(request.target);
    request.path = std::move(parts.path);
    request.query = std::move(parts.query);

    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (line.front() == ' ' || line.front() == '\t') {
            // Obsolete line folding continues the previous field's value.
            if (request.headers.empty()) {
                return std::nullopt;
            }
            request.headers.back().second += ' ';
            request.headers.back().second += Trim(line);
            continue;
        }
        const auto colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0) {
            return std::nullopt;
        }
        request.headers.emplace_back(std::string(line.substr(0, colon)),
                                     std::string(Trim(line.substr(colon + 1))));
    }
    return request;
}

}  // namespace velmora::testing
