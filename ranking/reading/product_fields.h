// A product's title and link as a shopper reads and follows them, made in one
// place so that the lists, matching, the store, exports and velmora-check read
// all see the same text whichever reading found the product.
#pragma once

#include <string>
#include <string_view>

namespace velmora::ranking {

// The product name a shopper reads in the markup of a name link: tags dropped
// (a <br> reads as a space), badges and promotional words beside the name
// (any element of class p-tag or promo-words) left out with their text, TAB
// characters deleted, character references decoded (an unknown or malformed one
// stays as written), every run of white space (line breaks, no-break spaces)
// one space, none at either end. Always valid UTF-8.
std::string ProductTitle(std::string_view markup);

// The same title written in an attribute (a title or an image's alt): its
// value is text, never markup, and reads as the name link's text would,
// TAB characters deleted, references decoded, white space folded.
std::string ProductTitleOfAttribute(std::string_view value);

// A product's link as a browser follows it: any tags in it stripped and
// character references decoded ("&amp;" is "&"); its white space stays, since a
// link is no text to read. Always valid UTF-8.
std::string ProductLink(std::string_view href);

}  // namespace velmora::ranking
