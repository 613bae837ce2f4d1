/*
 * Designs a low-pass from its poles: computeChebyshev places them in the s plane, bilinear carries
 * them into the z plane, and expandCoeffs multiplies poles and zeros out into the two polynomials
 * of the transfer function. Their ratio at z = 1 gives the DC gain, which is reported but not
 * divided out of b.
 */
#include "effect/dsp/Chebyshev.h"

#include <cmath>

namespace soravel {

namespace {
constexpr double kPi = 3.141592653589793;
}

Complex operator/(const Complex& n, const Complex& d) {
    const double q = 1.0 / (d.re * d.re + d.im * d.im);
    return {(n.re * d.re + n.im * d.im) * q, (n.im * d.re - n.re * d.im) * q};
}

Complex expj(double t) { return {std::cos(t), std::sin(t)}; }

Complex bilinear(const Complex& s) {
    const Complex two{2.0, 0.0};
    return (two + s) / (two - s);
}

double asinh(double x) { return std::log(x + std::sqrt(x * x + 1.0)); }

void expandCoeffs(const Complex* roots, int n, Complex* out) {
    out[0] = {1.0, 0.0};
    for (int k = 1; k <= n; ++k) out[k] = {0.0, 0.0};
    for (int i = 0; i < n; ++i) {
        const Complex minusRoot{-roots[i].re, -roots[i].im};
        // Runs downwards so that out[k - 1] still holds the value from before this root.
        for (int k = n; k >= 1; --k) out[k] = out[k] * minusRoot + out[k - 1];
        out[0] = out[0] * minusRoot;
    }
}

Complex evalAt1(const Complex* coeffs, int n) {
    Complex sum{0.0, 0.0};
    for (int k = n; k >= 0; --k) sum = sum + coeffs[k];
    return sum;
}

void computeChebyshev(int order, float ripple, float cutoff, float* b, float* a, float& gain) {
    Complex poles[kMaxChebyshevOrder];
    Complex zeros[kMaxChebyshevOrder] = {};
    Complex numerator[kMaxChebyshevOrder + 1];
    Complex denominator[kMaxChebyshevOrder + 1];

    // Prototype poles: the left half of 2·order points on the unit circle.
    int count = 0;
    for (int i = 0; i < 2 * order && count < order; ++i) {
        const double theta = (order % 2 ? double(i) : double(i) + 0.5) * kPi / order;
        const Complex p = expj(theta);
        // Order 5 keeps i = 3 to 7, angles 108° to 252°.
        if (p.re < 0.0) poles[count++] = p;
    }

    // Needs a negative ripple: −1 dB gives about 0.259, while 0 would give 0 and an infinite y.
    const double epsilon2 = std::pow(10.0, -double(ripple) * 0.1) - 1.0;
    const double y = asinh(1.0 / std::sqrt(epsilon2)) / order;
    const double sinhY = std::sinh(y);
    const double coshY = std::cosh(y);
    // Cancels the frequency warping of bilinear: cutoff 0.25 gives 2, and bilinear(2j) = j, a
    // quarter of the sample rate.
    const double warp = 2.0 * std::tan(kPi * double(cutoff));
    for (int i = 0; i < order; ++i) {
        Complex& p = poles[i];
        p.re *= sinhY;
        p.im *= coshY;
        p.re *= warp;
        p.im *= warp;
        p = bilinear(p);
    }
    // All the zeros lie at z = −1.
    for (int i = 0; i < order; ++i) zeros[i] = {-1.0, 0.0};

    expandCoeffs(zeros, order, numerator);
    expandCoeffs(poles, order, denominator);

    const Complex dc = evalAt1(numerator, order) / evalAt1(denominator, order);
    gain = float(std::sqrt(dc.re * dc.re + dc.im * dc.im));

    const double s = 1.0 / denominator[order].re;
    for (int k = 0; k <= order; ++k) b[k] = float(s * numerator[k].re);
    // Negated because the evaluator adds its feedback terms; a[0] belongs to the oldest output.
    for (int k = 0; k < order; ++k) a[k] = float(-s * denominator[k].re);
}

}  // namespace soravel
