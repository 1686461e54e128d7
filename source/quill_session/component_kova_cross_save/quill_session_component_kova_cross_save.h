// The studio's cross-save: a snapshot of the player's saves is kept by the service, under a cooldown that the service
// sets, and a snapshot left on another platform arrives as a transfer that the game completes or skips.

#pragma once

#include "quill_session/service_client.h"

#include <cstdint>
#include <string>

namespace Quill {

/// One keyed save. The key travels as a protobuf string, so it must be UTF-8.
struct quill_kova_crosssave_data
{
    std::string key;
    Bytes data;
};

struct quill_kova_crosssave_snapshot
{
    /// Both texts are passed through unread.
    std::string content_type;
    std::string data_description_json;
    /// In the order in which they travel.
    Vector<quill_kova_crosssave_data> saves;
};

/// The pending transfer as the service describes it, read into nothing.
struct quill_kova_crosssave_transfer_info
{
    std::string transfer_id;
    /// Numbers of the platform's and the provider's enumerations, as they came.
    uint32_t platform = 0;
    uint32_t provider = 0;
    /// Milliseconds since 1970, of whole seconds.
    int64_t save_created_at = 0;
    int64_t transfer_created_at = 0;
    std::string content_type;
    std::string data_description_json;
};

/// Gets the cooldown that remains, in milliseconds, also after a failure.
using CrossSaveSubmitCallback = ResultCallback<int64_t>;
/// After a failure the record is empty: a caller goes by the code alone.
using CrossSaveTransferInfoCallback = ResultCallback<quill_kova_crosssave_transfer_info>;
using CrossSaveSnapshotCallback = ResultCallback<quill_kova_crosssave_snapshot>;

/// Every operation first needs the session online with an endpoint for the service (else SDK_NO_SERVICE_ENDPOINT),
/// then its own arguments. A refused operation sends nothing and never calls `done`. An accepted one calls `done`, if
/// any, exactly once: in a later tick, or at once with SDK_INTERNAL_ERROR when too many calls are in flight. The
/// records that `done` gets end when it returns.
class CrossSaveInterface
{
public:
    /// @retval SDK_CANCELLED  The cooldown of an earlier submit still runs.
    virtual ErrorCode Submit(const quill_kova_crosssave_snapshot& snapshot, CrossSaveSubmitCallback done) = 0;
    /// Never negative; 0 when no cooldown runs. Needs no session.
    virtual int64_t GetCooldownMs() const = 0;
    /// Whatever the service answers, an empty transfer id included, is a success.
    virtual ErrorCode GetTransferInfo(CrossSaveTransferInfoCallback done) = 0;
    /// Sends `backup` and gets the transferred snapshot. The cooldown is neither looked at nor changed.
    ///
    /// @retval SDK_INVALID_PARAMETER  The transfer id is empty.
    virtual ErrorCode CompleteTransfer(const std::string& transfer_id, const quill_kova_crosssave_snapshot& backup,
                                       CrossSaveSnapshotCallback done) = 0;
    /// @retval SDK_INVALID_PARAMETER  The transfer id is empty.
    virtual ErrorCode SkipTransfer(const std::string& transfer_id, ErrorCallback done) = 0;

protected:
    ~CrossSaveInterface() = default;
};

class CrossSaveService final : public ServiceClient, public CrossSaveInterface
{
public:
    explicit CrossSaveService(AuthSessionUser& owner);

    ErrorCode Submit(const quill_kova_crosssave_snapshot& snapshot, CrossSaveSubmitCallback done) override;
    int64_t GetCooldownMs() const override;
    ErrorCode GetTransferInfo(CrossSaveTransferInfoCallback done) override;
    ErrorCode CompleteTransfer(const std::string& transfer_id, const quill_kova_crosssave_snapshot& backup,
                               CrossSaveSnapshotCallback done) override;
    ErrorCode SkipTransfer(const std::string& transfer_id, ErrorCallback done) override;

    /// For the session, when its sign-in ends: no cooldown runs any more, and an answer to a submit of the sign-in
    /// that ended starts none for the next one.
    void OnSignInEnded();

private:
    /// The tick at which the submit cooldown ends; 0 while none was set.
    uint64_t _cooldown_end_tick = 0;
    /// Raised when the sign-in ends, so that a late submit answer is known.
    uint64_t _generation = 0;
};

} // namespace Quill
