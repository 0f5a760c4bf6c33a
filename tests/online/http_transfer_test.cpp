#include "online/http_transfer.h"
#include "tests/support/case_names.h"
#include "tests/support/loopback_server.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// The transfer's options on their own, as the online client and the
// download each combine them: what kind of failure each rule gives, so that
// a caller may word it its own way.
namespace bornelle::online {
namespace {

using namespace std::chrono_literals;
using testing::LoopbackServer;
using testing::PrintTo;
using Kind = TransferError::Kind;

const std::string BODY(10000, 'b');

void add_routes(LoopbackServer& server)
{
    httplib::Server& routes = server.routes();
    routes.Get("/body", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(BODY, "application/octet-stream");
    });
    routes.Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    routes.Get("/moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/body", 302); });
    routes.Get("/moved-nowhere", [](const httplib::Request&, httplib::Response& res) { res.status = 302; });
    routes.Get("/longer", [](const httplib::Request&, httplib::Response& res) {
        // Announces half of what it sends.
        res.set_content_provider(BODY.size() / 2, "application/octet-stream",
                                 [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                     if (offset == 0) {
                                         sink.write(BODY.data(), BODY.size());
                                     }
                                     return true;
                                 });
    });
    routes.Get("/huge-length", [](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(1000000, "application/octet-stream",
                                 [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                     return offset == 0 && sink.write(BODY.data(), BODY.size());
                                 });
    });
    routes.Get("/trickle", [&server](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/octet-stream", [&server](std::size_t, httplib::DataSink& sink) {
            std::this_thread::sleep_for(100ms);
            return !server.stopping() && sink.write("abcdefghij", 10);
        });
    });
}

struct KindCase {
    const char* rule;
    const char* path;
    std::function<void(TransferOptions&)> adjust;
    Kind kind;
    const char* message;
    long status = 0;
};

class TransferFailure : public ::testing::TestWithParam<KindCase> {
protected:
    void SetUp() override
    {
        add_routes(m_server);
        m_server.start();
    }
    LoopbackServer m_server;
};

TEST_P(TransferFailure, HasTheKindOfItsRule)
{
    const KindCase& c = GetParam();
    TransferOptions options;
    options.deadline = 10s;
    c.adjust(options);
    HttpRequest request;
    request.url = m_server.base_url() + c.path;
    std::string kept;
    try {
        perform_transfer(request, options, [&kept](std::string_view piece) {
            kept.append(piece);
            return true;
        });
        FAIL() << "no failure";
    } catch (const TransferError& failure) {
        EXPECT_EQ(failure.kind(), c.kind);
        EXPECT_EQ(std::string(failure.what()), c.message);
        EXPECT_EQ(failure.status(), c.status);
    }
    if (c.kind == Kind::status) {
        EXPECT_EQ(kept, "") << "an error page never reaches the sink";
    }
}

void web(TransferOptions&) {}

void download_rules(TransferOptions& options)
{
    options.stall = StallRule{10s, 1024};
    options.exact_length = true;
    options.max_redirects = 5;
    options.addresses = AddressRule::https_or_loopback_http;
}

INSTANTIATE_TEST_SUITE_P(
    Table, TransferFailure,
    ::testing::Values(KindCase{"NotFound", "/missing", web, Kind::status, "statut HTTP 404", 404},
                      KindCase{"RedirectNotFollowedByDefault", "/moved", web, Kind::status, "statut HTTP 302", 302},
                      KindCase{"RedirectWithoutLocation", "/moved-nowhere", download_rules, Kind::refused_redirect,
                               "HTTP 302 sans adresse de redirection"},
                      KindCase{"TooMuchForTheCap", "/body", [](TransferOptions& o) { o.max_body_bytes = 9999; },
                               Kind::too_large, "réponse trop longue (plus de 9999 octets)"},
                      KindCase{"LongerThanAnnounced", "/longer", download_rules, Kind::length,
                               "plus d'octets reçus que les 5000 annoncés"},
                      KindCase{"AnnouncedPastTheCap", "/huge-length",
                               [](TransferOptions& o) {
                                   download_rules(o);
                                   o.max_body_bytes = 999999;
                               },
                               Kind::length, "taille annoncée supérieure à 999999 octets"},
                      KindCase{"DeadlinePassed", "/trickle", [](TransferOptions& o) { o.deadline = 300ms; },
                               Kind::deadline, "délai dépassé (300 ms)"},
                      KindCase{"Stalled", "/trickle",
                               [](TransferOptions& o) {
                                   download_rules(o);
                                   o.stall = StallRule{1s, 1024};
                               },
                               Kind::stalled, "moins de 1024 octets/s pendant 1 s"},
                      KindCase{"StallRuleOfNoSecondsIsOneSecond", "/trickle",
                               [](TransferOptions& o) {
                                   download_rules(o);
                                   o.stall = StallRule{0s, 1024};
                               },
                               Kind::stalled, "moins de 1024 octets/s pendant 1 s"}),
    testing::RuleName());

TEST(TransferAddress, TheDownloadRuleRefusesPlainHttpElsewhere)
{
    TransferOptions options;
    download_rules(options);
    HttpRequest request;
    request.url = "http://example.org/setup.exe";
    try {
        perform_transfer(request, options, [](std::string_view) { return true; });
        FAIL() << "no failure";
    } catch (const TransferError& failure) {
        EXPECT_EQ(failure.kind(), Kind::refused_address);
        EXPECT_EQ(std::string(failure.what()), "adresse refusée (https requis) : http://example.org/setup.exe");
    }
}

class Transfer : public ::testing::Test {
protected:
    void SetUp() override
    {
        add_routes(m_server);
        m_server.start();
        m_request.url = m_server.base_url() + "/body";
    }
    LoopbackServer m_server;
    HttpRequest m_request;
    TransferOptions m_options;
};

TEST_F(Transfer, AFollowedRedirectEndsAtTheBody)
{
    download_rules(m_options);
    m_request.url = m_server.base_url() + "/moved";
    EXPECT_EQ(fetch_body(m_request, m_options), BODY);
}

TEST_F(Transfer, PiecesAreCutAndEachIsReported)
{
    download_rules(m_options);
    m_options.piece_bytes = 3000;
    std::vector<std::size_t> pieces;
    std::vector<std::pair<std::int64_t, std::int64_t>> calls;
    m_options.progress = [&](std::int64_t done, std::int64_t total) { calls.emplace_back(done, total); };
    perform_transfer(m_request, m_options, [&](std::string_view piece) {
        pieces.push_back(piece.size());
        return true;
    });
    ASSERT_EQ(pieces.size(), calls.size());
    std::int64_t done = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        EXPECT_LE(pieces[i], 3000u);
        done += static_cast<std::int64_t>(pieces[i]);
        EXPECT_EQ(calls[i].first, done);
        EXPECT_EQ(calls[i].second, 10000) << "the announced length";
    }
    EXPECT_EQ(done, 10000);
}

TEST_F(Transfer, WithoutItsOwnLengthRuleTheProgressHasNoTotal)
{
    std::int64_t total = 0;
    m_options.progress = [&](std::int64_t, std::int64_t announced) { total = announced; };
    EXPECT_EQ(fetch_body(m_request, m_options), BODY);
    EXPECT_EQ(total, -1);
}

TEST_F(Transfer, WhatTheSinkThrowsIsThrownAgain)
{
    EXPECT_THROW(
        perform_transfer(m_request, m_options, [](std::string_view) -> bool { throw std::invalid_argument("sink"); }),
        std::invalid_argument);
}

TEST_F(Transfer, WhatTheProgressCallThrowsIsThrownAgain)
{
    m_options.progress = [](std::int64_t, std::int64_t) { throw std::invalid_argument("progress"); };
    EXPECT_THROW(fetch_body(m_request, m_options), std::invalid_argument);
}

TEST_F(Transfer, ASinkThatRefusesStopsIt)
{
    try {
        perform_transfer(m_request, m_options, [](std::string_view) { return false; });
        FAIL() << "no failure";
    } catch (const TransferError& failure) {
        EXPECT_EQ(failure.kind(), Kind::refused_by_sink);
        EXPECT_EQ(std::string(failure.what()), "réception interrompue");
    }
}

TEST_F(Transfer, ACancelIsSeenBeforeTheNextPiece)
{
    std::atomic<bool> cancel{false};
    m_options.cancel = &cancel;
    m_options.piece_bytes = 1000;
    int pieces = 0;
    try {
        perform_transfer(m_request, m_options, [&](std::string_view) {
            ++pieces;
            cancel = true;
            return true;
        });
        FAIL() << "no failure";
    } catch (const TransferError& failure) {
        EXPECT_EQ(failure.kind(), Kind::cancelled);
        EXPECT_EQ(std::string(failure.what()), "requête interrompue");
    }
    EXPECT_EQ(pieces, 1);
}

TEST_F(Transfer, TheFileHoldsTheBody)
{
    testing::TempDir dir;
    fetch_to_file(m_request, m_options, dir / "body.bin");
    EXPECT_EQ(testing::read_file(dir / "body.bin"), BODY);
}

TEST_F(Transfer, AFileThatCannotBeMadeIsAFileFailure)
{
    testing::TempDir dir;
    const auto file = dir / "missing-folder" / "body.bin";
    try {
        fetch_to_file(m_request, m_options, file);
        FAIL() << "no failure";
    } catch (const TransferError& failure) {
        EXPECT_EQ(failure.kind(), Kind::file);
        EXPECT_EQ(std::string(failure.what()).rfind("impossible de créer ", 0), 0u) << failure.what();
    }
}

} // namespace
} // namespace bornelle::online
