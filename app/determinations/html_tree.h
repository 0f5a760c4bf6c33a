#pragma once

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace bornelle::determinations {

struct XmlDocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

// The element tree of one page, as written: no implied tbody, no network.
// An empty or unreadable page gives a tree without elements.
class HtmlTree {
public:
    explicit HtmlTree(std::string_view utf8_content);

    // The first node of the page (or nullptr), for walking from the top.
    xmlNode* root() const;

private:
    std::unique_ptr<xmlDoc, XmlDocFree> m_doc;
};

// Every element under `scope` (scope itself excluded) whose tag is `name`
// (lower case), in document order. With scope nullptr: the whole page.
std::vector<xmlNode*> elements_named(const HtmlTree& tree, xmlNode* scope, std::string_view name);

// The first such element, or nullptr.
xmlNode* first_element_named(xmlNode* scope, std::string_view name);

// The nearest enclosing element named `name`, or nullptr.
xmlNode* enclosing_element(xmlNode* node, std::string_view name);

// The td cells of a table row, without the cells of tables nested in it:
// a layout row that holds a whole table must not mix that table's cells
// into its own columns.
std::vector<xmlNode*> row_cells(const HtmlTree& tree, xmlNode* row);

bool has_class(xmlNode* element, std::string_view word);

// The text nodes beneath an element, each stripped of white space (no-break
// space included), empty pieces dropped, joined by `separator`.
std::string element_text(xmlNode* element, std::string_view separator = {});

// Lower case of the ASCII letters; other bytes unchanged.
std::string ascii_lower(std::string_view text);

} // namespace bornelle::determinations
