// The cross-save calls, and the submit cooldown. The save bytes go out but never into the log: each request that
// carries them is traced as a copy without them.

#include "quill_session/component_kova_cross_save/quill_session_component_kova_cross_save.h"

#include "CrossSave/CrossSaveService.stub.h"
#include "quill_data_types/quill_time.h"
#include "quill_os/quill_clock.h"

#include <algorithm>

namespace Quill {

using namespace Holmvik::Api::CrossSave;

namespace {

/// The service's cooldown is waited out with this much to spare.
constexpr int64_t EXTRA_COOLDOWN_SECONDS = 1;

void FillSnapshot(SaveSnapshot& out, const quill_kova_crosssave_snapshot& snapshot, bool with_bytes)
{
    out.set_content_type(snapshot.content_type);
    out.set_data_description_json(snapshot.data_description_json);
    for (const quill_kova_crosssave_data& save : snapshot.saves)
    {
        SaveData& data = *out.add_saves();
        data.set_key(save.key);
        if (with_bytes)
            data.set_data(reinterpret_cast<const char*>(save.data.data()), save.data.size());
    }
}

quill_kova_crosssave_snapshot ToSnapshot(const CompleteTransferResponse& response)
{
    const SaveSnapshot& snapshot = response.transfer_snapshot();
    quill_kova_crosssave_snapshot result{.content_type = snapshot.content_type(),
                                         .data_description_json = snapshot.data_description_json(),
                                         .saves = {}};
    result.saves = ToVector(snapshot.saves(), [](const SaveData& save) {
        const auto* bytes = reinterpret_cast<const std::byte*>(save.data().data());
        return quill_kova_crosssave_data{.key = save.key(), .data = Bytes(bytes, bytes + save.data().size())};
    });
    return result;
}

/// Only whole seconds count.
int64_t ToMsOfSeconds(const google::protobuf::Timestamp& time)
{
    return SecondsToMs(time.seconds());
}

quill_kova_crosssave_transfer_info ToTransferInfo(const GetTransferInfoResponse& response)
{
    return {.transfer_id = response.transfer_id(),
            .platform = static_cast<uint32_t>(response.platform()),
            .provider = static_cast<uint32_t>(response.provider()),
            .save_created_at = ToMsOfSeconds(response.save_created_at()),
            .transfer_created_at = ToMsOfSeconds(response.transfer_created_at()),
            .content_type = response.content_type(),
            .data_description_json = response.data_description_json()};
}

} // namespace

CrossSaveService::CrossSaveService(AuthSessionUser& owner) : ServiceClient(owner, CrossSaveApi::SERVICE_NAME) {}

ErrorCode CrossSaveService::Submit(const quill_kova_crosssave_snapshot& snapshot, CrossSaveSubmitCallback done)
{
    const auto channel = GetChannel();
    if (!channel)
        return SDK_NO_SERVICE_ENDPOINT;
    if (GetCooldownMs() > 0)
        return SDK_CANCELLED;

    SubmitSnapshotRequest request;
    *request.mutable_user_context() = GetUserContext();
    FillSnapshot(*request.mutable_snapshot(), snapshot, true);
    SubmitSnapshotRequest traced;
    *traced.mutable_user_context() = GetUserContext();
    FillSnapshot(*traced.mutable_snapshot(), snapshot, false);

    auto on_success = [this, done, generation = _generation](const SubmitSnapshotResponse& response) {
        // An answer to the sign-in that has ended must not hold back the next one.
        if (generation == _generation)
        {
            // Saturating: the seconds are the service's, whatever it sends.
            const int64_t wait_ms = SecondsToMs(SaturatingAdd(response.cooldown().seconds(), EXTRA_COOLDOWN_SECONDS));
            _cooldown_end_tick =
                static_cast<uint64_t>(std::max<int64_t>(SaturatingAdd(OsGetSignedTickCount(), wait_ms), 0));
        }
        if (done)
            done({SUCCESS, ""}, GetCooldownMs());
    };
    auto on_failure = [this, done](const dsDEFER_ERROR& error) {
        if (done)
            done({error.code, error.text}, GetCooldownMs());
    };
    Call(*channel, CrossSaveApi::SubmitSnapshot, request, {std::move(on_success), std::move(on_failure)},
         {.traced_request = &traced});
    return SUCCESS;
}

int64_t CrossSaveService::GetCooldownMs() const
{
    if (_cooldown_end_tick == 0)
        return 0;
    const int64_t remaining = static_cast<int64_t>(_cooldown_end_tick) - OsGetSignedTickCount();
    return remaining > 0 ? remaining : 0;
}

ErrorCode CrossSaveService::GetTransferInfo(CrossSaveTransferInfoCallback done)
{
    const auto channel = GetChannel();
    if (!channel)
        return SDK_NO_SERVICE_ENDPOINT;

    GetTransferInfoRequest request;
    *request.mutable_user_context() = GetUserContext();
    Call(*channel, CrossSaveApi::GetTransferInfo, request, Deliver(std::move(done), ToTransferInfo));
    return SUCCESS;
}

ErrorCode CrossSaveService::CompleteTransfer(const std::string& transfer_id,
                                             const quill_kova_crosssave_snapshot& backup,
                                             CrossSaveSnapshotCallback done)
{
    const auto channel = GetChannel();
    if (!channel)
        return SDK_NO_SERVICE_ENDPOINT;
    if (transfer_id.empty())
        return SDK_INVALID_PARAMETER;

    CompleteTransferRequest request;
    *request.mutable_user_context() = GetUserContext();
    request.set_transfer_id(transfer_id);
    FillSnapshot(*request.mutable_backup_snapshot(), backup, true);
    CompleteTransferRequest traced;
    traced.set_transfer_id(transfer_id);
    FillSnapshot(*traced.mutable_backup_snapshot(), backup, false);

    Call(*channel, CrossSaveApi::CompleteTransfer, request, Deliver(std::move(done), ToSnapshot),
         {.traced_request = &traced});
    return SUCCESS;
}

ErrorCode CrossSaveService::SkipTransfer(const std::string& transfer_id, ErrorCallback done)
{
    const auto channel = GetChannel();
    if (!channel)
        return SDK_NO_SERVICE_ENDPOINT;
    if (transfer_id.empty())
        return SDK_INVALID_PARAMETER;

    SkipTransferRequest request;
    *request.mutable_user_context() = GetUserContext();
    request.set_transfer_id(transfer_id);
    Call(*channel, CrossSaveApi::SkipTransfer, request, Deliver(std::move(done)));
    return SUCCESS;
}

void CrossSaveService::OnSignInEnded()
{
    ++_generation;
    _cooldown_end_tick = 0;
}

} // namespace Quill
