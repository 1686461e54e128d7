// The pieces of the party and matchmaking records: operations that wait for a pushed result, and the coalescing sender
// of a value that the backend confirms.

#include "quill_data_types/quill_error.h"
#include "quill_session/component_presence/quill_session_component_presence_push_behavior.h"
#include "support/library_test.h"

namespace Quill::Testing {
namespace {

using Registry = CorrelationRegistry<Error>;

class PresenceParts : public LibraryTest
{
protected:
    /// A registration whose completions go to `delivered`.
    Registry::Pair Recording()
    {
        return Registry::Pair([this](const Error& error) { delivered.push_back(error.code); });
    }

    Registry registry{"QUILL/PRESENCE/MATCHMAKE_LONG_OPERATIONS"};
    std::vector<uint32_t> delivered;
};

TEST_F(PresenceParts, AResultPushedBeforeItsOperationRegistersKeepsItsCode)
{
    EXPECT_FALSE(registry.Complete("op-1", true, {NOT_FOUND, "pushed"}));
    const std::optional<Error> early = registry.Register("op-1", Recording());

    ASSERT_TRUE(early);
    EXPECT_EQ(early->code, NOT_FOUND);
    EXPECT_FALSE(registry.IsPending("op-1"));
    EXPECT_EQ(registry.CountEarly(), 0u);
    EXPECT_THAT(TakeLines("op-1"),
                ElementsAre(HasSubstr("MATCHMAKE_LONG_OPERATIONS,ERROR: on get correlation result, id 'op-1' is not "
                                      "exist!"),
                            HasSubstr("MATCHMAKE_LONG_OPERATIONS,ERROR: correlation id 'op-1' already processed in "
                                      "push update.")));
}

TEST_F(PresenceParts, AnOperationCompletesOnceWhateverIsPushedAgain)
{
    EXPECT_FALSE(registry.Register("op-2", Recording()));
    for (int push = 0; push < 2; ++push)
        if (const auto pair = registry.Complete("op-2", true, {SUCCESS, "pushed"}))
            pair->Call(Error{});

    EXPECT_THAT(delivered, ElementsAre(SUCCESS));
    // The second push found nobody waiting, and is kept for a registration that will not come.
    EXPECT_EQ(registry.CountEarly(), 1u);
    // Without `remember`, an unknown id is neither kept nor logged.
    EXPECT_FALSE(registry.Complete("op-3", false, {}));
    EXPECT_EQ(registry.CountEarly(), 1u);
    EXPECT_THAT(TakeLines("op-3"), IsEmpty());
}

TEST_F(PresenceParts, ARequesterSendsTheLatestValueOnceASecondAndAgainWhenTheBackendHoldsAnother)
{
    std::vector<std::string> sent;
    Requester<std::string> requester([&](Requester<std::string>& self) { sent.push_back(self.GetWanted()); });
    clock.Advance(5000);

    requester.SetWanted("a");
    requester.SendIfDue();
    requester.SetWanted("b");
    requester.SetWanted("c");
    clock.Advance(1000);
    requester.SendIfDue();
    clock.Advance(1);
    requester.SendIfDue();
    EXPECT_THAT(sent, ElementsAre("a", "c"));

    // The same value again sends nothing, unless the backend has confirmed another since.
    requester.Confirm("c");
    requester.SetWanted("c");
    EXPECT_FALSE(requester.IsDirty());
    requester.Confirm("someone else's");
    requester.SetWanted("c");
    EXPECT_TRUE(requester.IsDirty());

    // Nor does a reset make the empty text one that was wanted.
    requester.Clear();
    requester.SetWanted("");
    EXPECT_FALSE(requester.IsDirty());
}

} // namespace
} // namespace Quill::Testing
