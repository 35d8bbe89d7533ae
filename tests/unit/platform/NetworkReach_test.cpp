// Offline is told from the kernel's routing tables: a table of their shapes, from a connected
// machine, a machine with only its own network, and a disconnected one.
#include "platform/net/NetworkReach.h"

#include <gtest/gtest.h>

namespace {

// Every IPv4 table in the cases starts with this column header row, in the kernel's layout.
const QByteArray kV4Header =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

// v4 and v6 are the two tables' text as read; online is the answer HasDefaultRoute must give for
// them.
struct RouteCase {
    const char* name;
    QByteArray v4;
    QByteArray v6;
    bool online;
};

class RouteTest : public ::testing::TestWithParam<RouteCase> {};

TEST_P(RouteTest, ADefaultRouteOffTheLoopbackMeansOnline) {
    EXPECT_EQ(HasDefaultRoute(GetParam().v4, GetParam().v6), GetParam().online);
}

// An IPv4 default counts with Flags 0003 as in ipv4Gateway, while the same row with 0002 does not.
// An IPv6 default counts on eth0 but not on lo, a table with only the local network's route is
// offline, and empty or unparsable text yields false rather than an error.
INSTANTIATE_TEST_SUITE_P(
    Tables, RouteTest,
    ::testing::Values(
        RouteCase{"ipv4Gateway",
                  kV4Header + "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
                              "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n",
                  "", true},
        RouteCase{"onlyTheLocalNetwork",
                  kV4Header + "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n",
                  "fe800000000000000000000000000000 40 00000000000000000000000000000000 00 "
                  "00000000000000000000000000000000 00000100 00000001 00000000 00000001 eth0\n",
                  false},
        RouteCase{"ipv6Gateway", kV4Header,
                  "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
                  "fd000000000000000000000000000001 00000400 00000002 00000000 00000003 eth0\n",
                  true},
        // The kernel lists an unreachable default on the loopback, and rejects it.
        RouteCase{"rejectedIpv6Default", kV4Header,
                  "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
                  "00000000000000000000000000000000 ffffffff 00000001 00000000 00200200 lo\n",
                  false},
        RouteCase{"defaultRouteDown",
                  kV4Header + "eth0\t00000000\t010200C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n", "",
                  false},
        RouteCase{"nothing", "", "", false},
        RouteCase{"garbage", "\xff\xfe junk\n\n\t\t\n", "0 0 0\n", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Only numeric loopback forms count: any 127 address, ::1 and the IPv4-mapped 127 form; the name
// localhost, an address with a suffix or trailing space, and the empty string do not.
TEST(IsLoopbackLiteral, OnlyWrittenOutLoopbackAddresses) {
    for (const char* host : {"127.0.0.1", "127.8.9.1", "::1", "::ffff:127.0.0.1"}) {
        EXPECT_TRUE(IsLoopbackLiteral(QString::fromLatin1(host))) << host;
    }
    for (const char* host : {"128.0.0.1", "10.0.0.1", "::2", "::ffff:10.0.0.1", "localhost", "",
                             "127.0.0.1.example.com", "127.0.0.1 "}) {
        EXPECT_FALSE(IsLoopbackLiteral(QString::fromLatin1(host))) << host;
    }
}

// These hold on any test machine, connected or not, including the name localhost, which
// IsLoopbackLiteral rejects.
TEST(NetworkWorksFor, TheMachineItselfIsAlwaysReachable) {
    EXPECT_TRUE(NetworkWorksFor(QStringLiteral("http://127.0.0.1:8000/stream")));
    EXPECT_TRUE(NetworkWorksFor(QStringLiteral("http://localhost/x.mp3")));
    EXPECT_TRUE(NetworkWorksFor(QStringLiteral("http://[::1]:8000/")));
}

}  // namespace
