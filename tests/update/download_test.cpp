/*
 * Fetches files with download_to_file from real HTTP and HTTPS servers on the loopback interface
 * and checks what a caller gets back: the file, the progress calls or the text of an UpdateError.
 * add_routes gives a server one route per behaviour, such as a missing length, a short body or a
 * chain of redirects; the fixtures add these routes and start the server before a test body runs.
 * Tests of failures then look into the destination folder, because an interrupted download must
 * leave no partial file there. Later fixtures repeat this over TLS with test certificates, and
 * with a name server that stays silent.
 */
#include "update/download.h"

#include "base/models/errors.h"
#include "tests/support/case_names.h"
#include "tests/support/hanging_resolver.h"
#include "tests/support/loopback_server.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using bornelle::testing::LoopbackServer;
using bornelle::testing::read_file;
using bornelle::testing::TempDir;
using bornelle::testing::write_file;
using namespace bornelle::update;
using namespace std::chrono_literals;

// Builds the same bytes for the same size, so tests can compare whole files. The i / 1000 term
// shifts the pattern, which would otherwise repeat after 256 bytes: index 1000 gives 7001 % 256 =
// 89 instead of 88. A piece lost or written twice is then likely to show.
std::string body_of(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 7 + i / 1000) % 256);
    }
    return bytes;
}

// One progress report as the callback received it. The total is -1 while the size of the body is
// unknown.
struct Call {
    std::int64_t done;
    std::int64_t total;
};

// The User-Agent of the last request for /setup.exe.
struct SeenAgent {
    // The route handler writes the text on a server thread while the test reads it on its own, so
    // both sides take this lock.
    std::mutex mutex;
    std::string text;
};

// The routes every download test may use, on one server.
void add_routes(LoopbackServer& server, const std::string& body,
                const std::shared_ptr<SeenAgent>& agent = std::make_shared<SeenAgent>())
{
    httplib::Server& routes = server.routes();
    // The handlers capture the body by value, so the routes keep their own copy and do not depend
    // on how long the caller's string lives.
    routes.Get("/setup.exe", [body, agent](const httplib::Request& req, httplib::Response& res) {
        {
            std::lock_guard lock(agent->mutex);
            agent->text = req.get_header_value("User-Agent");
        }
        res.set_content(body, "application/octet-stream");
    });
    routes.Get("/no-length.exe", [body](const httplib::Request&, httplib::Response& res) {
        // Chunked coding carries no Content-Length, so the client learns the size when the body
        // ends. A body of 300000 bytes goes out in 60 pieces of 5000.
        res.set_chunked_content_provider("application/octet-stream",
                                         [body](std::size_t offset, httplib::DataSink& sink) {
                                             // The offset counts the bytes already sent. Without
                                             // done() at the end the provider would be called
                                             // again and the client would wait for more.
                                             if (offset >= body.size()) {
                                                 sink.done();
                                                 return true;
                                             }
                                             const std::size_t n = std::min<std::size_t>(5000, body.size() - offset);
                                             sink.write(body.data() + offset, n);
                                             return true;
                                         });
    });
    routes.Get("/word-length.exe", [body](const httplib::Request&, httplib::Response& res) {
        // A length that is not a number. The download has to treat it as unknown and still take
        // the body, which the chunked coding ends.
        res.set_header("Content-Length", "beaucoup");
        res.set_chunked_content_provider("application/octet-stream",
                                         [body](std::size_t offset, httplib::DataSink& sink) {
                                             if (offset >= body.size()) {
                                                 sink.done();
                                                 return true;
                                             }
                                             sink.write(body.data() + offset, body.size() - offset);
                                             return true;
                                         });
    });
    routes.Get("/longer.exe", [body](const httplib::Request&, httplib::Response& res) {
        // Announces half of what it sends.
        res.set_content_provider(body.size() / 2, "application/octet-stream",
                                 [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                     // The whole body goes out in the first call, so for 300000
                                     // bytes the client is told 150000 and gets more than that.
                                     if (offset == 0) {
                                         sink.write(body.data(), body.size());
                                     }
                                     return true;
                                 });
    });
    routes.Get("/shorter.exe", [body](const httplib::Request&, httplib::Response& res) {
        // Announces twice what it sends, then closes the connection.
        res.set_content_provider(body.size() * 2, "application/octet-stream",
                                 [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                     if (offset == 0) {
                                         sink.write(body.data(), body.size());
                                         return true;
                                     }
                                     // Returning false breaks the transfer off, so for 300000
                                     // bytes sent the client sees the connection end while 600000
                                     // were announced.
                                     return false;
                                 });
    });
    routes.Get("/endless.exe", [&server](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/octet-stream", [&server](std::size_t, httplib::DataSink& sink) {
            static const std::string piece(64 * 1024, 'e');
            // stopping() is asked before each write, since this body has no end of its own and the
            // handler would otherwise keep its server thread busy while the server shuts down.
            return !server.stopping() && sink.write(piece.data(), piece.size());
        });
    });
    routes.Get("/trickle.exe", [&server](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/octet-stream", [&server](std::size_t, httplib::DataSink& sink) {
            // Ten bytes each 100 ms make about 100 bytes per second, well under the 1024 that the
            // time-out test names, while the connection never falls quite silent.
            std::this_thread::sleep_for(100ms);
            return !server.stopping() && sink.write("abcdefghij", 10);
        });
    });
    routes.Get("/missing.exe", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    routes.Get(R"(/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        const int left = std::stoi(req.matches[1]);
        // /hop/N costs N + 1 redirects, because /hop/0 still redirects to /setup.exe. So /hop/4
        // takes five and /hop/5 takes six.
        res.set_redirect(left == 0 ? "/setup.exe" : "/hop/" + std::to_string(left - 1), 302);
    });
    routes.Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop", 301); });
}

// Gives each test a started plain HTTP server with a body of 300000 bytes and a destination inside
// a fresh temporary folder.
class Download : public ::testing::Test {
protected:
    void SetUp() override
    {
        add_routes(m_server, m_body, m_agent);
        m_server.start();
    }

    std::string url(const std::string& path) const { return m_server.base_url() + path; }

    // Downloads and gives the progress calls, or the failure's message.
    std::string failure_of(const std::string& path, std::chrono::seconds timeout = 10s,
                           const DownloadOptions& options = {})
    {
        // Turns an UpdateError into its message. Another type of exception is not caught here and
        // fails the test by itself. The fixed text "no failure" stands for a download that
        // succeeded, so a comparison with an expected message fails readably.
        try {
            download_to_file(url(path), m_dest, timeout, {}, DOWNLOAD_CHUNK_SIZE, nullptr, options);
        } catch (const bornelle::models::UpdateError& failure) {
            return failure.what();
        }
        return "no failure";
    }

    // directory_iterator throws when the folder does not exist, so this can be called only after
    // the download or the test itself has created the destination's folder.
    std::vector<std::string> left_in_folder() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_dest.parent_path())) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    const std::string m_body = body_of(300000);
    std::shared_ptr<SeenAgent> m_agent = std::make_shared<SeenAgent>();
    LoopbackServer m_server;
    TempDir m_dir;
    // Initialised from m_dir, so it must stay declared after it. The folders in between do not
    // exist at first, so a download has to create them.
    const fs::path m_dest = m_dir / "cache" / "1.4.0" / "Bornelle_Setup_1.4.0.exe";
};

TEST_F(Download, WritesTheFileAndReportsEachPiece)
{
    std::vector<Call> calls;
    const fs::path got = download_to_file(url("/setup.exe"), m_dest, 10s, [&](std::int64_t done, std::int64_t total) {
        calls.push_back({done, total});
    });
    EXPECT_EQ(got, m_dest);
    EXPECT_EQ(read_file(m_dest), m_body);
    EXPECT_EQ(left_in_folder(), std::vector<std::string>{"Bornelle_Setup_1.4.0.exe"});
    // At least two pieces and the closing call, otherwise the loop below would prove little about
    // progress.
    ASSERT_GE(calls.size(), 3u);
    std::int64_t before = 0;
    // The last call is left out, since it repeats the final size and would fail the check that
    // done grows.
    for (std::size_t i = 0; i + 1 < calls.size(); ++i) {
        EXPECT_EQ(calls[i].total, 300000);
        EXPECT_GT(calls[i].done, before);
        EXPECT_LE(calls[i].done - before, static_cast<std::int64_t>(DOWNLOAD_CHUNK_SIZE));
        before = calls[i].done;
    }
    // The last piece already reaches 300000, and the closing call reports the same value once
    // more.
    EXPECT_EQ(calls[calls.size() - 2].done, 300000);
    EXPECT_EQ(calls.back().done, 300000);
    EXPECT_EQ(calls.back().total, 300000) << "then (size, size) at the end";
}

TEST_F(Download, PiecesNeverExceedTheChunkSize)
{
    std::int64_t before = 0;
    std::int64_t largest = 0;
    download_to_file(
        url("/setup.exe"), m_dest, 10s,
        [&](std::int64_t done, std::int64_t) {
            // The closing call repeats the last done value, so it adds a difference of 0 and
            // cannot hide or cause a piece above 1000 bytes.
            largest = std::max(largest, done - before);
            before = done;
        },
        1000);
    EXPECT_EQ(read_file(m_dest), m_body);
    EXPECT_LE(largest, 1000);
}

TEST_F(Download, SendsTheUpdatersUserAgent)
{
    download_to_file(url("/setup.exe"), m_dest);
    std::lock_guard lock(m_agent->mutex);
    EXPECT_EQ(m_agent->text, "Bornelle-Updater/1.0");
}

struct UnknownTotalCase {
    const char* rule;
    const char* path;
};

class UnknownTotal : public Download, public ::testing::WithParamInterface<UnknownTotalCase> {};

// While the body arrives the callback gets -1 as the total. Once it has ended the size is known,
// and the closing call gives it twice: (300000, 300000).
TEST_P(UnknownTotal, ReportsMinusOneThenTheSize)
{
    std::vector<Call> calls;
    download_to_file(url(GetParam().path), m_dest, 10s, [&](std::int64_t done, std::int64_t total) {
        calls.push_back({done, total});
    });
    EXPECT_EQ(read_file(m_dest), m_body);
    ASSERT_GE(calls.size(), 2u);
    for (std::size_t i = 0; i + 1 < calls.size(); ++i) {
        EXPECT_EQ(calls[i].total, -1) << i;
    }
    EXPECT_EQ(calls.back().done, 300000);
    EXPECT_EQ(calls.back().total, 300000);
}

const UnknownTotalCase UNKNOWN_TOTALS[] = {
    {"no_content_length", "/no-length.exe"},
    {"non_numeric_content_length", "/word-length.exe"},
};

INSTANTIATE_TEST_SUITE_P(Table, UnknownTotal, ::testing::ValuesIn(UNKNOWN_TOTALS), bornelle::testing::RuleName());

TEST_F(Download, FollowsUpToFiveRedirects)
{
    // The longest chain accepted: /hop/4, 3, 2, 1 and 0 each redirect once, which makes five
    // before the file is served.
    download_to_file(url("/hop/4"), m_dest);
    EXPECT_EQ(read_file(m_dest), m_body);
}

struct FailureCase {
    const char* rule;
    const char* path;
    const char* message;
};

class DownloadFailure : public Download, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(DownloadFailure, IsInterruptedAndLeavesNothing)
{
    const FailureCase& c = GetParam();
    DownloadOptions options;
    // The same limit applies to every row, but the finite bodies hold 300000 bytes and stay far
    // below its 5242880, so their own failures come first.
    options.max_bytes = 5 * 1024 * 1024; // the endless body stops here
    EXPECT_EQ(failure_of(c.path, 10s, options), std::string("Téléchargement interrompu : ") + c.message);
    EXPECT_FALSE(fs::exists(m_dest));
    EXPECT_TRUE(left_in_folder().empty()) << "no partial file";
}

// The numbers in the messages follow from the 300000 byte body: half of it is the 150000 announced
// by /longer.exe, twice it the 600000 announced by /shorter.exe. /hop/5 is one redirect over the
// limit that /hop/4 just meets.
const FailureCase FAILURES[] = {
    {"not_found", "/missing.exe", "HTTP 404"},
    {"six_redirects", "/hop/5", "plus de 5 redirections"},
    {"redirect_loop", "/loop", "plus de 5 redirections"},
    {"body_longer_than_announced", "/longer.exe", "plus d'octets reçus que les 150000 annoncés"},
    {"body_shorter_than_announced", "/shorter.exe", "300000 octets reçus sur 600000 annoncés"},
    {"endless_body", "/endless.exe", "fichier de plus de 5242880 octets"},
};

INSTANTIATE_TEST_SUITE_P(Table, DownloadFailure, ::testing::ValuesIn(FAILURES), bornelle::testing::RuleName());

TEST_F(Download, ATrickleIsInterruptedAfterTheTimeOut)
{
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(failure_of("/trickle.exe", 1s), "Téléchargement interrompu : moins de 1024 octets/s pendant 1 s");
    // The route has no end of its own, so a download without a lower speed limit would hang here.
    // The wide margin over the 1 s time-out leaves room for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_TRUE(left_in_folder().empty());
}

TEST_F(Download, ACancelStopsBetweenPieces)
{
    std::atomic<bool> cancel{false};
    int calls = 0;
    try {
        download_to_file(
            url("/setup.exe"), m_dest, 10s,
            [&](std::int64_t, std::int64_t) {
                ++calls;
                // Set from inside the first progress call. With pieces of 1000 bytes nearly the
                // whole body is still to come, so the cancel has to be noticed between two pieces.
                cancel = true;
            },
            1000, &cancel);
        FAIL() << "no failure";
    } catch (const bornelle::models::UpdateError& failure) {
        EXPECT_EQ(std::string(failure.what()), "Téléchargement interrompu : téléchargement annulé");
    }
    // One call means that neither a second piece nor the closing (size, size) call was reported
    // after the cancel.
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(left_in_folder().empty());
}

TEST_F(Download, AFailingProgressCallbackStopsTheTransferWithItsFailure)
{
    // logic_error is not an UpdateError, so this shows that the callback's own exception reaches
    // the caller unchanged and that the partial file is still removed.
    EXPECT_THROW(download_to_file(url("/setup.exe"), m_dest, 10s,
                                  [](std::int64_t, std::int64_t) { throw std::logic_error("progress"); }),
                 std::logic_error);
    EXPECT_TRUE(left_in_folder().empty());
}

TEST_F(Download, ACancelEndsAStalledTransfer)
{
    std::atomic<bool> cancel{false};
    std::thread canceller([&] {
        std::this_thread::sleep_for(300ms);
        cancel = true;
    });
    const auto start = std::chrono::steady_clock::now();
    // With a time-out of 60 s the slow route would be left running far longer than the 5 s checked
    // below, so an early end can come only from the cancel.
    EXPECT_THROW(download_to_file(url("/trickle.exe"), m_dest, 60s, {}, DOWNLOAD_CHUNK_SIZE, &cancel),
                 bornelle::models::UpdateError);
    // The thread uses the local cancel flag by reference and must be joined before the flag goes
    // away. EXPECT_THROW catches exceptions of other types too, so this line is reached in each
    // case.
    canceller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_TRUE(left_in_folder().empty());
}

TEST_F(Download, ReplacesAnExistingFile)
{
    write_file(m_dest, "old installer");
    download_to_file(url("/setup.exe"), m_dest);
    EXPECT_EQ(read_file(m_dest), m_body);
    EXPECT_EQ(left_in_folder().size(), 1u);
}

TEST_F(Download, AFailureKeepsAnExistingFileWhole)
{
    write_file(m_dest, "old installer");
    // This failure comes after 300000 bytes have arrived, so the old file surviving shows that new
    // bytes are kept apart from it until the download is complete.
    EXPECT_NE(failure_of("/shorter.exe"), "no failure");
    EXPECT_EQ(read_file(m_dest), "old installer");
    EXPECT_EQ(left_in_folder(), std::vector<std::string>{"Bornelle_Setup_1.4.0.exe"});
}

TEST_F(Download, AFolderInPlaceOfThePartialFileIsInterrupted)
{
    fs::path part = m_dest;
    part += ".part";
    // The += above adds to the file name without a separator, giving a sibling of the destination.
    // The inner folder makes it non-empty, so a plain remove cannot clear it out of the way.
    fs::create_directories(part / "x");
    EXPECT_TRUE(failure_of("/setup.exe").starts_with("Téléchargement interrompu : ")) << failure_of("/setup.exe");
    EXPECT_FALSE(fs::exists(m_dest));
}

// Plain http passes for the loopback servers of the other tests but is refused for another host,
// and ftp is refused even on loopback. The message ends with the address as it was given.
TEST(DownloadAddress, OnlyHttpsOrLoopbackHttpIsFetched)
{
    TempDir dir;
    for (const char* address :
         {"http://example.org/setup.exe", "ftp://127.0.0.1/setup.exe", "file:///etc/passwd", "setup.exe", ""}) {
        SCOPED_TRACE(address);
        try {
            download_to_file(address, dir / "s.exe", 1s);
            // ADD_FAILURE lets the loop go on to the next address, where FAIL would leave the test
            // at the first one.
            ADD_FAILURE() << "no failure";
        } catch (const bornelle::models::UpdateError& failure) {
            EXPECT_EQ(std::string(failure.what()),
                      std::string("Téléchargement interrompu : adresse refusée (https requis) : ") + address);
        }
        EXPECT_TRUE(fs::is_empty(dir.path()));
    }
}

// Over TLS, with a certificate authority made for the test.
class SecureDownload : public ::testing::Test {
protected:
    void SetUp() override
    {
        add_routes(m_secure, m_body);
        m_secure.routes().Get("/to-http", [this](const httplib::Request&, httplib::Response& res) {
            // base_url() is called when the request comes in, by which time SetUp has started both
            // servers.
            res.set_redirect(m_plain.base_url() + "/setup.exe", 302);
        });
        add_routes(m_plain, m_body);
        m_secure.start();
        m_plain.start();
        m_options.ca_file = bornelle::testing::test_certificates().ca_cert;
    }

    const std::string m_body = body_of(100000);
    LoopbackServer m_secure{bornelle::testing::test_certificates()};
    LoopbackServer m_plain;
    TempDir m_dir;
    DownloadOptions m_options;
};

TEST_F(SecureDownload, FetchesAndFollowsRedirectsOverHttps)
{
    // Three redirects, /hop/2, /hop/1 and /hop/0, each with a path as its target, so the chain
    // stays on the HTTPS server.
    download_to_file(m_secure.base_url() + "/hop/2", m_dir / "s.exe", 10s, {}, DOWNLOAD_CHUNK_SIZE, nullptr, m_options);
    EXPECT_EQ(read_file(m_dir / "s.exe"), m_body);
}

TEST_F(SecureDownload, ARedirectToHttpIsRefused)
{
    try {
        download_to_file(m_secure.base_url() + "/to-http", m_dir / "s.exe", 10s, {}, DOWNLOAD_CHUNK_SIZE, nullptr,
                         m_options);
        FAIL() << "no failure";
    } catch (const bornelle::models::UpdateError& failure) {
        // The target is a loopback http address, which a direct download accepts. What is refused
        // is the step from https down to http within a chain.
        EXPECT_EQ(std::string(failure.what()), "Téléchargement interrompu : redirection vers un autre protocole "
                                               "refusée : " +
                                                   m_plain.base_url() + "/setup.exe");
    }
    EXPECT_TRUE(fs::is_empty(m_dir.path()));
}

struct RedirectCase {
    const char* rule;
    const char* location;
};

class RefusedRedirect : public SecureDownload, public ::testing::WithParamInterface<RedirectCase> {};

TEST_P(RefusedRedirect, IsInterruptedBeforeItIsFollowed)
{
    const std::string location = GetParam().location;
    m_secure.routes().Get(
        "/elsewhere", [location](const httplib::Request&, httplib::Response& res) { res.set_redirect(location, 302); });
    try {
        download_to_file(m_secure.base_url() + "/elsewhere", m_dir / "s.exe", 10s, {}, DOWNLOAD_CHUNK_SIZE, nullptr,
                         m_options);
        FAIL() << "no failure";
    } catch (const bornelle::models::UpdateError& failure) {
        EXPECT_EQ(std::string(failure.what()),
                  "Téléchargement interrompu : adresse refusée (https requis) : " + location);
    }
    EXPECT_TRUE(fs::is_empty(m_dir.path()));
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedRedirect,
                         ::testing::Values(RedirectCase{"file", "file:///etc/passwd"},
                                           RedirectCase{"windows_file", "file:///C:/Windows/win.ini"},
                                           RedirectCase{"plain_http_elsewhere", "http://example.org/setup.exe"},
                                           RedirectCase{"ftp", "ftp://127.0.0.1/setup.exe"}),
                         bornelle::testing::RuleName());

struct CertificateCase {
    const char* rule;
    // A pointer to member, so the table can name a certificate without having the certificates at
    // hand. The test picks the path from test_certificates() when it runs.
    std::filesystem::path bornelle::testing::TestCertificates::*cert;
    bool trusted;
};

class ServerCertificate : public ::testing::TestWithParam<CertificateCase> {};

TEST_P(ServerCertificate, OnlyACurrentCertificateForTheAddressIsTrusted)
{
    const auto& certificates = bornelle::testing::test_certificates();
    // The member pointer binds after GetParam().cert is read, so this is the chosen certificate's
    // path. The cases share one key and differ only in the certificate.
    LoopbackServer server(certificates.*GetParam().cert, certificates.server_key);
    std::atomic<int> hits{0};
    const std::string body = body_of(5000);
    server.routes().Get("/setup.exe", [&](const httplib::Request&, httplib::Response& res) {
        ++hits;
        res.set_content(body, "application/octet-stream");
    });
    server.start();
    TempDir dir;
    DownloadOptions options;
    options.ca_file = certificates.ca_cert;
    if (GetParam().trusted) {
        download_to_file(server.base_url() + "/setup.exe", dir / "s.exe", 10s, {}, DOWNLOAD_CHUNK_SIZE, nullptr,
                         options);
        EXPECT_EQ(read_file(dir / "s.exe"), body);
        return;
    }
    try {
        download_to_file(server.base_url() + "/setup.exe", dir / "s.exe", 10s, {}, DOWNLOAD_CHUNK_SIZE, nullptr,
                         options);
        FAIL() << "no failure";
    } catch (const bornelle::models::UpdateError& failure) {
        const std::string message = failure.what();
        // Only the common prefix is fixed here, and the next check asks that some reason follows
        // it.
        EXPECT_EQ(message.rfind("Téléchargement interrompu : ", 0), 0u) << message;
        EXPECT_GT(message.size(), std::string("Téléchargement interrompu : ").size()) << "says why";
    }
    EXPECT_EQ(hits.load(), 0) << "no request goes over a refused connection";
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ServerCertificate,
    ::testing::Values(CertificateCase{"for_this_address", &bornelle::testing::TestCertificates::server_cert, true},
                      CertificateCase{"for_another_name", &bornelle::testing::TestCertificates::other_name_cert, false},
                      CertificateCase{"expired", &bornelle::testing::TestCertificates::expired_cert, false}),
    bornelle::testing::RuleName());

TEST_F(SecureDownload, AnUntrustedCertificateIsInterrupted)
{
    DownloadOptions other;
    // The server is the one the passing tests use. Only the client's authority differs, so the
    // refusal comes from the chain and not from the name or the dates.
    other.ca_file = bornelle::testing::test_certificates().untrusted_ca;
    EXPECT_THROW(download_to_file(m_secure.base_url() + "/setup.exe", m_dir / "s.exe", 10s, {}, DOWNLOAD_CHUNK_SIZE,
                                  nullptr, other),
                 bornelle::models::UpdateError);
    EXPECT_TRUE(fs::is_empty(m_dir.path()));
}

struct HangCase {
    const char* rule;
    // Set from another thread once the resolver has sent its query.
    bool cancel;
    const char* message;
};

class HangingNameLookup : public ::testing::TestWithParam<HangCase> {};

// The download ends at its time-out or its cancel, while the resolver still
// waits for its first try, and leaves nothing behind.
TEST_P(HangingNameLookup, EndsTheDownloadBeforeTheResolverGivesUp)
{
    using bornelle::testing::RESOLVER_TRY;
    const HangCase& c = GetParam();
    TempDir dir;
    const std::string why =
        bornelle::testing::with_hanging_resolver([&](const bornelle::testing::SilentNameServer& names) {
            std::atomic<bool> cancel{false};
            std::thread canceller;
            if (c.cancel) {
                canceller = std::thread([&] {
                    // Waiting for the query makes the cancel fall during the name lookup rather
                    // than before it has begun.
                    names.wait_for_query(RESOLVER_TRY);
                    cancel = true;
                });
            }
            std::string message = "no failure";
            try {
                // The cancel case gets 60 s so that its time-out cannot end the download first. In
                // the time-out case the flag is passed too but stays false.
                download_to_file(std::string("https://") + bornelle::testing::HANGING_HOST + "/setup.exe",
                                 dir / "s.exe", c.cancel ? 60s : 1s, {}, DOWNLOAD_CHUNK_SIZE, &cancel);
            } catch (const bornelle::models::UpdateError& failure) {
                message = failure.what();
            }
            // Read before the join, so that a second query sent after the download has ended is
            // not counted against it.
            const bool asked_again = names.asked_again();
            if (canceller.joinable()) {
                canceller.join();
            }
            EXPECT_FALSE(asked_again) << "the download waited for the resolver's first try to run out";
            EXPECT_TRUE(names.wait_for_query(RESOLVER_TRY)) << "the name was never looked up";
            EXPECT_EQ(message, c.message);
        });
    // A non-empty answer says why the name server could not be set up. The lambda's checks do not
    // count then, and the test is skipped instead of failing.
    if (!why.empty()) {
        GTEST_SKIP() << "no private namespace for a silent name server (needs root): " << why;
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

const HangCase HANGS[] = {
    {"TimeOut", false, "Téléchargement interrompu : pas de réponse du serveur en 1 s"},
    {"Cancel", true, "Téléchargement interrompu : téléchargement annulé"},
};

INSTANTIATE_TEST_SUITE_P(Table, HangingNameLookup, ::testing::ValuesIn(HANGS), bornelle::testing::RuleName());

} // namespace
