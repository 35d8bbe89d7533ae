// Whether the machine can reach a station's host at all: a station that fails while the machine
// is offline is not the station's fault. Offline means no route leaves the machine (no default
// route, IPv4 or IPv6, in the kernel's routing tables); a host on the machine itself is always
// reachable.
#pragma once

#include <QByteArray>
#include <QString>

// True when one of the tables (the text of /proc/net/route and of /proc/net/ipv6_route) holds a
// usable default route: destination 0 with prefix 0 on an interface other than "lo", not rejected.
bool HasDefaultRoute(const QByteArray& ipv4Table, const QByteArray& ipv6Table);

// A loopback address written out (host as QUrl gives it, IPv6 without brackets): 127.0.0.0/8,
// ::1, or an IPv4 loopback address mapped into IPv6. A name is never looked up.
bool IsLoopbackLiteral(const QString& host);

// For a station address: its host is this machine, or the machine has a default route. Reads the
// kernel's tables on each call (a few hundred bytes). Where the tables cannot be read, assumes
// the network works, as the program did before it asked.
bool NetworkWorksFor(const QString& address);
