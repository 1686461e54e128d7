// The account-link component: its calls, its polling schedule and its resets.

#include "quill_session/component_kova_account/quill_session_component_kova_account.h"

#include "Account/AccountService.stub.h"
#include "quill_data_types/quill_time.h"
#include "quill_os/quill_clock.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace Quill {

using namespace Holmvik::Api::Account;

namespace {

/// The name under which the component follows the session's state.
constexpr std::string_view STATE_LISTENER_NAME = AccountApi::SERVICE_NAME;

/// What a link status of the backend makes of the component. Any other number leaves no code to poll.
uint32_t StateOf(int32_t link_status, uint32_t when_linked)
{
    switch (link_status)
    {
    case LINK_STATUS_LINKED:
        return when_linked;
    case LINK_STATUS_NOT_LINKED:
    case LINK_STATUS_CODE_TIMEOUT:
    case LINK_STATUS_CODE_READ:
        return ACCOUNT_LINK_STATE_POLLING;
    default:
        return ACCOUNT_LINK_STATE_NONE;
    }
}

int64_t NowInSeconds(int64_t now)
{
    return now / MS_PER_SECOND;
}

} // namespace

StableBytes::StableBytes() : _storage(1, '\0') {}

void StableBytes::Assign(std::string_view bytes)
{
    if (bytes.size() >= _storage.size())
    {
        Vector<char> grown(std::max(bytes.size() + 1, 2 * _storage.size()), '\0');
        // A moved vector keeps its storage, so that what pointed into it still does.
        _outgrown.push_back(std::move(_storage));
        _storage = std::move(grown);
    }
    std::copy(bytes.begin(), bytes.end(), _storage.begin());
    _storage[bytes.size()] = '\0';
    _size = bytes.size();
}

AccountService::AccountService(AuthSessionUser& owner) : ServiceClient(owner, AccountApi::SERVICE_NAME)
{
    session.RegisterService(AccountApi::SERVICE_NAME);
}

// The queued link callbacks go without being called.
AccountService::~AccountService() = default;

void AccountService::Initialize()
{
    session.AddStateListener(std::string(STATE_LISTENER_NAME),
                             [this](VELDA5_SERVICE_STATE state) { OnSessionState(state); });
}

void AccountService::Term()
{
    session.RemoveStateListener(std::string(STATE_LISTENER_NAME));
    Reset();
}

void AccountService::Connect(Listener listener)
{
    _connected = true;
    _listener = std::move(listener);
    Reset();
}

void AccountService::Disconnect()
{
    _connected = false;
    _listener = nullptr;
    Reset();
}

void AccountService::Reset()
{
    ++_generation;
    _status.registration_link.Clear();
    _status.qr_code_png.Clear();
    _status.username.Clear();
    _status.username_postfix.Clear();
    _status.avatar_link.Clear();
    _status_poll_in_flight = false;
    _next_poll_tick = 0;
    _registration_code.clear();

    // The waiting callbacks are taken before the listener hears of the reset: a code that it asks for there waits for
    // its own answer.
    const Vector<LinkCallback> waiting = std::exchange(_link_callbacks, {});
    if (_status.link_state != ACCOUNT_LINK_STATE_NONE)
        SetState(ACCOUNT_LINK_STATE_NONE);
    CallLinkCallbacks(waiting);
}

ErrorCode AccountService::GetLink(LinkCallback done)
{
    if (!_connected)
        return SDK_NOT_INITIALIZED;
    const auto channel = GetChannel();
    if (!channel)
        return SDK_NO_SERVICE_ENDPOINT;

    _link_callbacks.push_back(std::move(done));
    if (_status.link_state != ACCOUNT_LINK_STATE_NONE && _status.link_state != ACCOUNT_LINK_STATE_LINKED)
        return SUCCESS;

    const std::size_t queued = _link_callbacks.size() - 1;
    const uint64_t generation = _generation;
    SetState(ACCOUNT_LINK_STATE_REQUESTING);
    // The listener may have reset the link, which called the callback, and may have asked for a code itself since.
    if (generation != _generation || _status.link_state != ACCOUNT_LINK_STATE_REQUESTING)
        return SUCCESS;
    try
    {
        GetRegistrationQRCodeRequest request;
        *request.mutable_user_context() = GetUserContext();
        Call(*channel, AccountApi::GetRegistrationQRCode, request,
             Current(&AccountService::OnRegistrationQRCode, &AccountService::OnRegistrationQRCodeFailed));
    }
    catch (...)
    {
        // Nothing was sent. The game hears of the failure: its callback never runs, and no code is being asked for.
        _link_callbacks.erase(_link_callbacks.begin() + static_cast<std::ptrdiff_t>(queued));
        if (_status.link_state == ACCOUNT_LINK_STATE_REQUESTING)
            SetState(ACCOUNT_LINK_STATE_NONE);
        throw;
    }
    return SUCCESS;
}

const AccountStatus& AccountService::GetStatus()
{
    const int64_t remaining = _code_expiry - NowInSeconds(OsGetSignedTickCount());
    _status.remaining_seconds = remaining > 0 ? static_cast<uint32_t>(std::min<int64_t>(remaining, UINT32_MAX)) : 0;
    return _status;
}

void AccountService::Tick()
{
    if (!_connected || !GetChannel())
        return;
    if (_status.link_state != ACCOUNT_LINK_STATE_REQUESTING)
        FlushLinkCallbacks();

    // A link callback may have asked for a code, or ended the session.
    const auto channel = GetChannel();
    const int64_t now = OsGetSignedTickCount();
    if (!channel || _status.link_state != ACCOUNT_LINK_STATE_POLLING || _status_poll_in_flight ||
        _registration_code.empty() || (_next_poll_tick != 0 && now < _next_poll_tick))
        return;

    _next_poll_tick = NextPollTime(now);
    if (_next_poll_tick == 0)
    {
        _registration_code.clear();
        SetState(ACCOUNT_LINK_STATE_NONE);
        return;
    }

    _status_poll_in_flight = true;
    try
    {
        GetRegistrationStatusRequest request;
        *request.mutable_user_context() = GetUserContext();
        request.set_code(_registration_code);
        Call(*channel, AccountApi::GetRegistrationStatus, request,
             Current(&AccountService::OnRegistrationStatus, &AccountService::OnRegistrationStatusFailed));
    }
    catch (...)
    {
        // Nothing was sent: the poll after it goes out when it is due, as after a failed poll.
        _status_poll_in_flight = false;
        throw;
    }
}

int64_t AccountService::NextPollTime(int64_t now) const
{
    if (_schedule_start_tick == 0)
        return 0;
    // The backend's seconds saturate, so that no schedule wraps round into the past.
    int64_t end = _schedule_start_tick;
    for (const RetrievalInterval& interval : _retrieval_intervals)
    {
        end = SaturatingAdd(end, SecondsToMs(interval.duration_in_seconds()));
        if (end > now)
            return SaturatingAdd(now, SecondsToMs(interval.delay_in_seconds()));
    }
    return 0;
}

template <class Response>
CallRoutines<Response> AccountService::Current(void (AccountService::*on_success)(const Response&),
                                               void (AccountService::*on_failure)())
{
    auto success = [this, on_success, generation = _generation](const Response& response) {
        if (generation == _generation)
            (this->*on_success)(response);
    };
    auto failure = [this, on_failure, generation = _generation](const dsDEFER_ERROR&) {
        if (generation == _generation)
            (this->*on_failure)();
    };
    return {std::move(success), std::move(failure)};
}

void AccountService::OnRegistrationQRCode(const GetRegistrationQRCodeResponse& response)
{
    if (_status.link_state != ACCOUNT_LINK_STATE_REQUESTING)
        return;
    // The listener hears the new state before the answer is stored; the link callbacks, later, see it all. A listener
    // that resets the component has the last word.
    const uint64_t generation = _generation;
    SetState(StateOf(response.link_status(), ACCOUNT_LINK_STATE_ALREADY_LINKED));
    if (generation != _generation)
        return;

    _registration_code = response.code();
    _status.registration_link.Assign(response.registration_link());
    _status.qr_code_png.Assign(response.qr_code_png());
    _status.qr_system_mode = static_cast<uint32_t>(response.config().system_mode());
    StoreAccount(response.account_info());

    const int64_t now = OsGetSignedTickCount();
    _schedule_start_tick = now;
    _code_expiry = NowInSeconds(now) + response.expiration_in_seconds();
    for (int i = 1; i < response.retrieval_intervals_size(); ++i)
        Q3L_ASSERT(response.retrieval_intervals(i - 1).order() < response.retrieval_intervals(i).order());
    _retrieval_intervals = response.retrieval_intervals();
    _next_poll_tick = NextPollTime(_schedule_start_tick);
}

void AccountService::OnRegistrationQRCodeFailed()
{
    if (_status.link_state == ACCOUNT_LINK_STATE_REQUESTING)
        SetState(ACCOUNT_LINK_STATE_NONE);
}

void AccountService::OnRegistrationStatus(const GetRegistrationStatusResponse& response)
{
    _status_poll_in_flight = false;
    StoreAccount(response.account_info());

    const uint32_t state = StateOf(response.link_status(), ACCOUNT_LINK_STATE_LINKED);
    if (state != _status.link_state)
        SetState(state);
}

void AccountService::OnRegistrationStatusFailed()
{
    _status_poll_in_flight = false;
}

void AccountService::OnSessionState(VELDA5_SERVICE_STATE state)
{
    if (state != VELDA5_SERVICE_STATE::ONLINE)
        Reset();
}

void AccountService::SetState(uint32_t state)
{
    _status.link_state = state;
    // A copy, as the listener may replace itself.
    if (const Listener listener = _listener)
        listener(state);
}

void AccountService::StoreAccount(const AccountInfo& account)
{
    // An answer without an account empties the three.
    _status.username.Assign(account.username());
    _status.username_postfix.Assign(account.username_postfix());
    _status.avatar_link.Assign(account.avatar_link());
}

void AccountService::FlushLinkCallbacks()
{
    // The queue is taken out first: a callback that resets the component, or asks for a new code, meets an empty one,
    // and what it queues waits for the next flush.
    CallLinkCallbacks(std::exchange(_link_callbacks, {}));
}

void AccountService::CallLinkCallbacks(const Vector<LinkCallback>& callbacks)
{
    for (const LinkCallback& callback : callbacks)
        if (callback)
            callback();
}

} // namespace Quill
