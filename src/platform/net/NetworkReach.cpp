/*
 * Tells whether a station's host can be reached. A localhost name or loopback literal counts as
 * reachable at once; otherwise the kernel's IPv4 and IPv6 routing tables are read from /proc and
 * searched for a default route that is up, not rejected and not on lo. Each table parser splits
 * lines into whitespace-separated columns and reads flags, destination and prefix as hex.
 */
#include "platform/net/NetworkReach.h"

#include <QFile>
#include <QList>
#include <QUrl>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace {

constexpr unsigned kRouteUp = 0x0001;      // RTF_UP
constexpr unsigned kRouteReject = 0x0200;  // RTF_REJECT

QList<QByteArray> Fields(const QByteArray& line) {
    // simplified trims the line and collapses runs of blanks, so split yields one entry per
    // column.
    return line.simplified().split(' ');
}

// "Iface Destination Gateway Flags RefCnt Use Metric Mask ...", a header line first; numbers in
// hex.
bool Ipv4Default(const QByteArray& table) {
    const QList<QByteArray> lines = table.split('\n');
    // Starts at 1 to skip the header line; short lines, including the empty one after the last LF,
    // fall to the size check.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> f = Fields(lines[i]);
        if (f.size() < 8 || f[0] == "lo") {
            continue;
        }
        bool ok = false;
        const unsigned flags = f[3].toUInt(&ok, 16);
        if (ok && f[1].toUInt(nullptr, 16) == 0 && f[7].toUInt(nullptr, 16) == 0 &&
            (flags & kRouteUp) != 0 && (flags & kRouteReject) == 0) {
            return true;
        }
    }
    return false;
}

// "dest dest_len src src_len next_hop metric refcnt use flags iface", no header.
bool Ipv6Default(const QByteArray& table) {
    for (const QByteArray& line : table.split('\n')) {
        const QList<QByteArray> f = Fields(line);
        if (f.size() < 10 || f[9] == "lo") {
            continue;
        }
        bool ok = false;
        const unsigned flags = f[8].toUInt(&ok, 16);
        // The destination is 32 hex digits; all zeros with prefix length 0 is the IPv6 default
        // route.
        if (ok && f[0] == QByteArray(32, '0') && f[1].toUInt(nullptr, 16) == 0 &&
            (flags & kRouteUp) != 0 && (flags & kRouteReject) == 0) {
            return true;
        }
    }
    return false;
}

QByteArray ReadTable(const char* path, bool& readable) {
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    // readable is only ever set, never cleared, so after both calls it is true when either table
    // opened.
    readable = true;
    // The tables are small; the cap only keeps an odd file from costing anything.
    return file.read(1 << 20);
}

}  // namespace

bool IsLoopbackLiteral(const QString& host) {
    const QByteArray text = host.toLatin1();
    in_addr v4{};
    if (inet_pton(AF_INET, text.constData(), &v4) == 1) {
        return (ntohl(v4.s_addr) >> 24) == 127;
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, text.constData(), &v6) == 1) {
        // s6_addr[12] is the first octet of the embedded IPv4 address, 127 for ::ffff:127.0.0.1.
        return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
    }
    return false;
}

bool HasDefaultRoute(const QByteArray& ipv4Table, const QByteArray& ipv6Table) {
    return Ipv4Default(ipv4Table) || Ipv6Default(ipv6Table);
}

bool NetworkWorksFor(const QString& address) {
    const QString host = QUrl(address).host();
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0 ||
        IsLoopbackLiteral(host)) {
        return true;
    }
    bool readable = false;
    const QByteArray v4 = ReadTable("/proc/net/route", readable);
    const QByteArray v6 = ReadTable("/proc/net/ipv6_route", readable);
    // With neither table readable, the network is reported as working.
    return !readable || HasDefaultRoute(v4, v6);
}
