// The http:// source of the media player control.
//
// What it does, in the order of a start: resolves the host (getaddrinfo), connects, sends one
// HTTP/1.0 GET (so that no answer comes chunked) with Icy-MetaData: 1, and reads the answer's
// head through THttpResponseHeadReader, which cuts overlong lines and caps the head. Redirects
// (301, 302, 303, 307, 308) are followed up to kMaxRedirects; one to another scheme (https) is
// handed back to the player as a "redirect" element message with "new-location", since TLS is
// GStreamer's own source's business. The head is posted as the "http-headers" element message
// (its "response-headers" structure, as GStreamer's source posts it), the station's name, genre
// and site (icy-name, icy-genre, icy-url) as a tag message, decoded as the program decodes its
// files (UTF-8, otherwise Windows-1251). With icy-metaint the output caps are
// application/x-icy, metadata-interval=N, so that icydemux takes the titles out; otherwise the
// bytes go to typefind as they are. A body with a Content-Length ends in EOS after it; a live
// stream ends in EOS when the server closes the connection, in an error when the connection
// breaks or no byte comes for the time-out (15 s, the "timeout" property).
//
// Threads: the streaming thread of GstBaseSrc does all the network work (create). unlock() and
// unlock_stop() come from the thread that changes the state or flushes (the UI thread): unlock
// sets the flushing flag and writes the eventfd that every wait of the streaming thread polls
// beside its socket, so a connect, a read or a wait for data returns at once. Only name
// resolution is not woken: it ends on its own. The properties are read and written under the
// object lock; the connection's fields belong to the streaming thread (start and stop run while
// it is not streaming).
#include "platform/wmp/IcyHttpSource.h"

#include "platform/net/HttpResponseHead.h"
#include "platform/net/Playlist.h"
#include "platform/os/TextFile.h"

#include <gst/base/gstpushsrc.h>
#include <gst/gst.h>

#include <curl/curl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace {

constexpr char kUserAgent[] = "Volnar/1.5.3";
constexpr guint kDefaultTimeoutSeconds = 15;
constexpr int kMaxRedirects = 5;
constexpr std::size_t kHeadReadBytes = 64 * 1024;

enum {
    PROP_0,
    PROP_LOCATION,
    PROP_USER_AGENT,
    PROP_TIMEOUT,
    PROP_IRADIO_MODE,
    PROP_IS_LIVE,
};

// What one start of the element knows; everything but the properties belongs to the streaming
// thread.
struct TSourceState {
    // Under the object lock.
    std::string location;
    std::string redirected;  // where the last request really went, when redirected
    std::string userAgent = kUserAgent;
    guint timeoutSeconds = kDefaultTimeoutSeconds;
    bool iradioMode = true;

    int wake = -1;  // eventfd, written by unlock; lives as long as the element
    std::atomic<bool> flushing{false};

    int socket = -1;
    bool opened = false;
    std::string body;  // bytes of the body that came with the head, not yet pushed
    std::optional<std::int64_t> contentLength;
    std::int64_t received = 0;
};

}  // namespace

struct VolnarHttpSrc {
    GstPushSrc parent;
    TSourceState* state;
};

struct VolnarHttpSrcClass {
    GstPushSrcClass parent_class;
};

static void volnar_http_src_uri_handler_init(gpointer iface, gpointer data);

G_DEFINE_TYPE_WITH_CODE(VolnarHttpSrc, volnar_http_src, GST_TYPE_PUSH_SRC,
                        G_IMPLEMENT_INTERFACE(GST_TYPE_URI_HANDLER,
                                              volnar_http_src_uri_handler_init))

namespace {

VolnarHttpSrc* Self(gpointer object) {
    return reinterpret_cast<VolnarHttpSrc*>(object);
}

TSourceState& State(gpointer object) {
    return *Self(object)->state;
}

std::string Location(GstBaseSrc* src) {
    GST_OBJECT_LOCK(src);
    std::string location = State(src).location;
    GST_OBJECT_UNLOCK(src);
    return location;
}

struct THttpUrl {
    std::string scheme;  // lower case
    std::string host;    // an IPv6 address in brackets
    int port = 80;
    std::string target;  // path and query

    // The Host header's value: the port only when it is not the scheme's own.
    std::string HostHeader() const { return port == 80 ? host : host + ":" + std::to_string(port); }
    // The host for getaddrinfo.
    std::string Name() const {
        return host.size() > 2 && host.front() == '[' ? host.substr(1, host.size() - 2) : host;
    }
};

// The parts of an absolute address that a request needs; nullopt when it has none.
std::optional<THttpUrl> ParseHttpUrl(const std::string& address) {
    const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
    if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
                    CURLUE_OK) {
        return std::nullopt;
    }
    const auto part = [&url](CURLUPart which, unsigned flags) -> std::optional<std::string> {
        char* text = nullptr;
        if (curl_url_get(url.get(), which, &text, flags) != CURLUE_OK || text == nullptr) {
            return std::nullopt;
        }
        std::string value(text);
        curl_free(text);
        return value;
    };
    const auto scheme = part(CURLUPART_SCHEME, 0);
    const auto host = part(CURLUPART_HOST, 0);
    const auto port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme || !host || host->empty()) {
        return std::nullopt;
    }
    THttpUrl parsed{*scheme, *host, port ? std::atoi(port->c_str()) : 80,
                    part(CURLUPART_PATH, 0).value_or("/")};
    if (parsed.target.empty()) {
        parsed.target = "/";
    }
    if (const auto query = part(CURLUPART_QUERY, 0)) {
        parsed.target += "?" + *query;
    }
    return parsed;
}

// Text of a header value for GStreamer: valid UTF-8 as it is, anything else as Windows-1251.
std::string HeaderText(const std::string& value) {
    return DecodeText(QByteArray::fromStdString(value)).trimmed().toStdString();
}

enum class TWait { Ready, Woken, TimedOut };

// Waits until the socket is ready for events, unlock() wakes the thread, or the time-out ends.
TWait WaitFor(TSourceState& state, short events, int timeoutMs) {
    pollfd fds[2] = {{state.socket, events, 0}, {state.wake, POLLIN, 0}};
    for (;;) {
        if (state.flushing.load()) {
            return TWait::Woken;
        }
        const int ready = ::poll(fds, 2, timeoutMs);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (fds[1].revents != 0) {
            return TWait::Woken;
        }
        return ready == 0 ? TWait::TimedOut : TWait::Ready;
    }
}

void CloseSocket(TSourceState& state) {
    if (state.socket >= 0) {
        ::close(state.socket);
        state.socket = -1;
    }
}

// Why a step failed: the flow to return, the error already posted when it is an error.
struct TFailure {
    GstFlowReturn flow;
};

#define SOURCE_ERROR(src, code, text, debug)                                  \
    GST_ELEMENT_ERROR(src, RESOURCE, code, ("%s", std::string(text).c_str()), \
                      ("%s", std::string(debug).c_str()))

int TimeoutMs(GstBaseSrc* src) {
    GST_OBJECT_LOCK(src);
    const guint seconds = State(src).timeoutSeconds;
    GST_OBJECT_UNLOCK(src);
    return seconds == 0 ? -1 : static_cast<int>(seconds * 1000);
}

// Resolves and connects to url's host; the socket is state.socket afterwards.
std::optional<TFailure> Connect(GstBaseSrc* src, const THttpUrl& url) {
    TSourceState& state = State(src);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int resolved =
        ::getaddrinfo(url.Name().c_str(), std::to_string(url.port).c_str(), &hints, &found);
    if (state.flushing.load()) {
        if (found != nullptr) {
            ::freeaddrinfo(found);
        }
        return TFailure{GST_FLOW_FLUSHING};
    }
    if (resolved != 0) {
        SOURCE_ERROR(src, NOT_FOUND, "Could not resolve server name.",
                     url.Name() + ": " + ::gai_strerror(resolved));
        return TFailure{GST_FLOW_ERROR};
    }
    std::string reason = "no address";
    for (const addrinfo* address = found; address != nullptr; address = address->ai_next) {
        state.socket =
            ::socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                     address->ai_protocol);
        if (state.socket < 0) {
            reason = std::strerror(errno);
            continue;
        }
        int error = 0;
        if (::connect(state.socket, address->ai_addr, address->ai_addrlen) != 0) {
            error = errno;
            if (error == EINPROGRESS) {
                const TWait wait = WaitFor(state, POLLOUT, TimeoutMs(src));
                if (wait == TWait::Woken) {
                    ::freeaddrinfo(found);
                    CloseSocket(state);
                    return TFailure{GST_FLOW_FLUSHING};
                }
                socklen_t length = sizeof error;
                error = wait == TWait::TimedOut ? ETIMEDOUT : 0;
                if (error == 0 &&
                    ::getsockopt(state.socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
                    error = errno;
                }
            }
        }
        if (error == 0) {
            ::freeaddrinfo(found);
            return std::nullopt;
        }
        reason = std::strerror(error);
        CloseSocket(state);
    }
    ::freeaddrinfo(found);
    SOURCE_ERROR(src, OPEN_READ, "Could not establish connection to server.",
                 url.HostHeader() + ": " + reason);
    return TFailure{GST_FLOW_ERROR};
}

std::optional<TFailure> SendAll(GstBaseSrc* src, const std::string& bytes) {
    TSourceState& state = State(src);
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n =
            ::send(state.socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const TWait wait = WaitFor(state, POLLOUT, TimeoutMs(src));
            if (wait == TWait::Woken) {
                return TFailure{GST_FLOW_FLUSHING};
            }
            if (wait == TWait::Ready) {
                continue;
            }
            errno = ETIMEDOUT;
        }
        SOURCE_ERROR(src, WRITE, "Could not send the request.", std::strerror(errno));
        return TFailure{GST_FLOW_ERROR};
    }
    return std::nullopt;
}

// Reads up to size bytes into data once some are there: their count, 0 at the end of the
// connection, or a failure.
std::variant<std::size_t, TFailure> Receive(GstBaseSrc* src, char* data, std::size_t size) {
    TSourceState& state = State(src);
    for (;;) {
        const ssize_t n = ::recv(state.socket, data, size, 0);
        if (n >= 0) {
            return static_cast<std::size_t>(n);
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            const TWait wait = WaitFor(state, POLLIN, TimeoutMs(src));
            if (wait == TWait::Woken) {
                return TFailure{GST_FLOW_FLUSHING};
            }
            if (wait == TWait::Ready) {
                continue;
            }
            SOURCE_ERROR(src, READ, "Could not read from resource.",
                         "no data from the server within the time-out");
            return TFailure{GST_FLOW_ERROR};
        }
        SOURCE_ERROR(src, READ, "Could not read from resource.", std::strerror(errno));
        return TFailure{GST_FLOW_ERROR};
    }
}

std::string Request(GstBaseSrc* src, const THttpUrl& url) {
    GST_OBJECT_LOCK(src);
    const std::string userAgent = State(src).userAgent;
    const bool iradio = State(src).iradioMode;
    GST_OBJECT_UNLOCK(src);
    std::string request = "GET " + url.target + " HTTP/1.0\r\nHost: " + url.HostHeader() + "\r\n";
    if (!userAgent.empty()) {
        request += "User-Agent: " + userAgent + "\r\n";
    }
    if (iradio) {
        request += "Icy-MetaData: 1\r\n";
    }
    return request + "Accept: */*\r\nConnection: close\r\n\r\n";
}

void PostHeaders(GstBaseSrc* src, const std::string& uri, const std::string& redirection,
                 const THttpResponseHead& head) {
    GstStructure* response = gst_structure_new_empty("response-headers");
    for (const auto& [name, value] : head.fields) {
        gst_structure_set(response, name.c_str(), G_TYPE_STRING, HeaderText(value).c_str(),
                          nullptr);
    }
    GstStructure* headers =
        gst_structure_new("http-headers", "uri", G_TYPE_STRING, uri.c_str(), "response-headers",
                          GST_TYPE_STRUCTURE, response, nullptr);
    if (!redirection.empty()) {
        gst_structure_set(headers, "redirection-uri", G_TYPE_STRING, redirection.c_str(), nullptr);
    }
    gst_structure_free(response);
    gst_element_post_message(GST_ELEMENT(src), gst_message_new_element(GST_OBJECT(src), headers));
}

void PostStationTags(GstBaseSrc* src, const THttpResponseHead& head) {
    GstTagList* tags = gst_tag_list_new_empty();
    const struct {
        const char* header;
        const char* tag;
    } kTags[] = {
        {"icy-name", GST_TAG_ORGANIZATION},
        {"icy-genre", GST_TAG_GENRE},
        {"icy-url", GST_TAG_LOCATION},
    };
    for (const auto& [header, tag] : kTags) {
        if (const std::string* value = head.Field(header)) {
            const std::string text = HeaderText(*value);
            if (!text.empty()) {
                gst_tag_list_add(tags, GST_TAG_MERGE_REPLACE, tag, text.c_str(), nullptr);
            }
        }
    }
    if (gst_tag_list_is_empty(tags)) {
        gst_tag_list_unref(tags);
        return;
    }
    gst_element_post_message(GST_ELEMENT(src), gst_message_new_tag(GST_OBJECT(src), tags));
}

// Hands an address this element cannot open (https) back to the player.
void PostRedirect(GstBaseSrc* src, const std::string& location) {
    gst_element_post_message(
        GST_ELEMENT(src),
        gst_message_new_element(GST_OBJECT(src),
                                gst_structure_new("redirect", "new-location", G_TYPE_STRING,
                                                  location.c_str(), nullptr)));
}

// Connects, follows redirects and reads the head of the answer with a body.
std::optional<TFailure> Open(GstBaseSrc* src) {
    TSourceState& state = State(src);
    const std::string first = Location(src);
    std::string uri = first;
    for (int hop = 0;; ++hop) {
        const std::optional<THttpUrl> url = ParseHttpUrl(uri);
        if (!url || url->scheme != "http") {
            if (url && hop > 0) {
                PostRedirect(src, uri);
                SOURCE_ERROR(src, NOT_FOUND, "Redirected to another kind of address.", uri);
            } else {
                SOURCE_ERROR(src, NOT_FOUND, "Not an http address.", uri);
            }
            return TFailure{GST_FLOW_ERROR};
        }
        if (auto failure = Connect(src, *url)) {
            return failure;
        }
        if (auto failure = SendAll(src, Request(src, *url))) {
            return failure;
        }
        THttpResponseHeadReader reader;
        std::string buffer(kHeadReadBytes, '\0');
        while (reader.State() == THttpResponseHeadReader::TState::More) {
            auto got = Receive(src, buffer.data(), buffer.size());
            if (auto* failure = std::get_if<TFailure>(&got)) {
                return *failure;
            }
            const std::size_t size = std::get<std::size_t>(got);
            if (size == 0) {
                SOURCE_ERROR(src, READ, "The server closed the connection without an answer.", uri);
                return TFailure{GST_FLOW_ERROR};
            }
            const std::size_t used = reader.Feed(std::string_view(buffer.data(), size));
            if (reader.State() == THttpResponseHeadReader::TState::Done) {
                state.body.assign(buffer.data() + used, size - used);
            }
        }
        if (reader.State() == THttpResponseHeadReader::TState::Failed) {
            SOURCE_ERROR(src, READ, reader.Error(), uri);
            return TFailure{GST_FLOW_ERROR};
        }
        const THttpResponseHead& head = reader.Head();
        const int status = head.status;
        const std::string* location = head.Field("Location");
        if ((status == 301 || status == 302 || status == 303 || status == 307 || status == 308) &&
            location != nullptr) {
            CloseSocket(state);
            state.body.clear();
            const std::string next = ResolveUrl(uri, HeaderText(*location));
            if (next.empty()) {
                SOURCE_ERROR(src, NOT_FOUND, "The server's redirect names no address.", uri);
                return TFailure{GST_FLOW_ERROR};
            }
            if (hop + 1 > kMaxRedirects) {
                SOURCE_ERROR(src, NOT_FOUND, "Too many redirects.", uri + " -> " + next);
                return TFailure{GST_FLOW_ERROR};
            }
            uri = next;
            continue;
        }
        PostHeaders(src, first, uri == first ? std::string() : uri, head);
        if (status < 200 || status >= 300) {
            const std::string text = head.reason.empty() ? "HTTP error " + std::to_string(status)
                                                         : HeaderText(head.reason);
            // The status goes with the error as GStreamer's own source sends it: the HLS
            // demuxer skips a live segment that answers 404 instead of failing the station.
            const GstResourceError code =
                status == 404 || status == 410   ? GST_RESOURCE_ERROR_NOT_FOUND
                : status == 401 || status == 403 ? GST_RESOURCE_ERROR_NOT_AUTHORIZED
                                                 : GST_RESOURCE_ERROR_OPEN_READ;
            const std::string debug = std::to_string(status) + " " + uri;
            gst_element_message_full_with_details(
                GST_ELEMENT(src), GST_MESSAGE_ERROR, GST_RESOURCE_ERROR, code,
                g_strdup(text.c_str()), g_strdup(debug.c_str()), __FILE__, GST_FUNCTION, __LINE__,
                gst_structure_new("details", "http-status-code", G_TYPE_UINT,
                                  static_cast<guint>(status), nullptr));
            return TFailure{GST_FLOW_ERROR};
        }
        GST_OBJECT_LOCK(src);
        state.redirected = uri == first ? std::string() : uri;
        const bool iradio = state.iradioMode;
        GST_OBJECT_UNLOCK(src);
        state.contentLength = head.ContentLength();
        if (const int interval = head.MetaInt(); interval > 0 && iradio) {
            GstCaps* caps = gst_caps_new_simple("application/x-icy", "metadata-interval",
                                                G_TYPE_INT, interval, nullptr);
            gst_base_src_set_caps(src, caps);
            gst_caps_unref(caps);
        }
        PostStationTags(src, head);
        state.opened = true;
        return std::nullopt;
    }
}

GstFlowReturn Create(GstPushSrc* pushSrc, GstBuffer** out) {
    auto* src = GST_BASE_SRC(pushSrc);
    TSourceState& state = State(src);
    if (!state.opened) {
        if (auto failure = Open(src)) {
            CloseSocket(state);
            return failure->flow;
        }
    }
    if (state.contentLength && state.received >= *state.contentLength) {
        return GST_FLOW_EOS;
    }
    std::size_t size = std::max<guint>(gst_base_src_get_blocksize(src), 1);
    if (state.contentLength) {
        size = static_cast<std::size_t>(std::min<std::int64_t>(
            static_cast<std::int64_t>(size), *state.contentLength - state.received));
    }
    GstBuffer* buffer = nullptr;
    if (!state.body.empty()) {
        // What came with the head goes first, as it is.
        size = std::min(size, state.body.size());
        buffer = gst_buffer_new_memdup(state.body.data(), size);
        state.body.erase(0, size);
    } else {
        buffer = gst_buffer_new_allocate(nullptr, size, nullptr);
        GstMapInfo map;
        gst_buffer_map(buffer, &map, GST_MAP_WRITE);
        auto got = Receive(src, reinterpret_cast<char*>(map.data), size);
        gst_buffer_unmap(buffer, &map);
        if (auto* failure = std::get_if<TFailure>(&got)) {
            gst_buffer_unref(buffer);
            return failure->flow;
        }
        size = std::get<std::size_t>(got);
        if (size == 0) {
            gst_buffer_unref(buffer);
            if (state.contentLength) {
                SOURCE_ERROR(src, READ, "The server closed the connection before the end.",
                             std::to_string(state.received) + " of " +
                                 std::to_string(*state.contentLength) + " bytes");
                return GST_FLOW_ERROR;
            }
            return GST_FLOW_EOS;  // a live stream's server closed the connection
        }
        gst_buffer_set_size(buffer, static_cast<gssize>(size));
    }
    GST_BUFFER_OFFSET(buffer) = static_cast<guint64>(state.received);
    state.received += static_cast<std::int64_t>(size);
    GST_BUFFER_OFFSET_END(buffer) = static_cast<guint64>(state.received);
    *out = buffer;
    return GST_FLOW_OK;
}

gboolean Start(GstBaseSrc* src) {
    TSourceState& state = State(src);
    state.opened = false;
    state.body.clear();
    state.contentLength.reset();
    state.received = 0;
    GST_OBJECT_LOCK(src);
    state.redirected.clear();
    GST_OBJECT_UNLOCK(src);
    return TRUE;
}

gboolean Stop(GstBaseSrc* src) {
    TSourceState& state = State(src);
    CloseSocket(state);
    state.opened = false;
    state.body.clear();
    return TRUE;
}

gboolean Unlock(GstBaseSrc* src) {
    TSourceState& state = State(src);
    state.flushing.store(true);
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(state.wake, &one, sizeof one);
    return TRUE;
}

gboolean UnlockStop(GstBaseSrc* src) {
    TSourceState& state = State(src);
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(state.wake, &count, sizeof count);
    state.flushing.store(false);
    return TRUE;
}

gboolean IsSeekable(GstBaseSrc*) {
    return FALSE;
}

// The address asked for, and where redirects led (hlsdemux resolves relative segment addresses
// against it).
gboolean Query(GstBaseSrc* src, GstQuery* query) {
    if (GST_QUERY_TYPE(query) == GST_QUERY_URI) {
        GST_OBJECT_LOCK(src);
        const std::string location = State(src).location;
        const std::string redirected = State(src).redirected;
        GST_OBJECT_UNLOCK(src);
        gst_query_set_uri(query, location.c_str());
        if (!redirected.empty()) {
            gst_query_set_uri_redirection(query, redirected.c_str());
        }
        return TRUE;
    }
    return GST_BASE_SRC_CLASS(volnar_http_src_parent_class)->query(src, query);
}

bool SetLocation(GObject* object, const gchar* uri, GError** error) {
    const std::optional<THttpUrl> url = ParseHttpUrl(uri != nullptr ? uri : "");
    if (!url || url->scheme != "http") {
        g_set_error(error, GST_URI_ERROR, GST_URI_ERROR_BAD_URI, "not an http address: %s",
                    uri != nullptr ? uri : "(none)");
        return false;
    }
    GST_OBJECT_LOCK(object);
    State(object).location = uri;
    GST_OBJECT_UNLOCK(object);
    return true;
}

void SetProperty(GObject* object, guint id, const GValue* value, GParamSpec* spec) {
    TSourceState& state = State(object);
    switch (id) {
        case PROP_LOCATION:
            SetLocation(object, g_value_get_string(value), nullptr);
            break;
        case PROP_USER_AGENT: {
            const gchar* agent = g_value_get_string(value);
            GST_OBJECT_LOCK(object);
            state.userAgent = agent != nullptr ? agent : "";
            GST_OBJECT_UNLOCK(object);
            break;
        }
        case PROP_TIMEOUT:
            GST_OBJECT_LOCK(object);
            state.timeoutSeconds = g_value_get_uint(value);
            GST_OBJECT_UNLOCK(object);
            break;
        case PROP_IRADIO_MODE:
            GST_OBJECT_LOCK(object);
            state.iradioMode = g_value_get_boolean(value);
            GST_OBJECT_UNLOCK(object);
            break;
        case PROP_IS_LIVE:
            gst_base_src_set_live(GST_BASE_SRC(object), g_value_get_boolean(value));
            break;
        default:
            G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
    }
}

void GetProperty(GObject* object, guint id, GValue* value, GParamSpec* spec) {
    TSourceState& state = State(object);
    GST_OBJECT_LOCK(object);
    switch (id) {
        case PROP_LOCATION:
            g_value_set_string(value, state.location.empty() ? nullptr : state.location.c_str());
            break;
        case PROP_USER_AGENT:
            g_value_set_string(value, state.userAgent.c_str());
            break;
        case PROP_TIMEOUT:
            g_value_set_uint(value, state.timeoutSeconds);
            break;
        case PROP_IRADIO_MODE:
            g_value_set_boolean(value, state.iradioMode);
            break;
        case PROP_IS_LIVE:
            GST_OBJECT_UNLOCK(object);
            g_value_set_boolean(value, gst_base_src_is_live(GST_BASE_SRC(object)));
            return;
        default:
            G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
    }
    GST_OBJECT_UNLOCK(object);
}

void Finalize(GObject* object) {
    TSourceState* state = Self(object)->state;
    CloseSocket(*state);
    if (state->wake >= 0) {
        ::close(state->wake);
    }
    delete state;
    G_OBJECT_CLASS(volnar_http_src_parent_class)->finalize(object);
}

}  // namespace

static void volnar_http_src_init(VolnarHttpSrc* self) {
    self->state = new TSourceState();
    self->state->wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // Bytes, not time: the same as GStreamer's own http source.
    gst_base_src_set_format(GST_BASE_SRC(self), GST_FORMAT_BYTES);
}

static void volnar_http_src_class_init(VolnarHttpSrcClass* klass) {
    auto* objectClass = G_OBJECT_CLASS(klass);
    objectClass->set_property = SetProperty;
    objectClass->get_property = GetProperty;
    objectClass->finalize = Finalize;
    const auto flags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
    g_object_class_install_property(
        objectClass, PROP_LOCATION,
        g_param_spec_string("location", "Location", "The http:// address to read", nullptr, flags));
    g_object_class_install_property(
        objectClass, PROP_USER_AGENT,
        g_param_spec_string("user-agent", "User-Agent", "The User-Agent header's value", kUserAgent,
                            flags));
    g_object_class_install_property(
        objectClass, PROP_TIMEOUT,
        g_param_spec_uint("timeout", "Timeout",
                          "Seconds a connect or a read may wait for the server (0 = no limit)", 0,
                          3600, kDefaultTimeoutSeconds, flags));
    g_object_class_install_property(
        objectClass, PROP_IRADIO_MODE,
        g_param_spec_boolean("iradio-mode", "iradio-mode",
                             "Ask the server for ICY metadata (Icy-MetaData: 1)", TRUE, flags));
    g_object_class_install_property(
        objectClass, PROP_IS_LIVE,
        g_param_spec_boolean("is-live", "is-live", "Act like a live source", FALSE, flags));

    auto* elementClass = GST_ELEMENT_CLASS(klass);
    static GstStaticPadTemplate srcTemplate =
        GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);
    gst_element_class_add_static_pad_template(elementClass, &srcTemplate);
    gst_element_class_set_static_metadata(elementClass, "Volnar HTTP/ICY source", "Source/Network",
                                          "Reads a radio station over HTTP/1.0 or ICY", "Volnar");

    auto* baseClass = GST_BASE_SRC_CLASS(klass);
    baseClass->start = Start;
    baseClass->stop = Stop;
    baseClass->unlock = Unlock;
    baseClass->unlock_stop = UnlockStop;
    baseClass->is_seekable = IsSeekable;
    baseClass->query = Query;
    GST_PUSH_SRC_CLASS(klass)->create = Create;
}

static GstURIType UriType(GType) {
    return GST_URI_SRC;
}

static const gchar* const* UriProtocols(GType) {
    static const gchar* const protocols[] = {"http", nullptr};
    return protocols;
}

static gchar* UriGet(GstURIHandler* handler) {
    GST_OBJECT_LOCK(handler);
    const std::string& location = State(handler).location;
    gchar* uri = location.empty() ? nullptr : g_strdup(location.c_str());
    GST_OBJECT_UNLOCK(handler);
    return uri;
}

static gboolean UriSet(GstURIHandler* handler, const gchar* uri, GError** error) {
    return SetLocation(G_OBJECT(handler), uri, error) ? TRUE : FALSE;
}

static void volnar_http_src_uri_handler_init(gpointer iface, gpointer) {
    auto* handler = static_cast<GstURIHandlerInterface*>(iface);
    handler->get_type = UriType;
    handler->get_protocols = UriProtocols;
    handler->get_uri = UriGet;
    handler->set_uri = UriSet;
}

// GStreamer's own source goes through a proxy the environment names; ours speaks to the station
// only. Behind such a proxy ours stays below GStreamer's, so stations are reached as before.
static bool ProxyInEnvironment() {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) {
        const gchar* value = g_getenv(name);
        if (value != nullptr && value[0] != '\0') {
            return true;
        }
    }
    return false;
}

void RegisterIcyHttpSource() {
    const guint rank = ProxyInEnvironment() ? GST_RANK_MARGINAL : GST_RANK_PRIMARY + 10;
    gst_element_register(nullptr, kIcyHttpSourceName, rank, volnar_http_src_get_type());
}
