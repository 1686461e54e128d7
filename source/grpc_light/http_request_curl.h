// The request manager on libcurl: every transfer runs on one multi handle, and shares its connections.

#pragma once

#include "grpc_light/http_request.h"

#include <array>
#include <cstddef>
#include <memory>
#include <string>

namespace Quill {

/// One transfer. It keeps libcurl's header, which brings the system's with it, out of this one.
class CurlSlot;

class CurlRequester final : public HttpRequester
{
public:
    explicit CurlRequester(const HttpOptions& options);
    ~CurlRequester() override;

    bool ApplyTrustAndOutput(void* easy) const override;
    void Shutdown() noexcept override;

private:
    static constexpr std::size_t MAX_TRANSFERS = 40;

    void Init(bool no_thread) override;
    void Update() override;
    bool Start(uint32_t listener_id, int tag, HttpRequestParams&& params) override;

    /// One turn for every transfer. False when libcurl failed it.
    bool Perform();
    void CollectFinishedTransfers();
    bool AnyGetsOnSending();

    const HttpOptions _options;
    /// What TLS is to trust when no certificates are given and it cannot read the system's by itself.
    const std::string _system_certificates;
    bool _global_init_done = false;
    /// A CURLM. Without it every start is refused.
    void* multiHandle = nullptr;
    std::array<std::unique_ptr<CurlSlot>, MAX_TRANSFERS> _slots;
};

} // namespace Quill
