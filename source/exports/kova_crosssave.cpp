// The exports of velda5/kova_crosssave.h. What a callback gets points into the component's record, and its array of
// saves is the library's, freed as soon as the callback returns.

#include "velda5/kova_crosssave.h"

#include "exports/converter.h"
#include "exports/guard.h"
#include "exports/kova_results.h"
#include "quill_session/component_kova_cross_save/quill_session_component_kova_cross_save.h"
#include "quill_session/quill_auth_session_kova.h"

#include <algorithm>
#include <new>
#include <optional>
#include <span>

using namespace Quill;
using namespace vldv::converter;

namespace {

/// None when a needed pointer is null: the snapshot, or an array or bytes with a count above 0.
std::optional<quill_kova_crosssave_snapshot> ToCppSnapshot(const velda5_kova_crosssave_snapshot* snapshot)
{
    if (!snapshot || (!snapshot->saves && snapshot->save_count != 0))
        return std::nullopt;
    const std::span saves = AsSpan(snapshot->saves, snapshot->save_count);
    if (std::ranges::any_of(saves, [](const auto& save) { return !save.data && save.size != 0; }))
        return std::nullopt;

    return quill_kova_crosssave_snapshot{.content_type = ToCppString(snapshot->content_type),
                                         .data_description_json = ToCppString(snapshot->data_description_json),
                                         .saves = ToVector(saves, [](const velda5_kova_crosssave_data& save) {
                                             const auto* bytes = reinterpret_cast<const std::byte*>(save.data);
                                             return quill_kova_crosssave_data{
                                                 .key = ToCppString(save.key),
                                                 .data = save.size ? Bytes(bytes, bytes + save.size) : Bytes()};
                                         })};
}

/// Runs `work` on the cross-save component of the kova session, if there is one.
template <class Work>
auto GuardCrossSave(Work&& work) noexcept
{
    return GuardSession(&ApiRegistry::kova, [&](AuthSessionKova& session) { return work(session.GetCrossSave()); });
}

// The codes are the service's as they came, and no error's text is passed on.

CrossSaveSubmitCallback MakeSubmitThunk(void* user_data, velda5_kova_crosssave_submit_callback callback)
{
    if (!callback)
        return nullptr;
    return [=](const Error& error, int64_t cooldown_ms) { callback(user_data, error.code, cooldown_ms); };
}

CrossSaveTransferInfoCallback MakeTransferInfoThunk(void* user_data,
                                                    velda5_kova_crosssave_transfer_info_callback callback)
{
    if (!callback)
        return nullptr;
    return [=](const Error& error, const quill_kova_crosssave_transfer_info& info) {
        const velda5_kova_crosssave_transfer_info out{.transfer_id = info.transfer_id.c_str(),
                                                      .content_type = info.content_type.c_str(),
                                                      .data_description_json = info.data_description_json.c_str(),
                                                      .platform = info.platform,
                                                      .provider = info.provider,
                                                      .save_created_at = info.save_created_at,
                                                      .transfer_created_at = info.transfer_created_at};
        callback(user_data, error.code, &out);
    };
}

void LendSave(velda5_kova_crosssave_data& record, const quill_kova_crosssave_data& save)
{
    record = {
        .key = save.key.c_str(), .data = reinterpret_cast<const uint8_t*>(save.data.data()), .size = save.data.size()};
}

CrossSaveSnapshotCallback MakeSnapshotThunk(void* user_data, velda5_kova_crosssave_snapshot_callback callback)
{
    if (!callback)
        return nullptr;
    return [=](const Error& error, const quill_kova_crosssave_snapshot& snapshot) {
        velda5_kova_crosssave_snapshot out{.content_type = snapshot.content_type.c_str(),
                                           .data_description_json = snapshot.data_description_json.c_str(),
                                           .saves = nullptr,
                                           .save_count = 0};
        try
        {
            LendKovaArray(out.saves, out.save_count, snapshot.saves, LendSave);
        }
        catch (const std::bad_alloc&)
        {
            // Never a part of the snapshot.
            const velda5_kova_crosssave_snapshot none{
                .content_type = "", .data_description_json = "", .saves = nullptr, .save_count = 0};
            return callback(user_data, OutOfMemory().code, &none);
        }
        const ScopeExit take_back([&out] { TakeBackKovaArray(out.saves, out.save_count); });
        callback(user_data, error.code, &out);
    };
}

ErrorCallback MakeResultThunk(void* user_data, velda5_kova_crosssave_result_callback callback)
{
    if (!callback)
        return nullptr;
    return [=](const Error& error) { callback(user_data, error.code); };
}

} // namespace

uint32_t velda5_kova_crosssave_submit(void* user_data, const velda5_kova_crosssave_snapshot* snapshot,
                                      velda5_kova_crosssave_submit_callback callback)
{
    return GuardCrossSave([&](CrossSaveInterface& cross_save) {
        const auto record = ToCppSnapshot(snapshot);
        if (!record)
            return SDK_INVALID_PARAMETER;
        return cross_save.Submit(*record, MakeSubmitThunk(user_data, callback));
    });
}

int64_t velda5_kova_crosssave_get_cooldown_ms()
{
    return GuardSession(&ApiRegistry::kova, RefuseWith<int64_t>{0},
                        [](AuthSessionKova& session) { return session.GetCrossSave().GetCooldownMs(); });
}

uint32_t velda5_kova_crosssave_get_transfer_info(void* user_data, velda5_kova_crosssave_transfer_info_callback callback)
{
    return GuardCrossSave([&](CrossSaveInterface& cross_save) {
        return cross_save.GetTransferInfo(MakeTransferInfoThunk(user_data, callback));
    });
}

uint32_t velda5_kova_crosssave_complete_transfer(void* user_data, const char* transfer_id,
                                                 const velda5_kova_crosssave_snapshot* backup,
                                                 velda5_kova_crosssave_snapshot_callback callback)
{
    return GuardCrossSave([&](CrossSaveInterface& cross_save) {
        const auto record = ToCppSnapshot(backup);
        if (!record)
            return SDK_INVALID_PARAMETER;
        return cross_save.CompleteTransfer(ToCppString(transfer_id), *record, MakeSnapshotThunk(user_data, callback));
    });
}

uint32_t velda5_kova_crosssave_skip_transfer(void* user_data, const char* transfer_id,
                                             velda5_kova_crosssave_result_callback callback)
{
    return GuardCrossSave([&](CrossSaveInterface& cross_save) {
        return cross_save.SkipTransfer(ToCppString(transfer_id), MakeResultThunk(user_data, callback));
    });
}
