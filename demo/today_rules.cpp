/*
 * Keeps signed-in sessions as random tokens mapped to a user and an expiry time, and notes each
 * client's last result page load so that loads coming too fast can be flagged. Each class guards
 * its map with its own mutex, which every method holds for its whole body. Callers pass the time
 * in, so expiry and load gaps depend only on the values they give.
 */
#include "demo/today_rules.h"

#include <utility>

namespace velmora::demo {

// Seeded once from std::random_device; every token drawn later comes from this one generator.
SignInSessions::SignInSessions() : random_(std::random_device{}()) {}

std::string SignInSessions::Start(std::string user, std::chrono::system_clock::time_point date) {
    constexpr std::string_view kHex = "0123456789abcdef";
    const std::lock_guard lock(mutex_);
    // Sessions past their day are dropped here, so signing in again and again
    // does not make the list grow without end.
    std::erase_if(sessions_, [&](const auto& entry) { return entry.second.expires <= date; });
    std::string token;
    // Two 64-bit draws of 16 hex digits each make the 32-digit token: each digit takes the low
    // four bits, then the bits shift right by four. A token that already names a stored session is
    // drawn again.
    do {
        token.clear();
        for (int part = 0; part < 2; ++part) {
            std::uint64_t bits = random_();
            for (int digit = 0; digit < 16; ++digit, bits >>= 4) {
                token += kHex[bits & 0x0F];
            }
        }
    } while (sessions_.contains(token));
    sessions_.emplace(token, Session{std::move(user), date + kSessionLength});
    return token;
}

std::optional<std::string> SignInSessions::UserOf(
    std::string_view token, std::chrono::system_clock::time_point date) const {
    const std::lock_guard lock(mutex_);
    const auto found = sessions_.find(token);
    if (found == sessions_.end() || found->second.expires <= date) {
        return std::nullopt;
    }
    return found->second.user;
}

void SignInSessions::End(std::string_view token) {
    const std::lock_guard lock(mutex_);
    if (const auto found = sessions_.find(token); found != sessions_.end()) {
        sessions_.erase(found);
    }
}

bool LoadWatch::TooSoon(const std::string& client, std::chrono::steady_clock::time_point now) {
    const std::lock_guard lock(mutex_);
    const auto [entry, first] = lastLoad_.try_emplace(client, now);
    if (first) {
        return false;
    }
    const auto gap = now - std::exchange(entry->second, now);
    return gap < kShortestLoadGap;
}

void LoadWatch::Forget(const std::string& client) {
    const std::lock_guard lock(mutex_);
    lastLoad_.erase(client);
}

}  // namespace velmora::demo
