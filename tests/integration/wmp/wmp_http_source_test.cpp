// The media player control's http source on its own, in a pipeline of source and fakesink,
// against the fault-injecting HTTP server: what it passes on (bytes, caps, station tags, the
// end), how it follows redirects, how it fails, and that a state change wakes it at once.
#include "platform/wmp/IcyHttpSource.h"
#include "support/HttpServer.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <future>
#include <memory>
#include <string>

namespace {

// Routes of this test:
//   /named?name=N&metaint=M   icy-name N in Windows-1251, icy-metaint M when M is given, and a
//                             body of 1000 bytes with Content-Length
//   /bigheader                a 10 MB icy-name line, then the same body
//   /live                     the same body without Content-Length, then the connection closes
constexpr char kPlugin[] = R"(
from http_server import route

BODY = bytes(range(250)) * 4

def _answer(req, headers, length=True):
    req.close_connection = True
    lines = [b"ICY 200 OK", b"Content-Type: audio/mpeg"] + headers
    if length:
        lines.append(b"Content-Length: %d" % len(BODY))
    req.wfile.write(b"\r\n".join(lines) + b"\r\n\r\n" + BODY)

@route("/named")
def named(req, query):
    headers = [b"icy-name: " + query["name"][0].encode("cp1251")]
    if "metaint" in query:
        headers.append(b"icy-metaint: " + query["metaint"][0].encode())
    _answer(req, headers)

@route("/bigheader")
def bigheader(req, query):
    _answer(req, [b"icy-name: " + b"N" * (10 << 20)])

@route("/live")
def live(req, query):
    _answer(req, [b"icy-name: live"], length=False)
)";

// This must equal the plugin's BODY, bytes(range(250)) * 4: the values 0 to 249 four times, 1000
// bytes. Since file.bin holds the same bytes, every route's body is checked against this one
// value.
const QByteArray kBody = [] {
    QByteArray body;
    for (int i = 0; i < 4; ++i) {
        for (int b = 0; b < 250; ++b) {
            body.append(static_cast<char>(b));
        }
    }
    return body;
}();

// Pipelines are taken with gst_object_ref_sink, so this unref drops the one reference held and
// frees the pipeline, the elements added to it with it.
struct GstDeleter {
    void operator()(gpointer object) const { gst_object_unref(object); }
};
using ElementPtr = std::unique_ptr<GstElement, GstDeleter>;

// What one run of the pipeline brought.
struct TRun {
    // The buffers reaching fakesink, appended in order.
    std::string bytes;
    bool ended = false;    // EOS
    std::string error;     // the error's text, empty when none
    guint httpStatus = 0;  // the error's http-status-code, as the HLS demuxer reads it
    std::string caps;      // the caps of the source's pad, when set
    // GST_TAG_ORGANIZATION from the last tag message that had it.
    std::string organisation;
    std::string redirect;       // new-location of a "redirect" message
    std::string contentType;    // Content-Type of the "http-headers" message
    std::string redirectedUri;  // the URI query's redirection
};

class HttpSourceTest : public ::testing::Test {
protected:
    // GStreamer setup, element registration and the server are done once for the whole suite and
    // shared by every test.
    static void SetUpTestSuite() {
        gst_init(nullptr, nullptr);
        // Registration must come before any gst_element_make_from_uri, so that http URIs resolve
        // to this element.
        RegisterIcyHttpSource();
        pluginDir_ = std::make_unique<QTemporaryDir>();
        const QString plugin = pluginDir_->filePath(QStringLiteral("routes.py"));
        QFile file(plugin);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kPlugin);
        file.close();
        server_ = std::make_unique<HttpServer>(QString(),
                                               QStringList{QStringLiteral("--plugin"), plugin});
        ASSERT_TRUE(server_->AddFile(QStringLiteral("file.bin"), kBody));
    }
    static void TearDownTestSuite() {
        // The server is stopped before the folder holding its plugin is removed.
        server_.reset();
        pluginDir_.reset();
    }
    void SetUp() override { ASSERT_TRUE(server_->IsRunning()); }

    static std::string Url(const QString& path) { return server_->Url(path).toStdString(); }

    // Runs source ! fakesink on url until it ends or fails; the wait only stops a hang.
    static TRun Play(const std::string& url) {
        TRun run;
        // gst_object_ref_sink takes the floating reference, so ElementPtr owns the pipeline.
        ElementPtr pipeline(GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new(nullptr))));
        GstElement* source = gst_element_make_from_uri(GST_URI_SRC, url.c_str(), nullptr, nullptr);
        EXPECT_NE(source, nullptr);
        // The EXPECT above has already recorded the failure; the empty run makes the case's own
        // checks fail too.
        if (source == nullptr) {
            return run;
        }
        GstElement* sink = gst_element_factory_make("fakesink", nullptr);
        // signal-handoffs hands every buffer to the callback, and sync FALSE lets the buffers
        // through as soon as they are read instead of at clock time.
        g_object_set(sink, "signal-handoffs", TRUE, "sync", FALSE, nullptr);
        g_signal_connect(sink, "handoff",
                         G_CALLBACK(+[](GstElement*, GstBuffer* buffer, GstPad*, gpointer data) {
                             GstMapInfo map;
                             gst_buffer_map(buffer, &map, GST_MAP_READ);
                             static_cast<std::string*>(data)->append(
                                 reinterpret_cast<const char*>(map.data), map.size);
                             gst_buffer_unmap(buffer, &map);
                         }),
                         &run.bytes);
        gst_bin_add_many(GST_BIN(pipeline.get()), source, sink, nullptr);
        EXPECT_TRUE(gst_element_link(source, sink));
        gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
        GstBus* bus = gst_element_get_bus(pipeline.get());
        for (;;) {
            // The limit applies to each message, not to the whole run.
            GstMessage* message = gst_bus_timed_pop(bus, 60 * GST_SECOND);
            if (message == nullptr) {
                ADD_FAILURE() << "no end within a minute: " << url;
                break;
            }
            bool done = false;
            switch (GST_MESSAGE_TYPE(message)) {
                case GST_MESSAGE_EOS:
                    run.ended = done = true;
                    break;
                case GST_MESSAGE_ERROR: {
                    GError* error = nullptr;
                    gst_message_parse_error(message, &error, nullptr);
                    run.error = error->message;
                    g_error_free(error);
                    const GstStructure* details = nullptr;
                    // The details may carry http-status-code; without it, httpStatus stays 0.
                    gst_message_parse_error_details(message, &details);
                    if (details != nullptr) {
                        gst_structure_get_uint(details, "http-status-code", &run.httpStatus);
                    }
                    done = true;
                    break;
                }
                case GST_MESSAGE_TAG: {
                    GstTagList* tags = nullptr;
                    gst_message_parse_tag(message, &tags);
                    gchar* text = nullptr;
                    if (gst_tag_list_get_string(tags, GST_TAG_ORGANIZATION, &text)) {
                        run.organisation = text;
                        g_free(text);
                    }
                    gst_tag_list_unref(tags);
                    break;
                }
                case GST_MESSAGE_ELEMENT: {
                    const GstStructure* s = gst_message_get_structure(message);
                    if (gst_structure_has_name(s, "redirect")) {
                        run.redirect = gst_structure_get_string(s, "new-location");
                    }
                    const GstStructure* response = nullptr;
                    // gst_structure_get hands back a copy of response-headers, which is freed
                    // below.
                    if (gst_structure_has_name(s, "http-headers") &&
                        gst_structure_get(s, "response-headers", GST_TYPE_STRUCTURE, &response,
                                          nullptr)) {
                        if (const gchar* type =
                                gst_structure_get_string(response, "Content-Type")) {
                            run.contentType = type;
                        }
                        gst_structure_free(const_cast<GstStructure*>(response));
                    }
                    break;
                }
                default:
                    break;
            }
            gst_message_unref(message);
            if (done) {
                break;
            }
        }
        gst_object_unref(bus);
        // Caps and the URI query are read after the bus loop but before the state goes to NULL.
        // The caps stay empty when the source never set any.
        GstPad* pad = gst_element_get_static_pad(source, "src");
        if (GstCaps* caps = gst_pad_get_current_caps(pad)) {
            gchar* text = gst_caps_to_string(caps);
            run.caps = text;
            g_free(text);
            gst_caps_unref(caps);
        }
        gst_object_unref(pad);
        GstQuery* query = gst_query_new_uri();
        if (gst_element_query(source, query)) {
            gchar* redirected = nullptr;
            // The redirection is set only when the source followed a redirect, so it stays empty
            // otherwise.
            gst_query_parse_uri_redirection(query, &redirected);
            run.redirectedUri = redirected != nullptr ? redirected : "";
            g_free(redirected);
        }
        gst_query_unref(query);
        // Going to NULL stops the streaming thread, so the handoff callback no longer writes to
        // run.bytes once run is returned.
        gst_element_set_state(pipeline.get(), GST_STATE_NULL);
        return run;
    }

    static std::unique_ptr<QTemporaryDir> pluginDir_;
    static std::unique_ptr<HttpServer> server_;
};

std::unique_ptr<QTemporaryDir> HttpSourceTest::pluginDir_;
std::unique_ptr<HttpServer> HttpSourceTest::server_;

TEST_F(HttpSourceTest, HttpIsOursAndHttpsStaysWithGStreamer) {
    const struct {
        const char* url;
        const char* factory;
    } cases[] = {{"http://127.0.0.1/live", kIcyHttpSourceName},
                 {"https://127.0.0.1/live", "souphttpsrc"}};
    for (const auto& c : cases) {
        GstElement* source = gst_element_make_from_uri(GST_URI_SRC, c.url, nullptr, nullptr);
        ASSERT_NE(source, nullptr) << c.url;
        EXPECT_STREQ(GST_OBJECT_NAME(gst_element_get_factory(source)), c.factory);
        // The element is floating; sinking and then unreffing frees it.
        gst_object_unref(gst_object_ref_sink(source));
    }
}

TEST_F(HttpSourceTest, BodiesArriveWholeAndEnd) {
    const std::string file = Url(QStringLiteral("/file.bin"));
    const struct {
        const char* what;
        std::string url;
        std::string redirectedTo;  // expected URI query redirection
    } cases[] = {
        {"Content-Length", file, ""},
        {"live stream closed by the server", Url(QStringLiteral("/live")), ""},
        {"relative redirect", Url(QStringLiteral("/redirect?to=file.bin")), file},
        {"absolute-path 301", Url(QStringLiteral("/redirect?code=301&to=/file.bin")), file},
        {"absolute 307 to a 308",
         Url(QStringLiteral("/redirect?code=307&to=") +
             QString::fromLatin1(QByteArray("/redirect?code=308&to=" + QByteArray(file.c_str()))
                                     .toPercentEncoding())),
         file},
        {"scheme-relative 303",
         Url(QStringLiteral("/redirect?code=303&to=//127.0.0.1:%1/file.bin").arg(server_->Port())),
         file},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TRun run = Play(c.url);
        EXPECT_TRUE(run.error.empty()) << run.error;
        EXPECT_TRUE(run.ended);
        EXPECT_EQ(run.bytes, kBody.toStdString());
        EXPECT_EQ(run.redirectedUri, c.redirectedTo);
        EXPECT_EQ(run.caps, "");
    }
}

TEST_F(HttpSourceTest, StationHeadersBecomeCapsAndTags) {
    // "Радио" in Windows-1251 (the server encodes the name), and a 10 MB name cut to its start.
    const TRun named =
        Play(Url(QStringLiteral("/named?metaint=8192&name=%D0%A0%D0%B0%D0%B4%D0%B8%D0%BE")));
    EXPECT_TRUE(named.ended) << named.error;
    EXPECT_EQ(named.organisation, "Радио");
    EXPECT_EQ(named.caps, "application/x-icy, metadata-interval=(int)8192");
    EXPECT_EQ(named.contentType, "audio/mpeg");
    EXPECT_EQ(named.bytes, kBody.toStdString());

    // The header line is 10 << 20 = 10,485,760 bytes of "N". The tag holds only a start of it,
    // between 1000 and 10000 bytes long, and the body still arrives whole.
    const TRun big = Play(Url(QStringLiteral("/bigheader")));
    EXPECT_TRUE(big.ended) << big.error;
    EXPECT_EQ(big.bytes, kBody.toStdString());
    EXPECT_GT(big.organisation.size(), 1000u);
    EXPECT_LT(big.organisation.size(), 10000u);
    EXPECT_EQ(big.organisation.find_first_not_of('N'), std::string::npos);
}

TEST_F(HttpSourceTest, FailuresEndInAnErrorThatSaysWhy) {
    const struct {
        const char* what;
        std::string url;
        std::string error;  // the start of the error's text
        // httpStatus defaults to 0; only the 404 and 500 cases give it a value.
        guint httpStatus = 0;
    } cases[] = {
        {"refused", "http://127.0.0.1:" + std::to_string(UnusedLocalPort()) + "/live",
         "Could not establish connection"},
        {"404", Url(QStringLiteral("/fault/404")), "Not Found", 404},
        {"500", Url(QStringLiteral("/fault/500")), "Internal Server Error", 500},
        {"redirect loop", Url(QStringLiteral("/fault/redirect-loop")), "Too many redirects"},
        {"closed without an answer", Url(QStringLiteral("/fault/close")), "The server closed"},
        {"cut short of its Content-Length", Url(QStringLiteral("/fault/cut")), "The server closed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TRun run = Play(c.url);
        EXPECT_FALSE(run.ended);
        EXPECT_TRUE(run.error.starts_with(c.error)) << run.error;
        EXPECT_EQ(run.httpStatus, c.httpStatus);
    }
}

TEST_F(HttpSourceTest, ARedirectToHttpsIsHandedBack) {
    // The source does not follow the https target itself: it posts a "redirect" message with the
    // new location, ends in an error, and passes no bytes.
    const TRun run = Play(Url(QStringLiteral("/redirect?to=https://127.0.0.1:1/secure.mp3")));
    EXPECT_EQ(run.redirect, "https://127.0.0.1:1/secure.mp3");
    EXPECT_FALSE(run.error.empty());
    EXPECT_TRUE(run.bytes.empty());
}

TEST_F(HttpSourceTest, AStateChangeWakesAReadThatHasNoTimeLimit) {
    // With no time-out of its own, only the wake-up can end the wait for a server that never
    // answers; the future's wait only stops a hang of the test.
    ElementPtr pipeline(GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new(nullptr))));
    GstElement* source = gst_element_make_from_uri(
        GST_URI_SRC, Url(QStringLiteral("/fault/hang")).c_str(), nullptr, nullptr);
    ASSERT_NE(source, nullptr);
    // A timeout of 0 gives no time limit, so the read never gives up by itself.
    g_object_set(source, "timeout", 0u, nullptr);
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    gst_bin_add_many(GST_BIN(pipeline.get()), source, sink, nullptr);
    ASSERT_TRUE(gst_element_link(source, sink));
    // The server is shared by the suite, so counts are reset so that earlier requests to
    // /fault/hang do not count.
    server_->ResetCounts();
    gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
    // This polls for up to 600 × 100 ms, 60 s, until the server has the request, so the source is
    // waiting in its read when the state changes.
    for (int i = 0; i < 600 && server_->RequestCount(QStringLiteral("/fault/hang")) < 1; ++i) {
        g_usleep(100 * 1000);
    }
    ASSERT_EQ(server_->RequestCount(QStringLiteral("/fault/hang")), 1);
    auto stopped = std::async(
        std::launch::async, [&] { return gst_element_set_state(pipeline.get(), GST_STATE_NULL); });
    ASSERT_EQ(stopped.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(stopped.get(), GST_STATE_CHANGE_SUCCESS);
}

}  // namespace
