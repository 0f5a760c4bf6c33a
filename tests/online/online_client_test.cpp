#include "online/online_client.h"
#include "tests/support/case_names.h"
#include "tests/support/log_capture.h"
#include "tests/support/loopback_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace bornelle::online {
namespace {

using namespace std::chrono_literals;
using testing::LogCapture;
using testing::LoopbackServer;
using testing::PrintTo;
using testing::SilentPort;

constexpr auto JSON = "application/json";
// Maintenance is true because false is what a policy without a usable value gives, so the tests
// can tell that the body was really read.
const std::string GOOD_POLICY = R"({"maintenance":true,"announcement":"x","announcements":[{"id":3}]})";

// The timeout limits the whole request. Tests that wait for it to expire pass a shorter one, and
// the cancel test passes a much longer one.
ServiceConfig config_for(const std::string& base_url, std::chrono::milliseconds timeout = 2s)
{
    ServiceConfig config;
    config.base_url = base_url;
    config.timeout = timeout;
    return config;
}

// Keeps INFO entries only, so a test that expects one line says nothing about the other levels.
std::vector<std::string> info_lines(const LogCapture& log)
{
    std::vector<std::string> out;
    for (const auto& entry : log.at(spdlog::level::info)) {
        out.push_back(entry.text);
    }
    return out;
}

// The slow handlers: each piece waits, and gives up when the server stops.
bool pause(const LoopbackServer& server, std::chrono::milliseconds how_long)
{
    const auto until = std::chrono::steady_clock::now() + how_long;
    // Sleeping in 10 ms slices lets a handler notice a stopping server quickly instead of holding
    // it for the whole pause.
    while (std::chrono::steady_clock::now() < until) {
        if (server.stopping()) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// One row of the table. The handler receives both servers because a redirect case needs the
// address of the second one.
struct ServerCase {
    const char* rule;
    // Installs the handler of "/v1/policy" on the server.
    std::function<void(LoopbackServer& server, LoopbackServer& other)> handler;
    // A piece of the one INFO line; empty when the policy is read.
    const char* failure;
    std::chrono::milliseconds timeout = 2s;
};

class ServerBehaviour : public ::testing::TestWithParam<ServerCase> {};

TEST_P(ServerBehaviour, PolicyOrOneInfoLine)
{
    const ServerCase& c = GetParam();
    LoopbackServer server;
    LoopbackServer other;
    std::atomic<int> other_hits{0};
    // Counts a GET on any path, so a followed redirect shows even if the path changed on the way.
    // The body is a good policy, so following the redirect would also make the fetch succeed where
    // the row expects a failure.
    other.routes().Get(".*", [&](const httplib::Request&, httplib::Response& res) {
        ++other_hits;
        res.set_content(GOOD_POLICY, JSON);
    });
    c.handler(server, other);
    server.start();
    other.start();

    LogCapture log("online");
    const auto policy = OnlineClient(config_for(server.base_url(), c.timeout)).fetch_policy();
    const auto lines = info_lines(log);
    if (c.failure[0] == '\0') {
        ASSERT_TRUE(policy.has_value());
        EXPECT_TRUE(policy->maintenance);
        EXPECT_TRUE(lines.empty());
    } else {
        EXPECT_FALSE(policy.has_value());
        // Stops the test here when the count is wrong, because the next lines read lines[0].
        ASSERT_EQ(lines.size(), 1u);
        // Searching backwards from position 0 can only match at the start, so this is a test of
        // the prefix.
        EXPECT_EQ(lines[0].rfind("Policy ignorée : ", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(c.failure), std::string::npos) << lines[0];
    }
    EXPECT_EQ(other_hits.load(), 0) << "a redirect was followed";
}

void answer(LoopbackServer& server, int status, const std::string& body)
{
    server.routes().Get("/v1/policy", [status, body](const httplib::Request&, httplib::Response& res) {
        res.status = status;
        res.set_content(body, JSON);
    });
}

void redirect(LoopbackServer& server, const std::function<std::string()>& location)
{
    server.routes().Get("/v1/policy", [location](const httplib::Request&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", location());
    });
}

// ErrorStatus sends a good policy with status 500, so a client that looked only at the body would
// fail the row. NotFound installs no route and relies on the server's own 404. In BodyNotUtf8 the
// byte e9 is followed by a quote, which no UTF-8 sequence allows. TopLevelArray wraps a good
// policy in an array, so only the outer type is wrong.
INSTANTIATE_TEST_SUITE_P(
    Table, ServerBehaviour,
    ::testing::Values(
        ServerCase{"GoodAnswer", [](LoopbackServer& s, LoopbackServer&) { answer(s, 200, GOOD_POLICY); }, ""},
        ServerCase{"ErrorStatus", [](LoopbackServer& s, LoopbackServer&) { answer(s, 500, GOOD_POLICY); },
                   "statut HTTP 500"},
        ServerCase{"NotFound", [](LoopbackServer&, LoopbackServer&) {}, "statut HTTP 404"},
        ServerCase{
            "RedirectToAnotherPortNotFollowed",
            [](LoopbackServer& s, LoopbackServer& o) { redirect(s, [&o] { return o.base_url() + "/v1/policy"; }); },
            "statut HTTP 302"},
        ServerCase{"RedirectToFileNotFollowed",
                   [](LoopbackServer& s, LoopbackServer&) { redirect(s, [] { return "file:///etc/passwd"; }); },
                   "statut HTTP 302"},
        ServerCase{"BodyNotUtf8",
                   [](LoopbackServer& s, LoopbackServer&) { answer(s, 200, "{\"announcement\":\"caf\xe9\"}"); },
                   "JSON illisible ou non UTF-8"},
        ServerCase{"TopLevelArray", [](LoopbackServer& s, LoopbackServer&) { answer(s, 200, "[" + GOOD_POLICY + "]"); },
                   "Réponse JSON invalide."},
        ServerCase{"HalfAMillionNestedArrays",
                   [](LoopbackServer& s, LoopbackServer&) {
                       // The brackets balance, so this is valid JSON, but a parser that recurses
                       // without a limit could exhaust its stack. The body is 1,000,000 bytes and
                       // the row expects the nesting message, so the client's length limit has to
                       // lie above that size.
                       answer(s, 200, std::string(500000, '[') + std::string(500000, ']'));
                   },
                   "JSON trop imbriqué"},
        ServerCase{"ChunkedBodyOf64MiB",
                   [](LoopbackServer& s, LoopbackServer&) {
                       s.routes().Get("/v1/policy", [](const httplib::Request&, httplib::Response& res) {
                           // A chunked answer announces no length, so the client cannot refuse it
                           // from a header and has to count the bytes as they arrive.
                           res.set_chunked_content_provider(JSON, [](size_t offset, httplib::DataSink& sink) {
                               static const std::string piece(64 * 1024, ' ');
                               // The offset is the number of bytes already produced. Pieces of
                               // 65,536 bytes reach 67,108,864 after 1024 calls, and the next call
                               // ends the body.
                               if (offset >= 64u * 1024 * 1024) {
                                   sink.done();
                                   return true;
                               }
                               // The write fails once the client has hung up, and returning that
                               // result stops the provider early.
                               return sink.write(piece.data(), piece.size());
                           });
                       });
                   },
                   "réponse trop longue"},
        ServerCase{"LengthLargerThanSentThenClose",
                   [](LoopbackServer& s, LoopbackServer&) {
                       s.routes().Get("/v1/policy", [](const httplib::Request&, httplib::Response& res) {
                           // Announces 1000 bytes, sends 6 and then returns false, which makes the
                           // server drop the connection. The row checks only the common prefix, so
                           // it does not fix which reason the client reports.
                           res.set_content_provider(1000, JSON, [](size_t, size_t, httplib::DataSink& sink) {
                               sink.write("{\"a\":1", 6);
                               return false;
                           });
                       });
                   },
                   "Policy ignorée"},
        ServerCase{"OneBytePerHalfSecond",
                   [](LoopbackServer& s, LoopbackServer&) {
                       s.routes().Get("/v1/policy", [&s](const httplib::Request&, httplib::Response& res) {
                           res.set_chunked_content_provider(JSON, [&s](size_t, httplib::DataSink& sink) {
                               // Bytes keep coming at about 500 and 1000 ms, so a timeout that
                               // restarted with each byte would not expire. The 1200 ms deadline
                               // has to cover the whole request. When the server stops, pause
                               // returns false and nothing more is written.
                               return pause(s, 500ms) && sink.write(" ", 1);
                           });
                       });
                   },
                   "délai dépassé", 1200ms}),
    testing::RuleName());

TEST(OnlineClient, PortThatNeverAnswersEndsAtTheDeadline)
{
    SilentPort silent;
    LogCapture log("online");
    EXPECT_FALSE(OnlineClient(config_for(silent.base_url(), 500ms)).fetch_policy());
    const auto lines = info_lines(log);
    ASSERT_EQ(lines.size(), 1u);
    // Checks the reason as well as the prefix, so a refused connection would not pass for an
    // expired deadline.
    EXPECT_NE(lines[0].find("délai dépassé"), std::string::npos) << lines[0];
}

// A query or a fragment would swallow the endpoint's path: every request
// would go to the same address.
TEST(OnlineClient, BaseAddressWithQueryOrFragmentSendsNothing)
{
    LoopbackServer server;
    std::atomic<int> hits{0};
    server.routes().Get(".*", [&](const httplib::Request&, httplib::Response& res) {
        ++hits;
        res.set_content(GOOD_POLICY, JSON);
    });
    server.start();
    for (const std::string tail : {"/api/#frag", "/api?v=1", "/#"}) {
        SCOPED_TRACE(tail);
        LogCapture log("online");
        EXPECT_FALSE(OnlineClient(config_for(server.base_url() + tail)).fetch_policy());
        const auto lines = info_lines(log);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], "Policy ignorée : adresse du service invalide (" + server.base_url() + tail + ")");
    }
    EXPECT_EQ(hits.load(), 0);
}

TEST(OnlineClient, ClosedPortIsOneInfoLine)
{
    int port = 0;
    {
        // The server lives only in this block. It takes a port, the number is copied out, and its
        // destruction leaves nothing of this test listening there.
        LoopbackServer gone;
        gone.start();
        port = gone.port();
    }
    LogCapture log("online");
    EXPECT_FALSE(OnlineClient(config_for("http://127.0.0.1:" + std::to_string(port))).check_for_update("1.3.3"));
    const auto lines = info_lines(log);
    ASSERT_EQ(lines.size(), 1u);
    // Each operation has its own prefix: this one for update checks, "Policy ignorée" for the
    // policy and "Event annonce ignoré" for event reports.
    EXPECT_EQ(lines[0].rfind("Check update ignore : ", 0), 0u) << lines[0];
}

TEST(OnlineClient, CancelEndsAWaitingRequest)
{
    SilentPort silent;
    std::atomic<bool> cancel{false};
    ServiceConfig config = config_for(silent.base_url(), 30s);
    // The configuration holds only a pointer, so the flag must outlive the client that uses it.
    config.cancel = &cancel;
    std::thread canceller([&] {
        // The delay gives the request time to be under way, so that the flag interrupts a wait and
        // is not already set at the start.
        std::this_thread::sleep_for(100ms);
        cancel = true;
    });
    LogCapture log("online");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(OnlineClient(config).fetch_policy());
    // Joined before any check that can leave the test: destroying a thread that is still joinable
    // ends the program. For the same reason no ASSERT may be placed between the creation of the
    // thread and this line.
    canceller.join();
    // Far below the 30 s deadline: the cancel, not the deadline, ended it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    const auto lines = info_lines(log);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("requête interrompue"), std::string::npos) << lines[0];
}

TEST(OnlineClient, LatestReleaseIsOffered)
{
    LoopbackServer server;
    server.routes().Get("/v1/updates/latest", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"version":"1.4.0","url":"https://dl.example.org/Bornelle-1.4.0.exe","notes":"N"})", JSON);
    });
    server.start();
    const auto offer = OnlineClient(config_for(server.base_url())).check_for_update("1.3.3");
    // The lines below read through the optional, so an absent offer has to end the test here.
    ASSERT_TRUE(offer.has_value());
    EXPECT_EQ(offer->version, "1.4.0");
    EXPECT_EQ(offer->notes, "N");
}

TEST(OnlineClient, ReleaseWithARefusedAddressIsOneInfoLine)
{
    LoopbackServer server;
    server.routes().Get("/v1/updates/latest", [](const httplib::Request&, httplib::Response& res) {
        // In a raw string the \r\n stays as JSON escapes, so the body is valid JSON and the parser
        // turns them into a real line break in the address. The log line below must show that
        // break as two question marks and stay a single line.
        res.set_content(R"({"version":"1.4.0","url":"file:///C:/evil.exe\r\nforged"})", JSON);
    });
    server.start();
    LogCapture log("online");
    EXPECT_FALSE(OnlineClient(config_for(server.base_url())).check_for_update("1.3.3"));
    const auto lines = info_lines(log);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Check update ignore : adresse de téléchargement refusée : file:///C:/evil.exe??forged");
}

TEST(OnlineClient, ServerTextInTheLogIsCut)
{
    LoopbackServer server;
    server.routes().Get("/v1/updates/latest", [](const httplib::Request&, httplib::Response& res) {
        // The ftp scheme makes the client refuse the address and quote it in its message, which is
        // how 5000 letters from the server reach the log.
        res.set_content(R"({"version":"9.0","url":"ftp://)" + std::string(5000, 'a') + R"("})", JSON);
    });
    server.start();
    LogCapture log("online");
    EXPECT_FALSE(OnlineClient(config_for(server.base_url())).check_for_update("1.3.3"));
    const auto lines = info_lines(log);
    ASSERT_EQ(lines.size(), 1u);
    // This size is in bytes and leaves room for the client's own words, the accents and the
    // ellipsis around the shortened text.
    EXPECT_LT(lines[0].size(), 260u);
    // The ellipsis takes three bytes in UTF-8, hence the last three bytes of the line.
    EXPECT_EQ(lines[0].substr(lines[0].size() - 3), "…");
}

// A service that accepts every announcement event and keeps the last one.
class EventService {
public:
    // The route captures this, so the object must stay where it was built; its mutex already
    // prevents copying and moving. The server starts only once the route is in place.
    EventService()
    {
        m_server.routes().Post("/v1/announcements/event", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(m_mutex);
            m_last = req;
            res.set_content("{}", JSON);
        });
        m_server.start();
    }
    std::string base_url() const { return m_server.base_url(); }
    // The handler runs on the server's thread.
    httplib::Request last() const
    {
        // The lock covers the copy, and the caller then reads its own request without holding it.
        std::lock_guard lock(m_mutex);
        return m_last;
    }

private:
    LoopbackServer m_server;
    mutable std::mutex m_mutex;
    // Default-made until the first event arrives, so a report that was never sent shows up as an
    // empty method and body.
    httplib::Request m_last;
};

TEST(OnlineClient, EventReportHasTheExactHeadersAndBody)
{
    EventService service;
    LogCapture log("online");
    OnlineClient(config_for(service.base_url())).record_announcement_event(7, "impression", "ab12");
    // Read as soon as the call has returned, so record_announcement_event must not return before
    // its request has been handled.
    const httplib::Request seen = service.last();
    EXPECT_EQ(seen.method, "POST");
    // The identifier was given as ab12 and is sent in upper case. The text is compared whole, so
    // the order of the keys and the absence of spaces count too.
    EXPECT_EQ(seen.body, R"({"announcement_id":7,"mid":"AB12","event_type":"impression"})");
    EXPECT_EQ(seen.get_header_value("Content-Type"), "application/json");
    EXPECT_EQ(seen.get_header_value("Accept"), "application/json");
    EXPECT_EQ(seen.get_header_value("User-Agent"), user_agent());
    // The version is written out here, so it has to change together with the one in user_agent.
    // Text after it is allowed.
    EXPECT_EQ(user_agent().rfind("Bornelle/1.3.3", 0), 0u);
    EXPECT_TRUE(info_lines(log).empty());
}

TEST(OnlineClient, EventWithoutMachineIdSendsThisComputers)
{
    EventService service;
    OnlineClient(config_for(service.base_url())).record_announcement_event(4, "click");
    const Json sent = Json::parse(service.last().body);
    // A missing or non-text identifier throws here and fails the test before its form is checked.
    const std::string mid = sent.at("mid");
    EXPECT_EQ(mid.size(), 32u);
    EXPECT_EQ(mid.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_EQ(sent.at("event_type"), "click");
}

TEST(OnlineClient, FailedEventIsOneInfoLine)
{
    // No route is installed, so the POST gets the server's own 404.
    LoopbackServer server;
    server.start();
    LogCapture log("online");
    OnlineClient(config_for(server.base_url())).record_announcement_event(4, "click", "X");
    const auto lines = info_lines(log);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Event annonce ignoré : statut HTTP 404");
}

struct OffCase {
    const char* rule;
    bool enabled;
    bool empty_address;
    const char* logged; // empty: nothing logged
};

class ServiceOff : public ::testing::TestWithParam<OffCase> {};

// All three operations go through one client. Where the address is empty nothing could reach this
// server anyway, so for those rows the empty log is the stronger check.
TEST_P(ServiceOff, MakesNoRequestAtAll)
{
    const OffCase& c = GetParam();
    LoopbackServer server;
    std::atomic<int> hits{0};
    // This route and the POST one below match any path, so a request counts wherever it is sent.
    server.routes().Get(".*", [&](const httplib::Request&, httplib::Response& res) {
        ++hits;
        res.set_content(GOOD_POLICY, JSON);
    });
    server.routes().Post(".*", [&](const httplib::Request&, httplib::Response& res) {
        ++hits;
        res.set_content("{}", JSON);
    });
    server.start();
    ServiceConfig config = config_for(c.empty_address ? "" : server.base_url());
    config.enabled = c.enabled;
    LogCapture log("online");
    OnlineClient client(config);
    EXPECT_FALSE(client.fetch_policy());
    EXPECT_FALSE(client.check_for_update("0.0.1"));
    client.record_announcement_event(1, "impression", "X");
    EXPECT_EQ(hits.load(), 0);
    EXPECT_TRUE(info_lines(log).empty());
}

INSTANTIATE_TEST_SUITE_P(Table, ServiceOff,
                         ::testing::Values(OffCase{"Disabled", false, false, ""},
                                           OffCase{"EmptyAddress", true, true, ""},
                                           OffCase{"DisabledAndEmpty", false, true, ""}),
                         testing::RuleName());

struct RefusedBaseCase {
    const char* rule;
    const char* base_url;
};

class RefusedBase : public ::testing::TestWithParam<RefusedBaseCase> {};

// An address that is present but not acceptable is reported, unlike an empty one, which switches
// the service off silently. No server is needed, since the refusal concerns the address itself.
TEST_P(RefusedBase, IsOffWithOneInfoLine)
{
    LogCapture log("online");
    EXPECT_FALSE(OnlineClient(config_for(GetParam().base_url)).fetch_policy());
    const auto lines = info_lines(log);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("Policy ignorée : ", 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedBase,
                         ::testing::Values(RefusedBaseCase{"PlainHttpToTheInternet", "http://api.example.org"},
                                           RefusedBaseCase{"PlainHttpTo10Net", "http://10.0.0.1:8080"},
                                           RefusedBaseCase{"NotAnAddress", "api.example.org"},
                                           RefusedBaseCase{"FileScheme", "file:///tmp"}),
                         testing::RuleName());

TEST(OnlineClientTls, TrustedAuthorityIsAccepted)
{
    const auto& certificates = testing::test_certificates();
    LoopbackServer server(certificates);
    answer(server, 200, GOOD_POLICY);
    server.start();
    ServiceConfig config = config_for(server.base_url());
    // The authority file is the only setting that differs between the two TLS tests, so their
    // opposite results come from the certificate check.
    config.ca_file = certificates.ca_cert;
    const auto policy = OnlineClient(config).fetch_policy();
    ASSERT_TRUE(policy.has_value());
    EXPECT_EQ(policy->announcements.size(), 1u);
}

TEST(OnlineClientTls, UntrustedCertificateIsRefused)
{
    const auto& certificates = testing::test_certificates();
    LoopbackServer server(certificates);
    std::atomic<int> hits{0};
    server.routes().Get("/v1/policy", [&](const httplib::Request&, httplib::Response& res) {
        ++hits;
        res.set_content(GOOD_POLICY, JSON);
    });
    server.start();
    ServiceConfig config = config_for(server.base_url());
    config.ca_file = certificates.untrusted_ca;
    LogCapture log("online");
    EXPECT_FALSE(OnlineClient(config).fetch_policy());
    // No hit means that the connection was given up during the handshake, before the request was
    // sent.
    EXPECT_EQ(hits.load(), 0);
    EXPECT_EQ(info_lines(log).size(), 1u);
}

} // namespace
} // namespace bornelle::online
