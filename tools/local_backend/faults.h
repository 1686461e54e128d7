// A seeded chooser of faults, for a backend that misbehaves at random but the same way for the same seed.

#pragma once

#include "local_backend/answer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace LocalBackend {

/// Plans the answers that no test has claimed: some leave as they are, others are held and let go later and in another
/// order, fail with a random status, are cut or truncated, have bytes changed, or are replaced by garbage.
class Faults
{
public:
    explicit Faults(uint64_t seed);

    /// Plans the answer of a call that has just arrived. Among the answers held so far, some are now due: `release`
    /// takes each, to let it go once the backend's lock is no longer held.
    void Plan(const std::shared_ptr<Exchange>& exchange, const std::function<void(std::shared_ptr<Exchange>)>& release);

    /// Every answer that is still held.
    std::vector<std::shared_ptr<Exchange>> TakeHeld();

private:
    uint32_t Below(uint32_t bound);

    std::mt19937_64 _random;
    std::vector<std::shared_ptr<Exchange>> _held;
};

/// Ends a hold that a plan has made.
void ReleaseHeld(Exchange& exchange);

} // namespace LocalBackend
