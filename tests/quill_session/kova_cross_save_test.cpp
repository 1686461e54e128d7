// Cross-save through the exports: snapshots under the service's cooldown, and transfers to the account's next sign-in.

#include "CrossSave/CrossSaveService.stub.h"
#include "support/kova_test.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace Quill::Testing {
namespace {

using Holmvik::Api::CrossSave::CrossSaveApi;

/// A save as the game reads it, copied out of a callback.
struct Save
{
    std::string key;
    std::string bytes;

    friend bool operator==(const Save&, const Save&) = default;
    friend void PrintTo(const Save& save, std::ostream* out) { *out << save.key << '=' << save.bytes; }
};

/// What a snapshot callback was told.
struct Snapshot
{
    uint32_t code = VELDA5_SUCCESS;
    std::string content_type;
    std::string description;
    std::vector<Save> saves;
};

/// What a transfer-info callback was told.
struct TransferInfo
{
    uint32_t code = VELDA5_SUCCESS;
    std::string transfer_id;
    std::string content_type;
    std::string description;
    uint32_t platform = 0;
    uint32_t provider = 0;
    int64_t save_created_at = 0;
    int64_t transfer_created_at = 0;
};

/// A snapshot for the exports, which points into the saves given.
class GameSnapshot
{
public:
    GameSnapshot(std::vector<Save> saves, const char* content_type = "binary/v1", const char* description = "{}")
        : _saves(std::move(saves))
    {
        for (const Save& save : _saves)
            _records.push_back(
                {save.key.c_str(), reinterpret_cast<const uint8_t*>(save.bytes.data()), save.bytes.size()});
        _snapshot = {content_type, description, _records.data(), _records.size()};
    }

    const velda5_kova_crosssave_snapshot* get() const { return &_snapshot; }

private:
    std::vector<Save> _saves;
    std::vector<velda5_kova_crosssave_data> _records;
    velda5_kova_crosssave_snapshot _snapshot{};
};

class KovaCrossSave : public KovaTest
{
protected:
    ~KovaCrossSave() override
    {
        submits.clear();
        infos.clear();
        snapshots.clear();
        skips.clear();
    }

    static void KeepSubmit(void* user_data, uint32_t code, int64_t cooldown_ms)
    {
        EXPECT_EQ(user_data, &submits);
        submits.emplace_back(code, cooldown_ms);
    }
    static void KeepInfo(void* user_data, uint32_t code, const velda5_kova_crosssave_transfer_info* info)
    {
        EXPECT_EQ(user_data, &infos);
        infos.push_back({code, info->transfer_id, info->content_type, info->data_description_json, info->platform,
                         info->provider, info->save_created_at, info->transfer_created_at});
    }
    static void KeepSnapshot(void* user_data, uint32_t code, const velda5_kova_crosssave_snapshot* snapshot)
    {
        EXPECT_EQ(user_data, &snapshots);
        Snapshot& kept =
            snapshots.emplace_back(Snapshot{code, snapshot->content_type, snapshot->data_description_json, {}});
        for (uint64_t index = 0; index < snapshot->save_count; ++index)
        {
            const velda5_kova_crosssave_data& save = snapshot->saves[index];
            kept.saves.push_back(
                {save.key, save.size ? std::string(reinterpret_cast<const char*>(save.data), save.size) : ""});
        }
    }
    static void KeepSkip(void* user_data, uint32_t code)
    {
        EXPECT_EQ(user_data, &skips);
        skips.push_back(code);
    }

    /// Submits and waits for the answer: the code and the cooldown that the callback got.
    static std::pair<uint32_t, int64_t> Submit(const GameSnapshot& snapshot)
    {
        const uint32_t started = velda5_kova_crosssave_submit(&submits, snapshot.get(), KeepSubmit);
        EXPECT_EQ(started, VELDA5_SUCCESS);
        if (started != VELDA5_SUCCESS)
            return {started, -1};
        PumpUntil([] { return !submits.empty(); });
        return TakeFirst(submits);
    }
    static TransferInfo GetTransferInfo()
    {
        EXPECT_EQ(velda5_kova_crosssave_get_transfer_info(&infos, KeepInfo), VELDA5_SUCCESS);
        PumpUntil([] { return !infos.empty(); });
        return TakeFirst(infos);
    }
    static Snapshot Complete(const std::string& transfer_id, const GameSnapshot& backup)
    {
        EXPECT_EQ(velda5_kova_crosssave_complete_transfer(&snapshots, transfer_id.c_str(), backup.get(), KeepSnapshot),
                  VELDA5_SUCCESS);
        PumpUntil([] { return !snapshots.empty(); });
        return TakeFirst(snapshots);
    }
    static uint32_t Skip(const std::string& transfer_id)
    {
        EXPECT_EQ(velda5_kova_crosssave_skip_transfer(&skips, transfer_id.c_str(), KeepSkip), VELDA5_SUCCESS);
        PumpUntil([] { return !skips.empty(); });
        return TakeFirst(skips);
    }

    /// Another sign-in of the same account.
    void SignInAgain(const char* login)
    {
        if (velda5_kova_get_connection_state() != OFFLINE)
        {
            velda5_kova_disconnect();
            AwaitKovaEnd();
        }
        SignInKova(login);
    }

    template <class Element>
    static Element TakeFirst(std::vector<Element>& elements)
    {
        Element first = std::move(elements.front());
        elements.erase(elements.begin());
        return first;
    }

    static inline std::vector<std::pair<uint32_t, int64_t>> submits;
    static inline std::vector<TransferInfo> infos;
    static inline std::vector<Snapshot> snapshots;
    static inline std::vector<uint32_t> skips;

    const GameSnapshot saves{{{"slot-1", std::string("level 7\0gold 300", 16)}, {"", ""}, {"slot-2", "\xff\x01"}}};
};

TEST_F(KovaCrossSave, ASubmittedSnapshotTravelsWholeToTheAccountsNextSignIn)
{
    SignInKova("alice");
    EXPECT_THAT(Submit(saves), FieldsAre(VELDA5_SUCCESS, 31000));
    // The sign-in that left the save is offered no transfer of it.
    EXPECT_EQ(GetTransferInfo().transfer_id, "");
    // Nor is another account.
    SignInAgain("bob");
    EXPECT_EQ(GetTransferInfo().transfer_id, "");

    SignInAgain("alice");
    const TransferInfo info = GetTransferInfo();
    EXPECT_EQ(info.code, VELDA5_SUCCESS);
    EXPECT_THAT(info.transfer_id, Not(IsEmpty()));
    EXPECT_EQ(info.content_type, "binary/v1");
    EXPECT_EQ(info.description, "{}");
    EXPECT_EQ(info.provider, 100u);
    EXPECT_EQ(info.save_created_at % 1000, 0);
    EXPECT_GT(info.save_created_at, 0);

    const GameSnapshot backup{{{"here", "local bytes"}}, "binary/v0", "{\"old\":1}"};
    const Snapshot transferred = Complete(info.transfer_id, backup);
    EXPECT_EQ(transferred.code, VELDA5_SUCCESS);
    EXPECT_EQ(transferred.content_type, "binary/v1");
    EXPECT_EQ(transferred.description, "{}");
    EXPECT_THAT(transferred.saves, ElementsAre(Save{"slot-1", std::string("level 7\0gold 300", 16)}, Save{"", ""},
                                               Save{"slot-2", "\xff\x01"}));

    const auto completions = backend.Requests(CrossSaveApi::CompleteTransfer);
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(completions[0].message.backup_snapshot().saves(0).data(), "local bytes");
    EXPECT_EQ(completions[0].message.user_context().data().user_identity(), velda5_kova_get_velda_user_id());
    // A transfer is completed once.
    EXPECT_EQ(GetTransferInfo().transfer_id, "");
    EXPECT_EQ(velda5_kova_get_connection_state(), ONLINE);
}

TEST_F(KovaCrossSave, ASkippedTransferIsGoneAndCannotBeCompleted)
{
    SignInKova("alice");
    Submit(saves);
    SignInAgain("alice");
    const std::string transfer_id = GetTransferInfo().transfer_id;

    EXPECT_EQ(Skip(transfer_id), VELDA5_SUCCESS);
    EXPECT_EQ(GetTransferInfo().transfer_id, "");
    // The service's own code arrives as it came, and costs the session nothing.
    const Snapshot refused = Complete(transfer_id, saves);
    EXPECT_EQ(refused.code, VELDA5_CROSS_SAVE_TRANSFER_NOT_VALID);
    EXPECT_THAT(refused.saves, IsEmpty());
    EXPECT_EQ(Skip(transfer_id), VELDA5_CROSS_SAVE_TRANSFER_NOT_VALID);
    EXPECT_EQ(velda5_kova_get_connection_state(), ONLINE);
}

TEST_F(KovaCrossSave, ASubmitIsRefusedUntilTheServicesCooldownAndASecondMoreHavePassed)
{
    SignInKova("alice");
    EXPECT_EQ(velda5_kova_crosssave_get_cooldown_ms(), 0);
    EXPECT_THAT(Submit(saves), FieldsAre(VELDA5_SUCCESS, 31000));

    clock.Advance(30999);
    EXPECT_EQ(velda5_kova_crosssave_get_cooldown_ms(), 1);
    EXPECT_EQ(velda5_kova_crosssave_submit(&submits, saves.get(), KeepSubmit), VELDA5_SDK_CANCELLED);
    // The transfers go on meanwhile, and leave the cooldown as it is.
    EXPECT_EQ(GetTransferInfo().code, VELDA5_SUCCESS);
    EXPECT_EQ(Skip("no-such-transfer"), VELDA5_CROSS_SAVE_TRANSFER_NOT_VALID);
    EXPECT_EQ(velda5_kova_crosssave_get_cooldown_ms(), 1);

    clock.Advance(1);
    EXPECT_EQ(velda5_kova_crosssave_get_cooldown_ms(), 0);
    EXPECT_EQ(Submit(saves).first, VELDA5_SUCCESS);
    EXPECT_EQ(backend.CountRequests(CrossSaveApi::SubmitSnapshot), 2u);
    EXPECT_THAT(submits, IsEmpty());

    // A failed submit starts none, and a disconnect ends the one that runs.
    clock.Advance(31000);
    backend.Next(CrossSaveApi::SubmitSnapshot).Fail(VELDA5_CROSS_SAVE_TOO_MANY_UPDATES);
    EXPECT_THAT(Submit(saves), FieldsAre(VELDA5_CROSS_SAVE_TOO_MANY_UPDATES, 0));
    EXPECT_EQ(Submit(saves).first, VELDA5_SUCCESS);
    SignInAgain("alice");
    EXPECT_EQ(velda5_kova_crosssave_get_cooldown_ms(), 0);
    EXPECT_EQ(Submit(saves).first, VELDA5_SUCCESS);
}

TEST_F(KovaCrossSave, TheCooldownIsReadInWholeSecondsAndSaturates)
{
    constexpr int64_t MAX = std::numeric_limits<int64_t>::max();
    struct Case
    {
        std::optional<int64_t> seconds;
        int32_t nanos;
        /// None for one that outlasts any test.
        std::optional<int64_t> expected_ms;
    };
    const Case cases[] = {
        {std::nullopt, 0, 1000},
        {30, 999'999'999, 31000},
        {-1, 0, 0},
        {-5, 0, 0},
        // Far beyond what milliseconds hold: the cooldown lasts, and does not wrap round to none.
        {MAX / 1000, 0, std::nullopt},
        {MAX, 0, std::nullopt},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.seconds.value_or(-999));
        SignInAgain("alice");
        backend.Next(CrossSaveApi::SubmitSnapshot).Edit([test](auto& response) {
            response.clear_cooldown();
            if (test.seconds)
            {
                response.mutable_cooldown()->set_seconds(*test.seconds);
                response.mutable_cooldown()->set_nanos(test.nanos);
            }
        });
        const auto [code, cooldown_ms] = Submit(saves);
        EXPECT_EQ(code, VELDA5_SUCCESS);
        if (test.expected_ms)
            EXPECT_EQ(cooldown_ms, *test.expected_ms);
        else
            EXPECT_GT(cooldown_ms, MAX / 2);
        EXPECT_EQ(velda5_kova_crosssave_get_cooldown_ms(), cooldown_ms);
        EXPECT_EQ(velda5_kova_crosssave_submit(&submits, saves.get(), KeepSubmit),
                  cooldown_ms > 0 ? VELDA5_SDK_CANCELLED : VELDA5_SUCCESS);
        Settle();
        submits.clear();
    }
}

TEST_F(KovaCrossSave, TheTransferIsDescribedAsItCameInWholeSeconds)
{
    SignInKova("alice");
    backend.Next(CrossSaveApi::GetTransferInfo).Edit([](auto& response) {
        response.set_transfer_id("t-1");
        response.set_platform(static_cast<Velda::Api::Auth::Platform>(77));
        response.set_provider(Velda::Api::Auth::PROVIDER_PSN);
        response.mutable_save_created_at()->set_seconds(1'700'000'000);
        response.mutable_save_created_at()->set_nanos(500'000'000);
        response.clear_transfer_created_at();
    });
    EXPECT_THAT(GetTransferInfo(), FieldsAre(VELDA5_SUCCESS, "t-1", _, _, 77u, 4u, 1'700'000'000'000, 0));

    // Seconds that milliseconds cannot hold saturate, and never wrap round to another time.
    using Limits = std::numeric_limits<int64_t>;
    backend.Next(CrossSaveApi::GetTransferInfo).Edit([](auto& response) {
        response.mutable_save_created_at()->set_seconds(Limits::max() / 1000 + 1);
        response.mutable_transfer_created_at()->set_seconds(Limits::min() / 1000 - 1);
    });
    EXPECT_THAT(GetTransferInfo(), FieldsAre(VELDA5_SUCCESS, _, _, _, _, _, Limits::max(), Limits::min()));

    // Without a transfer the service's empty answer is a success too.
    EXPECT_THAT(GetTransferInfo(), FieldsAre(VELDA5_SUCCESS, "", "", "", 0u, 0u, 0, 0));
}

TEST_F(KovaCrossSave, TwoSubmitsInFlightBothGoAndTheLaterAnswerSetsTheCooldown)
{
    SignInKova("alice");
    const auto first = backend.Next(CrossSaveApi::SubmitSnapshot).Hold().Edit([](auto& response) {
        response.mutable_cooldown()->set_seconds(59);
    });
    const auto second = backend.Next(CrossSaveApi::SubmitSnapshot).Hold().Edit([](auto& response) {
        response.mutable_cooldown()->set_seconds(9);
    });
    ASSERT_EQ(velda5_kova_crosssave_submit(&submits, saves.get(), KeepSubmit), VELDA5_SUCCESS);
    ASSERT_EQ(velda5_kova_crosssave_submit(&submits, saves.get(), KeepSubmit), VELDA5_SUCCESS);
    WaitUntil([&] { return backend.CountRequests(CrossSaveApi::SubmitSnapshot) == 2; });

    first.Release();
    PumpUntil([] { return submits.size() == 1; });
    second.Release();
    PumpUntil([] { return submits.size() == 2; });
    EXPECT_THAT(submits, ElementsAre(FieldsAre(VELDA5_SUCCESS, 60000), FieldsAre(VELDA5_SUCCESS, 10000)));
    EXPECT_EQ(velda5_kova_crosssave_get_cooldown_ms(), 10000);
}

TEST_F(KovaCrossSave, WithTheRequestTableFullACallEndsBeforeItReturns)
{
    SignInKova("alice");
    const auto reads = HoldReads(SignIn("bob"));

    EXPECT_EQ(velda5_kova_crosssave_submit(&submits, saves.get(), KeepSubmit), VELDA5_SUCCESS);
    EXPECT_THAT(submits, ElementsAre(FieldsAre(VELDA5_SDK_INTERNAL_ERROR, 0)));
    EXPECT_EQ(velda5_kova_crosssave_complete_transfer(&snapshots, "t", saves.get(), KeepSnapshot), VELDA5_SUCCESS);
    ASSERT_EQ(snapshots.size(), 1u);
    EXPECT_THAT(snapshots[0], FieldsAre(VELDA5_SDK_INTERNAL_ERROR, "", "", IsEmpty()));
    EXPECT_EQ(velda5_kova_crosssave_get_cooldown_ms(), 0);

    for (const auto& read : reads)
        read.Release();
    Settle();
    EXPECT_EQ(backend.CountRequests(CrossSaveApi::SubmitSnapshot), 0u);
    EXPECT_EQ(velda5_kova_get_connection_state(), ONLINE);
}

TEST_F(KovaCrossSave, AnAnswerAfterTheSignOutStartsNoCooldownForTheNextPlayer)
{
    SignInKova("alice");
    const auto answer = backend.Next(CrossSaveApi::SubmitSnapshot).Hold();
    ASSERT_EQ(velda5_kova_crosssave_submit(&submits, saves.get(), KeepSubmit), VELDA5_SUCCESS);
    WaitUntil([&] { return backend.CountRequests(CrossSaveApi::SubmitSnapshot) == 1; });

    velda5_kova_disconnect();
    PumpUntil([] { return velda5_kova_get_connection_state() == DISCONNECTING; });
    answer.Release();
    AwaitKovaEnd();
    // The caller still hears of its answer.
    EXPECT_THAT(submits, ElementsAre(FieldsAre(VELDA5_SUCCESS, 0)));
    EXPECT_EQ(velda5_kova_crosssave_get_cooldown_ms(), 0);

    submits.clear();
    SignInKova("bob");
    EXPECT_EQ(Submit(saves).first, VELDA5_SUCCESS);
}

TEST_F(KovaCrossSave, ADamagedAnswerIsAnErrorAndNeverAPartialSave)
{
    SignInKova("alice");
    Submit(saves);
    SignInAgain("alice");
    const std::string transfer_id = GetTransferInfo().transfer_id;

    backend.Next(CrossSaveApi::GetTransferInfo).Truncate();
    const TransferInfo info = GetTransferInfo();
    EXPECT_THAT(info, FieldsAre(VELDA5_SDK_PARSE_ERROR, "", "", "", 0u, 0u, 0, 0));

    backend.Next(CrossSaveApi::CompleteTransfer).Truncate();
    const Snapshot damaged = Complete(transfer_id, saves);
    EXPECT_THAT(damaged, FieldsAre(VELDA5_SDK_PARSE_ERROR, "", "", IsEmpty()));
    EXPECT_EQ(velda5_kova_get_connection_state(), ONLINE);
}

TEST_F(KovaCrossSave, TracesShowTheKeysButNeverTheSaveBytes)
{
    SignInKova("alice");
    const GameSnapshot secret{{{"slot-1", "secret-save-bytes"}}};
    TakeLines();
    Submit(secret);
    const Texts submitted = TakeLines("Holmvik/Api/CrossSave/SubmitSnapshotRequest");
    ASSERT_EQ(submitted.size(), 1u);
    EXPECT_THAT(submitted[0], HasSubstr("slot-1"));
    EXPECT_THAT(submitted[0], HasSubstr("user_context"));
    EXPECT_THAT(submitted[0], Not(HasSubstr("secret-save-bytes")));
    EXPECT_EQ(backend.Requests(CrossSaveApi::SubmitSnapshot)[0].message.snapshot().saves(0).data(),
              "secret-save-bytes");
    SignInAgain("alice");
    const std::string transfer_id = GetTransferInfo().transfer_id;
    TakeLines();
    Complete(transfer_id, GameSnapshot{{{"slot-9", "secret-backup-bytes"}}});

    const Texts requests = TakeLines("Holmvik/Api/CrossSave/CompleteTransferRequest");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_THAT(requests[0], HasSubstr("slot-9"));
    EXPECT_THAT(requests[0], Not(HasSubstr("secret-backup-bytes")));
    EXPECT_THAT(requests[0], Not(HasSubstr("user_context")));
    // What the request sent holds the bytes all the same.
    EXPECT_EQ(backend.Requests(CrossSaveApi::CompleteTransfer)[0].message.backup_snapshot().saves(0).data(),
              "secret-backup-bytes");
}

TEST_F(KovaCrossSave, RefusalsComeInOrderAndNothingIsSent)
{
    const GameSnapshot empty{{}, "", ""};
    const velda5_kova_crosssave_data no_bytes{"slot", nullptr, 3};
    const velda5_kova_crosssave_snapshot bad_snapshots[] = {
        {"", "", nullptr, 2},
        {"", "", &no_bytes, 1},
    };
    const auto refused = [&](uint32_t expected) {
        EXPECT_EQ(velda5_kova_crosssave_submit(&submits, saves.get(), KeepSubmit), expected);
        EXPECT_EQ(velda5_kova_crosssave_get_transfer_info(&infos, KeepInfo), expected);
        EXPECT_EQ(velda5_kova_crosssave_complete_transfer(&snapshots, "t", saves.get(), KeepSnapshot), expected);
        EXPECT_EQ(velda5_kova_crosssave_skip_transfer(&skips, "t", KeepSkip), expected);
    };

    velda5_term();
    refused(VELDA5_SDK_NOT_INITIALIZED);
    EXPECT_EQ(velda5_kova_crosssave_submit(nullptr, nullptr, nullptr), VELDA5_SDK_NOT_INITIALIZED);
    EXPECT_EQ(velda5_kova_crosssave_get_cooldown_ms(), 0);
    ASSERT_EQ(Start(), VELDA5_SUCCESS);
    refused(VELDA5_SDK_NOT_INITIALIZED);

    ASSERT_EQ(CreateKova(), VELDA5_SUCCESS);
    refused(VELDA5_SDK_NO_SERVICE_ENDPOINT);
    // Null records are refused first; an empty transfer id only once the session is online.
    EXPECT_EQ(velda5_kova_crosssave_submit(nullptr, nullptr, KeepSubmit), VELDA5_SDK_INVALID_PARAMETER);
    EXPECT_EQ(velda5_kova_crosssave_complete_transfer(nullptr, "t", nullptr, nullptr), VELDA5_SDK_INVALID_PARAMETER);
    EXPECT_EQ(velda5_kova_crosssave_complete_transfer(nullptr, nullptr, empty.get(), nullptr),
              VELDA5_SDK_NO_SERVICE_ENDPOINT);
    EXPECT_EQ(velda5_kova_crosssave_skip_transfer(nullptr, "", nullptr), VELDA5_SDK_NO_SERVICE_ENDPOINT);

    SignInKova("alice");
    for (const auto& bad : bad_snapshots)
    {
        EXPECT_EQ(velda5_kova_crosssave_submit(&submits, &bad, KeepSubmit), VELDA5_SDK_INVALID_PARAMETER);
        EXPECT_EQ(velda5_kova_crosssave_complete_transfer(&snapshots, "t", &bad, KeepSnapshot),
                  VELDA5_SDK_INVALID_PARAMETER);
    }
    EXPECT_EQ(velda5_kova_crosssave_complete_transfer(&snapshots, nullptr, saves.get(), KeepSnapshot),
              VELDA5_SDK_INVALID_PARAMETER);
    EXPECT_EQ(velda5_kova_crosssave_complete_transfer(&snapshots, "", saves.get(), KeepSnapshot),
              VELDA5_SDK_INVALID_PARAMETER);
    EXPECT_EQ(velda5_kova_crosssave_skip_transfer(&skips, "", KeepSkip), VELDA5_SDK_INVALID_PARAMETER);
    EXPECT_EQ(backend.CountRequests(), backend.CountRequests(KovaDispatcherApi::GetEnvironmentInfo) +
                                           backend.CountRequests(KovaAuthorizationApi::SignInVelda));

    // Without callbacks the requests go all the same, and an empty snapshot is sent as it is.
    EXPECT_EQ(velda5_kova_crosssave_submit(nullptr, empty.get(), nullptr), VELDA5_SUCCESS);
    EXPECT_EQ(velda5_kova_crosssave_get_transfer_info(nullptr, nullptr), VELDA5_SUCCESS);
    const velda5_kova_crosssave_data unread_bytes{"k", nullptr, 0};
    const velda5_kova_crosssave_snapshot backup{nullptr, nullptr, &unread_bytes, 1};
    EXPECT_EQ(velda5_kova_crosssave_complete_transfer(nullptr, "t", &backup, nullptr), VELDA5_SUCCESS);
    EXPECT_EQ(velda5_kova_crosssave_skip_transfer(nullptr, "t", nullptr), VELDA5_SUCCESS);
    Settle();
    EXPECT_EQ(backend.Requests(CrossSaveApi::SubmitSnapshot).at(0).message.snapshot().ByteSizeLong(), 0u);
    EXPECT_EQ(backend.Requests(CrossSaveApi::CompleteTransfer).at(0).message.backup_snapshot().ShortDebugString(),
              R"(saves { key: "k" })");
    EXPECT_EQ(backend.CountRequests(CrossSaveApi::SkipTransfer), 1u);
    EXPECT_THAT(submits, IsEmpty());
    EXPECT_THAT(infos, IsEmpty());
    EXPECT_THAT(snapshots, IsEmpty());
    EXPECT_THAT(skips, IsEmpty());
    // The cooldown ran all the same.
    EXPECT_EQ(velda5_kova_crosssave_get_cooldown_ms(), 31000);
}

} // namespace
} // namespace Quill::Testing
