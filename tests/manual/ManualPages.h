// Reading the manual's HTML pages as a browser would, with libxml2's HTML parser: the links a
// page holds, the anchors it offers, its tables and its text, and a check that every link of
// every page in a folder leads somewhere.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace manual {

/// One parsed page. Throws std::runtime_error when the file cannot be read as HTML.
class Page {
public:
    explicit Page(const std::string& path);
    ~Page();
    Page(const Page&) = delete;
    Page& operator=(const Page&) = delete;

    /// Every href and src, in document order.
    std::vector<std::string> Links() const;
    /// Every id (and every a element's name): what "#anchor" may point at.
    std::set<std::string> Anchors() const;
    /// The text of every element the XPath expression selects, whitespace runs made single
    /// spaces and trimmed.
    std::vector<std::string> Texts(const std::string& xpath) const;
    /// The rows of the first table whose first header cell reads firstHeader: the header
    /// row, then each body row, as cell texts. Empty when there is no such table.
    std::vector<std::vector<std::string>> Table(const std::string& firstHeader) const;

private:
    struct Document;
    Document* m_document;
};

/// Every link of every .html file in folder that does not resolve, one line each
/// ("page: link: why"), sorted. A link resolves when it names a URL scheme (an outside
/// address, not fetched here) or, relative to its page, a file inside folder, and an anchor
/// that the named page (or its own page) offers.
std::vector<std::string> BrokenLinks(const std::string& folder);

/// The .html files reachable from the entry page by following relative links.
std::set<std::string> ReachablePages(const std::string& folder, const std::string& entry);

/// Whitespace runs as single spaces, trimmed.
std::string Collapsed(const std::string& text);

}  // namespace manual
