// The backend's side of a pack: senders that keep what they are given, and the local backend's decoders.

#pragma once

#include "local_backend/packs.h"
#include "quill_data_types/quill_error.h"
#include "quill_facts/quill_facts.h"
#include "quill_telemetry2/quill_telemetry2.h"

#include <new>
#include <string>
#include <utility>
#include <vector>

namespace Quill::Testing {

/// Registered for as long as it exists.
template <class Interface, void (*ADD)(Interface*), void (*REMOVE)(Interface*)>
class TestSender : public Interface
{
public:
    using typename Interface::Completion;
    using typename Interface::Pack;

    TestSender() { ADD(this); }
    ~TestSender() override { REMOVE(this); }

    bool IsReady() const override { return ready; }

    uint32_t Send(Pack& pack, Completion done) override
    {
        if (runs_out_of_memory)
            throw std::bad_alloc();
        if (refuses)
            return SDK_NO_SERVICE_ENDPOINT;

        packs.push_back(std::move(pack));
        _done = std::move(done);
        if (!holds_uploads)
            FinishUpload();
        return SUCCESS;
    }

    void FinishUpload() { std::exchange(_done, nullptr)(); }

    bool ready = true;
    bool refuses = false;
    bool runs_out_of_memory = false;
    /// When false, an upload ends inside Send().
    bool holds_uploads = false;
    std::vector<Pack> packs;

private:
    Completion _done;
};

class TestFactsSender final : public TestSender<FactsSender, AddFactsSender, RemoveFactsSender>
{
public:
    std::string GetKernelSessionId() const override { return kernel_session_id; }

    std::string kernel_session_id = "kernel-session";
};

using TestTelemetrySender = TestSender<TelemetryPackSender, AddVeldaTelemetrySender, RemoveVeldaTelemetrySender>;
using TestKovaTelemetrySender = TestSender<TelemetryPackSender, AddKovaTelemetrySender, RemoveKovaTelemetrySender>;

using LocalBackend::Event;
using LocalBackend::Fact;
using LocalBackend::Inflate;

/// These throw for a pack that the backend could not read.
std::vector<Fact> Decode(const FactsPack& pack);
std::vector<Event> Decode(const TelemetryPack& pack);

/// The texts of the facts that begin with `prefix`.
std::vector<std::string> TextsOf(const FactsPack& pack, std::string_view prefix = "");

/// Printable text that does not compress to less than three quarters.
std::string Noise(std::size_t size, unsigned seed);

} // namespace Quill::Testing
