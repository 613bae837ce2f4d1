// The filter design and its evaluators, and the fast sine.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <vector>

#include "effect/dsp/Chebyshev.h"
#include "platform/math/Sin01.h"

using namespace soravel;

namespace {

/// The design as the effect uses it: b normalised for unity gain at DC.
struct Normalised {
    float coefficients[11];
    float gain;  // before normalisation
    explicit Normalised(float cutoff) {
        computeChebyshev(5, -1.0f, cutoff, coefficients, coefficients + 6, gain);
        for (int k = 0; k < 6; ++k) coefficients[k] *= 1.0f / gain;
    }
    const float* b() const { return coefficients; }
    const float* a() const { return coefficients + 6; }
};

/// |H| at a frequency (fraction of the sample rate), in double from the float coefficients.
double Magnitude(const Normalised& d, double frequency) {
    const std::complex<double> zInv = std::polar(1.0, -2 * M_PI * frequency);
    std::complex<double> num = 0, den = 1;
    for (int k = 0; k < 6; ++k) num += double(d.b()[k]) * std::pow(zInv, 5 - k);
    for (int k = 0; k < 5; ++k) den -= double(d.a()[k]) * std::pow(zInv, 5 - k);
    return std::abs(num / den);
}

double Db(double x) { return 20 * std::log10(x); }

TEST(ComplexToolkit, DivisionBilinearAsinhAndPolynomials) {
    const Complex q = Complex{3, 4} / Complex{1, -2};  // (3+4j)/(1−2j) = −1 + 2j
    EXPECT_DOUBLE_EQ(q.re, -1.0);
    EXPECT_DOUBLE_EQ(q.im, 2.0);
    const Complex z = bilinear({0, 0});  // s = 0 lands on z = 1
    EXPECT_DOUBLE_EQ(z.re, 1.0);
    EXPECT_DOUBLE_EQ(z.im, 0.0);
    const Complex e = expj(M_PI / 2);
    EXPECT_NEAR(e.re, 0.0, 1e-16);
    EXPECT_DOUBLE_EQ(e.im, 1.0);
    EXPECT_NEAR(soravel::asinh(0.75), std::asinh(0.75), 1e-15);

    // (z − 1)(z − 2)(z − j)(z + j) = z⁴ − 3z³ + 3z² − 3z + 2
    const Complex roots[] = {{1, 0}, {2, 0}, {0, 1}, {0, -1}};
    Complex c[5];
    expandCoeffs(roots, 4, c);
    const double expected[] = {2, -3, 3, -3, 1};
    for (int k = 0; k < 5; ++k) {
        EXPECT_DOUBLE_EQ(c[k].re, expected[k]) << k;
        EXPECT_DOUBLE_EQ(c[k].im, 0.0) << k;
    }
    const Complex at1 = evalAt1(c, 4);
    EXPECT_DOUBLE_EQ(at1.re, 0.0);  // 1 is a root
}

TEST(ChebyshevDesign, CoefficientsAndGainAtTheUpperCutoff) {
    float b[6], a[5], gain;
    computeChebyshev(5, -1.0f, 0.25f, b, a, gain);
    EXPECT_NEAR(gain, 43.178f, 0.001f);
    const Normalised d(0.25f);
    const float expectedB[] = {0.02316f, 0.1158f, 0.2316f, 0.2316f, 0.1158f, 0.02316f};
    const float expectedA[] = {0.232928f, -0.702434f, 1.2502f, -1.68506f, 1.16324f};
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(d.b()[k], expectedB[k], 1e-5f) << "b" << k;
    for (int k = 0; k < 5; ++k) EXPECT_NEAR(d.a()[k], expectedA[k], 1e-5f) << "a" << k;
    EXPECT_NEAR(Db(Magnitude(d, 0.0)), 0.0, 1e-4);
    EXPECT_NEAR(Db(Magnitude(d, 0.25)), -1.0, 1e-3);
}

TEST(ChebyshevDesign, CoefficientsAndGainAtTheLowestCutoff) {
    float b[6], a[5], gain;
    computeChebyshev(5, -1.0f, 0.02f, b, a, gain);
    EXPECT_NEAR(gain, 8.8e6f, 0.05e6f);
    const float expectedA[] = {0.888951f, -4.53156f, 9.25929f, -9.47956f, 4.86288f};
    for (int k = 0; k < 5; ++k) EXPECT_NEAR(a[k], expectedA[k], 2e-5f) << "a" << k;
    // Single-precision coefficients put the DC gain about 1 dB below unity here.
    const Normalised d(0.02f);
    EXPECT_NEAR(Magnitude(d, 0.0), 0.875, 0.015);
}

class PassBand : public testing::TestWithParam<float> {};

TEST_P(PassBand, StaysBetweenZeroAndMinusOneDecibel) {
    const float cutoff = GetParam();
    const Normalised d(cutoff);
    EXPECT_NEAR(Db(Magnitude(d, 0.0)), 0.0, 0.01);
    for (int i = 0; i <= 400; ++i) {
        const double f = cutoff * i / 400.0;
        const double db = Db(Magnitude(d, f));
        EXPECT_LE(db, 0.0 + 0.01) << "at " << f;
        EXPECT_GE(db, -1.0 - 0.01) << "at " << f;
    }
    EXPECT_NEAR(Db(Magnitude(d, cutoff)), -1.0, 0.01);
    EXPECT_LT(Db(Magnitude(d, std::min(0.49, 2.0 * cutoff))), -10.0);  // and it does cut
}

INSTANTIATE_TEST_SUITE_P(FromTheLowestUsefulCutoffUp, PassBand,
                         testing::Values(0.05f, 0.07f, 0.1f, 0.15f, 0.2f, 0.25f));

// In single precision the recursion does not settle exactly on a constant input: it
// wanders in a small limit cycle, widest at the lowest cut-off, but stays bounded.
TEST(ChebyshevEvaluator, RunsStablyOnAConstantInput) {
    struct Case {
        float cutoff;
        double toleranceDb;
    };
    for (const Case& c :
         {Case{0.02f, 3.0}, Case{0.05f, 0.03}, Case{0.1f, 0.01}, Case{0.25f, 0.001}}) {
        SCOPED_TRACE(c.cutoff);
        const Normalised d(c.cutoff);
        ChebyshevEvaluator<5> e(d.coefficients);
        for (int i = 0; i < 600000; ++i) {
            const float y = e.Step(1.0f);
            ASSERT_TRUE(std::isfinite(y));
            if (i > 200000) {
                ASSERT_NEAR(Db(y), 0.0, c.toleranceDb) << i;
            }
        }
    }
}

TEST(ChebyshevEvaluator, ACopyContinuesLikeTheOriginalAndResetClearsOnlyTheHistory) {
    const Normalised d(0.1f);
    ChebyshevEvaluator<5> e(d.coefficients);
    for (int i = 0; i < 50; ++i) e.Step(float(i % 7) - 3.0f);
    ChebyshevEvaluator<5> copy = e;
    for (int i = 0; i < 200; ++i) {
        const float v = std::cos(0.1f * float(i));
        EXPECT_EQ(copy.Step(v), e.Step(v)) << i;
    }
    e.Reset();
    EXPECT_EQ(e.Coefficients(), d.coefficients);
    ChebyshevEvaluator<5> fresh(d.coefficients);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(e.Step(1.0f), fresh.Step(1.0f)) << i;
}

TEST(ChebyshevEvaluator, HistoriesFiniteSeesAPoisonedRecursion) {
    const Normalised d(0.1f);
    ChebyshevEvaluator<5> e(d.coefficients);
    e.Step(0.5f);
    EXPECT_TRUE(e.HistoriesFinite());
    e.Step(std::numeric_limits<float>::infinity());
    for (int i = 0; i < 10; ++i) e.Step(0.0f);  // the input history forgets; the output does not
    EXPECT_FALSE(e.HistoriesFinite());
    e.Reset();
    EXPECT_TRUE(e.HistoriesFinite());
}

// Two evaluators in the lanes of a pair, with any run length and any two coefficient
// sets, give exactly the outputs and the final histories of two separate evaluators.
TEST(ChebyshevPair, MatchesTwoEvaluatorsBitForBit) {
    const Normalised first(0.03f), second(0.2f);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> sample(-1.5f, 1.5f);
    for (uint32_t length : {1u, 2u, 5u, 6u, 7u, 11u, 12u, 13u, 120u}) {
        SCOPED_TRACE(length);
        ChebyshevEvaluator<5> a(first.coefficients), b(second.coefficients);
        for (int i = 0; i < 9; ++i) a.Step(sample(random)), b.Step(sample(random));
        ChebyshevEvaluator<5> pa = a, pb = b;
        ChebyshevEvaluator<5>::Pair pair(pa, pb);
        std::vector<float> in(length * 2);
        for (float& v : in) v = sample(random);
        for (uint32_t i = 0; i < length; ++i) {
            const Floats4 v{in[2 * i], in[2 * i + 1], 0.0f, 0.0f};
            Floats4 out{};
            switch (i % 6) {
                case 0:
                    out = pair.Step<0>(v);
                    break;
                case 1:
                    out = pair.Step<1>(v);
                    break;
                case 2:
                    out = pair.Step<2>(v);
                    break;
                case 3:
                    out = pair.Step<3>(v);
                    break;
                case 4:
                    out = pair.Step<4>(v);
                    break;
                default:
                    out = pair.Step<5>(v);
                    break;
            }
            ASSERT_EQ(out[0], a.Step(in[2 * i])) << i;
            ASSERT_EQ(out[1], b.Step(in[2 * i + 1])) << i;
        }
        pair.StoreTo(pa, pb, length);
        // Stored back, they continue exactly as the ones that never left.
        for (int i = 0; i < 12; ++i) {
            const float v = sample(random);
            ASSERT_EQ(pa.Step(v), a.Step(v)) << i;
            ASSERT_EQ(pb.Step(v), b.Step(v)) << i;
        }
    }
}

TEST(Sin01, NamedValues) {
    EXPECT_EQ(Sin01(0.0f), 0.0f);
    EXPECT_EQ(Sin01(0.5f), 0.0f);
    EXPECT_EQ(Sin01(1.0f), 0.0f);
    EXPECT_NEAR(Sin01(0.125f), 0.7071068f, 2e-7f);
    EXPECT_NEAR(Sin01(0.25f), 1.0f, 2e-7f);
    EXPECT_NEAR(Sin01(0.75f), -1.0f, 2e-7f);
}

TEST(Sin01, FollowsTheSineOverTheWholeCycle) {
    double worst = 0;
    for (int i = 0; i <= 200000; ++i) {
        const float x = float(i) / 200000.0f;
        worst = std::max(worst, std::fabs(double(Sin01(x)) - std::sin(2 * M_PI * double(x))));
    }
    // The fit is within 4·10⁻⁸; single-precision evaluation adds a few rounding steps.
    EXPECT_LT(worst, 3e-7);
}

}  // namespace
