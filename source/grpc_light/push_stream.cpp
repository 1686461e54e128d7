// The offline transport, and the registry of streams.

#include "grpc_light/push_stream.h"

#include "grpc_light/push_stream_tcp.h"
#include "quill_data_types/quill_singleton.h"

#include <algorithm>

namespace Quill {

namespace {

// Empty before Init() and after Term(), so each use outside those two tests it first.
constinit Singleton<StreamRegistry> g_stream_registry;

} // namespace

// Fails at once with the code that Send() also gives, and calls neither callback.
uint32_t OfflinePushStream::Connect(const EndpointInfo& /*endpoint*/, const std::string& /*authorization*/)
{
    return SDK_NO_SERVICE_ENDPOINT;
}

uint32_t OfflinePushStream::Send(const uint8_t* /*data*/, uint64_t /*size*/)
{
    return SDK_NO_SERVICE_ENDPOINT;
}

// Without a wire, AddStream() makes offline streams, so the transport is chosen once for the
// registry's whole life.
StreamRegistry::StreamRegistry(const StreamOptions& options)
    : _wire(options.transport == PushTransport::STREAM ? PushWire::Create() : nullptr)
{}

StreamRegistry::~StreamRegistry() = default;

ErrorCode StreamRegistry::Init(const StreamOptions& options)
{
    // A repeated Init() replaces the registry, and streams opened through the earlier one are no
    // longer held by the new one.
    g_stream_registry.Destroy();
    g_stream_registry.Create(options);
    return SUCCESS;
}

void StreamRegistry::Update()
{
    if (g_stream_registry)
        g_stream_registry->UpdateStreams();
}

void StreamRegistry::Term() noexcept
{
    g_stream_registry.Destroy();
}

std::shared_ptr<PushStream> StreamRegistry::AddStream(PushStream::DataCallback on_data,
                                                      PushStream::DisconnectCallback on_disconnect)
{
    std::shared_ptr<PushStream> stream =
        _wire ? _wire->MakeStream(std::move(on_data), std::move(on_disconnect))
              : std::make_shared<OfflinePushStream>(std::move(on_data), std::move(on_disconnect));
    // The registry shares ownership, so a stream still gets its updates if the caller drops its
    // pointer.
    streams.push_back(stream);
    return stream;
}

// Compares addresses only, so it tells whether this very object is registered.
bool StreamRegistry::Holds(const PushStream& stream) const
{
    return std::ranges::any_of(streams, [&](const auto& each) { return each.get() == &stream; });
}

void StreamRegistry::UpdateStreams()
{
    // By index: a callback may open a stream. NOLINTNEXTLINE(modernize-loop-convert)
    for (std::size_t index = 0; index < streams.size(); ++index)
    {
        // A copy, not a reference: a callback that opens a stream can make the vector reallocate.
        // The size is read anew on each round, so the new stream has its turn in the same pass.
        const std::shared_ptr<PushStream> stream = streams[index];
        BestEffort([&] { stream->Deliver(); });
    }
}

std::shared_ptr<PushStream> OpenStream(PushStream::DataCallback on_data, PushStream::DisconnectCallback on_disconnect)
{
    // The result is null outside the span from Init() to Term(), so callers must test it.
    if (!g_stream_registry)
        return nullptr;
    return g_stream_registry->AddStream(std::move(on_data), std::move(on_disconnect));
}

void CloseStream(const std::shared_ptr<PushStream>& stream)
{
    // The null test has to precede the dereference. A stream left over from an earlier registry is
    // not held by this one, and is passed over without a call to Release().
    if (g_stream_registry && stream && g_stream_registry->Holds(*stream))
        stream->Release();
}

} // namespace Quill
