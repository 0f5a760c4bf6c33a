/*
 * Runs one table of addresses through both the yes-or-no check and the splitting function, which
 * must agree on each entry. Accepted entries also give the host that the splitting must return.
 * The table pairs ordinary addresses with near misses, so that a loosened or tightened rule fails
 * under the name of its case.
 */
#include "platform/web_address.h"

#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using bornelle::testing::PrintTo;

struct AddressCase {
    const char* rule;
    std::string url;
    bool web;
    // Left out in the refused cases, where there are no parts to compare it with.
    const char* host = ""; // lower-cased, when web
};

class WebAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(WebAddress, OnlyCompleteHttpAndHttpsAddressesPass)
{
    const AddressCase& c = GetParam();
    EXPECT_EQ(platform::is_web_address(c.url), c.web);
    const auto parts = platform::web_address_parts(c.url);
    // Asserted, so that a disagreement between the two functions ends the case before the host is
    // compared.
    ASSERT_EQ(parts.has_value(), c.web);
    if (parts) {
        EXPECT_EQ(parts->host, c.host);
    }
}

const std::string limit_path(platform::MAX_WEB_ADDRESS_LENGTH - 14, 'a');

INSTANTIATE_TEST_SUITE_P(
    Table, WebAddress,
    ::testing::Values(
        AddressCase{"Https", "https://example.org/setup.exe", true, "example.org"},
        AddressCase{"HttpsWithPathQueryFragment", "https://example.org/v/a.mp4?x=1#t", true, "example.org"},
        AddressCase{"PlainHttp", "http://example.org", true, "example.org"},
        AddressCase{"LoopbackWithPort", "http://127.0.0.1:8080/a", true, "127.0.0.1"},
        AddressCase{"Ipv6WithPort", "http://[::1]:9000/", true, "[::1]"},
        AddressCase{"Ipv6Full", "http://[2001:db8:0:0:0:0:0:1]/", true, "[2001:db8:0:0:0:0:0:1]"},
        AddressCase{"Ipv6EndingInIpv4", "http://[::ffff:10.0.0.1]/", true, "[::ffff:10.0.0.1]"},
        AddressCase{"SchemeAndHostInAnyCase", "HTTPS://Example.ORG/", true, "example.org"},
        AddressCase{"QueryRightAfterHost", "https://example.org?a=1", true, "example.org"},
        AddressCase{"PercentEscapes", "https://example.org/a%20b", true, "example.org"},
        AddressCase{"AnyPrintableInQuery", "https://v.example.org/a?x=1&y=<2>|{}", true, "v.example.org"},
        AddressCase{"SchemeAlone", "https://", false},
        AddressCase{"FileScheme", "file:///C:/Windows/notepad.exe", false},
        AddressCase{"Ftp", "ftp://example.org/file", false}, AddressCase{"Javascript", "javascript:alert(1)", false},
        AddressCase{"Relative", "/v1/policy", false}, AddressCase{"NoScheme", "example.org/x", false},
        AddressCase{"NoHost", "https:///path", false}, AddressCase{"EmptyHostBeforeQuery", "https://?x", false},
        AddressCase{"OneSlash", "https:/example.org/", false},
        AddressCase{"BackslashHost", "https:\\\\example.org/", false},
        AddressCase{"BackslashInAuthority", "https://example.org\\@evil.example/", false},
        AddressCase{"UserName", "https://user@example.org/", false},
        AddressCase{"UserAndPassword", "https://u:p@example.org/", false},
        AddressCase{"EmptyPort", "https://example.org:/", false},
        AddressCase{"PortZero", "https://example.org:0/", false},
        AddressCase{"PortOverRange", "https://example.org:65536/", false},
        AddressCase{"PortNotNumber", "https://example.org:ab/", false},
        AddressCase{"EmptyLabel", "https://example..org/", false}, AddressCase{"UnclosedIpv6", "http://[::1/", false},
        AddressCase{"BadIpv6", "http://[1::2::3]/", false},
        AddressCase{"Ipv6TooManyGroups", "http://[1:2:3:4:5:6:7:8:9]/", false},
        AddressCase{"NonAsciiHost", "https://\xc3\xa9t\xc3\xa9.example/", false},
        AddressCase{"NonAsciiPath", "https://example.org/\xc3\xa9t\xc3\xa9", false},
        AddressCase{"DeleteCharacter", "https://example.org/a\x7f", false}, AddressCase{"Empty", "", false},
        AddressCase{"Blank", "   ", false}, AddressCase{"LeadingSpace", " https://example.org", false},
        AddressCase{"InnerSpace", "https://example.org/a b", false},
        AddressCase{"LineBreak", "https://example.org/a\nb", false},
        AddressCase{"EmbeddedNul", std::string("https://example.org/\0x", 21), false},
        AddressCase{"AtLengthLimit", "https://e.org/" + limit_path, true, "e.org"},
        AddressCase{"OverLengthLimit", "https://e.org/" + limit_path + "a", false}),
    bornelle::testing::RuleName());

} // namespace
