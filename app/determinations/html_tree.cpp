/*
 * Parses a page with libxml2 and answers the questions asked of its tree: elements by tag, the
 * enclosing element, the cells of a row, class words and text. The downward searches share walk,
 * which steps through the nodes with next_in_order until the visitor returns false. Nodes are
 * handed out as borrowed pointers into the document that HtmlTree owns, so they are valid only
 * while that tree lives.
 */
#include "app/determinations/html_tree.h"

#include "app/services/white_space.h"

#include <climits>
#include <mutex>

namespace bornelle::determinations {
namespace {

void init_libxml()
{
    // libxml2 wants its globals set up once before threads parse concurrently.
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

// The type is tested first because text and comment nodes carry a name as well. The comparison is
// exact, and libxml2's HTML parser stores tag names in lower case.
bool is_element(const xmlNode* node, std::string_view name)
{
    return node->type == XML_ELEMENT_NODE && node->name != nullptr &&
           std::string_view(reinterpret_cast<const char*>(node->name)) == name;
}

// The node after `node` in document order, staying under `scope`. Iterative,
// so that deeply nested markup cannot exhaust the stack.
xmlNode* next_in_order(xmlNode* node, xmlNode* scope, bool descend = true)
{
    // The children of an entity reference lead to the entity's declaration, outside the page's own
    // tree, so the walk must not go down there.
    if (descend && node->children != nullptr && node->type != XML_ENTITY_REF_NODE) {
        return node->children;
    }
    // Climbs until some ancestor has a next sibling: after the text of a row's first td, the walk
    // goes up to that td and on to the second. Stopping at scope keeps it from reaching scope's
    // own siblings.
    while (node != nullptr && node != scope) {
        if (node->next != nullptr) {
            return node->next;
        }
        node = node->parent;
    }
    return nullptr;
}

// Walks the nodes strictly under `scope` (the whole document when scope is
// the document node), calling visit(node).
template <class Visit> void walk(xmlNode* scope, Visit visit)
{
    // The root of a page that was not parsed is null; searches on it then come back empty.
    if (scope == nullptr || scope->children == nullptr) {
        return;
    }
    for (xmlNode* node = scope->children; node != nullptr; node = next_in_order(node, scope)) {
        if (!visit(node)) {
            return;
        }
    }
}

} // namespace

HtmlTree::HtmlTree(std::string_view utf8_content)
{
    init_libxml();
    // htmlReadMemory takes the length as an int, so a larger size could not be passed on.
    // Returning here leaves m_doc null.
    if (utf8_content.empty() || utf8_content.size() > static_cast<std::size_t>(INT_MAX)) {
        return;
    }
    // The text is already decoded: a charset named inside the page must not
    // re-decode it, and nothing may be fetched.
    constexpr int options = HTML_PARSE_NONET | HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                            HTML_PARSE_IGNORE_ENC | HTML_PARSE_NOIMPLIED;
    m_doc.reset(htmlReadMemory(utf8_content.data(), static_cast<int>(utf8_content.size()), nullptr, "UTF-8", options));
}

xmlNode* HtmlTree::root() const
{
    // This is the document node itself, not the html element. The cast works because xmlDoc and
    // xmlNode begin with the same tree fields, and a walk from here covers several top-level
    // elements if the page has them.
    return m_doc ? reinterpret_cast<xmlNode*>(m_doc.get()) : nullptr;
}

std::vector<xmlNode*> elements_named(const HtmlTree& tree, xmlNode* scope, std::string_view name)
{
    std::vector<xmlNode*> found;
    walk(scope != nullptr ? scope : tree.root(), [&](xmlNode* node) {
        if (is_element(node, name)) {
            found.push_back(node);
        }
        return true;
    });
    return found;
}

// A null scope finds nothing here, whereas elements_named takes it as the whole page.
xmlNode* first_element_named(xmlNode* scope, std::string_view name)
{
    xmlNode* found = nullptr;
    walk(scope, [&](xmlNode* node) {
        if (is_element(node, name)) {
            found = node;
            return false;
        }
        return true;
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

std::vector<xmlNode*> row_cells(const HtmlTree& tree, xmlNode* row)
{
    std::vector<xmlNode*> cells = elements_named(tree, row, "td");
    // Climbs from each td to the nearest tr or table and keeps the cell only if that is this row.
    // A cell of a nested table meets its inner tr first and is dropped; the table test does the
    // same for inner cells that stand without a tr.
    std::erase_if(cells, [row](xmlNode* cell) {
        xmlNode* owner = cell->parent;
        while (owner != nullptr && owner != row && !is_element(owner, "tr") && !is_element(owner, "table")) {
            owner = owner->parent;
        }
        return owner != row;
    });
    return cells;
}

bool has_class(xmlNode* element, std::string_view word)
{
    // libxml2 returns an allocated copy, which must reach xmlFree below; the loop therefore ends
    // by break and not by return.
    xmlChar* value = xmlGetNoNsProp(element, reinterpret_cast<const xmlChar*>("class"));
    if (value == nullptr) {
        return false;
    }
    std::string_view classes(reinterpret_cast<const char*>(value));
    bool found = false;
    std::size_t pos = 0;
    // Compares whole words: for "num total" and the word "total", "num" fails, pos moves to 3, and
    // the next piece matches. The word "tot" would not.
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

std::string element_text(xmlNode* element, std::string_view separator)
{
    std::string text;
    bool first = true;
    walk(element, [&](xmlNode* node) {
        if ((node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) && node->content != nullptr) {
            // Trimming each piece also drops the indentation between tags, so blank nodes add no
            // separator.
            std::string_view piece = services::trim_white_space(reinterpret_cast<const char*>(node->content));
            if (!piece.empty()) {
                if (!first) {
                    text += separator;
                }
                text += piece;
                first = false;
            }
        }
        return true;
    });
    return text;
}

std::string ascii_lower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

} // namespace bornelle::determinations
