// The request manager by itself, driven without its thread so that a test decides what happens in which update.

#include "grpc_light/http_request.h"
#include "support/backend_test.h"

#include <curl/curl.h>

#include <map>

namespace Quill::Testing {
namespace {

// Runs the requester with no_thread set, so transfers advance only when a test calls Pump,
// directly or through UpdateUntil. The fixture is its own listener: OnComplete files the kind of
// each result under the tag that StartTransfer was given, and the tests read kinds. Set-up
// installs the allocator's hooks before the requester exists, and the end goes in reverse.
class HttpRequests : public BackendTest, private HttpRequestListener
{
protected:
    void SetUp() override
    {
        GetAllocator().SetHooks({hooks.alloc, hooks.realloc, hooks.free, hooks.msize});
        CreateRequester();
    }

    void TearDown() override
    {
        // The requester goes first because libcurl still returns its blocks through the memory
        // that the next line ends.
        HttpRequester::Destroy();
        q3l_memory_term();
    }

    void CreateRequester()
    {
        HttpRequester::Create({.no_thread = true, .ca_file = backend.CaFile()});
        // Every new requester needs the listener again, or no result would reach kinds and
        // UpdateUntil would wait in vain.
        HttpRequester::Instance().AddListener(*this);
    }

    bool StartTransfer(int tag, const std::string& url, uint32_t timeout_ms = 0)
    {
        return HttpRequester::Instance().StartFor(*this, tag, {url, timeout_ms, "Content-Type: application/grpc", {}});
    }

    bool StartTransfer(int tag) { return StartTransfer(tag, Url()); }

    std::string Url() const { return "https://" + backend.Address() + std::string(METHOD.path); }

    static void UpdateUntil(const std::function<bool()>& condition)
    {
        // The comma pumps first and then tests the condition, so each check sees the outcome of a
        // fresh update.
        WaitUntil([&] { return HttpRequester::Pump(), condition(); });
    }

    static constexpr auto METHOD = EndpointDispatcherApi::GetEnvironmentInfo;

    std::map<int, HttpResultKind> kinds;

private:
    void PreUpdate() noexcept override {}
    void OnComplete(int tag, HttpResult&& result) noexcept override { kinds[tag] = result.kind; }
    bool HasActiveQueries() const override { return false; }
};

TEST_F(HttpRequests, AQuickTransferNeverWaitsBehindALongOne)
{
    const auto long_poll = backend.Next(METHOD).Hold();
    ASSERT_TRUE(StartTransfer(1));
    UpdateUntil([&] { return long_poll.HasArrived(); });

    // This one fails in the very update that starts it, so the number of running transfers never changes.
    ASSERT_TRUE(StartTransfer(2, "unknown://localhost/"));
    // A single update has to start, fail and report the second transfer while the first is still
    // held.
    HttpRequester::Pump();

    EXPECT_THAT(kinds, ElementsAre(Pair(2, HTTP_TRANSPORT_ERROR)));
}

TEST_F(HttpRequests, AnAnswerThatDoesNotComeInTimeIsATimeOut)
{
    backend.Next(METHOD).Hold();

    ASSERT_TRUE(StartTransfer(1, Url(), 200));
    UpdateUntil([&] { return !kinds.empty(); });

    EXPECT_THAT(kinds, ElementsAre(Pair(1, HTTP_TIMED_OUT)));
}

TEST_F(HttpRequests, FortyTransfersRunAtOnce)
{
    for (int tag = 0; tag < 40; ++tag)
        ASSERT_TRUE(StartTransfer(tag));
    // No update runs between the starts, so none of the forty can finish and make room for this
    // one.
    EXPECT_FALSE(StartTransfer(40));

    UpdateUntil([&] { return kinds.size() == 40; });
    EXPECT_THAT(kinds, Each(Pair(Lt(40), HTTP_COMPLETED)));
}

TEST_F(HttpRequests, WhicheverBlockLibcurlLacksTheTransferEndsAndEveryBlockComesBackOnce)
{
    // Each round allows one more block than the last, so the failure moves through every request
    // that libcurl makes, from the first to the last.
    for (std::size_t successes = 0;; ++successes)
    {
        const std::size_t before = heap.Requests();
        heap.FailAfter(successes);
        // A refused start reports nothing, so only an accepted one is awaited. The erase both
        // notices the result and clears tag 0 for the next round.
        if (StartTransfer(0))
            UpdateUntil([&] { return kinds.erase(0) != 0; });
        HttpRequester::Destroy();
        ASSERT_EQ(heap.LiveBlocks(), 0u) << successes;

        // Read after Destroy, so the requests of the whole life of the transfer count. If 12 were
        // made and 12 allowed, none failed and the search is over.
        const bool had_every_block = heap.Requests() - before <= successes;
        if (had_every_block)
            break;
        CreateRequester();
    }
}

TEST_F(HttpRequests, ItsEndTakesLibcurlsHoldOnTheLibrarysMemoryWithIt)
{
    HttpRequester::Destroy();
    const std::size_t before = heap.Requests();

    // A libcurl that had been left initialised would still allocate through the library, whose hooks end next.
    curl_easy_cleanup(curl_easy_init());
    // curl_easy_init initialises libcurl by itself if nobody has, and this call undoes that.
    curl_global_cleanup();

    EXPECT_EQ(heap.Requests(), before);
}

} // namespace
} // namespace Quill::Testing
