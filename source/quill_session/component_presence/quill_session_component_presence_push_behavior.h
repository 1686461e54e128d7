// The three small pieces from which the party and the matchmaking records of presence are built: a function that the
// game may or may not have set, a coalescing sender of one value that the game may set as often as it likes, and the
// operations that wait for a result that the backend pushes.
//
// Everything here runs on the game's thread and takes no lock.

#pragma once

#include "quill_os/quill_clock.h"
#include "quill_os/quill_log.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace Quill {

/// A function that may be empty, with a fallback that does nothing.
template <class Signature>
struct CallbackPair
{
    using Function = std::function<Signature>;

    CallbackPair() = default;
    explicit CallbackPair(Function function) : callback(std::move(function)) {}

    /// Runs a copy, so that the function may replace or drop the pair's own.
    template <class... Arguments>
    void Call(Arguments&&... arguments) const
    {
        if (const Function running = callback ? callback : fallback)
            running(std::forward<Arguments>(arguments)...);
    }

    Function callback;
    Function fallback = [](auto&&...) {};
};

/// One value that the game sets and the backend confirms by push. Only the latest value is sent, and never twice
/// within 1000 ms.
template <class T>
class Requester
{
public:
    static constexpr int64_t SEND_INTERVAL_MS = 1000;

    using Sender = std::function<void(Requester&)>;

    explicit Requester(Sender send) : sender(std::move(send))
    {
        // The name is what the assertion line shows.
        const Sender& r = sender;
        Q3L_ASSERT_MESSAGE((r != nullptr), "requester mustn't be `nullptr`");
    }

    /// Marks the value to be sent, unless it is the one wanted already and the backend has confirmed no other since.
    void SetWanted(T value)
    {
        if (value == wanted && !confirmedOther)
            return;
        wanted = std::move(value);
        dirty = true;
        confirmedOther = false;
    }

    /// Sends the wanted value once more than SEND_INTERVAL_MS have passed since the last send. The value counts as
    /// sent whatever the sender did with it.
    void SendIfDue()
    {
        if (!dirty)
            return;
        const int64_t now = OsGetSignedTickCount();
        if (lastSendTick + SEND_INTERVAL_MS >= now)
            return;
        lastSendTick = now;
        if (sender)
            sender(*this);
        dirty = false;
    }

    /// The value as the backend reports it.
    void Confirm(T value)
    {
        confirmed = std::move(value);
        confirmedOther = confirmed != wanted;
    }

    /// Forgets both values; the time of the last send stays.
    void Clear()
    {
        wanted = T();
        confirmed = T();
        dirty = false;
        confirmedOther = false;
    }

    const T& GetWanted() const { return wanted; }
    const T& GetConfirmed() const { return confirmed; }
    bool IsDirty() const { return dirty; }

private:
    T wanted{};
    T confirmed{};
    bool dirty = false;
    /// The backend has confirmed a value other than the wanted one since that was set, so setting it again sends it.
    bool confirmedOther = false;
    int64_t lastSendTick = 0;
    Sender sender;
};

/// Operations that wait for a result that the backend pushes, by the id under which they wait. A result may come
/// before the operation has registered: it is then kept, with what it carried, for the registration to deliver.
/// Each operation completes once: its entry is taken out as its result is handed over.
template <class Result>
class CorrelationRegistry
{
public:
    using Pair = CallbackPair<void(Result)>;

    /// `tag` leads every error line, and is a constant.
    explicit CorrelationRegistry(const char* line_tag) : tag(line_tag) {}

    /// Waits for the id's result. When a push has brought it already, gives that result and keeps no entry: the caller
    /// completes the operation with it.
    std::optional<Result> Register(const std::string& id, Pair pair)
    {
        if (entries.contains(id))
            q3l_log(TaggedFormat(tag, ",ERROR: on get correlation id, id '%s' already exists!").c_str(), id.c_str());

        const auto early = std::ranges::find(processed, id, &Processed::first);
        if (early == processed.end())
        {
            entries.insert_or_assign(id, std::move(pair));
            return std::nullopt;
        }
        q3l_log(TaggedFormat(tag, ",ERROR: correlation id '%s' already processed in push update.").c_str(), id.c_str());
        entries.erase(id);
        Result result = std::move(early->second);
        processed.erase(early);
        return result;
    }

    /// Takes out the id's entry. One that nobody waits for yet is kept with its result when `remember` is set.
    std::optional<Pair> Complete(const std::string& id, bool remember, const Result& result)
    {
        if (const auto entry = entries.find(id); entry != entries.end())
        {
            Pair pair = std::move(entry->second);
            entries.erase(entry);
            return pair;
        }
        if (remember)
        {
            q3l_log(TaggedFormat(tag, ",ERROR: on get correlation result, id '%s' is not exist!").c_str(), id.c_str());
            processed.emplace_back(id, result);
        }
        return std::nullopt;
    }

    /// Whether an operation waits for the id's result.
    bool IsPending(const std::string& id) const { return entries.contains(id); }
    /// How many results came before their operation registered.
    std::size_t CountEarly() const { return processed.size(); }

private:
    using Processed = std::pair<std::string, Result>;

    const char* tag;
    std::map<std::string, Pair> entries;
    /// In the order of their arrival.
    std::list<Processed> processed;
};

} // namespace Quill
