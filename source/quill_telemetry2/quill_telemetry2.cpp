// The holders of the two telemetry stores, their time source, and the typed events.

#include "quill_telemetry2/quill_telemetry2.h"

#include "Telemetry/TelemetryContracts.pb.h"
#include "TelemetryService/KovaTelemetryContracts.pb.h"
#include "quill_data_types/quill_singleton.h"

namespace Quill {

namespace {

class BackendTimeGetter final : public TelemetryTimeGetter
{
public:
    bool IsSynced() const override { return IsBackendTimeSynced(); }
    int64_t ToBackendTime(int64_t utc_time) const override { return Quill::ToBackendTime(utc_time); }
};

template <class Message>
class TelemetryTypedEvent final : public TelemetryEvent
{
public:
    TelemetryTypedEvent(const char* event_type, uint32_t version, const char* json_params)
    {
        _message.set_event_type(event_type);
        _message.set_event_uid(OsCreateUuidString());
        _message.set_version(static_cast<int32_t>(version));
        _message.set_json_params(json_params);
    }

    std::size_t ByteSize() const override { return _message.ByteSizeLong(); }

    bool Serialize(char* buffer, std::size_t length) const override
    {
        return _message.SerializeToArray(buffer, static_cast<int>(length));
    }

private:
    Message _message;
};

constinit Singleton<BackendTimeGetter> _timeGetter;
constinit Singleton<AES> _aes_stream_vld;
constinit Singleton<AES> _aes_stream_hvk;

bool ExpectVeldaStream()
{
    return Q3L_ASSERT(_aes_stream_vld != nullptr);
}

bool ExpectKovaStream()
{
    return Q3L_ASSERT(_aes_stream_hvk != nullptr);
}

template <class Message>
bool SendTypedEvent(Singleton<AES>& stream, const char* event_type, uint32_t version, const char* json_params)
{
    return stream.Visit([&](AES& store) {
        return store.WriteThreadEvent(TelemetryTypedEvent<Message>(event_type, version, json_params));
    });
}

} // namespace

void InitTelemetryStreams()
{
    if (Q3L_ASSERT(_timeGetter == nullptr))
        _timeGetter.Create();
    if (Q3L_ASSERT(_aes_stream_vld == nullptr))
        _aes_stream_vld.Create(*_timeGetter);
    if (Q3L_ASSERT(_aes_stream_hvk == nullptr))
        _aes_stream_hvk.Create(*_timeGetter);
}

void UpdateTelemetryStreams()
{
    if (ExpectVeldaStream())
        _aes_stream_vld->Update();
    if (ExpectKovaStream())
        _aes_stream_hvk->Update();
}

void TermTelemetryStreams() noexcept
{
    for (Singleton<AES>* stream : {&_aes_stream_vld, &_aes_stream_hvk})
    {
        if (*stream)
            (*stream)->FinalDump();
        stream->Destroy();
    }
    _timeGetter.Destroy();
}

bool SendVeldaTelemetryEvent(const char* event_type, uint32_t version, const char* json_params)
{
    using Message = Velda::Api::Telemetry::TelemetryEventBaseEntry;
    return SendTypedEvent<Message>(_aes_stream_vld, event_type, version, json_params);
}

bool SendKovaTelemetryEvent(const char* event_type, uint32_t version, const char* json_params)
{
    using Message = Holmvik::Api::Telemetry::TelemetryEventBaseEntry;
    return SendTypedEvent<Message>(_aes_stream_hvk, event_type, version, json_params);
}

bool AddKovaTelemetryContext(const char* name, const char* value)
{
    return _aes_stream_hvk && _aes_stream_hvk->UpdateContext(name, value);
}

bool RemoveKovaTelemetryContext(const char* name)
{
    return _aes_stream_hvk && _aes_stream_hvk->RemoveContext(name);
}

void AddVeldaTelemetrySender(TelemetryPackSender* sender)
{
    if (ExpectVeldaStream())
        _aes_stream_vld->AddSender(sender);
}

void RemoveVeldaTelemetrySender(TelemetryPackSender* sender)
{
    if (ExpectVeldaStream())
        _aes_stream_vld->RemoveSender(sender);
}

void AddKovaTelemetrySender(TelemetryPackSender* sender)
{
    if (ExpectKovaStream())
        _aes_stream_hvk->AddSender(sender);
}

void RemoveKovaTelemetrySender(TelemetryPackSender* sender)
{
    if (ExpectKovaStream())
        _aes_stream_hvk->RemoveSender(sender);
}

} // namespace Quill
