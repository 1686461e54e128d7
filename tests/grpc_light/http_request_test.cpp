// The request manager by itself, driven without its thread so that a test decides what happens in which update.

#include "grpc_light/http_request.h"
#include "support/backend_test.h"

#include <map>

namespace Quill::Testing {
namespace {

class HttpRequests : public BackendTest, private HttpRequestListener
{
protected:
    void SetUp() override
    {
        HttpRequester::Create({.no_thread = true});
        HttpRequester::Instance().AddListener(*this);
    }

    void TearDown() override { HttpRequester::Destroy(); }

    bool StartTransfer(int tag, const std::string& url)
    {
        const Bytes empty_frame(5);
        return HttpRequester::Instance().StartFor(*this, tag, {url, 0, "Content-Type: application/grpc", empty_frame});
    }

    bool StartTransfer(int tag)
    {
        return StartTransfer(tag, "http://localhost:" + std::to_string(backend.PlainPort()) + METHOD.path.data());
    }

    static void UpdateUntil(const std::function<bool()>& condition)
    {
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
    HttpRequester::Pump();

    EXPECT_THAT(kinds, ElementsAre(Pair(2, HTTP_TRANSPORT_ERROR)));
}

TEST_F(HttpRequests, FortyTransfersRunAtOnce)
{
    for (int tag = 0; tag < 40; ++tag)
        ASSERT_TRUE(StartTransfer(tag));
    EXPECT_FALSE(StartTransfer(40));

    UpdateUntil([&] { return kinds.size() == 40; });
    EXPECT_THAT(kinds, Each(Pair(Lt(40), HTTP_COMPLETED)));
}

} // namespace
} // namespace Quill::Testing
