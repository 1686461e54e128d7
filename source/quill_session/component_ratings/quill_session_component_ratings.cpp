// The ratings' checks, requests and results.

#include "quill_session/component_ratings/quill_session_component_ratings.h"

#include "Rating/RatingService.stub.h"
#include "quill_data_types/quill_time.h"

namespace Quill {

using namespace Velda::Api::Rating;

namespace {

// Reads ratings and writes custom ones, once for a signed-in user's session and once for a
// server's. Each call takes the channel, checks the arguments and the channel, fills a request
// with the session's context and sends it with a handler that leads to `done`. The two sides have
// different request and context types, so the filling is shared through templates. A refused call
// returns its code, sends nothing and leaves `done` unused.
constexpr const char* EMPTY_READ_ID = "QUILL/RATING,WARNING:empty rating id requested.";

quill_ratings_history_entry ToRatingsHistoryEntry(const UserRatingHistory& entry)
{
    return {.games_count = entry.games_count(),
            .rating = entry.rating(),
            .session_id = entry.session_id(),
            .time = ToMs(entry.time()),
            .custom_data = entry.custom_data(),
            .result = entry.result()};
}

quill_ratings_entry ToRatingsEntry(const UserRating& rating)
{
    // A rating without data reads as the message's defaults, so the user still gets an entry, with
    // an empty history.
    const RatingData& data = rating.data();
    return {.user_id = rating.user_id(),
            .rating = data.rating(),
            .games_count = data.games_count(),
            .history = ToVector(data.history(), ToRatingsHistoryEntry)};
}

/// Both queries' responses hold the same list.
template <class Response>
Vector<quill_ratings_entry> ToRatings(const Response& response)
{
    // ToVector applies the entry converter to each rating, and that one converts the nested
    // history in the same way.
    return ToVector(response.ratings(), ToRatingsEntry);
}

/// The request of a read in the name of `context`, which always asks for the history.
template <class Request, class Context>
void MakeRead(const std::string& rating_id, const Texts& user_ids, const Context& context, Request& request)
{
    *request.mutable_context() = context;
    request.set_rating_id(rating_id);
    request.set_include_history(true);
    // Ids are appended in the order given, and a repeated id is sent repeatedly.
    for (const std::string& user_id : user_ids)
        request.add_user_ids(user_id);
}

/// The request of an update in the name of `context`. Its arguments are checked before the session's `channel` is.
template <class Request, class Context>
ErrorCode MakeUpdate(const std::string& rating_id, const Vector<quill_ratings_update_entry>& updates,
                     const std::optional<Channel>& channel, const Context& context, Request& request)
{
    // The check comes before the first write, so a refused update leaves the request as it was
    // passed in.
    if (const ErrorCode refused =
            CheckArgumentsThenChannel({{rating_id.empty(), "QUILL/RATING,WARNING:trying to update invalid rating id."},
                                       {updates.empty(), "QUILL/RATING,WARNING:no rating entries to update"}},
                                      channel))
        return refused;

    *request.mutable_context() = context;
    request.set_rating_id(rating_id);
    for (const quill_ratings_update_entry& written : updates)
    {
        // The new element belongs to the request and is filled in place, one for each entry and in
        // the same order.
        CustomRatingUpdate& update = *request.add_update();
        update.set_user_id(written.user_id);
        update.set_rating(written.rating);
        update.set_custom_data(written.custom_data);
        // The cast checks no range, so the entry must already hold one of MatchResult's numbers.
        update.set_result(static_cast<MatchResult>(written.result));
    }
    // The callers test this code as a condition and go on to send only when it converts to false.
    return SUCCESS;
}

} // namespace

RatingService::RatingService(AuthSessionUser& owner) : ServiceClient(owner, RatingApi::SERVICE_NAME) {}

ErrorCode RatingService::GetRatingsUser(const std::string& rating_id, const Texts& user_ids, RatingsCallback done)
{
    // The channel may be empty. It is dereferenced for the call only after the check has had the
    // chance to refuse it.
    const auto channel = GetChannel();
    if (const ErrorCode refused = CheckArgumentsThenChannel({{rating_id.empty(), EMPTY_READ_ID}}, channel))
        return refused;

    GetRatingsUserRequest request;
    // An empty list means the signed-in user, so it is replaced by that one id instead of being
    // refused.
    MakeRead(rating_id, user_ids.empty() ? Texts{GetUserId()} : user_ids, GetUserContext(), request);
    Call(*channel, RatingApi::GetRatingsUser, request, Deliver(std::move(done), ToRatings<GetRatingsUserResponse>));
    // Success here means that the request was passed on. What came of it is for `done` to learn.
    return SUCCESS;
}

ErrorCode RatingService::UpdateCustomRatingsUser(const std::string& rating_id, const std::string& session_id,
                                                 const Vector<quill_ratings_update_entry>& updates,
                                                 RatingsUpdateCallback done)
{
    UpdateCustomRatingsUserRequest request;
    const auto channel = GetChannel();
    if (const ErrorCode refused = MakeUpdate(rating_id, updates, channel, GetUserContext(), request))
        return refused;
    // Only the user's request names a session, so the id is set here and not in the shared
    // MakeUpdate. It is sent unchecked, even when empty.
    request.set_session_id(session_id);
    // No converter is given, unlike in the reads, because an update hands no rating records to its
    // callback.
    Call(*channel, RatingApi::UpdateCustomRatingsUser, request, Deliver(std::move(done)));
    return SUCCESS;
}

ServerRatingService::ServerRatingService(AuthSessionServer& owner) : ServerServiceClient(owner, RatingApi::SERVICE_NAME)
{}

ErrorCode ServerRatingService::GetRatingsServer(const std::string& rating_id, const Texts& user_ids,
                                                RatingsCallback done)
{
    const auto channel = GetChannel();
    // A server has no user of its own to fall back on, so an empty id list is refused here, while
    // the user's read accepts it.
    if (const ErrorCode refused =
            CheckArgumentsThenChannel({{rating_id.empty(), EMPTY_READ_ID},
                                       {user_ids.empty(), "QUILL/RATING,WARNING:empty entryIds list requested."}},
                                      channel))
        return refused;

    GetRatingsServerRequest request;
    MakeRead(rating_id, user_ids, GetServerContext(), request);
    // The response type is spelled out to choose the instance of ToRatings that fits this query.
    Call(*channel, RatingApi::GetRatingsServer, request, Deliver(std::move(done), ToRatings<GetRatingsServerResponse>));
    return SUCCESS;
}

ErrorCode ServerRatingService::UpdateCustomRatingsServer(const std::string& rating_id,
                                                         const Vector<quill_ratings_update_entry>& updates,
                                                         RatingsUpdateCallback done)
{
    UpdateCustomRatingsServerRequest request;
    const auto channel = GetChannel();
    // The server's context takes the place of the user's, and the same checks on the rating id and
    // the entries apply.
    if (const ErrorCode refused = MakeUpdate(rating_id, updates, channel, GetServerContext(), request))
        return refused;
    Call(*channel, RatingApi::UpdateCustomRatingsServer, request, Deliver(std::move(done)));
    return SUCCESS;
}

} // namespace Quill
