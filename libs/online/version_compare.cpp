#include "online/version_compare.h"

#include "base/core/white_space.h"

#include <algorithm>
#include <string>
#include <vector>

namespace bornelle::online {

namespace {

// A whole number held as its sign and its digits without leading zeros
// ("" for zero), so that any length compares exactly.
struct Piece {
    bool negative = false;
    std::string digits;
};

bool is_ascii_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Nothing reports a bad piece: it comes back as the default Piece, which is zero. "3-beta"
// therefore counts as 0, not 3.
Piece read_piece(std::string_view raw)
{
    std::string_view text = services::trim_white_space(raw);
    Piece piece;
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || !std::all_of(text.begin(), text.end(), is_ascii_digit)) {
        return piece;
    }
    // "007" keeps only "7"; compare_pieces ranks by length first, so leftover zeros would put
    // "007" above "12".
    const std::size_t first = text.find_first_not_of('0');
    if (first == std::string_view::npos) {
        return piece; // zero, whatever its sign
    }
    piece.negative = negative;
    piece.digits = std::string(text.substr(first));
    return piece;
}

std::vector<Piece> read_version(std::string_view version)
{
    std::string_view text = services::trim_white_space(version);
    std::vector<Piece> pieces;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t dot = text.find('.', pos);
        const std::size_t end = dot == std::string_view::npos ? text.size() : dot;
        // Pieces after the fourth are still scanned but dropped. An empty text gives one zero
        // piece here and is padded below.
        if (pieces.size() < 4) {
            pieces.push_back(read_piece(text.substr(pos, end - pos)));
        }
        if (dot == std::string_view::npos) {
            break;
        }
        pos = dot + 1;
    }
    while (pieces.size() < 3) {
        pieces.emplace_back();
    }
    return pieces;
}

// -1, 0 or 1 as a is less than, equal to or greater than b.
int compare_pieces(const Piece& a, const Piece& b)
{
    if (a.negative != b.negative) {
        return a.negative ? -1 : 1;
    }
    // Without leading zeros the longer digit string is the larger number ("10" over "9"), and at
    // equal length text order is numeric order.
    int magnitude = 0;
    if (a.digits.size() != b.digits.size()) {
        magnitude = a.digits.size() < b.digits.size() ? -1 : 1;
    } else if (a.digits != b.digits) {
        magnitude = a.digits < b.digits ? -1 : 1;
    }
    return a.negative ? -magnitude : magnitude;
}

} // namespace

bool is_newer_version(std::string_view a, std::string_view b)
{
    const std::vector<Piece> left = read_version(a);
    const std::vector<Piece> right = read_version(b);
    const std::size_t common = std::min(left.size(), right.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (int c = compare_pieces(left[i], right[i]); c != 0) {
            return c > 0;
        }
    }
    return left.size() > right.size();
}

} // namespace bornelle::online
