// Two aids for code that must finish its work whatever is thrown. The library throws only for want of memory.

#pragma once

#include <utility>

namespace Quill {

/// Calls a function when the scope ends, by whichever way.
template <class Function>
class ScopeExit
{
public:
    explicit ScopeExit(Function function) : _function(std::move(function)) {}
    ~ScopeExit() { _function(); }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    Function _function;
};

/// Runs a step whose failure must not keep the next one from running.
template <class Function>
void BestEffort(Function&& step) noexcept
{
    try
    {
        step();
    }
    catch (...)
    {
        // Nobody is there to be told, and there is nothing else to try.
    }
}

} // namespace Quill
