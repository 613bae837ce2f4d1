#include "host/NativeValueSearch.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <utility>
#include <vector>

namespace host {

namespace {

// Coarse enough to stay quick, fine enough to visit every index of a parameter with up
// to 256 named or numbered steps.
constexpr int kGridSteps = 256;
// A name shown for one exact value leaves the numbers running up to it within float
// resolution; a name shown for a whole index leaves a visible gap before the numbers.
constexpr float kSinglePointWidth = 1e-5f;
constexpr int kMaxHalvings = 48;
// How far to step off a probe that landed exactly on a named value inside the range.
constexpr float kNudge = 1e-6f;

std::string Trim(const std::string& s) {
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

bool SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

struct Reading {
    std::string text;
    std::optional<NumberPrefix> number;
};

class Probe {
public:
    Probe(const Plugin& plugin, int index) : m_plugin(plugin), m_index(index) {}

    Reading at(float x) const {
        m_plugin.setParameter(m_index, x);
        Reading r{Trim(m_plugin.parameterDisplay(m_index)), std::nullopt};
        r.number = LeadingNumber(r.text);
        return r;
    }

    /// A reading with a number when one is to be had next to x.
    Reading numberNear(float x) const {
        Reading r = at(x);
        if (r.number) return r;
        const float other = x + kNudge <= 1.0f ? x + kNudge : x - kNudge;
        Reading n = at(other);
        return n.number ? n : r;
    }

private:
    const Plugin& m_plugin;
    int m_index;
};

/// Given pred(lo) false and pred(hi) true, narrows to the last false and first true point.
template <typename Pred>
std::pair<float, float> Boundary(float lo, float hi, Pred pred) {
    for (int i = 0; i < kMaxHalvings; ++i) {
        const float mid = lo + (hi - lo) * 0.5f;
        if (mid <= lo || mid >= hi) break;
        (pred(mid) ? hi : lo) = mid;
    }
    return {lo, hi};
}

float GridPoint(int k) { return float(k) / float(kGridSteps); }

struct ShownTexts {
    std::vector<std::string> names;  // the texts other than numbers, in order of appearance
    bool numbers = false;
};

ShownTexts Shown(const Probe& probe) {
    ShownTexts shown;
    for (int k = 0; k <= kGridSteps; ++k) {
        Reading r = probe.at(GridPoint(k));
        if (r.number)
            shown.numbers = true;
        else if (shown.names.empty() || shown.names.back() != r.text)
            shown.names.push_back(r.text);
    }
    return shown;
}

std::string JoinNames(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

std::optional<float> FindText(const Probe& probe, const std::string& target) {
    for (float x : {0.0f, 1.0f})
        if (SameText(probe.at(x).text, target)) return x;
    int first = -1;
    for (int k = 1; k < kGridSteps; ++k) {
        const bool match = SameText(probe.at(GridPoint(k)).text, target);
        if (match && first < 0) first = k;
        // The middle of the run keeps clear of the rounding at both of its edges.
        if (!match && first >= 0) return (GridPoint(first) + GridPoint(k - 1)) * 0.5f;
    }
    if (first >= 0) return (GridPoint(first) + GridPoint(kGridSteps - 1)) * 0.5f;
    return std::nullopt;
}

struct NumericAnswer {
    std::optional<float> x;
    std::string note;
    std::string error;
};

NumericAnswer FindNumber(const Probe& probe, double v, const std::string& asked) {
    const Reading r0 = probe.at(0.0f), r1 = probe.at(1.0f);

    // The numeric region [a, b]; value names may take either end of the range.
    float p = -1;
    if (r0.number) {
        p = 0;
    } else if (r1.number) {
        p = 1;
    } else {
        for (int k = 1; k < kGridSteps && p < 0; ++k)
            if (probe.at(GridPoint(k)).number) p = GridPoint(k);
    }
    if (p < 0)
        return {std::nullopt, "",
                "shows names, not numbers: use one of " + JoinNames(Shown(probe).names)};
    auto numeric = [&](float x) { return probe.at(x).number.has_value(); };
    const float a = r0.number ? 0.0f : Boundary(0.0f, p, numeric).second;
    const float b =
        r1.number ? 1.0f : Boundary(p, 1.0f, [&](float x) { return !numeric(x); }).first;
    const NumberPrefix na = *probe.at(a).number, nb = *probe.at(b).number;
    const double s = nb.value >= na.value ? 1.0 : -1.0;

    if (!r0.number) {
        const bool outward = s * (v - na.value) < -na.halfStep;
        const bool same = std::fabs(v - na.value) <= na.halfStep;
        if (outward || (same && a <= kSinglePointWidth)) return {0.0f, "", ""};
    }
    if (!r1.number) {
        const bool outward = s * (v - nb.value) > nb.halfStep;
        const bool same = std::fabs(v - nb.value) <= nb.halfStep;
        if (outward || (same && 1.0f - b <= kSinglePointWidth)) return {1.0f, "", ""};
    }
    const std::string range = probe.at(a).text + " to " + probe.at(b).text;
    if (s * (v - na.value) < -na.halfStep)
        return {a, asked + " lies outside the values shown (" + range + ")", ""};
    if (s * (v - nb.value) > nb.halfStep)
        return {b, asked + " lies outside the values shown (" + range + ")", ""};

    // The run of normalised values whose display reads as v, to the display's rounding.
    auto reached = [&](float x) {
        const Reading r = probe.numberNear(x);
        return r.number && s * (r.number->value - v) >= -r.number->halfStep;
    };
    auto passed = [&](float x) {
        const Reading r = probe.numberNear(x);
        return r.number && s * (r.number->value - v) > r.number->halfStep;
    };
    // A run that reaches an end of the range takes the end: ranges end on round values,
    // and the round value is what a user asks for.
    if (reached(a)) return {a, "", ""};
    const auto [belowL, L] = Boundary(a, b, reached);
    const Reading atL = probe.numberNear(L);
    if (atL.number && std::fabs(atL.number->value - v) <= atL.number->halfStep) {
        if (!passed(b)) return {b, "", ""};
        // The middle of the run keeps clear of the display's rounding at both edges.
        const float lastShowing = Boundary(L, b, passed).first;
        return {L + (lastShowing - L) * 0.5f, "", ""};
    }
    // The display steps over v: take the nearer of the two values on either side.
    const Reading below = probe.numberNear(belowL);
    const bool belowNearer = below.number && atL.number &&
                             std::fabs(below.number->value - v) < std::fabs(atL.number->value - v);
    return {belowNearer ? belowL : L, "", ""};
}

}  // namespace

std::optional<NumberPrefix> LeadingNumber(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    const size_t start = i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    const auto digits = [&](size_t from) {
        size_t j = from;
        while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
        return j - from;
    };
    const size_t whole = digits(i);
    i += whole;
    size_t decimals = 0;
    if (i < text.size() && text[i] == '.') {
        decimals = digits(i + 1);
        if (whole + decimals > 0) i += 1 + decimals;
    }
    if (whole + decimals == 0) return std::nullopt;
    long exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        const bool negative = j < text.size() && text[j] == '-';
        if (j < text.size() && (text[j] == '-' || text[j] == '+')) ++j;
        if (size_t n = digits(j); n > 0) {
            std::from_chars(text.data() + j, text.data() + j + n, exponent);
            if (negative) exponent = -exponent;
            i = j + n;
        }
    }
    // from_chars refuses a leading '+'.
    const size_t numberStart = text[start] == '+' ? start + 1 : start;
    NumberPrefix n;
    std::from_chars(text.data() + numberStart, text.data() + i, n.value);
    n.halfStep = 0.5 * std::pow(10.0, double(exponent) - double(decimals));
    n.length = i;
    return n;
}

std::optional<NativeValueChoice> SetNativeValue(const Plugin& plugin, int index,
                                                const std::string& text, std::string& error) {
    const float original = plugin.getParameter(index);
    const Probe probe(plugin, index);
    const std::string asked = Trim(text);
    const std::string label = Trim(plugin.parameterLabel(index));

    std::optional<NumberPrefix> number = LeadingNumber(asked);
    // "80", "80%" and "80 %" are numbers; "3rd" or "1st take" are names.
    if (number) {
        const std::string rest = Trim(asked.substr(number->length));
        if (!rest.empty() && !SameText(rest, label)) number.reset();
    }

    NativeValueChoice choice;
    if (number) {
        NumericAnswer answer = FindNumber(probe, number->value, asked);
        if (!answer.x) {
            plugin.setParameter(index, original);
            error = answer.error;
            return std::nullopt;
        }
        choice = {*answer.x, answer.note};
    } else if (std::optional<float> x = FindText(probe, asked)) {
        choice.normalised = *x;
    } else {
        const ShownTexts shown = Shown(probe);
        plugin.setParameter(index, original);
        error = "never shows \"" + asked + "\"; it shows ";
        if (shown.names.empty())
            error += "numbers only";
        else
            error += (shown.numbers ? "numbers and " : "") + JoinNames(shown.names);
        return std::nullopt;
    }
    plugin.setParameter(index, choice.normalised);
    return choice;
}

}  // namespace host
