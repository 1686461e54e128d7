// The way of a finished pack to the backend, for facts and telemetry alike: compression, the senders that the sessions
// register, and a short queue. One pack is in flight at a time. Everything here runs on the game's thread.

#pragma once

#include "quill_os/quill_log.h"
#include "quill_os/quill_memory.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <span>
#include <string>
#include <utility>

namespace Quill {

/// Sets `compressed` to a zlib stream of `bytes`, whatever their size, and returns 0. On failure it logs an assertion,
/// leaves `compressed` empty and returns zlib's code.
int CompressBlob(std::span<const std::byte> bytes, std::string& compressed);

template <class PackType>
class PackSender
{
public:
    using Pack = PackType;
    using Completion = std::function<void()>;

    virtual ~PackSender() = default;

    /// True when an upload could start now.
    virtual bool IsReady() const = 0;

    /// Returns 0 when the upload has started. The sender may then move the pack's contents away, and calls `done` once
    /// when the upload has ended, well or badly: possibly inside this call, never after it has been removed. Any other
    /// result, or an exception, is a refusal and must leave the pack as it is.
    virtual uint32_t Send(Pack& pack, Completion done) = 0;
};

/// What a stream logs about its queue. The first two take the number of queued packs.
struct PackQueueLines
{
    const char* queued;
    const char* removed;
    const char* dropped;
};

template <class Sender>
class PackUploader
{
public:
    using Pack = typename Sender::Pack;

    static constexpr std::size_t MAX_QUEUED_PACKS = 11;

    explicit PackUploader(const PackQueueLines& lines) : _lines(lines) { _queue.reserve(MAX_QUEUED_PACKS); }

    /// The sender is not owned, and removes itself before it is destroyed.
    void AddSender(Sender* sender) { _senders.push_back(sender); }

    void RemoveSender(Sender* sender)
    {
        if (const auto found = std::ranges::find(_senders, sender); found != _senders.end())
            _senders.erase(found);
    }

    /// In the order of their registration.
    const Vector<Sender*>& GetSenders() const { return _senders; }

    bool IsAnySenderReady() const { return std::ranges::any_of(_senders, &Sender::IsReady); }

    /// Offers a new pack at once if it can, and drops it if every sender refuses it. Otherwise it queues the pack.
    void AddPack(Pack pack)
    {
        if (CanSend() && Offer(pack) != Answer::NO_MEMORY)
            return;

        if (_queue.size() >= MAX_QUEUED_PACKS)
        {
            q3l_log(_lines.dropped);
            _queue.erase(_queue.begin());
        }
        _queue.push_back(std::move(pack));
        q3l_log(_lines.queued, static_cast<int>(_queue.size()));
    }

    /// Offers the newest queued pack, which stays queued if no sender takes it.
    void SendFromQueue()
    {
        if (_queue.empty() || !CanSend())
            return;

        // Out of the queue for the offer, because a sender can reach the game, which may flush and so queue more.
        Pack pack = std::move(_queue.back());
        _queue.pop_back();
        if (Offer(pack) == Answer::TAKEN)
            q3l_log(_lines.removed, static_cast<int>(_queue.size()));
        else
            _queue.push_back(std::move(pack));
    }

private:
    enum class Answer
    {
        TAKEN,
        REFUSED,
        /// A sender has thrown, and may well take the pack another time.
        NO_MEMORY,
    };

    bool CanSend() const { return !_in_flight && IsAnySenderReady(); }

    void OnPackDone() { _in_flight = false; }

    /// Asks every sender, ready or not, until one takes the pack.
    Answer Offer(Pack& pack)
    {
        // Marked beforehand, because the completion can run inside Send().
        _in_flight = true;
        Answer answer = Answer::REFUSED;
        for (std::size_t index = 0; index < _senders.size(); ++index)
        {
            try
            {
                if (_senders[index]->Send(pack, [this] { OnPackDone(); }) == 0)
                    return Answer::TAKEN;
            }
            catch (const std::exception&)
            {
                answer = Answer::NO_MEMORY;
            }
        }
        _in_flight = false;
        return answer;
    }

    PackQueueLines _lines;
    Vector<Sender*> _senders;
    /// Oldest first.
    Vector<Pack> _queue;
    bool _in_flight = false;
};

} // namespace Quill
