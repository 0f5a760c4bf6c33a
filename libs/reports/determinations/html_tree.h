#pragma once

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace bornelle::determinations {

struct XmlDocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

// The element tree of one page, as written: no implied tbody, no network,
// up to 10000 elements open at once (libxml2's own limit is 256). An empty
// page gives a tree without elements. A page that cannot be built whole
// (deeper than that, out of memory, a NUL character where libxml2 stops)
// throws HtmlParseError naming `source`: rows read from a part of a page
// must never pass for the whole report.
class HtmlTree {
public:
    HtmlTree(std::string_view utf8_content, const std::filesystem::path& source);

    // The first node of the page (or nullptr), for walking from the top.
    xmlNode* root() const;

private:
    std::unique_ptr<xmlDoc, XmlDocFree> m_doc;
};

// The node after `node` in document order, staying strictly under `scope`;
// with `descend` false, node's own descendants are stepped over. Iterative,
// so that deeply nested markup cannot exhaust the stack.
inline xmlNode* next_in_order(xmlNode* node, xmlNode* scope, bool descend = true)
{
    if (descend && node->children != nullptr && node->type != XML_ENTITY_REF_NODE) {
        return node->children;
    }
    while (node != nullptr && node != scope) {
        if (node->next != nullptr) {
            return node->next;
        }
        node = node->parent;
    }
    return nullptr;
}

// An element whose tag is `name` (lower case).
inline bool is_element(const xmlNode* node, std::string_view name)
{
    if (node->type != XML_ELEMENT_NODE || node->name == nullptr) {
        return false;
    }
    // Compared in place, without measuring the tag first.
    const auto* tag = reinterpret_cast<const char*>(node->name);
    for (char c : name) {
        if (*tag != c) {
            return false;
        }
        ++tag;
    }
    return *tag == '\0';
}

// Calls visit(element) for every element named `name` under `scope` (scope
// itself excluded), in document order, until visit returns false.
template <class Visit> void for_each_element(xmlNode* scope, std::string_view name, Visit visit)
{
    if (scope == nullptr) {
        return;
    }
    for (xmlNode* node = scope->children; node != nullptr; node = next_in_order(node, scope)) {
        if (is_element(node, name) && !visit(node)) {
            return;
        }
    }
}

// The text of a text or CDATA node stripped of white space (no-break space
// included); empty for any other node.
std::string_view trimmed_text_piece(const xmlNode* node);

// Calls visit(piece) for every non-empty trimmed text piece under `element`,
// in document order, until visit returns false.
template <class Visit> void for_each_text_piece(xmlNode* element, Visit visit)
{
    if (element == nullptr) {
        return;
    }
    for (xmlNode* node = element->children; node != nullptr; node = next_in_order(node, element)) {
        std::string_view piece = trimmed_text_piece(node);
        if (!piece.empty() && !visit(piece)) {
            return;
        }
    }
}

// The first element named `name` under `scope`, or nullptr.
xmlNode* first_element_named(xmlNode* scope, std::string_view name);

// The nearest enclosing element named `name`, or nullptr.
xmlNode* enclosing_element(xmlNode* node, std::string_view name);

// The first td cells of a table row, at most cells.size() of them, without
// the cells of tables nested in it: a layout row that holds a whole table
// must not mix that table's cells into its own columns. Returns how many.
std::size_t row_cells(xmlNode* row, std::span<xmlNode*> cells);

bool has_class(xmlNode* element, std::string_view word);

// The text pieces beneath an element joined by `separator`. The first form
// reuses `out`, so that a loop over cells allocates nothing once warm.
void element_text(xmlNode* element, std::string& out, std::string_view separator = {});
std::string element_text(xmlNode* element, std::string_view separator = {});

} // namespace bornelle::determinations
