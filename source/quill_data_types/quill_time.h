// The backend's times as milliseconds. Whatever it sends, the result saturates and never wraps.

#pragma once

#include <google/protobuf/timestamp.pb.h>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace Quill {

constexpr int64_t MS_PER_SECOND = 1000;

constexpr int64_t SaturatingAdd(int64_t first, int64_t second)
{
    using Limits = std::numeric_limits<int64_t>;
    return second >= 0 ? std::min(first, Limits::max() - second) + second
                       : std::max(first, Limits::min() - second) + second;
}

constexpr int64_t SecondsToMs(int64_t seconds)
{
    using Limits = std::numeric_limits<int64_t>;
    if (seconds > Limits::max() / MS_PER_SECOND)
        return Limits::max();
    if (seconds < Limits::min() / MS_PER_SECOND)
        return Limits::min();
    return seconds * MS_PER_SECOND;
}

/// Since 1970; parts of a millisecond are dropped.
inline int64_t ToMs(const google::protobuf::Timestamp& time)
{
    constexpr int32_t NS_PER_MS = 1'000'000;
    return SaturatingAdd(SecondsToMs(time.seconds()), time.nanos() / NS_PER_MS);
}

} // namespace Quill
