/*
 * Works in place on c in three stages: zero roots are stripped from the bottom, Laguerre iteration
 * with deflation reduces the rest to degree two or less, and closed forms finish. The stages share
 * m, which stays on the leading coefficient, and e, which is both the lowest live coefficient and
 * the next root slot. The allocating function wraps the in-place one and hands it the effective
 * degree, so its step budget follows that degree rather than the array size.
 */
#include "dsp/filters/PolynomialRoots.h"

#include <cassert>
#include <cmath>

namespace Vantor
{
    namespace
    {
        template <typename T>
        struct Complex
        {
            T re, im;
        };

        template <typename T>
        inline Complex<T> multiply (Complex<T> a, Complex<T> b) noexcept
        {
            return { a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re };
        }

        template <typename T>
        inline T squaredModulus (Complex<T> a) noexcept
        {
            return a.re * a.re + a.im * a.im;
        }

        // Index 0 is not examined, so a non-zero constant and an all-zero polynomial both give 0;
        // {5, 0, 3, 0} gives 2.
        template <typename T>
        inline int32 effectiveDegree (const T* c, int32 degree) noexcept
        {
            for (int32 k = degree; k >= 1; --k)
                if (! (c[k] == T (0)))
                    return k;

            return 0;
        }
    }

    template <typename T>
    int32 findPolynomialRoots (T* c, T* roots, int32 degree) noexcept
    {
        using Constants = PolynomialRootFinding<T>;

        if (degree <= 0)
            return degree;

        const int32 m = effectiveDegree (c, degree);

        // Roots at zero: one per vanishing coefficient from the bottom up.
        int32 e = 0;

        if (m >= 1)
        {
            // For {0, 0, 3, 1} this writes two zero roots and stops with e at 2, leaving 3 + x.
            while (e < m && c[e] == T (0))
            {
                roots[2 * e] = T (0);
                roots[2 * e + 1] = T (0);
                ++e;
            }
        }

        // From here the current polynomial is sum c[k] x^(k - e), k = e..m; root e is the next
        // root slot, since every accepted root advances e by the roots it wrote.
        int32 budget = Constants::stepsPerDegree * degree;
        // Declared outside the root loop, so restarts for later roots continue the sequence
        // instead of repeating the same points.
        RootFinderRandom random;

        while (m - e >= 3)
        {
            const int32 n = m - e;
            const T an = c[m];

            // Square of twice the Cauchy bound: an estimate beyond it has diverged.
            const T divergenceBound = Constants::divergenceBound (c[e], an);

            Complex<T> x { T (0), T (0) };
            int32 steps = 0;
            T tolerance = Constants::initialTolerance;

            // The tolerance goes back with the point: one grown during the abandoned run would
            // accept a poor estimate too early.
            const auto restart = [&]
            {
                x = { Constants::restartPoint (random.next()), T (0) };
                steps = 0;
                tolerance = Constants::initialTolerance;
            };

            for (;;)
            {
                // Horner: p = p(x), d = p'(x), f = p''(x) / 2, and p at x with its real part
                // perturbed by the relative tolerance.
                Complex<T> p { an, T (0) };
                Complex<T> d { T (0), T (0) };
                Complex<T> f { T (0), T (0) };
                Complex<T> perturbed { an, T (0) };
                // The imaginary part is not perturbed, so with x.re at 0 the convergence test
                // passes only when the squared modulus of p is 0. In float the same holds for
                // about the first 40 steps, until the tolerance passes 2^-24 and 1 + tolerance no
                // longer rounds to 1.
                const Complex<T> xPerturbed { (T (1) + tolerance) * x.re, x.im };

                for (int32 j = m - 1; j >= e; --j)
                {
                    // All products are taken before any update, because f needs the previous d and
                    // d the previous p.
                    const Complex<T> fx = multiply (f, x);
                    const Complex<T> dx = multiply (d, x);
                    const Complex<T> px = multiply (p, x);
                    const Complex<T> qx = multiply (perturbed, xPerturbed);

                    f = { fx.re + d.re, fx.im + d.im };
                    d = { dx.re + p.re, dx.im + p.im };
                    p = { px.re + c[j], px.im };
                    perturbed = { qx.re + c[j], qx.im };
                }

                // Converged when the perturbation moves p by at least |p|: p is rounding noise.
                const Complex<T> change { perturbed.re - p.re, perturbed.im - p.im };

                if (squaredModulus (change) >= squaredModulus (p))
                    break;

                // Checked after convergence, so an estimate reached with the last budgeted step is
                // still accepted.
                if (budget <= 0)
                    return -1;

                if (steps >= Constants::stepsPerStart)
                {
                    restart();   // not charged: the 1000 steps before it were
                    continue;
                }

                // Laguerre step: x -= n p / (p' +- sqrt ((n - 1) ((n - 1) p'^2 - n p'' p))).
                const T nMinusOne = T (n - 1);
                const Complex<T> dSquared = multiply (d, d);
                const Complex<T> secondDerivativeTimesN { T (n) * (T (2) * f.re), T (n) * (T (2) * f.im) };
                const Complex<T> product = multiply (secondDerivativeTimesN, p);
                const Complex<T> h { nMinusOne * (nMinusOne * dSquared.re - product.re),
                                     nMinusOne * (nMinusOne * dSquared.im - product.im) };

                const T hModulus = std::sqrt (h.re * h.re + h.im * h.im);
                // Complex square root of h from its modulus; the sign of h.im then goes to w.im.
                // For h = -3 + 4i the modulus is 5 and w = 1 + 2i, whose square is h again.
                Complex<T> w { std::sqrt ((h.re + hModulus) / T (2)), std::sqrt ((hModulus - h.re) / T (2)) };

                if (! (h.im >= T (0)))
                    w.im = -w.im;

                // The sign that makes the denominator larger, for the smaller step.
                if (! (d.re * w.re + d.im * w.im >= T (0)))
                    w = { -w.re, -w.im };

                // With the dot product of d and w no longer negative, the squared modulus of g is
                // at least the sum of theirs, so g vanishes only when both do.
                const Complex<T> g { d.re + w.re, d.im + w.im };
                const T gSquared = squaredModulus (g);

                // Written as a negation so that a NaN modulus also restarts.
                if (! (gSquared > T (0)))
                {
                    restart();
                }
                else
                {
                    tolerance = tolerance * Constants::toleranceGrowth;

                    // Divides by g through its conjugate: n p / g = n p conj(g) / |g|^2.
                    const T scale = T (n) / gSquared;
                    const Complex<T> numerator = multiply (p, Complex<T> { g.re, -g.im });
                    x = { x.re - scale * numerator.re, x.im - scale * numerator.im };

                    if (squaredModulus (x) > divergenceBound)
                        restart();
                    else
                        ++steps;
                }

                // Steps that end in a restart are charged too, so repeated divergence cannot loop
                // for ever.
                --budget;
            }

            const T re = x.re;
            const T im = x.im;

            // Both sides are squares, so the root counts as real up to |im| = tolerance^0.75 |re|;
            // a tolerance of 1e-8 allows 1e-6 |re|. With re at 0 only an im whose square is 0
            // passes.
            if (tolerance * std::sqrt (tolerance) * (re * re) >= im * im)
            {
                roots[2 * e] = re;
                roots[2 * e + 1] = T (0);

                // Divide by (x - re); the remainder lands in c[e] and below, unused.
                for (int32 i = m - 1; i >= 0; --i)
                    c[i] = c[i + 1] * re + c[i];

                // The quotient now sits in c[e + 1] to c[m]. Dividing {-6, 11, -6, 1} by x - 1
                // leaves {0, 6, -5, 1}, which from index 1 reads 6 - 5x + x^2.
                e += 1;
            }
            else
            {
                roots[2 * e] = re;
                roots[2 * e + 1] = im;
                roots[2 * e + 2] = re;
                roots[2 * e + 3] = -im;

                // Divide by x^2 - t x + v, the real quadratic of the pair.
                const T t = T (2) * re;
                const T v = im * im + re * re;

                // Must run downwards: c[k] is final once the passes for k + 2 and k + 1 have
                // changed it. For {-2, 1, -2, 1} and the pair +-i, t is 0 and v is 1, and the
                // result {0, 0, -2, 1} reads x - 2 from index 2.
                for (int32 k = m; k >= 2; --k)
                {
                    c[k - 1] = c[k] * t + c[k - 1];
                    c[k - 2] = c[k - 2] - c[k] * v;
                }

                e += 2;
            }
        }

        // Deflation leaves c[m] untouched, and it is non-zero whenever a root remains to be
        // divided by it.
        const T a = c[m];

        if (m - e == 1)
        {
            roots[2 * e] = -c[e] / a;
            roots[2 * e + 1] = T (0);
        }
        else if (m - e == 2)
        {
            const T b = c[m - 1];
            const T c0 = c[e];
            const T discriminant = a * T (-4) * c0 + b * b;
            // Both roots share the factor -1 / (2a). For 2 - 3x + x^2 the discriminant is 1 and
            // kappa -0.5, giving 2 first and then 1.
            const T kappa = T (-0.5) / a;

            if (discriminant >= T (0))
            {
                const T root = std::sqrt (discriminant);
                roots[2 * e] = (b - root) * kappa;
                roots[2 * e + 1] = T (0);
                roots[2 * e + 2] = (root + b) * kappa;
                roots[2 * e + 3] = T (0);
            }
            else
            {
                // kappa is negative for positive a, so the root with negative imaginary part then
                // comes first: x^2 + 1 gives -i, then i.
                const T im = kappa * std::sqrt (-discriminant);
                roots[2 * e] = b * kappa;
                roots[2 * e + 1] = im;
                roots[2 * e + 2] = b * kappa;
                roots[2 * e + 3] = -im;
            }
        }

        return m;
    }

    template <typename T>
    std::unique_ptr<T[]> getPolynomialRoots (T* c, int32 degree)
    {
        assert (degree >= 0);

        if (degree <= 0)
            return nullptr;

        // Sized by the full degree, so {2, 1, 0} yields the root -2 followed by a zero pair.
        std::unique_ptr<T[]> roots (new T[size_t (2 * degree)]());
        findPolynomialRoots (c, roots.get(), effectiveDegree (c, degree));
        return roots;
    }

    template int32 findPolynomialRoots<float> (float*, float*, int32) noexcept;
    template int32 findPolynomialRoots<double> (double*, double*, int32) noexcept;
    template std::unique_ptr<float[]> getPolynomialRoots<float> (float*, int32);
    template std::unique_ptr<double[]> getPolynomialRoots<double> (double*, int32);
}
