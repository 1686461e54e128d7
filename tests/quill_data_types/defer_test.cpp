// Deferred results.

#include "quill_data_types/quill_defer.h"
#include "support/library_test.h"

namespace Quill::Testing {
namespace {

// Follows a deferred result from its head, result, down a chain. Watch attaches a pair of noting
// routines with Chain and returns the next link, so calls can be nested to build longer chains.
// The tests then resolve, fail or drop the head and read calls, which holds the notes in the order
// in which the routines ran.
class Defer : public LibraryTest
{
protected:
    using Result = std::shared_ptr<Deferred<std::string>>;

    /// Attaches routines that note under `name` what they get.
    Result Watch(const Result& watched, const std::string& name)
    {
        return watched->Chain([=, this](const std::string& value) { calls.push_back(name + " got " + value); },
                              [=, this](const dsDEFER_ERROR& error) {
                                  calls.push_back(name + " failed " + std::to_string(error.code) + " " + error.text);
                              });
    }

    Result result = MakeDeferred<std::string>();
    Texts calls;
};

TEST_F(Defer, AValueRunsDownTheChainAndReachesLateRoutinesAtOnce)
{
    // The link in the middle has no routines and must hand the value on by itself.
    const Result last = Watch(Watch(result, "first")->Chain(nullptr, nullptr), "second");
    EXPECT_THAT(calls, IsEmpty());

    result->Resolve("it");
    EXPECT_TRUE(Watch(last, "late")->IsCalled());

    EXPECT_THAT(calls, ElementsAre("first got it", "second got it", "late got it"));
}

TEST_F(Defer, AnErrorDoesTheSame)
{
    const Result last = Watch(result, "first")->Chain(nullptr, nullptr);

    result->SetError(103, "no slot");
    Watch(last, "late");

    EXPECT_THAT(calls, ElementsAre("first failed 103 no slot", "late failed 103 no slot"));
}

TEST_F(Defer, TheFirstResultAndTheLastRoutinesStand)
{
    Watch(result, "replaced");
    // Takes the place of the routines attached before it, which raises the first of the two
    // assertions.
    Watch(result, "kept");
    result->Resolve("one");
    // The result is already settled, so this raises the second assertion and changes nothing.
    // Attaching afterwards raises none.
    result->SetError(103, "too late");
    Watch(result, "late");

    EXPECT_THAT(calls, ElementsAre("kept got one", "late got one"));
    EXPECT_THAT(TakeAssertions(),
                ElementsAre("!cbRoutines.IsAssigned()", R"(!IsCalled() && "Deferred was already called")"));
}

TEST_F(Defer, ARoutineMayDropTheLastReference)
{
    // Too long for a string's inline buffer, so the text lives in a block of its own and a read
    // after its release could show.
    const std::string value(100, 'v');
    // The routine drops the test's reference while Resolve is still running on that object, and
    // the next link must get the value all the same.
    Watch(result->Chain([&](const std::string&) { result.reset(); }, nullptr), "next");

    result->Resolve(value);

    EXPECT_THAT(calls, ElementsAre("next got " + value));
}

TEST_F(Defer, DroppedWhilePendingItCallsNothing)
{
    const Result next = Watch(result, "never");

    result.reset();

    EXPECT_FALSE(next->IsCalled());
    EXPECT_THAT(calls, IsEmpty());
}

} // namespace
} // namespace Quill::Testing
