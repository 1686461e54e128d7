// Keeps each account's last snapshot of saves, whole, and carries it to the account's other sign-ins.
//
// A studio sign-in's account is its user id. A submitted snapshot becomes the account's save and opens a transfer of
// it, replacing any transfer still pending; the transfer is offered to every sign-in of the account except the one
// that submitted (told apart by the kernel session id), until one of them completes or skips it. The service answers
// every submit with the same cooldown and leaves it to the client to keep.

#include "Auth/AuthorizationContracts.pb.h"
#include "CrossSave/CrossSaveService.stub.h"
#include "Options.pb.h"
#include "QuillErrorCode.pb.h"
#include "local_backend/services.h"

#include <map>
#include <memory>
#include <optional>

namespace LocalBackend {

namespace {

using namespace Holmvik::Api::CrossSave;
using Velda::Api::Auth::Platform;
using Velda::Api::Auth::Provider;

constexpr int64_t COOLDOWN_SECONDS = 30;
constexpr int64_t MS_PER_SECOND = 1000;

/// The enumeration's value whose text is `text`, and 0 for a text that none has.
int NumberOf(const google::protobuf::EnumDescriptor& descriptor, const std::string& text)
{
    for (int index = 0; index < descriptor.value_count(); ++index)
    {
        const auto& value = *descriptor.value(index);
        if (value.options().GetExtension(Velda::Api::Infrastructure::desc).value() == text)
            return value.number();
    }
    return 0;
}

google::protobuf::Timestamp TimeOf(int64_t utc_ms)
{
    google::protobuf::Timestamp time;
    time.set_seconds(utc_ms / MS_PER_SECOND);
    time.set_nanos(static_cast<int32_t>(utc_ms % MS_PER_SECOND) * 1'000'000);
    return time;
}

class CrossSaves
{
public:
    explicit CrossSaves(const SignIns& sign_ins) : _sign_ins(sign_ins) {}

    SubmitSnapshotResponse Submit(const SubmitSnapshotRequest& request, const Call& call)
    {
        const UserContext& context = request.user_context();
        Account& account = _accounts[_sign_ins.Authenticate(call, context)];
        const int64_t now = Now();
        account.save = request.snapshot();

        Transfer& transfer = account.transfer.emplace();
        transfer.from_kernel_session_id = context.data().kernel_session_id();
        transfer.info.set_transfer_id("transfer-" + std::to_string(++_last_transfer));
        transfer.info.set_content_type(request.snapshot().content_type());
        transfer.info.set_data_description_json(request.snapshot().data_description_json());
        transfer.info.set_platform(
            static_cast<Platform>(NumberOf(*Velda::Api::Auth::Platform_descriptor(), context.data().platform())));
        transfer.info.set_provider(
            static_cast<Provider>(NumberOf(*Velda::Api::Auth::Provider_descriptor(), context.data().provider_id())));
        *transfer.info.mutable_save_created_at() = TimeOf(now);
        *transfer.info.mutable_transfer_created_at() = TimeOf(now);

        SubmitSnapshotResponse response;
        response.mutable_cooldown()->set_seconds(COOLDOWN_SECONDS);
        return response;
    }

    /// Without a transfer for the caller, the answer is empty.
    GetTransferInfoResponse GetTransferInfo(const GetTransferInfoRequest& request, const Call& call)
    {
        const Transfer* transfer = OfferedTo(request.user_context(), call);
        return transfer ? transfer->info : GetTransferInfoResponse();
    }

    CompleteTransferResponse Complete(const CompleteTransferRequest& request, const Call& call)
    {
        Account& account = Pending(request.user_context(), call, request.transfer_id());
        account.backup = request.backup_snapshot();
        account.transfer.reset();

        CompleteTransferResponse response;
        *response.mutable_transfer_snapshot() = account.save;
        return response;
    }

    SkipTransferResponse Skip(const SkipTransferRequest& request, const Call& call)
    {
        Pending(request.user_context(), call, request.transfer_id()).transfer.reset();
        return {};
    }

private:
    struct Transfer
    {
        std::string from_kernel_session_id;
        GetTransferInfoResponse info;
    };

    struct Account
    {
        SaveSnapshot save;
        /// What the last completing sign-in had before.
        SaveSnapshot backup;
        std::optional<Transfer> transfer;
    };

    const Transfer* OfferedTo(const UserContext& context, const Call& call)
    {
        const Account& account = _accounts[_sign_ins.Authenticate(call, context)];
        const bool is_offered =
            account.transfer && account.transfer->from_kernel_session_id != context.data().kernel_session_id();
        return is_offered ? &*account.transfer : nullptr;
    }

    /// The caller's account, whose pending transfer this is.
    Account& Pending(const UserContext& context, const Call& call, const std::string& transfer_id)
    {
        const Transfer* transfer = OfferedTo(context, call);
        if (!transfer || transfer->info.transfer_id() != transfer_id)
            throw Refusal(Quill::Api::Errors::CROSS_SAVE_TRANSFER_NOT_VALID, "Transfer is not valid.");
        return _accounts[_sign_ins.Authenticate(call, context)];
    }

    const SignIns& _sign_ins;
    std::map<std::string, Account> _accounts;
    uint64_t _last_transfer = 0;
};

} // namespace

void AddCrossSaveService(Router& router, World& world)
{
    const auto service = std::make_shared<CrossSaves>(world.studio_sign_ins);
    router.Add(CrossSaveApi::SubmitSnapshot, std::bind_front(&CrossSaves::Submit, service));
    router.Add(CrossSaveApi::GetTransferInfo, std::bind_front(&CrossSaves::GetTransferInfo, service));
    router.Add(CrossSaveApi::CompleteTransfer, std::bind_front(&CrossSaves::Complete, service));
    router.Add(CrossSaveApi::SkipTransfer, std::bind_front(&CrossSaves::Skip, service));
}

} // namespace LocalBackend
