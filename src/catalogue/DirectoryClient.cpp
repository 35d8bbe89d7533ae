#include "catalogue/DirectoryClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <chrono>
#include <vector>

#include "platform/net/Download.h"
#include "platform/net/LiveWait.h"

using namespace Qt::StringLiterals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr qint64 kServerListLimit = qint64{256} << 10;

// The directory's other servers from /json/servers, each as the configured scheme with the
// entry's "name" (a host, with a port for a local stand-in).
QStringList Mirrors(const QString& host, std::chrono::milliseconds timeout) {
    QStringList bases;
    if (timeout.count() <= 0) {
        return bases;
    }
    const HttpReply reply = HttpGet(host + u"/json/servers"_s, {kServerListLimit, timeout});
    if (!reply.ok) {
        return bases;
    }
    const QString scheme = QUrl(host).scheme();
    for (const QJsonValue& server : QJsonDocument::fromJson(reply.body).array()) {
        const QString name = server.toObject().value("name"_L1).toString().trimmed();
        const QUrl url(scheme + u"://"_s + name, QUrl::StrictMode);
        if (name.isEmpty() || !url.isValid() || url.host().isEmpty() || !url.path().isEmpty() ||
            !url.userInfo().isEmpty()) {
            continue;
        }
        const QString base = url.toString(QUrl::FullyEncoded);
        if (base != host && !bases.contains(base)) {
            bases << base;
        }
    }
    return bases;
}

std::chrono::milliseconds Left(Clock::time_point deadline) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
}

// Asks each of groups on the base given for it, all at once; the groups answered go into
// stations, the others stay in the result with the reason in errors.
QList<int> AskAll(const QList<int>& groups, const QStringList& bases, int perCountry,
                  std::chrono::milliseconds timeout,
                  std::vector<QList<TDirectoryStation>>& stations, QStringList& errors) {
    QStringList urls;
    for (qsizetype i = 0; i < groups.size(); ++i) {
        urls << DirectorySearchUrl(bases[i], DirectoryCountryCode(groups[i]), perCountry);
    }
    const std::vector<HttpReply> replies =
        timeout.count() > 0
            ? HttpGetAll(urls, {kDirectoryReplyLimit, timeout})
            : std::vector<HttpReply>(groups.size(), HttpReply{false, {}, u"no time left"_s});
    QList<int> failed;
    for (qsizetype i = 0; i < groups.size(); ++i) {
        QString error = replies[i].error;
        if (replies[i].ok) {
            auto parsed = ParseDirectoryStations(replies[i].body, groups[i], perCountry, &error);
            if (parsed) {
                stations[groups[i]] = std::move(*parsed);
                continue;
            }
        }
        failed << groups[i];
        errors << urls[i] + u": "_s + error;
    }
    return failed;
}

TDirectoryAnswer Fetch(const QString& host, int perCountry) {
    const auto total = CurrentNetLimits().totalTimeout;
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = start + total;
    std::vector<QList<TDirectoryStation>> stations(kDirectoryCountryCount);
    QStringList errors;

    QList<int> groups;
    for (int group = 0; group < kDirectoryCountryCount; ++group) {
        groups << group;
    }
    // The first try gets half the time, so that a server that hangs leaves time for another.
    QList<int> failed =
        AskAll(groups, QStringList(groups.size(), host), perCountry, total / 2, stations, errors);
    if (!failed.isEmpty()) {
        const QStringList mirrors = Mirrors(host, Left(deadline));
        if (!mirrors.isEmpty()) {
            QStringList bases;
            for (const int group : failed) {
                bases << mirrors.at(group % mirrors.size());  // spread over the mirrors
            }
            failed = AskAll(failed, bases, perCountry, Left(deadline), stations, errors);
        }
    }
    TDirectoryAnswer answer;
    answer.Ok = failed.isEmpty();
    if (!answer.Ok) {
        answer.Error = errors.join(u"; "_s);
        return answer;
    }
    for (QList<TDirectoryStation>& group : stations) {
        answer.Stations.append(std::move(group));
    }
    return answer;
}

}  // namespace

QString DirectorySearchUrl(const QString& host, QStringView countryCode, int perCountry) {
    return u"%1/json/stations/search?countrycode=%2&hidebroken=true&order=votes&reverse=true"
           u"&limit=%3"_s.arg(host, countryCode.toString(), QString::number(perCountry));
}

TDirectoryAnswer FetchDirectoryStations(const QString& host, int perCountry) {
    // The transfers run on a worker of their own, never on the caller's (the UI) thread, and the
    // window stays live meanwhile.
    TDirectoryAnswer answer;
    RunKeepingWindowLive([&] { answer = Fetch(host, perCountry); });
    return answer;
}
