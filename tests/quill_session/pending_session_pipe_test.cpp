// The pipe over which a server manager hands the server its pending session. The test plays the manager.

#include "ServerManagerScheduler/PendingSession.pb.h"
#include "quill_session/quill_pending_session_pipe.h"
#include "support/library_test.h"
#include "support/pipe_manager.h"

#include <string>

namespace Quill::Testing {
namespace {

using Velda::Api::SessionControl::PendingSession;

const std::string CLOSED = "SERVER: q3lPIPEC_CloseGameSession";

/// The manager's end, which takes the one connection that the test has the library open.
class Manager : public PipeManager
{
public:
    void Connect()
    {
        ASSERT_TRUE(q3lPIPEC_Open(Listen()));
        ASSERT_TRUE(Accept());
    }

    void Write(const std::string& bytes) { ASSERT_TRUE(PipeManager::Write(bytes)); }
};

PendingSession MakeRecord(std::size_t padding = 0)
{
    PendingSession record;
    record.mutable_auth_endpoint()->set_ip("auth.example");
    record.mutable_auth_endpoint()->set_port(11702);
    record.set_velda_auth_ticket("ticket-in-the-pipe");
    record.set_server_token("token-in-the-pipe");
    record.set_version("7.1");
    record.set_game_session_id("game-" + std::string(padding, 'x'));
    record.set_title_id("title-id");
    record.add_excluded_dsm_ids("dsm-1");
    record.add_excluded_dsm_ids("dsm-2");
    return record;
}

class Pipe : public LibraryTest
{
protected:
    Pipe() { secrets = {"ticket-in-the-pipe", "token-in-the-pipe"}; }
    ~Pipe() override { q3lPIPEC_CloseGameSession(); }

    Manager manager;
};

TEST_F(Pipe, AClosedPipeAnswersFalseAndLogsNothing)
{
    TakeLines();
    EXPECT_FALSE(q3lPIPEC_Poll());
    EXPECT_FALSE(q3lPIPEC_Poll());
    EXPECT_THAT(TakeLines(), IsEmpty());

    manager.Connect();
    EXPECT_FALSE(q3lPIPEC_Poll());
    EXPECT_THAT(TakeLines(), IsEmpty());
}

TEST_F(Pipe, ARecordOfSeveralReadsIsJoinedAndLoggedWithoutItsCredentials)
{
    const std::string bytes = MakeRecord(3000).SerializeAsString();
    manager.Connect();
    EXPECT_FALSE(q3lPIPEC_Poll());
    manager.Write(bytes.substr(0, 100));
    manager.Write(bytes.substr(100));
    TakeLines();

    EXPECT_TRUE(q3lPIPEC_Poll());

    const std::string text =
        R"(auth_endpoint { ip: "auth.example" port: 11702 } version: "7.1" game_session_id: "game-)" +
        std::string(3000, 'x') + R"(" title_id: "title-id" excluded_dsm_ids: "dsm-1" excluded_dsm_ids: "dsm-2")";
    EXPECT_THAT(TakeLines(), ElementsAre("QUILL/PIPEC: " + text, CLOSED));
    EXPECT_FALSE(q3lPIPEC_Poll());
    EXPECT_THAT(TakeLines(), IsEmpty());
}

TEST_F(Pipe, TheRecordIsWholeWhenTheReadsWaitOrTheManagerEndsButNotWhenItCloses)
{
    const struct
    {
        const char* manager_then;
        void (*end)(Manager&);
        bool is_handled;
    } cases[] = {
        {"waits", [](Manager&) {}, true},
        {"shuts down its side", [](Manager& end) { end.ShutDown(); }, true},
        {"closes its end", [](Manager& end) { end.Close(); }, false},
    };
    for (const auto& each : cases)
    {
        SCOPED_TRACE(each.manager_then);
        manager.Connect();
        manager.Write(MakeRecord().SerializeAsString());
        each.end(manager);
        TakeLines();

        EXPECT_EQ(q3lPIPEC_Poll(), each.is_handled);

        EXPECT_EQ(TakeLines("QUILL/PIPEC").size(), each.is_handled ? 1u : 0u);
        EXPECT_THAT(TakeLines(), ElementsAre(CLOSED));
        EXPECT_FALSE(q3lPIPEC_Poll());
        manager.Close();
    }
}

TEST_F(Pipe, APipeThatEndsBeforeARecordIsClosed)
{
    manager.Connect();
    manager.ShutDown();
    TakeLines();

    EXPECT_FALSE(q3lPIPEC_Poll());
    EXPECT_THAT(TakeLines(), ElementsAre(CLOSED));
}

TEST_F(Pipe, BytesThatDoNotParseAreLoggedAsFarAsTheyParse)
{
    manager.Connect();
    manager.Write(std::string("\x22\x03"
                              "7.1"
                              "\x12\x05"
                              "tic"));
    TakeLines();

    EXPECT_TRUE(q3lPIPEC_Poll());
    EXPECT_THAT(TakeLines(), ElementsAre(R"(QUILL/PIPEC: version: "7.1")", CLOSED));
}

} // namespace
} // namespace Quill::Testing
