// The benchmarks' checks: 50 tracked products checked daily from 2020 on,
// mostly found and drifting over the pages, now and then not found or failed.
#pragma once

#include <cstdint>
#include <string>

#include "ranking/rank_request.h"
#include "tracking/check_store.h"

namespace velmora::bench {

inline constexpr int kTracked = 50;
inline constexpr int64_t kFirstDay = 1577836800;  // 2020-01-01T00:00:00Z

// The tracked check of `product`: its SKU on the keyword's first ten pages.
inline ranking::RankRequest RequestOf(int product) {
    ranking::RankRequest request;
    request.keyword = "磁吸手机壳 款式" + std::to_string(product);
    request.match = ranking::MatchKind::Sku;
    request.condition = std::to_string(100012043000 + product);
    request.mode = ranking::RankMode::Walk;
    request.pageCount = 10;
    return request;
}

// One day's check of one product: mostly found, drifting over the pages;
// now and then not found within the pages or failed.
inline tracking::CheckRecord DailyCheck(int product, int day) {
    tracking::CheckRecord record;
    record.time =
        tracking::CheckTime{kFirstDay + int64_t{day} * 86400 + 7 * 3600 + product * 20, 8 * 3600};
    record.frontEnd = tracking::FrontEnd::Tracked;
    record.request = RequestOf(product);
    record.pageProducts = 60;
    record.kind = "products";
    const int roll = (day * 31 + product * 17) % 100;
    if (roll < 4) {
        record.outcome = ranking::Outcome::NotFound;
        record.page = 10;
        record.pagesRead = 10;
    } else if (roll < 6) {
        record.outcome = ranking::Outcome::Failed;
        record.page = 1 + roll % 3;
        record.pagesRead = record.page;
        record.pageProducts = 0;
        record.kind = "failed";
        record.reason = "timeout";
    } else {
        record.outcome = ranking::Outcome::Found;
        record.overallRank = 1 + (day * 7 + product * 13) % 300;
        record.page = static_cast<int32_t>((record.overallRank - 1) / 60 + 1);
        record.position = static_cast<int>((record.overallRank - 1) % 60 + 1);
        record.pagesRead = record.page;
        // The seller rewrites the title about once a quarter.
        record.title = "【新品】磁吸手机壳 适用于 iPhone 15 Pro 全包防摔 透明磨砂 款式" +
                       std::to_string(product) + " 第" + std::to_string(day / 90) + "版";
        record.link = "https://item.jd.com/" + std::to_string(100012043000 + product) + ".html";
        record.ad = roll % 10 == 0;
    }
    record.pageText = std::to_string(record.page);
    return record;
}

// The pages a check read, as the engine lists them: 60 products a page up to
// the page read last, competitors shifting a little from day to day.
inline void ListPages(tracking::CheckRecord& record, int product, int day) {
    const int pages = record.outcome == ranking::Outcome::Failed ? 0 : record.pagesRead;
    for (int page = 1; page <= pages; ++page) {
        for (int position = 1; position <= 60; ++position) {
            const int64_t rank = int64_t{page - 1} * 60 + position;
            if (record.outcome == ranking::Outcome::Found && rank == record.overallRank) {
                record.listed.push_back({page, position, rank, record.request.condition,
                                         record.title, record.ad.value_or(false)});
                continue;
            }
            // Neighbours trade places every few days.
            const int other = static_cast<int>((rank + (day / 3 + product) % 7) % 400);
            record.listed.push_back({page, position, rank, std::to_string(200000000000 + other),
                                     "竞品手机壳 第" + std::to_string(other) + "款 防摔 透明",
                                     other % 23 == 0});
        }
    }
}

}  // namespace velmora::bench
