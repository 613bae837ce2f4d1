// The colour filter: a small complex toolkit, the Chebyshev type I low-pass design
// (double precision in, single-precision coefficients out) and the evaluator that runs
// the designed filter sample by sample in single precision.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace soravel {

/// Four floats in one SSE register; arithmetic on it is lane by lane, IEEE single
/// precision, exactly as on a float.
using Floats4 = float __attribute__((vector_size(16)));

inline Floats4 Load4(const float* p) {
    Floats4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void Store4(float* p, Floats4 v) { std::memcpy(p, &v, sizeof v); }

struct Complex {
    double re;
    double im;
};

inline Complex operator+(const Complex& x, const Complex& y) { return {x.re + y.re, x.im + y.im}; }
inline Complex operator-(const Complex& x, const Complex& y) { return {x.re - y.re, x.im - y.im}; }
inline Complex operator*(const Complex& x, const Complex& y) {
    return {x.re * y.re - x.im * y.im, x.re * y.im + x.im * y.re};
}
/// n / d, through one reciprocal of |d|²: the coefficients come out exactly as designed
/// only with this form.
Complex operator/(const Complex& n, const Complex& d);

/// cos t + j sin t.
Complex expj(double t);
/// (2 + s) / (2 − s): the s plane onto the z plane, for a pre-warped s.
Complex bilinear(const Complex& s);
/// ln(x + √(x² + 1)), written out so the design does not depend on the library's variant.
double asinh(double x);
/// out[0..n]: ascending coefficients of the monic Π (z − roots[i]).
void expandCoeffs(const Complex* roots, int n, Complex* out);
/// The polynomial coeffs[0..n] at z = 1, summed from the highest coefficient down.
Complex evalAt1(const Complex* coeffs, int n);

/// The largest order computeChebyshev designs (its work arrays live on the stack).
constexpr int kMaxChebyshevOrder = 10;

/// Designs the low-pass: order + 1 feed-forward coefficients into b, order feedback
/// coefficients into a, and the DC gain of that unnormalised result into gain.
/// ripple is the pass-band ripple in dB as a negative number; cutoff is the pass-band
/// edge as a fraction of the sample rate. 1 ≤ order ≤ kMaxChebyshevOrder.
/// Allocates nothing: the control-rate step calls it on the audio thread.
void computeChebyshev(int order, float ripple, float cutoff, float* b, float* a, float& gain);

template <int Order>
class ChebyshevEvaluator;

/// Runs the designed 5th-order filter: b0..b5 multiply the inputs from the oldest to the
/// newest, a0..a4 the outputs from the oldest to the previous one. A plain value: a copy
/// carries the coefficient pointer and both histories.
///
/// The histories are named scalars rather than arrays: with arrays the compiler packs
/// them into vector registers and pays a shuffle for every step of the shift, which
/// doubles the cost of the recursion.
template <>
class ChebyshevEvaluator<5> {
public:
    static constexpr int kOrder = 5;
    static constexpr int kCoefficients = 2 * kOrder + 1;

    explicit ChebyshevEvaluator(const float* coefficients = nullptr)
        : m_coefficients(coefficients) {}

    /// kCoefficients floats, b then a; not owned.
    void SetCoefficients(const float* coefficients) { m_coefficients = coefficients; }
    const float* Coefficients() const { return m_coefficients; }

    void Reset() { x0 = x1 = x2 = x3 = x4 = x5 = y0 = y1 = y2 = y3 = y4 = y5 = 0.0f; }

    float Step(float v) {
        const float* b = m_coefficients;
        const float* a = m_coefficients + kOrder + 1;
        x0 = x1, x1 = x2, x2 = x3, x3 = x4, x4 = x5, x5 = v;
        y0 = y1, y1 = y2, y2 = y3, y3 = y4, y4 = y5;
        // The sum runs in this order on purpose: the output is sample-exact only with it.
        float y = b[0] * x0 + a[0] * y0;
        y = (y + a[1] * y1) + b[1] * x1;
        y = (y + a[2] * y2) + b[2] * x2;
        y = (y + a[3] * y3) + b[3] * x3;
        y = (y + a[4] * y4) + b[4] * x4;
        y = b[5] * x5 + y;
        y5 = y;
        return y;
    }

    bool HistoriesFinite() const {
        for (float h : {x0, x1, x2, x3, x4, x5, y0, y1, y2, y3, y4, y5})
            if (!std::isfinite(h)) return false;
        return true;
    }

    class Pair;

private:
    void GetHistories(float (&x)[6], float (&y)[6]) const {
        x[0] = x0, x[1] = x1, x[2] = x2, x[3] = x3, x[4] = x4, x[5] = x5;
        y[0] = y0, y[1] = y1, y[2] = y2, y[3] = y3, y[4] = y4, y[5] = y5;
    }
    void SetHistories(const float (&x)[6], const float (&y)[6]) {
        x0 = x[0], x1 = x[1], x2 = x[2], x3 = x[3], x4 = x[4], x5 = x[5];
        y0 = y[0], y1 = y[1], y2 = y[2], y3 = y[3], y4 = y[4], y5 = y[5];
    }

    const float* m_coefficients;
    // Inputs and outputs, oldest first; x5 and y5 are the newest.
    float x0 = 0, x1 = 0, x2 = 0, x3 = 0, x4 = 0, x5 = 0;
    float y0 = 0, y1 = 0, y2 = 0, y3 = 0, y4 = 0, y5 = 0;
};

/// Two evaluators stepped together, the first in lane 0 and the second in lane 1: each
/// lane does exactly the scalar arithmetic of Step, so the two filters of a kernel cost
/// one set of vector operations and share the loads of their coefficients.
///
/// For loops unrolled six times, step R (0..5) writes its input and output into slot
/// R, where the oldest values were, instead of shifting the histories, so that no
/// history value moves. Step R must follow step R − 1 (step 0 follows step 5 or the
/// construction); after a whole number of runs of six the slots are in order again.
class ChebyshevEvaluator<5>::Pair {
public:
    Pair(const ChebyshevEvaluator<5>& first, const ChebyshevEvaluator<5>& second) {
        for (int k = 0; k < kCoefficients; ++k)
            c[k] = Floats4{first.m_coefficients[k], second.m_coefficients[k], 0.0f, 0.0f};
        float fx[6], fy[6], sx[6], sy[6];
        first.GetHistories(fx, fy);
        second.GetHistories(sx, sy);
        for (int k = 0; k < 6; ++k) {
            x[k] = Floats4{fx[k], sx[k], 0.0f, 0.0f};
            y[k] = Floats4{fy[k], sy[k], 0.0f, 0.0f};
        }
    }

    /// steps: how many steps ran since construction.
    void StoreTo(ChebyshevEvaluator<5>& first, ChebyshevEvaluator<5>& second,
                 uint32_t steps) const {
        float fx[6], fy[6], sx[6], sy[6];
        for (uint32_t k = 0; k < 6; ++k) {
            const uint32_t slot = (steps + k) % 6;
            fx[k] = x[slot][0];
            sx[k] = x[slot][1];
            fy[k] = y[slot][0];
            sy[k] = y[slot][1];
        }
        first.SetHistories(fx, fy);
        second.SetHistories(sx, sy);
    }

    /// n steps from a freshly constructed pair, six unrolled at a time: inputs(i) gives
    /// step i's inputs (as for Step), outputs(i, out) receives its outputs, in step order.
    template <class Inputs, class Outputs>
    void Run(uint32_t n, Inputs&& inputs, Outputs&& outputs) {
        uint32_t i = 0;
        for (; i + 6 <= n; i += 6) {
            outputs(i, Step<0>(inputs(i)));
            outputs(i + 1, Step<1>(inputs(i + 1)));
            outputs(i + 2, Step<2>(inputs(i + 2)));
            outputs(i + 3, Step<3>(inputs(i + 3)));
            outputs(i + 4, Step<4>(inputs(i + 4)));
            outputs(i + 5, Step<5>(inputs(i + 5)));
        }
        const uint32_t rest = n - i;
        if (rest > 0) outputs(i, Step<0>(inputs(i)));
        if (rest > 1) outputs(i + 1, Step<1>(inputs(i + 1)));
        if (rest > 2) outputs(i + 2, Step<2>(inputs(i + 2)));
        if (rest > 3) outputs(i + 3, Step<3>(inputs(i + 3)));
        if (rest > 4) outputs(i + 4, Step<4>(inputs(i + 4)));
    }

    /// v: the first evaluator's input in lane 0, the second's in lane 1.
    template <int R>
    Floats4 Step(Floats4 v) {
        static_assert(R >= 0 && R < 6);
        constexpr int k1 = (R + 1) % 6, k2 = (R + 2) % 6, k3 = (R + 3) % 6, k4 = (R + 4) % 6,
                      k5 = (R + 5) % 6;
        const Floats4* b = c;
        const Floats4* a = c + kOrder + 1;
        x[R] = v;
        Floats4 out = b[0] * x[k1] + a[0] * y[k1];
        out = (out + a[1] * y[k2]) + b[1] * x[k2];
        out = (out + a[2] * y[k3]) + b[2] * x[k3];
        out = (out + a[3] * y[k4]) + b[3] * x[k4];
        out = (out + a[4] * y[k5]) + b[4] * x[k5];
        out = b[5] * x[R] + out;
        y[R] = out;
        return out;
    }

private:
    Floats4 c[kCoefficients];
    Floats4 x[6];
    Floats4 y[6];
};

}  // namespace soravel
