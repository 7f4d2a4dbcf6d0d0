// What the marketplace of today remembers about its shoppers: who has signed in,
// and when each last opened a result page, so that a client opening them faster
// than a person does is asked to prove it is one.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>

namespace velmora::demo {

// The clocks the rules read, passed in so that tests step time instead of waiting:
// `now` measures the time between loads, `date` is the calendar that cookies
// expire by.
struct TodayClock {
    std::function<std::chrono::steady_clock::time_point()> now = [] {
        return std::chrono::steady_clock::now();
    };
    std::function<std::chrono::system_clock::time_point()> date = [] {
        return std::chrono::system_clock::now();
    };
};

// A signed-in session lasts this long, as the session cookie says.
inline constexpr std::chrono::hours kSessionLength{24};

// Sessions the passport host has started; safe to use from several threads.
class SignInSessions {
  public:
    SignInSessions();

    // Starts a session for `user` at `date`; returns its token, 32 hex digits.
    std::string Start(std::string user, std::chrono::system_clock::time_point date);
    // The user of a session that was started and has neither expired nor ended.
    std::optional<std::string> UserOf(std::string_view token,
                                      std::chrono::system_clock::time_point date) const;
    void End(std::string_view token);

  private:
    struct Session {
        std::string user;
        std::chrono::system_clock::time_point expires;
    };

    mutable std::mutex mutex_;
    std::map<std::string, Session, std::less<>> sessions_;
    std::mt19937_64 random_;
};

// Two result page loads from one client less than this apart: the second is
// answered with a verification page.
inline constexpr std::chrono::milliseconds kShortestLoadGap{1000};

// Notes when each client last loaded a result page; safe to use from several threads.
class LoadWatch {
  public:
    // Notes a load by `client` at `now`, whatever it is answered with; true when it
    // came less than kShortestLoadGap after that client's load before.
    bool TooSoon(const std::string& client, std::chrono::steady_clock::time_point now);
    void Forget(const std::string& client);

  private:
    std::mutex mutex_;
    std::map<std::string, std::chrono::steady_clock::time_point, std::less<>> lastLoad_;
};

}  // namespace velmora::demo
