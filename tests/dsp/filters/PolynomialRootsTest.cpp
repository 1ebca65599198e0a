/*
 * Checks a polynomial root finder that takes ascending real coefficients and writes roots as (re,
 * im) pairs, returning how many it found. A table of worked polynomials pins results, root order
 * and untouched output, while further tests pin the search constants, the restart sequence, what
 * stays in the coefficient array, failure on non-finite input and the absence of allocations. A
 * last test builds random polynomials from known roots and matches the answers back to them. The
 * finder may overwrite its coefficients, so a test that repeats a search builds a fresh array each
 * time.
 */
#include "dsp/filters/PolynomialRoots.h"

#include "FilterTestHelpers.h"
#include "support/AllocationChecker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <thread>
#include <vector>

using namespace Vantor;
using namespace Vantor::FilterTesting;

namespace
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    // One row of the table, held in double and converted to the sample type by the test. The list
    // of expected roots also marks where output must stop, so a row with an empty list demands
    // that nothing is written.
    struct RootCase
    {
        const char* name;
        std::vector<double> coefficients;
        int degree;
        // Usually the number of roots found, which can be below the degree passed: { 2, 3, 1, 0 }
        // at degree 3 gives 2. A degree of zero or less comes back unchanged, so -2 gives -2.
        int expectedResult;
        std::vector<double> expectedRoots;      // (re, im) pairs in the order written
        double doubleTolerance, floatTolerance; // absolute, on roots of modulus about 1
    };

    // Roots in the order the finder writes them: zeros first, then iterated, then closed form.
    // A triple root is only determined to about the cube root of the rounding error.
    const std::vector<RootCase> rootCases
    {
        { "iterated root first, then the closed-form pair", { -6, 11, -6, 1 }, 3, 3, { 1, 0, 3, 0, 2, 0 }, 1e-9, 1e-4 },
        { "triple root", { 1, 3, 3, 1 }, 3, 3, { -1, 0, -1, 0, -1, 0 }, 1e-4, 2e-2 },
        { "roots at zero split off first", { 0, 0, 2, 3, 1 }, 4, 4, { 0, 0, 0, 0, -1, 0, -2, 0 }, 1e-12, 1e-6 },
        { "zero top coefficient lowers the degree", { 2, 3, 1, 0 }, 3, 2, { -1, 0, -2, 0 }, 1e-12, 1e-6 },
        { "conjugate pair from the closed form", { 1, 0, 1 }, 2, 2, { 0, -1, 0, 1 }, 1e-12, 1e-6 },
        { "real root then conjugate pair", { 1, 2, 1, 2 }, 3, 3, { -0.5, 0, 0, -1, 0, 1 }, 1e-9, 1e-4 },
        { "only a root at zero", { 0, 1, 0, 0 }, 3, 1, { 0, 0 }, 0, 0 },
        { "degree 0", { 5 }, 0, 0, {}, 0, 0 },
        { "negative degree", { 5 }, -2, -2, {}, 0, 0 },
        { "non-finite coefficient with closed form", { 1, 2, nan }, 2, 2, { nan, nan, nan, nan }, 0, 0 },
    };

    template <typename T>
    class PolynomialRootsTyped : public ::testing::Test {};

    using SampleTypes = ::testing::Types<float, double>;
    TYPED_TEST_SUITE (PolynomialRootsTyped, SampleTypes);

    // Runs every row once in float and once in double, so a new row needs a tolerance for both.
    TYPED_TEST (PolynomialRootsTyped, WorkedPolynomials)
    {
        using T = TypeParam;
        for (const auto& c : rootCases)
        {
            SCOPED_TRACE (c.name);

            // Copied for each row because the finder may overwrite the coefficients, while the
            // table is const and serves both sample types.
            std::vector<T> coefficients (c.coefficients.begin(), c.coefficients.end());
            // Two entries per root plus two guard entries, all preset to 777 so that a stray write
            // shows. Degree 3 gives 8 entries. The max keeps a negative degree from turning into a
            // huge unsigned size: -2 gives 4 entries.
            std::vector<T> roots (size_t (2 * std::max (c.degree, 1)) + 2, T (777));

            const int32 result = findPolynomialRoots (coefficients.data(), roots.data(), c.degree);
            ASSERT_EQ (result, c.expectedResult);

            for (size_t i = 0; i < c.expectedRoots.size(); ++i)
            {
                const double expected = c.expectedRoots[i];

                const double tolerance = std::is_same_v<T, float> ? c.floatTolerance : c.doubleTolerance;

                // NaN needs its own branch because it compares false with everything, so
                // EXPECT_NEAR would fail even when NaN is the right answer.
                if (std::isnan (expected))
                {
                    EXPECT_TRUE (std::isnan (roots[i])) << "entry " << i;
                }
                else
                {
                    EXPECT_NEAR (roots[i], expected, tolerance) << "entry " << i;
                }
            }

            // Nothing past the roots found is written.
            for (size_t i = c.expectedRoots.size(); i < roots.size(); ++i)
                EXPECT_EQ (roots[i], T (777)) << "entry " << i;
        }
    }

    TEST (PolynomialRoots, SearchConstants)
    {
        // Pinned: changing any of them changes which roots are found first and when the search
        // gives up.
        EXPECT_EQ (PolynomialRootFinding<double>::initialTolerance, 5.960464477539062e-14);
        // The same magnitude as in double, not scaled to the type, so in float it lies far below
        // the rounding step near 1.
        EXPECT_EQ (PolynomialRootFinding<float>::initialTolerance, 5.9604645e-14f);
        EXPECT_EQ (PolynomialRootFinding<double>::toleranceGrowth, 1.4142135);
        EXPECT_EQ (PolynomialRootFinding<float>::toleranceGrowth, 1.4142135f);
        EXPECT_EQ (PolynomialRootFinding<double>::stepsPerStart, 1000);
        EXPECT_EQ (PolynomialRootFinding<double>::stepsPerDegree, 1000);

        struct Point { int32 draw; double value; };
        // Maps a draw in 0..32767 linearly onto -1..1, both ends included. Draw 16838 gives 33676
        // / 32767 - 1, about 0.0277.
        const Point points[] = { { 0, -1.0 }, { 32767, 1.0 }, { 16838, 2.0 * 16838 / 32767 - 1 }, { 8192, 2.0 * 8192 / 32767 - 1 } };

        for (const auto& p : points)
        {
            EXPECT_EQ (PolynomialRootFinding<double>::restartPoint (p.draw), p.value) << p.draw;
            // The expected value is worked out in float arithmetic and rounded to float, since the
            // comparison is exact and a result computed in double could differ in the last bit.
            EXPECT_EQ (PolynomialRootFinding<float>::restartPoint (p.draw), float (2.0f * float (p.draw) / 32767.0f - 1.0f)) << p.draw;
        }

        // (1 + |a0 / an|) 4 (1 + |a0 / an|): the square of twice the Cauchy bound.
        EXPECT_EQ (PolynomialRootFinding<double>::divergenceBound (-6.0, 2.0), 64.0);
        // The ratio is -1, so its modulus is 1 and the bound is 2 x 4 x 2 = 16; the signs of the
        // coefficients drop out.
        EXPECT_EQ (PolynomialRootFinding<double>::divergenceBound (1.0, -1.0), 16.0);

        // The portable rand() sequence from seed 1.
        RootFinderRandom random;
        // The first draw, 16838, is also one of the restart points checked above, so the first
        // restart of a fresh generator lands near 0.0277.
        const int32 draws[] = { 16838, 5758, 10113, 17515, 31051, 5627, 23010, 7419, 16212, 4086 };

        for (const int32 expected : draws)
            EXPECT_EQ (random.next(), expected);

        // Started at the opposite ends so that the first draw replaces both. The sequence is
        // fixed, so reaching both extremes in 100000 draws is repeatable and not a matter of luck.
        int32 lowest = 32767, highest = 0;

        for (int i = 0; i < 100000; ++i)
        {
            const int32 r = random.next();
            lowest = std::min (lowest, r);
            highest = std::max (highest, r);
        }

        EXPECT_EQ (lowest, 0);
        EXPECT_EQ (highest, 32767);
    }

    // Pins the side effect on the caller's array: the iteration divides each root out in place.
    TEST (PolynomialRoots, IterationLeavesTheDeflatedQuotient)
    {
        double c[] = { -6, 11, -6, 1 };
        double roots[6];
        ASSERT_EQ (findPolynomialRoots (c, roots, 3), 3);

        // After dividing out x - 1, x^2 - 5x + 6 remains in c[1..3]; c[0] holds the remainder.
        EXPECT_NEAR (c[0], 0.0, 1e-12);
        // Synthetic division by x - 1 runs from the top: 1, then -6 + 1 = -5, then 11 - 5 = 6,
        // then the remainder -6 + 6 = 0.
        EXPECT_NEAR (c[1], 6.0, 1e-12);
        EXPECT_NEAR (c[2], -5.0, 1e-12);
        // Exact, unlike its neighbours, because division by a monic factor passes the leading
        // coefficient through without arithmetic.
        EXPECT_EQ (c[3], 1.0);

        // Roots at zero and closed forms leave the coefficients alone.
        double d[] = { 0, 0, 2, 3, 1 };
        double rootsD[8];
        findPolynomialRoots (d, rootsD, 4);
        EXPECT_EQ (std::vector<double> (d, d + 5), (std::vector<double> { 0, 0, 2, 3, 1 }));
    }

    // Negative zero compares equal to 0.0, so a plain equality check would miss a changed sign;
    // signbit is what tells them apart.
    TEST (PolynomialRoots, ClosedFormRealPartOfAPurelyImaginaryPairIsNegativeZero)
    {
        double c[] = { 1, 0, 1 };
        double roots[4];
        findPolynomialRoots (c, roots, 2);
        EXPECT_TRUE (std::signbit (roots[0]) && roots[0] == 0.0);
        EXPECT_TRUE (std::signbit (roots[2]) && roots[2] == 0.0);

        // 2x^3 + x^2 + 2x + 1 = (2x + 1)(x^2 + 1). The iteration must land on -0.5 exactly, so
        // that the quotient has a middle coefficient of zero and the pair is purely imaginary.
        double d[] = { 1, 2, 1, 2 };
        double rootsD[6];
        findPolynomialRoots (d, rootsD, 3);
        EXPECT_EQ (rootsD[0], -0.5);
        EXPECT_TRUE (std::signbit (rootsD[2]) && rootsD[2] == 0.0);
        // Within a closed-form pair the root with the negative imaginary part comes first.
        EXPECT_EQ (rootsD[3], -1.0);
        EXPECT_EQ (rootsD[5], 1.0);
    }

    // Degree 3 cannot go straight to the closed form, so a bad coefficient ends in -1 here,
    // whereas the quadratic in the table returns 2 with NaN roots.
    TEST (PolynomialRoots, NonFiniteCoefficientNeedingTheIterationFailsWithinTheBudget)
    {
        for (const double bad : { nan, inf, -inf })
        {
            for (int position = 0; position < 4; ++position)
            {
                double c[] = { 1, 2, 3, 4 };
                c[position] = bad;
                // The sentinel proves that a failed search leaves the output as it was, with no
                // partial roots.
                double roots[6] = { 777, 777, 777, 777, 777, 777 };

                EXPECT_EQ (findPolynomialRoots (c, roots, 3), -1) << "position " << position;

                for (double r : roots)
                    EXPECT_EQ (r, 777.0);
            }
        }
    }

    TEST (PolynomialRoots, StartAtAStationaryPointRestartsAndFindsEveryRoot)
    {
        // x^3 + 1 and x^4 + 1: p' = p'' = 0 at x = 0, so the first step restarts from a
        // pseudo-random point.
        for (const int degree : { 3, 4 })
        {
            std::vector<double> c (size_t (degree + 1), 0.0);
            c[0] = 1;
            c[size_t (degree)] = 1;
            std::vector<double> roots (size_t (2 * degree));

            ASSERT_EQ (findPolynomialRoots (c.data(), roots.data(), degree), degree);

            for (int k = 0; k < degree; ++k)
            {
                // Extended precision keeps the rounding of the power below the error being
                // measured. The residual |r^n + 1| is tested instead of the roots themselves, so
                // the order in which they are found does not matter.
                const Complex r (roots[size_t (2 * k)], roots[size_t (2 * k + 1)]);
                EXPECT_NEAR (double (std::abs (std::pow (r, (long double) degree) + 1.0L)), 0.0, 1e-10);

                // A complex root is followed at once by its exact conjugate.
                if (r.imag() != 0 && (k == 0 || roots[size_t (2 * k - 1)] != -r.imag() || roots[size_t (2 * k - 2)] != r.real()))
                {
                    // Stops the test before the next two lines would read past the end, should the
                    // last root lack its partner.
                    ASSERT_LT (k + 1, degree);
                    EXPECT_EQ (roots[size_t (2 * k + 2)], roots[size_t (2 * k)]);
                    EXPECT_EQ (roots[size_t (2 * k + 3)], -roots[size_t (2 * k + 1)]);
                    // Steps over the conjugate just checked.
                    ++k;
                }
            }
        }
    }

    TEST (PolynomialRoots, RestartsAreDeterministicAndIgnoreTheLibraryGenerator)
    {
        auto find = []
        {
            // Local to the lambda, so each call starts from the same undivided coefficients. x^4 +
            // 1 is used because its search has to restart and so draws from the generator.
            double c[] = { 1, 0, 0, 0, 1 };
            std::vector<double> roots (8);
            findPolynomialRoots (c, roots.data(), 4);
            return roots;
        };

        const auto first = find();

        // Draws from the C library's generator, or another thread, change nothing.
        for (int i = 0; i < 10; ++i)
            (void) std::rand();

        EXPECT_EQ (find(), first);

        std::vector<double> fromThread;
        // Joined at once, so the result is complete before it is read.
        std::thread ([&] { fromThread = find(); }).join();
        EXPECT_EQ (fromThread, first);
    }

    TEST (PolynomialRoots, AllocatesNothingEvenWhenRestarting)
    {
        // x^6 + 1 is stationary at 0 as well, which brings the restart path into the allocation
        // check.
        double c[] = { 1, 0, 0, 0, 0, 0, 1 };
        double roots[12];
        int32 result = 0;
        EXPECT_NO_ALLOCATION (result = findPolynomialRoots (c, roots, 6));
        EXPECT_EQ (result, 6);
    }

    TEST (PolynomialRoots, GetPolynomialRootsReturnsZeroWhereNothingWasWritten)
    {
        double none[] = { 5 };
        EXPECT_EQ (getPolynomialRoots (none, 0), nullptr);

        // The zero top coefficient leaves two roots for a degree of 3, so the third pair is the
        // one never written.
        double c[] = { 2, 3, 1, 0 };
        const auto roots = getPolynomialRoots (c, 3);
        ASSERT_NE (roots, nullptr);
        EXPECT_NEAR (roots[0], -1.0, 1e-12);
        EXPECT_NEAR (roots[2], -2.0, 1e-12);
        EXPECT_EQ (roots[4], 0.0);
        EXPECT_EQ (roots[5], 0.0);
    }

    /** Matches found roots to the true ones, nearest first; returns the worst error relative to
        the modulus (or absolute below modulus 1). */
    double worstRootError (const std::vector<Complex>& truth, const std::vector<double>& found)
    {
        // Each true root can be claimed once. If the finder reports one root twice, the second
        // copy is measured against another root and shows up as a large error.
        std::vector<bool> used (truth.size(), false);
        double worst = 0;

        for (size_t k = 0; k < truth.size(); ++k)
        {
            const Complex r (found[2 * k], found[2 * k + 1]);
            size_t best = 0;
            long double bestDistance = std::numeric_limits<long double>::infinity();

            for (size_t t = 0; t < truth.size(); ++t)
            {
                // A NaN root fails this comparison for every candidate, so the distance stays
                // infinite and so does the returned error, which fails the caller's tolerance.
                if (! used[t] && std::abs (truth[t] - r) < bestDistance)
                {
                    best = t;
                    bestDistance = std::abs (truth[t] - r);
                }
            }

            used[best] = true;
            worst = std::max (worst, double (bestDistance / std::max (1.0L, std::abs (truth[best]))));
        }

        return worst;
    }

    TYPED_TEST (PolynomialRootsTyped, RandomCircuitPolynomialsUpToDegree8)
    {
        using T = TypeParam;

        // Tolerance: relative root error; well-separated roots (at least 20 % apart in modulus)
        // keep the conditioning moderate. 1e-8 in double, 1e-2 in float. Single precision is
        // taken to degree 6 only: past that, roots spread over five decades make the squared
        // modulus of the Laguerre term overflow (the float path serves a fourth-order filter).
        const double tolerance = std::is_same_v<T, float> ? 1e-2 : 1e-8;
        const int highestDegree = std::is_same_v<T, float> ? 6 : 8;
        // A fixed seed repeats the same trials on every run, so a failing trial number can be
        // reproduced.
        std::mt19937 random (3);
        std::uniform_real_distribution<double> unit (0.0, 1.0);

        for (int trial = 0; trial < 400; ++trial)
        {
            // Cycles through the degrees: in double, 400 trials give 50 of each degree from 1 to
            // 8.
            const int degree = 1 + trial % highestDegree;
            std::vector<Complex> truth;
            double modulus = 10.0 * (1.0 + unit (random));

            while (int (truth.size()) < degree)
            {
                // Grows by a factor of 1.2 to 3.2 for each new root or pair, which is what keeps
                // the moduli at least 20 % apart.
                modulus *= 1.2 + 2.0 * unit (random);
                // A pair needs two free places: with two of three roots chosen, the last one must
                // be real.
                const bool pair = int (truth.size()) + 2 <= degree && unit (random) < 0.5;

                if (pair)
                {
                    // Measured from the negative real axis, 0.2 to 1.4 rad. This keeps pairs in
                    // the left half-plane and clear of the real axis, where they would be close to
                    // a double root.
                    const double angle = 0.2 + 1.2 * unit (random);
                    truth.push_back (std::polar ((long double) modulus, 3.14159265358979L - angle));
                    truth.push_back (std::conj (truth.back()));
                }
                else
                {
                    // About one real root in five is positive, so the right half-plane is covered
                    // too.
                    truth.push_back (Complex (unit (random) < 0.8 ? -modulus : modulus));
                }
            }

            // With a unit constant term, as circuit formulas give them.
            const auto poly = polynomialFromRoots (truth);
            // No root is zero, so the constant term is not zero either and can be divided by.
            std::vector<T> c (poly.size());

            for (size_t i = 0; i < poly.size(); ++i)
                c[i] = T (poly[i] / poly[0]);

            std::vector<T> roots (size_t (2 * degree));
            ASSERT_EQ (findPolynomialRoots (c.data(), roots.data(), degree), degree) << "trial " << trial;

            std::vector<double> found (roots.begin(), roots.end());
            EXPECT_LE (worstRootError (truth, found), tolerance) << "trial " << trial << " degree " << degree;

            // Real roots have an imaginary part of exactly 0 and complex ones come in exact,
            // adjacent conjugate pairs.
            int realCount = 0;

            for (int k = 0; k < degree; ++k)
            {
                // Exact comparison is intended: a tiny imaginary part left on a real root would be
                // treated as half of a pair and fail below.
                if (roots[size_t (2 * k + 1)] == T (0))
                {
                    ++realCount;
                    continue;
                }

                ASSERT_LT (k + 1, degree);
                EXPECT_EQ (roots[size_t (2 * k + 2)], roots[size_t (2 * k)]);
                EXPECT_EQ (roots[size_t (2 * k + 3)], -roots[size_t (2 * k + 1)]);
                ++k;
            }

            // Exact on the true side too: real roots are built without an imaginary part, and the
            // angle range keeps that of a pair away from zero.
            EXPECT_EQ (realCount, int (std::count_if (truth.begin(), truth.end(), [] (Complex r) { return r.imag() == 0; })))
                << "trial " << trial;
        }
    }
}
