#include "catalogue/DirectoryClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <chrono>
#include <future>
#include <mutex>
#include <vector>

#include "platform/net/Download.h"

using namespace Qt::StringLiterals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr qint64 kServerListLimit = qint64{256} << 10;

struct CountryAnswer {
    bool ok = false;
    QString error;
    QList<TDirectoryStation> stations;
};

// The directory's other servers, asked once per fetch at the first failure.
class MirrorList {
public:
    MirrorList(QString host, Clock::time_point deadline)
        : host_(std::move(host)), deadline_(deadline) {}

    // A base address other than failed; empty when there is none.
    QString Other(const QString& failed, int spread) {
        const std::lock_guard lock(mutex_);
        if (!asked_) {
            asked_ = true;
            Load();
        }
        QStringList others;
        for (const QString& base : bases_) {
            if (base != failed) {
                others << base;
            }
        }
        return others.isEmpty() ? QString() : others.at(spread % others.size());
    }

private:
    // Each entry's "name" is a host (with a port for a local stand-in); the scheme stays the
    // configured one.
    void Load() {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ -
                                                                                Clock::now());
        if (left.count() <= 0) {
            return;
        }
        const HttpReply reply = HttpGet(host_ + u"/json/servers"_s, {kServerListLimit, left});
        if (!reply.ok) {
            return;
        }
        const QString scheme = QUrl(host_).scheme();
        for (const QJsonValue& server : QJsonDocument::fromJson(reply.body).array()) {
            const QString name = server.toObject().value("name"_L1).toString().trimmed();
            const QUrl url(scheme + u"://"_s + name, QUrl::StrictMode);
            if (name.isEmpty() || !url.isValid() || url.host().isEmpty() ||
                !url.path().isEmpty() || !url.userInfo().isEmpty()) {
                continue;
            }
            const QString base = url.toString(QUrl::FullyEncoded);
            if (!bases_.contains(base)) {
                bases_ << base;
            }
        }
    }

    const QString host_;
    const Clock::time_point deadline_;
    std::mutex mutex_;
    bool asked_ = false;   // guarded by mutex_
    QStringList bases_;    // guarded by mutex_
};

CountryAnswer AskOnce(const QString& base, int group, int perCountry,
                      std::chrono::milliseconds timeout) {
    CountryAnswer answer;
    if (timeout.count() <= 0) {
        answer.error = u"no time left"_s;
        return answer;
    }
    const QString url = DirectorySearchUrl(base, DirectoryCountryCode(group), perCountry);
    const HttpReply reply = HttpGet(url, {kDirectoryReplyLimit, timeout});
    if (!reply.ok) {
        answer.error = url + u": "_s + reply.error;
        return answer;
    }
    QString error;
    auto stations = ParseDirectoryStations(reply.body, group, perCountry, &error);
    if (!stations) {
        answer.error = url + u": "_s + error;
        return answer;
    }
    answer.ok = true;
    answer.stations = std::move(*stations);
    return answer;
}

std::chrono::milliseconds Left(Clock::time_point deadline) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
}

CountryAnswer AskCountry(const QString& host, int group, int perCountry,
                         Clock::time_point firstDeadline, Clock::time_point deadline,
                         MirrorList& mirrors) {
    CountryAnswer first = AskOnce(host, group, perCountry, Left(firstDeadline));
    if (first.ok) {
        return first;
    }
    const QString mirror = mirrors.Other(host, group);
    if (mirror.isEmpty()) {
        return first;
    }
    CountryAnswer second = AskOnce(mirror, group, perCountry, Left(deadline));
    if (!second.ok) {
        second.error = first.error + u"; "_s + second.error;
    }
    return second;
}

}  // namespace

QString DirectorySearchUrl(const QString& host, QStringView countryCode, int perCountry) {
    return u"%1/json/stations/search?countrycode=%2&hidebroken=true&order=votes&reverse=true"
           u"&limit=%3"_s.arg(host, countryCode.toString(), QString::number(perCountry));
}

TDirectoryAnswer FetchDirectoryStations(const QString& host, int perCountry) {
    const auto total = CurrentNetLimits().totalTimeout;
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = start + total;
    const Clock::time_point firstDeadline = start + total / 2;
    MirrorList mirrors(host, deadline);

    std::vector<std::future<CountryAnswer>> countries;
    countries.reserve(kDirectoryCountryCount);
    for (int group = 0; group < kDirectoryCountryCount; ++group) {
        countries.push_back(std::async(std::launch::async, AskCountry, std::cref(host), group,
                                       perCountry, firstDeadline, deadline, std::ref(mirrors)));
    }
    TDirectoryAnswer answer;
    answer.Ok = true;
    for (auto& country : countries) {
        CountryAnswer one = country.get();  // every worker is joined before mirrors goes
        if (!one.ok && answer.Ok) {
            answer.Ok = false;
            answer.Error = one.error;
        }
        answer.Stations.append(std::move(one.stations));
    }
    if (!answer.Ok) {
        answer.Stations.clear();
    }
    return answer;
}
