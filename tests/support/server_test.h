// The fixture of the tests of a dedicated server: its session, its activation, and what it is told.

#pragma once

#include "SessionControl/SessionControlClientService.stub.h"
#include "SessionControl/SessionControlServerService.stub.h"
#include "support/backend_test.h"

#include <string>
#include <utility>
#include <vector>

namespace Quill::Testing {

using Velda::Api::SessionControl::PendingSession;
using Velda::Api::SessionControl::SessionControlClientApi;
using Velda::Api::SessionControl::SessionControlServerApi;

class ServerTest : public BackendTest
{
protected:
    ServerTest()
    {
        server_changes.clear();
        activations.clear();
    }
    ~ServerTest() override { ReleaseMembers(); }

    static void CollectChange(uint32_t state, uint32_t code, const char* message)
    {
        server_changes.push_back({state, code, message});
    }

    static void CollectActivation(const char* kernel_session_id, const char* server_data, uint32_t code,
                                  const char* message)
    {
        activations.push_back({kernel_session_id, server_data, code, message});
    }

    static uint32_t CreateServer()
    {
        const velda5_session_config config{TITLE_SECRET, {.session = CollectChange}, nullptr, 0};
        return velda5_server_create_once(&config);
    }

    /// Asks for the activation with what the backend has issued for `pending`.
    uint32_t Activate(const PendingSession& pending, uint8_t secured = 1)
    {
        ticket = {pending.velda_auth_ticket().c_str(), pending.server_token().c_str(), "localhost",
                  secured ? backend.Port() : backend.PlainPort(), secured};
        return velda5_server_simple_activate_ticket(&info, &ticket);
    }

    /// A server that is online and activated for a game session without members.
    void ActivateServer(const std::string& server_data = "map=desert")
    {
        ASSERT_EQ(CreateServer(), VELDA5_SUCCESS);
        ASSERT_EQ(Activate(backend.OpenGameSession(server_data)), VELDA5_SUCCESS);
        PumpUntil([] { return !activations.empty(); });
        Settle();
    }

    /// Finishes the game session, which ends the server's poll for members, and signs the server out.
    void EndServer()
    {
        const auto collect = [](void* context, uint32_t code) { Collect(code, static_cast<const char*>(context)); };
        static char context[] = "finished";
        EXPECT_THAT(Await(velda5_server_simple_finish_session(context, collect)),
                    FieldsAre(VELDA5_SUCCESS, "finished"));
        velda5_server_disconnect();
        PumpUntil([] { return velda5_server_get_connection_state() == OFFLINE; });
    }

    struct Activation
    {
        std::string kernel_session_id;
        std::string server_data;
        uint32_t code;
        std::string message;
    };

    /// Its record is yours to keep; ReleaseMembers() releases the records.
    static void CollectMember(velda5_client_data* data) { members.push_back(data); }
    static void ReleaseMembers()
    {
        for (velda5_client_data* data : std::exchange(members, {}))
            velda5_release_client_data(data);
    }
    static std::string KeyOf(const velda5_client_data& data)
    {
        return {reinterpret_cast<const char*>(data.key), data.key_size};
    }

    velda5_server_simple_activate_info info{CollectActivation, CollectMember, "udp://127.0.0.1:7777", "mode=duel"};
    velda5_server_simple_ticket_info ticket{};

    static inline Changes server_changes;
    static inline std::vector<velda5_client_data*> members;
    static inline std::vector<Activation> activations;
};

} // namespace Quill::Testing
