// Abstract data, from the game's records to the backend's and back, for players and for game servers.

#include "AbstractData/AbstractDataService.stub.h"
#include "quill.h"
#include "quill_session/component_abstract_data/quill_session_component_abstract_data.h"
#include "quill_session/quill_auth_session_client.h"
#include "quill_sessions.h"
#include "support/server_test.h"

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Quill::Testing {
namespace {

using Velda::Api::AbstractData::AbstractDataApi;
using Velda::Api::AbstractData::GetDataResponse;

constexpr std::size_t MAX_DATA_SIZE = std::size_t{64} * 1024;

/// One container of a read's result, with its key.
struct Stored
{
    std::string key;
    std::string container_name;
    int32_t version = 0;
    int32_t layout = 0;
    std::string data;

    friend bool operator==(const Stored&, const Stored&) = default;
    friend void PrintTo(const Stored& stored, std::ostream* out)
    {
        *out << '{' << stored.key << ", " << stored.container_name << ", " << stored.version << ", " << stored.layout
             << ", " << ::testing::PrintToString(stored.data) << '}';
    }
};

class AbstractData : public ServerTest
{
protected:
    ~AbstractData() override { Release(); }

    /// Keeps the records, as a game may, beyond the callback. The context is the text that Collect() is given.
    static void Keep(uint32_t code, void* given, velda5_abstract_data_key_record* new_records, uint64_t new_count)
    {
        Release();
        records = new_records;
        count = new_count;
        Collect(code, static_cast<const char*>(given));
    }

    static void Done(uint32_t code, void* given) { Collect(code, static_cast<const char*>(given)); }

    static void Release() { velda5_release_abstract_data_key_record_array(std::exchange(records, nullptr), count); }

    /// What the last read brought, container by container.
    static std::vector<Stored> Kept()
    {
        std::vector<Stored> kept;
        for (const auto& key : std::span(records, count))
        {
            EXPECT_GT(key.containers_count, 0u);
            for (const auto& container : std::span(key.containers, key.containers_count))
            {
                kept.push_back({key.key, container.container_name, container.version, container.layout,
                                std::string(reinterpret_cast<const char*>(container.data), container.size)});
            }
        }
        return kept;
    }

    /// Writes one record of the player's own, and gives the code that the callback has got.
    uint32_t SaveOwn(velda5_session* client, const char* name, std::string_view bytes, int32_t version,
                     int32_t layout = 7)
    {
        const velda5_abstract_data_record record{version, layout, bytes.size(),
                                                 reinterpret_cast<const uint8_t*>(bytes.data())};
        const Result result = Await(velda5_set_own_data(client, name, &record, context, Done));
        EXPECT_EQ(result.message, context);
        return result.code;
    }

    /// Reads one container under a key, and gives what came back.
    std::vector<Stored> Read(velda5_session* client, const std::string& key, const char* name)
    {
        const velda5_abstract_data_key_container_names wanted{key.c_str(), &name, 1};
        EXPECT_THAT(Await(velda5_request_data(client, &wanted, 1, context, Keep)), FieldsAre(VELDA5_SUCCESS, context));
        return Kept();
    }

    static AbstractDataInterface& ComponentOf(velda5_session* client)
    {
        const ApiRegistry& registry = *GetApiRegistry();
        return registry.clients.at(static_cast<std::size_t>(registry.IndexOfClient(client)))->GetAbstractData();
    }

    static inline char context[] = "the game's context";
    static inline velda5_abstract_data_key_record* records = nullptr;
    static inline uint64_t count = 0;
};

TEST_F(AbstractData, WhatAPlayerSavesAnotherReadsAndTheServerChanges)
{
    auto* alice = SignIn("alice");
    auto* bob = SignIn("bob");
    const std::string alices_id = velda5_client_get_velda_user_id(alice);
    const std::string saved("level\0three\0", 12);

    EXPECT_EQ(SaveOwn(alice, "progress", saved, 0), VELDA5_SUCCESS);

    // Bob knows her by her login only.
    const auto find = [](uint32_t code, void* found, velda5_user_id_result_data* users, uint64_t users_count) {
        if (users_count == 1)
            *static_cast<std::string*>(found) = users->user_id;
        velda5_release_velda5_user_id_result_data(users, users_count);
        Collect(code, "");
    };
    const char* const login = "alice";
    std::string found;
    EXPECT_EQ(Await(velda5_get_user_id_by_developer_login(bob, &login, 1, &found, find)).code, VELDA5_SUCCESS);
    EXPECT_EQ(found, alices_id);
    EXPECT_THAT(Read(bob, found, "progress"), ElementsAre(Stored{alices_id, "progress", 1, 7, saved}));

    // The server reads what it is to change, and writes it back with the version that it has read.
    ActivateServer();
    const char* const progress = "progress";
    const velda5_abstract_data_key_container_names wanted{alices_id.c_str(), &progress, 1};
    EXPECT_THAT(Await(velda5_server_request_data(&wanted, 1, context, Keep)), FieldsAre(VELDA5_SUCCESS, context));
    ASSERT_THAT(Kept(), ElementsAre(Field(&Stored::version, 1)));
    const std::string changed("level\0four", 10);
    const velda5_abstract_data_container_record container{"progress", 1, 8, changed.size(),
                                                          reinterpret_cast<const uint8_t*>(changed.data())};
    const velda5_abstract_data_key_record written{alices_id.c_str(), &container, 1};
    EXPECT_THAT(Await(velda5_server_set_data(&written, 1, context, Done)), FieldsAre(VELDA5_SUCCESS, context));

    EXPECT_THAT(Await(velda5_request_own_data(alice, "progress", context, Keep)), FieldsAre(VELDA5_SUCCESS, context));
    const Stored servers{alices_id, "progress", 2, 8, changed};
    EXPECT_THAT(Kept(), ElementsAre(servers));

    // Her write of the version that she had read comes too late, and so does the server's second one.
    EXPECT_EQ(SaveOwn(alice, "progress", "stale", 1), VELDA5_USER_VERSION_MISMATCH);
    EXPECT_EQ(Await(velda5_server_set_data(&written, 1, context, Done)).code, VELDA5_USER_VERSION_MISMATCH);
    EXPECT_THAT(Read(bob, alices_id, "progress"), ElementsAre(servers));

    // 64 kB is the most that a record holds; a larger one changes nothing either.
    EXPECT_EQ(SaveOwn(alice, "progress", std::string(MAX_DATA_SIZE + 1, '\0'), 2), VELDA5_USER_DATA_TOO_LARGE);
    EXPECT_THAT(Read(bob, alices_id, "progress"), ElementsAre(servers));
    EXPECT_EQ(SaveOwn(alice, "progress", std::string(MAX_DATA_SIZE, '\0'), 2), VELDA5_SUCCESS);
    EXPECT_THAT(Read(bob, alices_id, "progress"), ElementsAre(Field(&Stored::data, SizeIs(MAX_DATA_SIZE))));

    // A player writes only under her own key.
    const velda5_abstract_data_key_record bobs_write{alices_id.c_str(), &container, 1};
    EXPECT_EQ(Await(velda5_set_data(bob, &bobs_write, 1, context, Done)).code, VELDA5_USER_DATA_ACCESS_DENIED);
}

TEST_F(AbstractData, EachOperationRefusesEmptyInputWithItsOwnCodeBeforeItLooksAtTheSession)
{
    auto* offline = CreateClient();
    auto* online = SignIn("alice");
    const char* const name = "progress";
    const char* const empty = "";
    const velda5_abstract_data_key_container_names key{"user-bob", &name, 1};
    const velda5_abstract_data_record record{0, 0, 0, nullptr};
    const velda5_abstract_data_container_record container{name, 0, 0, 0, nullptr};
    const velda5_abstract_data_key_record data{"user-alice", &container, 1};

    struct Case
    {
        const char* what;
        std::function<uint32_t(velda5_session*)> start;
        uint32_t refused;
        /// The same operation with something to send.
        std::function<uint32_t(velda5_session*)> valid;
    };
    const std::vector<Case> cases = {
        {"request_data", [&](auto* c) { return velda5_request_data(c, &key, 0, context, Keep); },
         VELDA5_SDK_INVALID_PARAMETER, [&](auto* c) { return velda5_request_data(c, &key, 1, context, Keep); }},
        {"request_own_data", [&](auto* c) { return velda5_request_own_data(c, nullptr, context, Keep); },
         VELDA5_SDK_INVALID_PARAMETER, [&](auto* c) { return velda5_request_own_data(c, name, context, Keep); }},
        {"request_own_data_array", [&](auto* c) { return velda5_request_own_data_array(c, nullptr, 1, context, Keep); },
         VELDA5_SDK_INVALID_PARAMETER,
         // An empty name within the list is sent.
         [&](auto* c) { return velda5_request_own_data_array(c, &empty, 1, context, Keep); }},
        {"set_data", [&](auto* c) { return velda5_set_data(c, nullptr, 1, context, Done); }, VELDA5_INVALID_ARGUMENT,
         [&](auto* c) { return velda5_set_data(c, &data, 1, context, Done); }},
        {"set_own_data", [&](auto* c) { return velda5_set_own_data(c, empty, &record, context, Done); },
         VELDA5_SDK_INVALID_PARAMETER, [&](auto* c) { return velda5_set_own_data(c, name, nullptr, context, Done); }},
        {"set_own_data_array", [&](auto* c) { return velda5_set_own_data_array(c, &container, 0, context, Done); },
         VELDA5_INVALID_ARGUMENT, [&](auto* c) { return velda5_set_own_data_array(c, &container, 1, context, Done); }},
    };
    for (const Case& each : cases)
    {
        EXPECT_EQ(each.start(online), each.refused) << each.what;
        EXPECT_EQ(each.start(offline), each.refused) << each.what;
        EXPECT_EQ(each.valid(offline), VELDA5_SDK_NO_SERVICE_ENDPOINT) << each.what;
        EXPECT_EQ(each.valid(nullptr), VELDA5_SDK_NOT_INITIALIZED) << each.what;
    }

    // Server operations have no handle, and their own code for empty input.
    EXPECT_EQ(velda5_server_request_data(&key, 1, context, Keep), VELDA5_SDK_NOT_INITIALIZED);
    EXPECT_EQ(velda5_server_set_data(&data, 1, context, Done), VELDA5_SDK_NOT_INITIALIZED);
    ASSERT_EQ(CreateServer(), VELDA5_SUCCESS);
    EXPECT_EQ(velda5_server_request_data(nullptr, 1, context, Keep), VELDA5_INVALID_ARGUMENT);
    EXPECT_EQ(velda5_server_set_data(&data, 0, context, Done), VELDA5_INVALID_ARGUMENT);
    EXPECT_EQ(velda5_server_request_data(&key, 1, context, Keep), VELDA5_SDK_NO_SERVICE_ENDPOINT);
    EXPECT_EQ(velda5_server_set_data(&data, 1, context, Done), VELDA5_SDK_NO_SERVICE_ENDPOINT);
    Settle();
    EXPECT_THAT(results, IsEmpty());
    velda5_release_abstract_data_key_record_array(nullptr, 1);

    // With something to send, each goes out (the writes after the first come too late for the backend), and an empty
    // own name within a list is sent as it is.
    for (const Case& each : cases)
        EXPECT_EQ(Await(each.valid(online)).message, context) << each.what;
    EXPECT_EQ(backend.CountRequests(AbstractDataApi::SetData), 3u);
    EXPECT_THAT(backend.Requests(AbstractDataApi::GetData).at(2).message.key_container_names(0).container_names(),
                ElementsAre(""));
    EXPECT_THAT(TakeLines(""), Not(Contains(HasSubstr("WARNING"))));

    // A session on its way out, held there by a read in flight, sends nothing more.
    const auto held = backend.Next(AbstractDataApi::GetData).Hold();
    ASSERT_EQ(velda5_request_own_data(online, name, context, Keep), VELDA5_SUCCESS);
    PumpUntil([&] { return held.HasArrived(); });
    velda5_client_disconnect(online);
    PumpUntil([&] { return velda5_client_get_connection_state(online) == DISCONNECTING; });
    for (const Case& each : cases)
        EXPECT_EQ(each.valid(online), VELDA5_SDK_NO_SERVICE_ENDPOINT) << each.what;
    held.Release();
    AwaitEnd(online);
}

TEST_F(AbstractData, ARecordThatClaimsBytesItDoesNotHoldIsRefusedAndOverwritesNothing)
{
    auto* alice = SignIn("alice");
    const std::string alices_id = velda5_client_get_velda_user_id(alice);
    EXPECT_EQ(SaveOwn(alice, "progress", "kept", 0), VELDA5_SUCCESS);

    const velda5_abstract_data_record no_bytes{1, 7, 5, nullptr};
    const velda5_abstract_data_container_record container{"progress", 1, 7, 5, nullptr};
    const velda5_abstract_data_container_record containers[] = {{"other", 0, 0, 0, nullptr}, container};
    const velda5_abstract_data_key_record key{alices_id.c_str(), containers, 2};
    EXPECT_EQ(velda5_set_own_data(alice, "progress", &no_bytes, context, Done), VELDA5_SDK_INVALID_PARAMETER);
    EXPECT_EQ(velda5_set_own_data_array(alice, containers, 2, context, Done), VELDA5_SDK_INVALID_PARAMETER);
    EXPECT_EQ(velda5_set_data(alice, &key, 1, context, Done), VELDA5_SDK_INVALID_PARAMETER);
    // After the check for empty input and before the one for the session.
    EXPECT_EQ(velda5_set_own_data(alice, "", &no_bytes, context, Done), VELDA5_SDK_INVALID_PARAMETER);
    EXPECT_EQ(velda5_set_own_data_array(alice, containers, 0, context, Done), VELDA5_INVALID_ARGUMENT);
    EXPECT_EQ(velda5_set_own_data(CreateClient(), "progress", &no_bytes, context, Done), VELDA5_SDK_INVALID_PARAMETER);
    EXPECT_EQ(velda5_server_set_data(&key, 1, context, Done), VELDA5_SDK_NOT_INITIALIZED);
    ASSERT_EQ(CreateServer(), VELDA5_SUCCESS);
    EXPECT_EQ(velda5_server_set_data(&key, 0, context, Done), VELDA5_INVALID_ARGUMENT);
    EXPECT_EQ(velda5_server_set_data(&key, 1, context, Done), VELDA5_SDK_INVALID_PARAMETER);

    Settle();
    EXPECT_THAT(results, IsEmpty());
    EXPECT_EQ(backend.CountRequests(AbstractDataApi::SetData), 1u);
    EXPECT_THAT(Read(alice, alices_id, "progress"), ElementsAre(Stored{alices_id, "progress", 1, 7, "kept"}));
}

TEST_F(AbstractData, AnswersAreDeliveredAndCachedAsTheyComeAndOnlyReadsFillTheCache)
{
    auto* alice = SignIn("alice");
    AbstractDataInterface& component = ComponentOf(alice);
    backend.Next(AbstractDataApi::GetData).Edit([](GetDataResponse& response) {
        response.add_data()->set_key("user-nobody");
        auto& key = *response.add_data();
        key.set_key("user-bob");
        key.add_containers()->set_container_name("empty");
        for (const int64_t version : {int64_t{1}, int64_t{2147483648}})
        {
            auto& container = *key.add_containers();
            container.set_container_name("twice");
            container.mutable_record()->set_version(version);
            container.mutable_record()->set_layout(int64_t{0x1'0000'0003});
            container.mutable_record()->set_data(std::string("ab\0", 3));
        }
    });
    Read(alice, "user-bob", "twice");
    const std::string bytes("ab\0", 3);
    EXPECT_THAT(Kept(), ElementsAre(Stored{"user-bob", "empty", 0, 0, ""}, Stored{"user-bob", "twice", 1, 3, bytes},
                                    Stored{"user-bob", "twice", INT32_MIN, 3, bytes}));

    // The later of two containers of one name is the one cached.
    AbstractDataValueInfo cached{};
    EXPECT_EQ(component.get_cached_data_info("user-nobody", "twice", &cached), VELDA5_SDK_NOT_FOUND);
    EXPECT_EQ(component.get_cached_data_info("user-bob", "twice", &cached), VELDA5_SUCCESS);
    EXPECT_THAT(cached, FieldsAre(INT32_MIN, 3, 3u));
    char buffer[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(component.get_cached_data("user-bob", "twice", buffer, 2), VELDA5_SDK_MAX_COUNT_LIMIT);
    EXPECT_EQ(std::string(buffer, 4), "xxxx");
    EXPECT_EQ(component.get_cached_data("user-bob", "twice", buffer, 3), VELDA5_SUCCESS);
    EXPECT_EQ(std::string(buffer, 4), std::string("ab\0x", 4));
    EXPECT_EQ(component.get_cached_data("user-bob", "empty", buffer, 0), VELDA5_SUCCESS);
    EXPECT_EQ(component.get_cached_data_info("user-bob", "empty", &cached), VELDA5_SUCCESS);
    EXPECT_THAT(cached, FieldsAre(0, 0, 0u));

    // A write leaves the cache as it is; a read of any kind that brings the player's own record fills it.
    EXPECT_EQ(SaveOwn(alice, "mine", "abc", 0, -1), VELDA5_SUCCESS);
    EXPECT_EQ(backend.Requests(AbstractDataApi::SetData).at(0).message.data(0).containers(0).record().layout(), -1);
    EXPECT_EQ(component.get_cached_own_data_info("mine", &cached), VELDA5_SDK_NOT_FOUND);
    // Already inside the read's own callback.
    uint32_t cached_in_callback = VELDA5_SDK_NOT_FOUND;
    on_result = [&] { cached_in_callback = component.get_cached_own_data_info("mine", &cached); };
    Read(alice, velda5_client_get_velda_user_id(alice), "mine");
    on_result = nullptr;
    EXPECT_EQ(cached_in_callback, VELDA5_SUCCESS);
    EXPECT_EQ(component.get_cached_own_data_info("mine", &cached), VELDA5_SUCCESS);
    EXPECT_THAT(cached, FieldsAre(1, -1, 3u));
    EXPECT_EQ(component.get_cached_own_data("mine", buffer, 4), VELDA5_SUCCESS);
    EXPECT_EQ(std::string(buffer, 3), "abc");

    // A read that fails leaves the cache too.
    backend.Next(AbstractDataApi::GetData).Fail(VELDA5_USER_DATA_ACCESS_DENIED);
    EXPECT_THAT(Await(velda5_request_own_data(alice, "mine", context, Keep)),
                FieldsAre(VELDA5_USER_DATA_ACCESS_DENIED, context));
    EXPECT_THAT(std::pair(records, count), Pair(nullptr, 0u));
    EXPECT_EQ(component.get_cached_own_data_info("mine", &cached), VELDA5_SUCCESS);
}

TEST_F(AbstractData, FailuresReachTheCallbackAsNormalisedCodesAndNoCallbackIsNoHindrance)
{
    auto* alice = SignIn("alice");
    ActivateServer();
    const char* const name = "progress";
    const velda5_abstract_data_key_container_names key{"user-alice", &name, 1};
    const velda5_abstract_data_key_record data{"user-alice", nullptr, 0};

    backend.Next(AbstractDataApi::GetDataServer).Fail(999);
    EXPECT_THAT(Await(velda5_server_request_data(&key, 1, context, Keep)), FieldsAre(VELDA5_UNKNOWN_ERROR, context));
    EXPECT_THAT(std::pair(records, count), Pair(nullptr, 0u));
    backend.Next(AbstractDataApi::SetData).Fail(VELDA5_USER_DATA_INVALID_PARAMETERS);
    EXPECT_EQ(Await(velda5_set_data(alice, &data, 1, context, Done)).code, VELDA5_USER_DATA_INVALID_PARAMETERS);
    EXPECT_EQ(velda5_client_get_connection_state(alice), ONLINE);

    // A key without containers is sent with none, and an answer without any key is a success with no records.
    EXPECT_THAT(Await(velda5_server_set_data(&data, 1, context, Done)), FieldsAre(VELDA5_SUCCESS, context));
    EXPECT_EQ(backend.Requests(AbstractDataApi::SetDataServer).at(0).message.data(0).containers_size(), 0);
    backend.Next(AbstractDataApi::GetData).Edit([](GetDataResponse& response) { response.Clear(); });
    EXPECT_EQ(Await(velda5_request_data(alice, &key, 1, context, Keep)).code, VELDA5_SUCCESS);
    EXPECT_THAT(std::pair(records, count), Pair(nullptr, 0u));

    EXPECT_EQ(velda5_request_own_data(alice, name, nullptr, nullptr), VELDA5_SUCCESS);
    EXPECT_EQ(velda5_set_own_data(alice, name, nullptr, nullptr, nullptr), VELDA5_SUCCESS);
    EXPECT_EQ(velda5_server_request_data(&key, 1, nullptr, nullptr), VELDA5_SUCCESS);
    Settle();
    EXPECT_THAT(results, IsEmpty());
    EXPECT_EQ(backend.CountRequests(AbstractDataApi::GetData), 2u);
    // An empty record is still sent, with nothing in it.
    const auto empty = backend.Requests(AbstractDataApi::SetData).at(1).message.data(0).containers(0);
    EXPECT_TRUE(empty.has_record());
    EXPECT_EQ(empty.record().ByteSizeLong(), 0u);
    EXPECT_EQ(backend.CountRequests(AbstractDataApi::GetDataServer), 2u);
}

TEST_F(AbstractData, TheComponentsNameTheReadOrTheWriteInAFailureAndNotTheCall)
{
    auto* alice = SignIn("alice");
    ActivateServer();
    AbstractDataInterface& client = ComponentOf(alice);
    AbstractDataServerInterface& server = GetApiRegistry()->server->GetAbstractData();
    const auto read = [](const Error& error, const Vector<AbstractDataKeyContainersRecord>& got) {
        EXPECT_THAT(got, IsEmpty());
        Collect(error.code, error.text.c_str());
    };
    const auto write = [](const Error& error) { Collect(error.code, error.text.c_str()); };
    // Bob's key, which holds nothing, and under which Alice may not write.
    const Vector<AbstractDataKeyRecord> keys{{"user-bob", {"progress"}}};
    const Vector<AbstractDataKeyContainersRecord> data{{"user-bob", {}}};

    EXPECT_THAT(Await(client.request_data(keys, read)), FieldsAre(VELDA5_SUCCESS, "QUILL/CORE"));
    EXPECT_THAT(Await(server.set_data(data, write)), FieldsAre(VELDA5_SUCCESS, "QUILL/CORE"));

    EXPECT_THAT(Await(client.set_data(data, write)), FieldsAre(VELDA5_USER_DATA_ACCESS_DENIED, "SetData"));
    backend.Next(AbstractDataApi::GetData).Fail(VELDA5_USER_DATA_INVALID_PARAMETERS, "the backend's text");
    EXPECT_THAT(Await(client.request_own_data("progress", read)),
                FieldsAre(VELDA5_USER_DATA_INVALID_PARAMETERS, "GetData"));
    backend.Next(AbstractDataApi::GetDataServer).Fail(VELDA5_USER_DATA_ACCESS_DENIED, "the backend's text");
    EXPECT_THAT(Await(server.request_data(keys, read)), FieldsAre(VELDA5_USER_DATA_ACCESS_DENIED, "GetData"));
    backend.Next(AbstractDataApi::SetDataServer).Fail(VELDA5_USER_VERSION_MISMATCH, "the backend's text");
    EXPECT_THAT(Await(server.set_data(data, write)), FieldsAre(VELDA5_USER_VERSION_MISMATCH, "SetData"));
}

TEST_F(AbstractData, AReadForWhichThereIsNoMemoryIsToldAsAnErrorAndLeavesNothingBehind)
{
    auto* alice = SignIn("alice");
    const velda5_abstract_data_container_record containers[] = {
        {"first", 0, 1, 3, reinterpret_cast<const uint8_t*>("abc")}, {"second", 0, 2, 0, nullptr}};
    const std::string alices_id = velda5_client_get_velda_user_id(alice);
    const velda5_abstract_data_key_record data{alices_id.c_str(), containers, 2};
    ASSERT_EQ(Await(velda5_set_data(alice, &data, 1, context, Done)).code, VELDA5_SUCCESS);
    const char* const names[] = {"first", "second"};

    int failures = 0;
    for (Result result{VELDA5_SDK_INTERNAL_ERROR}; result.code != VELDA5_SUCCESS; ++failures)
    {
        ASSERT_EQ(result.code, VELDA5_SDK_INTERNAL_ERROR);
        EXPECT_THAT(std::pair(records, count), Pair(nullptr, 0u));
        // From the response's trace on, every request for a block is the answer's conversion or the cache's.
        on_line = [&](std::string_view line) {
            if (line.find("GetDataResponse") != line.npos)
                heap.FailAfter(static_cast<std::size_t>(failures));
        };
        result = Await(velda5_request_own_data_array(alice, names, 2, context, Keep));
    }
    EXPECT_GT(failures, 8);
    EXPECT_THAT(Kept(), ElementsAre(Stored{alices_id, "first", 1, 1, "abc"}, Stored{alices_id, "second", 1, 2, ""}));
}

} // namespace
} // namespace Quill::Testing
