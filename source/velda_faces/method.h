// One method of a backend service. The build generates a stub for each service (cmake/generate_stubs.cmake):
//
//     #include "Leaderboards/LeaderboardsService.stub.h"
//
//     LeaderboardsApi::SERVICE_NAME       "Velda.Api.Leaderboards.LeaderboardsApi"
//     LeaderboardsApi::GetLeaderboards    a Method<GetLeaderboardsRequest, GetLeaderboardsResponse>

#pragma once

#include <string_view>

namespace Quill {

template <class RequestMessage, class ResponseMessage>
struct Method
{
    using Request = RequestMessage;
    using Response = ResponseMessage;

    /// "/", the service's full name, "/" and the method's name.
    std::string_view path;
};

} // namespace Quill
