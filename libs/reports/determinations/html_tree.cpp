#include "reports/determinations/html_tree.h"

#include "base/core/white_space.h"
#include "base/models/errors.h"
#include "platform/path_text.h"
#include "reports/determinations/handler_support.h"

#include <libxml/parserInternals.h>

#include <algorithm>
#include <climits>
#include <mutex>
#include <string>

namespace bornelle::determinations {
namespace {

void init_libxml()
{
    // libxml2 wants its globals set up once before threads parse concurrently.
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

struct ParserContextFree {
    void operator()(htmlParserCtxt* context) const { htmlFreeParserCtxt(context); }
};

// Far deeper than any report (one level per loop in pages that never close
// their loop items), and shallow enough that hostile markup cannot make the
// walks over nested tables take minutes.
constexpr int MAX_OPEN_ELEMENTS = 10000;

// Stands between the parser and the tree builder to stop the parse, once,
// when too many elements are open.
struct DepthGuard {
    startElementSAXFunc build_element = nullptr;
    bool too_deep = false;

    static void start_element(void* user_data, const xmlChar* name, const xmlChar** attributes)
    {
        auto* context = static_cast<htmlParserCtxt*>(user_data);
        auto* guard = static_cast<DepthGuard*>(context->_private);
        if (context->nameNr > MAX_OPEN_ELEMENTS) {
            guard->too_deep = true;
            xmlStopParser(context);
            return;
        }
        guard->build_element(user_data, name, attributes);
    }
};

// libxml2 stopped before the end of the page and kept what it had: it halts
// on a fatal fault (out of memory, a limit) and ends the page silently at a
// NUL character. With recover and no-error both leave a valid-looking tree.
bool stopped_early(const htmlParserCtxt& context)
{
    if (context.disableSAX != 0 || context.errNo == XML_ERR_NO_MEMORY) {
        return true;
    }
    return context.input != nullptr && context.input->cur != nullptr && context.input->end != nullptr &&
           context.input->cur < context.input->end;
}

} // namespace

HtmlTree::HtmlTree(std::string_view utf8_content, const std::filesystem::path& source)
{
    init_libxml();
    if (utf8_content.empty()) {
        return;
    }
    const auto incomplete = [&] {
        return models::HtmlParseError("Page HTML illisible jusqu'au bout (caractère nul ou mémoire insuffisante) : " +
                                      platform::path_text(source));
    };
    const auto too_deep = [&] {
        return models::HtmlParseError("Page HTML trop imbriquée (plus de " + std::to_string(MAX_OPEN_ELEMENTS) +
                                      " éléments ouverts à la fois) : " + platform::path_text(source));
    };
    if (utf8_content.size() > static_cast<std::size_t>(INT_MAX)) {
        throw incomplete();
    }
    const std::unique_ptr<htmlParserCtxt, ParserContextFree> context(htmlNewParserCtxt());
    if (!context || context->sax == nullptr || context->userData != context.get()) {
        throw incomplete();
    }
    DepthGuard guard{context->sax->startElement};
    context->_private = &guard;
    context->sax->startElement = &DepthGuard::start_element;
    // The text is already decoded: a charset named inside the page must not
    // re-decode it, and nothing may be fetched. The huge option lifts
    // libxml2's limit of 256 open elements, which pages nesting an unclosed
    // element per loop go past (HTML_PARSE_HUGE in later libxml2 versions is
    // this same bit); the guard above sets our own.
    constexpr int options = HTML_PARSE_NONET | HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                            HTML_PARSE_IGNORE_ENC | HTML_PARSE_NOIMPLIED | XML_PARSE_HUGE;
    m_doc.reset(htmlCtxtReadMemory(context.get(), utf8_content.data(), static_cast<int>(utf8_content.size()), nullptr,
                                   "UTF-8", options));
    if (guard.too_deep) {
        m_doc.reset();
        throw too_deep();
    }
    if (stopped_early(*context)) {
        m_doc.reset();
        throw incomplete();
    }
}

xmlNode* HtmlTree::root() const
{
    return m_doc ? reinterpret_cast<xmlNode*>(m_doc.get()) : nullptr;
}

xmlNode* first_element_named(xmlNode* scope, std::string_view name)
{
    xmlNode* found = nullptr;
    for_each_element(scope, name, [&](xmlNode* element) {
        found = element;
        return false;
    });
    return found;
}

xmlNode* enclosing_element(xmlNode* node, std::string_view name)
{
    for (xmlNode* up = node != nullptr ? node->parent : nullptr; up != nullptr; up = up->parent) {
        if (is_element(up, name)) {
            return up;
        }
    }
    return nullptr;
}

std::size_t row_cells(xmlNode* row, std::span<xmlNode*> cells)
{
    std::size_t count = 0;
    xmlNode* node = row->children;
    while (node != nullptr && count < cells.size()) {
        // Rows and tables nested in this row own the cells below them.
        bool nested_owner = is_element(node, "tr") || is_element(node, "table");
        if (is_element(node, "td")) {
            cells[count++] = node;
        }
        node = next_in_order(node, row, !nested_owner);
    }
    return count;
}

bool has_class(xmlNode* element, std::string_view word)
{
    xmlChar* value = xmlGetNoNsProp(element, reinterpret_cast<const xmlChar*>("class"));
    if (value == nullptr) {
        return false;
    }
    std::string_view classes(reinterpret_cast<const char*>(value));
    bool found = false;
    std::size_t pos = 0;
    while (!found && pos < classes.size()) {
        std::size_t start = classes.find_first_not_of(" \t\n\r\f", pos);
        if (start == std::string_view::npos) {
            break;
        }
        std::size_t end = classes.find_first_of(" \t\n\r\f", start);
        if (end == std::string_view::npos) {
            end = classes.size();
        }
        found = classes.substr(start, end - start) == word;
        pos = end;
    }
    xmlFree(value);
    return found;
}

std::string_view trimmed_text_piece(const xmlNode* node)
{
    if ((node->type != XML_TEXT_NODE && node->type != XML_CDATA_SECTION_NODE) || node->content == nullptr) {
        return {};
    }
    return services::trim_white_space(reinterpret_cast<const char*>(node->content));
}

void element_text(xmlNode* element, std::string& out, std::string_view separator)
{
    out.clear();
    bool first = true;
    for_each_text_piece(element, [&](std::string_view piece) {
        if (!first) {
            out += separator;
        }
        out += piece;
        first = false;
        return true;
    });
}

std::string element_text(xmlNode* element, std::string_view separator)
{
    std::string text;
    element_text(element, text, separator);
    return text;
}

} // namespace bornelle::determinations
