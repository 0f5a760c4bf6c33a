#include "online/online_client.h"
#include "tests/support/case_names.h"
#include "tests/support/log_capture.h"
#include "tests/support/loopback_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>

// A service that lies: certificates that are not for it, redirects it may
// not make, bodies that disagree with their length, versions no release has.
namespace bornelle::online {
namespace {

using namespace std::chrono_literals;
using testing::LogCapture;
using testing::LoopbackServer;
using testing::PrintTo;

constexpr auto JSON = "application/json";
const std::string RELEASE = R"({"version":"1.4.0","url":"https://dl.example.org/Bornelle_Setup_1.4.0.exe"})";

std::vector<std::string> info_lines(const LogCapture& log)
{
    std::vector<std::string> out;
    for (const auto& entry : log.at(spdlog::level::info)) {
        out.push_back(entry.text);
    }
    return out;
}

// Serves `body` as the latest release and counts the requests that got there.
void serve_release(LoopbackServer& server, std::atomic<int>& hits, const std::string& body = RELEASE)
{
    server.routes().Get("/v1/updates/latest", [&hits, body](const httplib::Request&, httplib::Response& res) {
        ++hits;
        res.set_content(body, JSON);
    });
}

struct CertificateCase {
    const char* rule;
    std::filesystem::path testing::TestCertificates::*cert;
    bool trusted;
};

class ServerCertificate : public ::testing::TestWithParam<CertificateCase> {};

TEST_P(ServerCertificate, OnlyACurrentCertificateForTheAddressIsTrusted)
{
    const auto& certificates = testing::test_certificates();
    LoopbackServer server(certificates.*GetParam().cert, certificates.server_key);
    std::atomic<int> hits{0};
    serve_release(server, hits);
    server.start();
    ServiceConfig config;
    config.base_url = server.base_url();
    config.timeout = 5s;
    config.ca_file = certificates.ca_cert;

    LogCapture log("online");
    const auto offer = OnlineClient(config).check_for_update("1.3.3");
    const auto lines = info_lines(log);
    if (GetParam().trusted) {
        ASSERT_TRUE(offer.has_value());
        EXPECT_EQ(offer->version, "1.4.0");
        EXPECT_TRUE(lines.empty());
    } else {
        EXPECT_FALSE(offer.has_value());
        EXPECT_EQ(hits.load(), 0) << "no request goes over a refused connection";
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("Check update ignore : ", 0), 0u) << lines[0];
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ServerCertificate,
    ::testing::Values(CertificateCase{"ForThisAddress", &testing::TestCertificates::server_cert, true},
                      CertificateCase{"ForAnotherName", &testing::TestCertificates::other_name_cert, false},
                      CertificateCase{"Expired", &testing::TestCertificates::expired_cert, false}),
    testing::RuleName());

TEST(HostileService, ARedirectFromHttpsToHttpIsNotFollowed)
{
    const auto& certificates = testing::test_certificates();
    LoopbackServer secure(certificates);
    LoopbackServer plain;
    std::atomic<int> plain_hits{0};
    serve_release(plain, plain_hits);
    plain.start();
    secure.routes().Get("/v1/updates/latest", [&plain](const httplib::Request&, httplib::Response& res) {
        res.set_redirect(plain.base_url() + "/v1/updates/latest", 302);
    });
    secure.start();
    ServiceConfig config;
    config.base_url = secure.base_url();
    config.ca_file = certificates.ca_cert;

    LogCapture log("online");
    EXPECT_FALSE(OnlineClient(config).check_for_update("1.3.3"));
    EXPECT_EQ(plain_hits.load(), 0);
    EXPECT_EQ(info_lines(log), std::vector<std::string>{"Check update ignore : statut HTTP 302"});
}

// The bytes past the announced length are never read as part of the answer.
TEST(HostileService, ABodyLongerThanItsLengthIsReadToItsLength)
{
    // Declared before the server, whose threads may still read it until the
    // server is gone.
    const std::string sent = RELEASE + R"({"version":"9.9.9","url":"https://evil.example.org/x.exe"})";
    LoopbackServer server;
    server.routes().Get("/v1/updates/latest", [&sent](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(RELEASE.size(), JSON,
                                 [&sent](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                     if (offset == 0) {
                                         sink.write(sent.data(), sent.size());
                                     }
                                     return true;
                                 });
    });
    server.start();
    ServiceConfig config;
    config.base_url = server.base_url();
    const auto offer = OnlineClient(config).check_for_update("1.3.3");
    ASSERT_TRUE(offer.has_value());
    EXPECT_EQ(offer->version, "1.4.0");
    EXPECT_EQ(offer->url, "https://dl.example.org/Bornelle_Setup_1.4.0.exe");
}

struct OddVersionCase {
    const char* rule;
    std::string version_json; // the release's "version" as JSON
    const char* offered;      // empty: no offer
};

class OddVersion : public ::testing::TestWithParam<OddVersionCase> {};

TEST_P(OddVersion, IsOfferedTrimmedOrNotAtAll)
{
    std::atomic<int> hits{0};
    LoopbackServer server;
    serve_release(server, hits,
                  R"({"version":)" + GetParam().version_json + R"(,"url":"https://dl.example.org/s.exe","sha256":")" +
                      std::string(64, 'a') + R"("})");
    server.start();
    ServiceConfig config;
    config.base_url = server.base_url();
    const auto offer = OnlineClient(config).check_for_update("1.3.3");
    if (GetParam().offered[0] == '\0') {
        EXPECT_FALSE(offer.has_value());
    } else {
        ASSERT_TRUE(offer.has_value());
        EXPECT_EQ(offer->version, GetParam().offered);
        EXPECT_TRUE(offer->auto_update);
    }
    EXPECT_EQ(hits.load(), 1);
}

const std::string TEN_THOUSAND_DIGITS(10000, '7');

INSTANTIATE_TEST_SUITE_P(
    Table, OddVersion,
    ::testing::Values(
        // Compared as 9.0.0.0; the folders made from it are another matter (the update's own tests).
        OddVersionCase{"DotsAndSlashes", R"("9../../x")", "9../../x"},
        OddVersionCase{"TenThousandDigits", "\"" + TEN_THOUSAND_DIGITS + "\"", TEN_THOUSAND_DIGITS.c_str()},
        OddVersionCase{"TenThousandDigitsOfAnOlderOne", "\"0." + std::string(10000, '0') + "\"", ""},
        OddVersionCase{"TrailingNewline", R"("1.4.0\n")", "1.4.0"}, OddVersionCase{"OnlyANewline", R"("\n")", ""},
        OddVersionCase{"NumberOfAnOlderVersion", "1.3", ""}),
    testing::RuleName());

} // namespace
} // namespace bornelle::online
