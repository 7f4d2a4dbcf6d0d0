// Seeing the result page's own list replies, to check the cards read from the
// rendered page against them. Today's search page builds its cards from
// replies of the marketplace's list service, thirty products a call; a script
// run in the page before the page's own copies each such reply's SKUs aside,
// and a second script hands them over when the page is read. The cards stay
// the source of the ranking: a reply is only the page's word on what it meant
// to show, so a difference is reported, never used to mend the list.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::browser {

// Run at document creation in the page's own world (its fetch and
// XMLHttpRequest are the ones to watch), before any script of the page.
std::string ListReplyCaptureScript();

// Evaluated in the page's own world when the page is read: the SKUs of the
// replies seen, in the order of the pages they were asked for, as text
// ("100012043978,100008348542"); null when no list reply was seen.
std::string ListedSkusScript();

// The SKUs of ListedSkusScript's answer; an entry that is not all digits
// (the page's text, not ours) is dropped, so a tampered answer can make the
// check fail but never feed anything else.
std::vector<std::string> ParseListedSkus(std::string_view answer);

}  // namespace velmora::browser
