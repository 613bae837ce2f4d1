/*
 * Parses HTML with libxml2 and answers questions about it through XPath, then uses those answers
 * to check links between files on disk. A page's queries run through Select, which evaluates the
 * expression, and TextsOf, which copies the matches into collapsed strings, so results outlive the
 * parsed tree. BrokenLinks goes over the folder's own files, while ReachablePages follows links
 * from one page. Both skip links with a scheme and let Target turn the rest into paths, so they
 * agree on what lies inside the folder.
 */
#include "manual/ManualPages.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <stdexcept>

#include <libxml/HTMLparser.h>
#include <libxml/xpath.h>

namespace fs = std::filesystem;

namespace manual {

struct Page::Document {
    htmlDocPtr doc = nullptr;
};

namespace {

// Owns both libxml2 handles. A copy would free them twice, so it is passed around by unique_ptr.
// The nodes belong to the document, which must outlive this result.
struct XPathResult {
    xmlXPathContextPtr context = nullptr;
    xmlXPathObjectPtr object = nullptr;
    ~XPathResult() {
        if (object) xmlXPathFreeObject(object);
        if (context) xmlXPathFreeContext(context);
    }
    // The node set can be null when nothing matches or the expression yields a number or string;
    // that counts as 0. Node(i) checks nothing and needs i below Count().
    int Count() const { return object && object->nodesetval ? object->nodesetval->nodeNr : 0; }
    xmlNodePtr Node(int i) const { return object->nodesetval->nodeTab[i]; }
};

// With from null, the expression should start at the root, as "//" does. The result object exists
// before either throw, so its destructor frees whatever was already allocated.
std::unique_ptr<XPathResult> Select(htmlDocPtr doc, xmlNodePtr from, const std::string& xpath) {
    auto result = std::make_unique<XPathResult>();
    result->context = xmlXPathNewContext(doc);
    if (!result->context) throw std::runtime_error("out of memory");
    if (from) result->context->node = from;
    result->object = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(xpath.c_str()),
                                            result->context);
    if (!result->object) throw std::runtime_error("bad XPath expression: " + xpath);
    return result;
}

std::string TextOf(xmlNodePtr node) {
    xmlChar* content = xmlNodeGetContent(node);
    // For an attribute node the content is its value, for an element the joined text of all its
    // descendants. It is copied here because libxml2 hands over a buffer that the caller must
    // free.
    const std::string text = content ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    return text;
}

std::vector<std::string> TextsOf(const XPathResult& nodes) {
    std::vector<std::string> texts;
    for (int i = 0; i < nodes.Count(); ++i) texts.push_back(Collapsed(TextOf(nodes.Node(i))));
    return texts;
}

bool HasScheme(const std::string& link) {
    // Matches "mailto:x" but not "good.html#a:b", since '#' cannot be part of a scheme.
    static const std::regex scheme("^[A-Za-z][A-Za-z0-9+.-]*:");
    return std::regex_search(link, scheme);
}

std::vector<fs::path> HtmlFiles(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == ".html")
            files.push_back(entry.path());
    // directory_iterator promises no order. It also doesn't descend, so pages in subfolders are
    // not listed.
    std::sort(files.begin(), files.end());
    return files;
}

// The file a relative link names, normalised; none when it leaves the folder.
std::optional<fs::path> Target(const fs::path& folder, const fs::path& page,
                               const std::string& file) {
    // A link such as "#top" has no file part and means the page it stands on.
    if (file.empty()) return page;
    const fs::path target = (page.parent_path() / file).lexically_normal();
    // Works on the path text alone, without touching the disk. With folder /m, "../outside.html"
    // on /m/index.html becomes /outside.html, which is "../outside.html" relative to /m and is
    // refused. The relative path is empty when one path is absolute and the other is not.
    const fs::path inside = target.lexically_relative(folder);
    if (inside.empty() || *inside.begin() == "..") return std::nullopt;
    return target;
}

}  // namespace

Page::Page(const std::string& path) : m_document(new Document) {
    m_document->doc = htmlReadFile(path.c_str(), "UTF-8",
                                   HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    if (!m_document->doc) {
        // A constructor that throws gets no destructor call, so the holder is freed by hand.
        delete m_document;
        throw std::runtime_error("cannot read " + path + " as HTML");
    }
}

Page::~Page() {
    xmlFreeDoc(m_document->doc);
    delete m_document;
}

std::vector<std::string> Page::Links() const {
    // The temporary result lives until the end of the full expression, long enough for TextsOf to
    // copy from it.
    return TextsOf(*Select(m_document->doc, nullptr, "//@href | //@src"));
}

std::set<std::string> Page::Anchors() const {
    const auto ids = TextsOf(*Select(m_document->doc, nullptr, "//@id | //a/@name"));
    return {ids.begin(), ids.end()};
}

std::vector<std::string> Page::Texts(const std::string& xpath) const {
    return TextsOf(*Select(m_document->doc, nullptr, xpath));
}

std::vector<std::vector<std::string>> Page::Table(const std::string& firstHeader) const {
    const auto tables = Select(m_document->doc, nullptr, "//table");
    for (int t = 0; t < tables->Count(); ++t) {
        // The leading dot keeps the search below this table; a plain "//tr" would start again at
        // the document root. Rows are found at any depth, so a thead or tbody between makes no
        // difference.
        const auto rows = Select(m_document->doc, tables->Node(t), ".//tr");
        std::vector<std::vector<std::string>> cells;
        for (int r = 0; r < rows->Count(); ++r)
            cells.push_back(TextsOf(*Select(m_document->doc, rows->Node(r), "./th | ./td")));
        if (!cells.empty() && !cells[0].empty() && cells[0][0] == firstHeader) return cells;
    }
    return {};
}

std::vector<std::string> BrokenLinks(const std::string& folderName) {
    const fs::path folder = fs::path(folderName).lexically_normal();
    std::vector<std::string> broken;
    for (const fs::path& page : HtmlFiles(folder)) {
        const std::string name = page.filename().string();
        // The parsed page is gone before the loop body runs; the loop holds only the returned
        // strings.
        for (const std::string& link : Page(page.string()).Links()) {
            if (HasScheme(link)) continue;
            auto report = [&](const std::string& why) { broken.push_back(name + ": " + link + ": " + why); };
            const size_t hash = link.find('#');
            // "good.html#nowhere" splits into "good.html" and "nowhere". Without a '#', hash is
            // npos and substr takes the whole link. The checks below go from folder to file to
            // anchor and stop at the first failure, so a link is reported once at most.
            const std::string file = link.substr(0, hash);
            const auto target = Target(folder, page, file);
            if (!target) {
                report("outside the manual");
                continue;
            }
            if (!fs::is_regular_file(*target)) {
                report("no such file");
                continue;
            }
            if (hash == std::string::npos) continue;
            const std::string anchor = link.substr(hash + 1);
            // The extension is tested first, so a picture is never parsed as HTML; an anchor on
            // such a file is reported.
            if (target->extension() != ".html" || !Page(target->string()).Anchors().count(anchor))
                report("no such anchor");
        }
    }
    std::sort(broken.begin(), broken.end());
    return broken;
}

std::set<std::string> ReachablePages(const std::string& folderName, const std::string& entry) {
    const fs::path folder = fs::path(folderName).lexically_normal();
    std::set<std::string> reached;
    // Pages still to visit, used as a stack. The entry is not normalised as link targets are, so
    // it should be a plain name: "./a.html" and "a.html" would count as two pages.
    std::vector<fs::path> next{folder / entry};
    while (!next.empty()) {
        const fs::path page = next.back();
        next.pop_back();
        // The insert runs last, so missing files and non-HTML targets are not recorded. It fails
        // for a page already reached, which ends the walk when pages link to each other.
        if (page.extension() != ".html" || !fs::is_regular_file(page) ||
            !reached.insert(page.lexically_relative(folder).string()).second)
            continue;
        for (const std::string& link : Page(page.string()).Links()) {
            if (HasScheme(link)) continue;
            if (const auto target = Target(folder, page, link.substr(0, link.find('#'))))
                next.push_back(*target);
        }
    }
    return reached;
}

std::string Collapsed(const std::string& text) {
    std::string out;
    bool space = false;
    for (const char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            // A space is only noted here and written before the next visible character, so
            // trailing whitespace vanishes; leading whitespace is dropped because out is still
            // empty. "  a \n b " gives "a b".
            space = !out.empty();
            continue;
        }
        if (space) out += ' ';
        space = false;
        out += c;
    }
    return out;
}

}  // namespace manual
