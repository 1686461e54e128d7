// Linking the player of the kova session to a studio account: the backend hands out a registration code with its link
// and image, and the component asks for the code's status on the backend's schedule until the account is linked or the
// schedule runs out. The game follows it through a state listener and a status block.

#pragma once

#include "quill_session/service_client.h"

#include "Account/AccountContracts.pb.h"

#include <cstdint>
#include <functional>
#include <string_view>

namespace Quill {

enum AccountLinkState : uint32_t
{
    /// No code is out.
    ACCOUNT_LINK_STATE_NONE = 0,
    /// A code is out and not yet used; its status is polled.
    ACCOUNT_LINK_STATE_POLLING = 1,
    /// A poll has answered that the account is linked. A new code may be asked for.
    ACCOUNT_LINK_STATE_LINKED = 2,
    /// A code has been asked for.
    ACCOUNT_LINK_STATE_REQUESTING = 3,
    /// The backend gave no code, as the account was linked already. Until a reset no code is asked for.
    ACCOUNT_LINK_STATE_ALREADY_LINKED = 4,
};

/// Bytes, with a NUL after them, at an address that stays readable for as long as the buffer exists: a new value is
/// written over the old one, and storage that grows out of use is kept, not freed. The storage kept is less than the
/// largest value's, as it doubles each time it grows.
class StableBytes
{
public:
    StableBytes();

    void Assign(std::string_view bytes);
    void Clear() { Assign({}); }

    const char* c_str() const { return _storage.data(); }
    const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(_storage.data()); }
    std::size_t size() const { return _size; }
    std::string_view view() const { return {_storage.data(), _size}; }

private:
    Vector<char> _storage;
    std::size_t _size = 0;
    Vector<Vector<char>> _outgrown;
};

/// What the game reads of the component. Its texts and bytes stay readable as long as the component exists; they show
/// the current contents until the component next changes them.
struct AccountStatus
{
    uint32_t link_state = ACCOUNT_LINK_STATE_NONE;
    StableBytes registration_link;
    StableBytes qr_code_png;
    /// Until the code expires; GetStatus() works it out afresh.
    uint32_t remaining_seconds = 0;
    /// A QRCodeSystemMode, as the backend sent it.
    uint32_t qr_system_mode = 0;
    StableBytes username;
    StableBytes username_postfix;
    StableBytes avatar_link;
};

class AccountInterface
{
public:
    /// Hears each new AccountLinkState.
    using Listener = std::function<void(uint32_t link_state)>;
    using LinkCallback = std::function<void()>;

    /// Replaces the listener (an empty one is none) and resets the component, which the new listener hears.
    virtual void Connect(Listener listener) = 0;
    /// Drops the listener, and resets the component without telling anyone.
    virtual void Disconnect() = 0;
    /// Asks for a registration code unless one is out or asked for already. `done`, if any, runs once, inside a later
    /// tick or a reset, when the status holds what came of it; after a refusal it never runs.
    ///
    /// @retval SDK_NOT_INITIALIZED      Connect() has not been called, or Disconnect() came after it.
    /// @retval SDK_NO_SERVICE_ENDPOINT  The session is not online, or has no endpoint for the service.
    virtual ErrorCode GetLink(LinkCallback done) = 0;
    /// With the remaining seconds of this moment.
    virtual const AccountStatus& GetStatus() = 0;

protected:
    ~AccountInterface() = default;
};

class AccountService final : public ServiceClient, public AccountInterface
{
public:
    explicit AccountService(AuthSessionUser& owner);
    ~AccountService() override;

    /// Follows the session's state: leaving ONLINE resets the component.
    void Initialize();
    /// Once per frame: calls the link callbacks, and polls when a poll is due.
    void Tick();
    /// Forgets the code and the account, tells the listener 0 unless the state was 0 already, and calls the link
    /// callbacks. Answers to calls made before it are dropped.
    void Reset();
    void Term();

    void Connect(Listener listener) override;
    void Disconnect() override;
    ErrorCode GetLink(LinkCallback done) override;
    const AccountStatus& GetStatus() override;

private:
    using RetrievalIntervals = google::protobuf::RepeatedPtrField<Holmvik::Api::Account::RetrievalInterval>;

    void SetState(uint32_t state);
    void StoreAccount(const Holmvik::Api::Account::AccountInfo& account);
    /// 0 when the schedule has run out.
    int64_t NextPollTime(int64_t now) const;
    void FlushLinkCallbacks();
    /// Calls callbacks that have been taken out of the queue.
    static void CallLinkCallbacks(const Vector<LinkCallback>& callbacks);

    /// The routines of a call made now, which do nothing once a reset has come between.
    template <class Response>
    CallRoutines<Response> Current(void (AccountService::*on_success)(const Response&),
                                   void (AccountService::*on_failure)());

    void OnRegistrationQRCode(const Holmvik::Api::Account::GetRegistrationQRCodeResponse& response);
    void OnRegistrationQRCodeFailed();
    void OnRegistrationStatus(const Holmvik::Api::Account::GetRegistrationStatusResponse& response);
    void OnRegistrationStatusFailed();
    void OnSessionState(VELDA5_SERVICE_STATE state);

    bool _connected = false;
    Listener _listener;
    AccountStatus _status;
    bool _status_poll_in_flight = false;
    std::string _registration_code;
    /// Ticks in milliseconds; 0 is none.
    int64_t _next_poll_tick = 0;
    /// In seconds of the tick.
    int64_t _code_expiry = 0;
    Vector<LinkCallback> _link_callbacks;
    int64_t _schedule_start_tick = 0;
    RetrievalIntervals _retrieval_intervals;
    /// Raised by each reset, so that the answers of earlier calls are told apart.
    uint64_t _generation = 0;
};

} // namespace Quill
