// Which hosts are accepted, the URLs that are made of them, and how long a transfer may take.

#include "EndpointDispatcher/EndpointDispatcherContracts.pb.h"
#include "grpc_light/channel.h"
#include "grpc_light/http_agent.h"

#include <gtest/gtest.h>

namespace Quill::Testing {
namespace {

using namespace std::string_literals;
using namespace Velda::Api::EndpointDispatcher;

// Runs fixed tables through the host check, the URL builder and the timeout rule and compares each
// answer with a literal. The path is the one an endpoint takes: its host must pass, then scheme,
// host, port and path become a URL, and the size of the body decides how long the transfer may
// last. No backend is needed.
TEST(Channel, OnlyHostNamesAndIpAddressesAreHosts)
{
    for (const char* host : {"localhost", "eds-1.Example.com", "example.com.", "my_host", "10.0.0.1", "::1", "[::1]",
                             "2001:db8::", "1:2:3:4:5:6:7:8", "::ffff:10.0.0.1"})
        EXPECT_TRUE(IsValidHost(host)) << host;

    // The s suffix keeps the length, so "a\0b" arrives with its zero byte instead of ending at
    // "a". The last entry is one character over the 63 that DNS allows a label.
    for (const std::string& host :
         {""s,   "."s,    "a..b"s,     "a b"s,     "a/path"s,    "user@a"s,   "a:443"s,
          "a#"s, "a?"s,   "a\\b"s,     "a%2fb"s,   "a\r\nX: y"s, "a\0b"s,     "[a]"s,
          "[]"s, "[::1"s, "[::1]:80"s, "1::2::3"s, "1:2:3"s,     "::1%eth0"s, std::string(64, 'a')})
        EXPECT_FALSE(IsValidHost(host)) << host;
}

TEST(Channel, TheUrlFollowsTheEndpoint)
{
    const struct
    {
        const char* ip;
        int port;
        EndpointScheme scheme;
        const char* url;
    } cases[] = {
        {"host", 443, ENDPOINT_SCHEME_SECURED, "https://host:443/A/B"},
        {"host", 0, ENDPOINT_SCHEME_SECURED, "https://host/A/B"},
        {"::1", 80, ENDPOINT_SCHEME_UNSECURED, "http://[::1]:80/A/B"},
        {"[::1]", 80, ENDPOINT_SCHEME_UDP, "http://[::1]:80/A/B"},
    };
    // Port 0 leaves the port out, and an IPv6 address gets brackets only if it has none yet.
    for (const auto& each : cases)
    {
        EndpointInfo endpoint;
        endpoint.set_ip(each.ip);
        endpoint.set_port(each.port);
        endpoint.set_scheme(each.scheme);
        EXPECT_EQ(Channel(endpoint).MakeUrl("/A/B"), each.url);
    }
}

TEST(TransferTimeout, IsAtLeastFifteenSecondsAndGrowsWithALargeBody)
{
    EXPECT_EQ(GetTransferTimeout(5000, 0), 15'000u);
    EXPECT_EQ(GetTransferTimeout(0, 262'144), 0u);
    // Above 262'144 bytes a sixteenth of the size is the least time in milliseconds: 262'145 / 16
    // gives 16'384, which beats 15'000. A timeout of 0 is raised only by that rule.
    EXPECT_EQ(GetTransferTimeout(15'000, 262'145), 16'384u);
    EXPECT_EQ(GetTransferTimeout(0, 1'048'576), 65'536u);
    EXPECT_EQ(GetTransferTimeout(120'000, 1'048'576), 120'000u);
}

} // namespace
} // namespace Quill::Testing
