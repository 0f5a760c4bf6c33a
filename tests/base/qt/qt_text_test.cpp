/*
 * Compares append_code_points() with Qt's own conversion, over accented text, a surrogate pair and
 * lone surrogates.
 */
#include "base/qt/qt_text.h"

#include <gtest/gtest.h>

#include <QList>

#include <vector>

namespace bornelle::services {
namespace {

struct CodePointsCase {
    const char* rule;
    QString text;
};

// The code points come out as QString::toUcs4 gives them, after what the
// list already held.
TEST(AppendCodePoints, SameAsQtAfterWhatIsThere)
{
    // U+1D70E takes two UTF-16 units, D835 and DF0E, and must come out as one entry.
    const CodePointsCase cases[] = {
        {"empty", QString()},
        {"latin with accents and a blank", QStringLiteral("Moulin de l'Étang")},
        {"pair of surrogates", QString::fromUtf16(u"a\U0001D70Eb")},
        {"lone high surrogate at the end", QString(QChar(0xD835))},
        {"lone high surrogate before a letter", QString::fromUtf16(u"\xD835x")},
        {"lone low surrogate", QString::fromUtf16(u"x\xDC0Ey")},
    };
    for (const CodePointsCase& c : cases) {
        SCOPED_TRACE(c.rule);
        // Both lists start with '#', so a function that cleared or overwrote its output would show
        // up in the comparison.
        std::vector<char32_t> out{U'#'};
        append_code_points(c.text, out);
        std::vector<char32_t> expected{U'#'};
        for (const uint code : c.text.toUcs4()) {
            expected.push_back(code);
        }
        EXPECT_EQ(out, expected);
    }
}

} // namespace
} // namespace bornelle::services
