// Realistic marketplace pages for the benchmarks, built the same way each run.
#pragma once

#include <string>

namespace velmora::bench {

// One marketplace result page of about 357 KB: `products` name blocks among
// the scripts, pictures and decoys that make up the bulk of a real page.
std::string MarketplacePage(int products, int firstSku);

// One user page: two marketplace pages of 30 products each, joined (~714 KB).
const std::string& UserPage();

}  // namespace velmora::bench
