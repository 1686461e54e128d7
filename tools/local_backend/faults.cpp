// The faults' chances, and how each changes a plan.

#include "local_backend/faults.h"

#include <string>
#include <utility>

namespace LocalBackend {

namespace {

/// Out of 100 answers.
constexpr uint32_t PERCENT = 100;
constexpr uint32_t HELD = 12;
constexpr uint32_t FAILED = 5;
constexpr uint32_t CUT = 2;
constexpr uint32_t TRUNCATED = 2;
constexpr uint32_t GARBLED = 2;
constexpr uint32_t RAW = 2;

/// The codes of the call protocol, but success.
constexpr uint32_t LAST_STATUS = 16;
constexpr uint32_t MAX_GARBLED_BYTES = 3;
constexpr uint32_t MAX_GARBAGE_SIZE = 64;
/// Of the answers held, one in this many is let go at each arrival.
constexpr uint32_t RELEASE_CHANCE = 3;

} // namespace

Faults::Faults(uint64_t seed) : _random(seed) {}

uint32_t Faults::Below(uint32_t bound)
{
    return static_cast<uint32_t>(_random() % bound);
}

void Faults::Plan(const std::shared_ptr<Exchange>& exchange,
                  const std::function<void(std::shared_ptr<Exchange>)>& release)
{
    // Those held longest are not always first to go, so answers are reordered.
    for (std::size_t index = 0; index < _held.size();)
    {
        if (Below(RELEASE_CHANCE) == 0)
        {
            release(std::move(_held[index]));
            _held.erase(_held.begin() + static_cast<std::ptrdiff_t>(index));
        }
        else
            ++index;
    }

    uint32_t roll = Below(PERCENT);
    const auto chosen = [&roll](uint32_t chance) { return roll < chance || (roll -= chance, false); };
    if (chosen(HELD))
    {
        exchange->ChangePlan([](LocalBackend::Plan& plan) { plan.is_held = true; });
        _held.push_back(exchange);
    }
    else if (chosen(FAILED))
    {
        const Status status{1 + Below(LAST_STATUS), "a planned fault"};
        exchange->ChangePlan([&](LocalBackend::Plan& plan) { plan.failure = status; });
    }
    else if (chosen(CUT))
        exchange->ChangePlan([](LocalBackend::Plan& plan) { plan.is_cut = true; });
    else if (chosen(TRUNCATED))
        exchange->ChangePlan([](LocalBackend::Plan& plan) { plan.is_truncated = true; });
    else if (chosen(GARBLED))
    {
        // Chosen now, so that the seed alone decides them: each as a share of the response's length, and a mask.
        std::vector<std::pair<uint64_t, char>> changes(1 + Below(MAX_GARBLED_BYTES));
        for (auto& [where, mask] : changes)
            where = _random(), mask = static_cast<char>(1 + Below(UINT8_MAX));
        exchange->ChangePlan([&](LocalBackend::Plan& plan) {
            plan.edits.emplace_back([changes](std::string& bytes) {
                for (const auto& [where, mask] : changes)
                {
                    if (!bytes.empty())
                    {
                        char& byte = bytes[where % bytes.size()];
                        byte = static_cast<char>(byte ^ mask);
                    }
                }
            });
        });
    }
    else if (chosen(RAW))
    {
        std::string garbage(Below(MAX_GARBAGE_SIZE + 1), '\0');
        for (char& byte : garbage)
            byte = static_cast<char>(Below(UINT8_MAX + 1));
        exchange->ChangePlan([&](LocalBackend::Plan& plan) { plan.raw = std::move(garbage); });
    }
}

std::vector<std::shared_ptr<Exchange>> Faults::TakeHeld()
{
    return std::exchange(_held, {});
}

void ReleaseHeld(Exchange& exchange)
{
    exchange.ChangePlan([](LocalBackend::Plan& plan) { plan.is_held = false; });
}

} // namespace LocalBackend
