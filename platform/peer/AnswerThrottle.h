#pragma once

// How many search answers a host gives: a few a second to each address and a bounded number in
// all. A query is small and its answer larger, and a query's sender address can be forged, so an
// unthrottled host would multiply a flood onto a third party. A player's search sends one query
// every second or so and is answered.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <unordered_map>

class AnswerThrottle
{
  public:
    using Clock = std::chrono::steady_clock;

    static constexpr double kPerAddressBurst = 4;
    static constexpr double kPerAddressRate = 2; // a second
    static constexpr double kTotalBurst = 64;
    static constexpr double kTotalRate = 32;
    static constexpr std::size_t kMaxAddresses = 1024;

    // True when a query from this address may be answered now; spends the answer.
    bool Allow(std::uint32_t ip, std::uint16_t port, Clock::time_point now)
    {
        Refill(m_total, kTotalBurst, kTotalRate, now);
        std::uint64_t key = (static_cast<std::uint64_t>(ip) << 16) | port;
        auto it = m_addresses.find(key);
        if (it == m_addresses.end()) {
            if (m_addresses.size() >= kMaxAddresses)
                Forget(now);
            if (m_addresses.size() >= kMaxAddresses)
                return false;
            it = m_addresses.emplace(key, Bucket{kPerAddressBurst, now}).first;
        }
        Refill(it->second, kPerAddressBurst, kPerAddressRate, now);
        if (it->second.tokens < 1 || m_total.tokens < 1)
            return false;
        it->second.tokens -= 1;
        m_total.tokens -= 1;
        return true;
    }

  private:
    struct Bucket
    {
        double tokens = 0;
        Clock::time_point at;
    };

    static void Refill(Bucket& b, double burst, double rate, Clock::time_point now)
    {
        double seconds = std::chrono::duration<double>(now - b.at).count();
        if (seconds > 0)
            b.tokens = std::min(burst, b.tokens + seconds * rate);
        b.at = now;
    }

    // An address whose bucket has filled again is the same as one never seen.
    void Forget(Clock::time_point now)
    {
        for (auto it = m_addresses.begin(); it != m_addresses.end();) {
            Refill(it->second, kPerAddressBurst, kPerAddressRate, now);
            it = it->second.tokens >= kPerAddressBurst ? m_addresses.erase(it) : std::next(it);
        }
    }

    Bucket m_total{kTotalBurst, Clock::time_point{}};
    std::unordered_map<std::uint64_t, Bucket> m_addresses;
};
