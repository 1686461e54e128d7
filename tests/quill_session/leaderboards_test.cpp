// Leaderboards, from the game's arguments to the game's records.

#include "support/backend_test.h"

#include <limits>
#include <span>

namespace Quill::Testing {
namespace {

class Leaderboards : public BackendTest
{
protected:
    ~Leaderboards() override { Release(); }

    /// Keeps the boards, as a game may, beyond the callback.
    static void Keep(velda5_leaderboard_board* new_boards, uint64_t new_count, uint32_t code, const char* message)
    {
        Release();
        boards = new_boards;
        count = new_count;
        Collect(code, message);
    }

    static void Release()
    {
        velda5_leaderboards_release_leaderboard_board(&boards, count);
        EXPECT_EQ(boards, nullptr);
    }

    static std::vector<velda5_leaderboard_entry> EntriesOf(const velda5_leaderboard_board& board)
    {
        return {board.entries, board.entries + board.entries_count};
    }

    void Post(velda5_session* client, double value, const char* custom_data)
    {
        const velda5_leaderboard_update_entry entry{velda5_client_get_velda_user_id(client), value, custom_data};
        EXPECT_THAT(Await(velda5_leaderboards_update(client, "weekly", &entry, 1, Collect)),
                    FieldsAre(VELDA5_SUCCESS, ""));
    }

    static inline velda5_leaderboard_board* boards = nullptr;
    static inline uint64_t count = 0;
};

auto IsEntry(const char* user_id, double rating, const char* custom_data, int32_t position)
{
    return FieldsAre(StrEq(user_id), rating, StrEq(custom_data), _, position, _);
}

TEST_F(Leaderboards, WhatOnePlayerPostsAnotherReads)
{
    auto* alice = SignIn("alice");
    auto* bob = SignIn("bob");
    Post(alice, 10, "desert");
    Post(bob, 20.5, nullptr);
    const auto alices = IsEntry("user-alice", 10, "desert", 2);
    const auto bobs = IsEntry("user-bob", 20.5, "", 1);

    const velda5_leaderboard_request requests[] = {{"weekly", 1, 10}, {nullptr, 1, 10}, {"monthly", 1, 10}};
    EXPECT_THAT(Await(velda5_leaderboards_get(alice, requests, 3, Keep)), FieldsAre(VELDA5_SUCCESS, ""));
    ASSERT_EQ(count, 2u);
    EXPECT_THAT(boards[0], FieldsAre(StrEq("weekly"), 2, _, 2, alices));
    EXPECT_THAT(EntriesOf(boards[0]), ElementsAre(bobs, alices));
    EXPECT_THAT(boards[1], FieldsAre(StrEq("monthly"), 0, nullptr, 0, FieldsAre(StrEq(""), 0, StrEq(""), 0, 0, 0)));

    const char* const friends[] = {nullptr, "user-alice", ""};
    Await(velda5_leaderboards_filtered_get(bob, "weekly", friends, 3, Keep));
    ASSERT_EQ(count, 1u);
    EXPECT_THAT(EntriesOf(boards[0]), ElementsAre(alices));
    EXPECT_THAT(backend.Requests(LeaderboardsApi::GetLeaderboardFiltered).at(0).message.user_ids(), SizeIs(1));
}

TEST_F(Leaderboards, OddAnswersStillGiveWholeRecords)
{
    constexpr int64_t LATEST = std::numeric_limits<int64_t>::max();
    auto* alice = SignIn("alice");
    const velda5_leaderboard_request request{"weekly", 1, 10};
    const char* const user_id = "user-bob";

    backend.Next(LeaderboardsApi::GetLeaderboards).Edit([&](auto& response) {
        for (const int64_t seconds : {int64_t{1}, LATEST})
        {
            auto& entry = *response.mutable_results(0)->add_entries();
            entry.mutable_last_updated()->set_seconds(seconds);
            entry.mutable_last_updated()->set_nanos(999'999'999);
            entry.set_count(7);
        }
    });
    Await(velda5_leaderboards_get(alice, &request, 1, Keep));
    EXPECT_THAT(EntriesOf(*boards), ElementsAre(FieldsAre(_, _, _, 1999, _, 7), FieldsAre(_, _, _, LATEST, _, 7)));

    backend.Next(LeaderboardsApi::GetLeaderboards).Edit([](auto& response) { response.Clear(); });
    EXPECT_EQ(Await(velda5_leaderboards_get(alice, &request, 1, Keep)).code, VELDA5_SUCCESS);
    EXPECT_THAT(std::pair(boards, count), Pair(nullptr, 0));

    backend.Next(LeaderboardsApi::GetLeaderboardFiltered).Edit([](auto& response) { response.Clear(); });
    Await(velda5_leaderboards_filtered_get(alice, "weekly", &user_id, 1, Keep));
    ASSERT_EQ(count, 1u);
    EXPECT_THAT(*boards, FieldsAre(StrEq(""), 0, nullptr, 0, IsEntry("", 0, "", 0)));
}

TEST_F(Leaderboards, ReadsCheckTheSessionFirstAndUpdatesTheirArguments)
{
    auto* offline = CreateClient();
    auto* online = SignIn("alice");
    const velda5_leaderboard_update_entry entry{};
    const char* const no_user = nullptr;

    EXPECT_EQ(velda5_leaderboards_get(offline, nullptr, 5, Keep), VELDA5_SDK_NO_SERVICE_ENDPOINT);
    EXPECT_EQ(velda5_leaderboards_filtered_get(offline, "weekly", nullptr, 5, Keep), VELDA5_SDK_NO_SERVICE_ENDPOINT);
    EXPECT_EQ(velda5_leaderboards_update(offline, "weekly", &entry, 1, Collect), VELDA5_SDK_NO_SERVICE_ENDPOINT);

    EXPECT_EQ(velda5_leaderboards_get(online, nullptr, 5, Keep), VELDA5_SDK_INVALID_PARAMETER);
    EXPECT_EQ(velda5_leaderboards_filtered_get(online, "weekly", &no_user, 1, Keep), VELDA5_SDK_INVALID_PARAMETER);
    EXPECT_EQ(velda5_leaderboards_update(offline, nullptr, nullptr, 0, Collect), VELDA5_SDK_INVALID_PARAMETER);
    EXPECT_EQ(velda5_leaderboards_update(offline, "weekly", nullptr, 1, Collect), VELDA5_SDK_INVALID_PARAMETER);
    EXPECT_THAT(TakeLines(",WARNING:"),
                ElementsAre("QUILL/LEADERBOARDS,WARNING:no valid leaderboards to request.",
                            "QUILL/LEADERBOARDS,WARNING:no valid filters to request.",
                            "QUILL/LEADERBOARDS,WARNING:trying to update invalid leaderboard id.",
                            "QUILL/RATING,WARNING:no leaderboard entries to update"));

    // Without a callback the request is sent all the same, and a read's id is not checked.
    const char* const user_id = "user-bob";
    EXPECT_EQ(velda5_leaderboards_filtered_get(online, nullptr, &user_id, 1, nullptr), VELDA5_SUCCESS);
    EXPECT_EQ(velda5_leaderboards_update(online, "weekly", &entry, 1, nullptr), VELDA5_SUCCESS);
    Settle();
    EXPECT_EQ(backend.Requests(LeaderboardsApi::GetLeaderboardFiltered).at(0).message.leaderboard_id(), "");
    EXPECT_EQ(backend.CountRequests(LeaderboardsApi::UpdateLeaderboardUser), 1u);
    EXPECT_THAT(results, IsEmpty());
}

TEST_F(Leaderboards, OnlyATerminalFailureEndsTheSession)
{
    auto* alice = SignIn("alice");

    backend.Next(LeaderboardsApi::GetLeaderboards).Fail(VELDA5_UNAUTHENTICATED, "");
    EXPECT_EQ(Await(ReadBoard(alice)).code, VELDA5_UNAUTHENTICATED);
    backend.Next(LeaderboardsApi::GetLeaderboards).Truncate();
    EXPECT_EQ(Await(ReadBoard(alice)).code, VELDA5_SDK_PARSE_ERROR);

    // The session has heard of the failure before the game does.
    on_result = [&] { EXPECT_THAT(TakeLines("disconnect queued"), SizeIs(1)); };
    backend.Next(LeaderboardsApi::GetLeaderboards).Fail(VELDA5_AUTHORIZATION_DOUBLE_SIGN_IN, "elsewhere");
    EXPECT_EQ(Await(ReadBoard(alice)).code, VELDA5_AUTHORIZATION_DOUBLE_SIGN_IN);
    EXPECT_EQ(AwaitEnd(alice).message,
              "[Velda.Api.Leaderboards.LeaderboardsApi]->[Velda.Api.Leaderboards.GetLeaderboardsResponse elsewhere]");
}

TEST_F(Leaderboards, AResultForWhichThereIsNoMemoryIsToldAsAnError)
{
    auto* alice = SignIn("alice");
    Post(alice, 10, "desert");

    int failures = 0;
    for (Result result{VELDA5_SDK_INTERNAL_ERROR}; result.code != VELDA5_SUCCESS; ++failures)
    {
        ASSERT_EQ(result.code, VELDA5_SDK_INTERNAL_ERROR);
        // From the response's trace on, every request for a block is the conversion's.
        on_line = [&](std::string_view line) {
            if (line.find("GetLeaderboardsResponse") != line.npos)
                heap.FailAfter(static_cast<std::size_t>(failures));
        };
        result = Await(ReadBoard(alice));
    }
    EXPECT_GT(failures, 8);
}

} // namespace
} // namespace Quill::Testing
