/*
 * Builds HTML report pages in memory whose div elements stay open on purpose, so that a parser
 * meets nesting as deep as the caller asks.
 */
#include "tests/support/report_pages.h"

namespace bornelle::testing {

std::string unclosed_loop_items_page(int loops)
{
    std::string page = "<html><head><title>Loop Closure Report</title></head><body>\n"
                       "<h1>Loop Closure Report</h1><p>Loop closure count: " +
                       std::to_string(loops) + "</p>\n";
    for (int n = 1; n <= loops; ++n) {
        const std::string i = std::to_string(n);
        // The closing tags end the table but not the div, so the next loop lands inside this one.
        // For n = 3 the caption is C3(A3,B3) and the length cell 3.
        page += "<div class=\"loopitem\"><table class=\"tableinfo_show\"><caption class=\"smalltable\">C" + i + "(A" +
                i + ",B" + i + ")</caption><tbody><tr><td>2</td><td>" + i +
                "</td><td>0,01</td><td>0,02</td><td>1,5</td></tr></tbody></table>\n";
    }
    // With loops at 0 the page is just the heading and a count of 0.
    return page + "</body></html>\n";
}

std::string deeply_nested_coordinates_page(int depth)
{
    std::string page = "<html><body><h1>Network Adjustment Report</h1>\n";
    for (int i = 0; i < depth; ++i) {
        page += "<div>";
    }
    // The table comes after all the opened divs, so reaching its two points means descending the
    // full depth; a depth of 0 leaves it directly in the body.
    return page + "\n<table class=\"tableinfo_show\"><caption>4.4 Adjusted Grid Coordinates and Height in Local "
                  "System</caption>\n"
                  "<tr><th>Point ID</th><th>East</th><th>East Err</th><th>North</th><th>North Err</th>"
                  "<th>Elevation</th><th>Elevation Err</th></tr>\n"
                  "<tr><td>P1</td><td>512400.001</td><td>0.01</td><td>3712400.005</td><td>0.012</td><td>124.1</td>"
                  "<td>0.02</td></tr>\n"
                  "<tr><td>P2</td><td>512410.5</td><td>0.003</td><td>3712410.5</td><td>0.004</td><td>125</td>"
                  "<td>0.005</td></tr>\n"
                  "</table></body></html>\n";
}

} // namespace bornelle::testing
