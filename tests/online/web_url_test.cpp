#include "online/web_url.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <string>

namespace bornelle::online {
namespace {

using testing::PrintTo;

// url is a std::string because one row holds a NUL byte, at which a C string would end.
struct UrlCase {
    const char* rule;
    std::string url;
    bool loopback;
    bool https;
};

class WebUrl : public ::testing::TestWithParam<UrlCase> {};

TEST_P(WebUrl, LoopbackAndHttpsOnlyForWebAddresses)
{
    const UrlCase& c = GetParam();
    EXPECT_EQ(is_loopback_url(c.url), c.loopback);
    EXPECT_EQ(is_https_url(c.url), c.https);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WebUrl,
    ::testing::Values(
        UrlCase{"HttpsWithPath", "https://example.org/v/a.mp4?x=1#t", false, true},
        UrlCase{"PlainHttp", "http://example.org", false, false},
        UrlCase{"SchemeInCapitals", "HTTPS://Example.org/", false, true},
        UrlCase{"LoopbackIpv4", "http://127.0.0.1:8080/x", true, false},
        UrlCase{"AnyAddressOf127Net", "http://127.45.3.9/", true, false},
        UrlCase{"LoopbackIpv6", "http://[::1]:9000/", true, false},
        UrlCase{"Localhost", "http://LOCALHOST/", true, false},
        UrlCase{"NotLoopback128", "http://128.0.0.1/", false, false},
        UrlCase{"LocalhostLookalike", "http://localhost.example.org/", false, false},
        UrlCase{"Ftp", "ftp://example.org/file", false, false},
        UrlCase{"Javascript", "javascript:alert(1)", false, false}, UrlCase{"File", "file:///etc/passwd", false, false},
        UrlCase{"Relative", "/v1/policy", false, false}, UrlCase{"NoScheme", "example.org/x", false, false},
        UrlCase{"NoHost", "https:///path", false, false}, UrlCase{"OneSlash", "https:/example.org/", false, false},
        UrlCase{"BackslashHost", "https:\\\\example.org/", false, false},
        UrlCase{"UserName", "https://user@example.org/", false, false},
        UrlCase{"UserAndPassword", "https://u:p@example.org/", false, false}, UrlCase{"Blank", "   ", false, false},
        UrlCase{"Empty", "", false, false}, UrlCase{"InnerSpace", "https://example.org/a b", false, false},
        UrlCase{"LineBreak", "https://example.org/a\nb", false, false},
        UrlCase{"EmbeddedNul", std::string("https://example.org/\0x", 21), false, false},
        UrlCase{"AtLengthLimit", "https://e.org/" + std::string(2048 - 14, 'a'), false, true},
        UrlCase{"OverLengthLimit", "https://e.org/" + std::string(2049 - 14, 'a'), false, false}),
    testing::RuleName());

} // namespace
} // namespace bornelle::online
