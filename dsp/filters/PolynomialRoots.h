#pragma once

#include "framework/core/Types.h"

#include <memory>

namespace Vantor
{
    /*  All complex roots of a polynomial with real coefficients c[0..degree] (c[k] the coefficient of
        x^k), for splitting circuit transfer functions into first- and second-order sections.

        Roots at zero are split off first. While three or more roots remain, Laguerre's method finds
        one root of the current polynomial from x = 0: the iteration stops when perturbing the real
        part of the estimate by the relative tolerance u changes p(x) by at least |p(x)|, that is
        when p(x) is down in the rounding noise; u grows by 1.4142135 per step, so a root is accepted
        within a bounded number of steps. A root whose imaginary part is small against u^1.5 times
        its real part is taken as real, otherwise as a conjugate pair, and divided out of the
        polynomial (deflation, in place in c). The last one or two roots come from the closed forms.
        Roots are not polished against the undeflated polynomial.

        When an iteration runs 1000 steps from one start point, or diverges past twice the Cauchy
        bound, or meets a vanishing Laguerre denominator, it restarts from a pseudo-random real point
        in [-1, 1] (RootFinderRandom). The whole call is bounded by a budget of 1000 x degree
        Laguerre steps.

        Roots are written as (re, im) pairs: the roots at zero, then the iterated roots in the order
        found (each complex root directly followed by its exact conjugate), then the closed-form
        roots. A root with imaginary part exactly 0 is real. */

    /** The constants of the search. The double and float forms hold the same decimal values. */
    template <typename T>
    struct PolynomialRootFinding
    {
        /** The relative perturbation of the convergence test at a start point: 2^-24 x 10^-6. */
        static constexpr T initialTolerance = T (5.960464477539062e-14);

        /** Growth of that tolerance per Laguerre step (this decimal, not the exact root of 2). */
        static constexpr T toleranceGrowth = T (1.4142135);

        /** Laguerre steps from one start point before a restart. */
        static constexpr int32 stepsPerStart = 1000;

        /** Laguerre steps one call may take, per unit of the degree argument. */
        static constexpr int32 stepsPerDegree = 1000;

        /** The restart point for a draw r of 0..32767: a real point in [-1, 1]. */
        static constexpr T restartPoint (int32 r) noexcept
        {
            return T (2) * T (r) / T (32767) - T (1);
        }

        /** The squared divergence radius (2 (1 + |a0 / an|))^2 for the constant and leading
            coefficients of the current polynomial, in the evaluation order of the search. */
        static T divergenceBound (T a0, T an) noexcept
        {
            const T ratio = (a0 < T (0) ? -a0 : a0) / (an < T (0) ? -an : an);
            return (ratio + T (1)) * T (4) * (ratio + T (1));
        }
    };

    /** The restart draws: the classic portable rand() recurrence x = 1103515245 x + 12345 with
        output bits 16..30 (uniform over 0..32767), seeded with 1. Each call of the root finder owns
        one, so no lock is taken (the C library's rand() takes one and has another range) and a
        polynomial's roots come out in the same order whatever ran before. */
    class RootFinderRandom
    {
    public:
        int32 next() noexcept
        {
            state = state * 1103515245u + 12345u;
            return int32 ((state >> 16) & 0x7fffu);
        }

    private:
        uint32 state = 1;
    };

    /** Finds the roots of c[0..degree] into roots[0..2 degree - 1]. Returns the number of roots
        written, which is the effective degree (degree less the zero coefficients at the top, a NaN
        counting as non-zero), or -1 when the step budget ran out (a NaN or infinite coefficient in
        a polynomial that needs the iteration always ends so); the roots written before stay. For
        degree 0 or below nothing is written and degree is returned.

        c is working storage: when three or more roots need the iteration its entries below the
        highest non-zero coefficient are overwritten by the deflation. Allocates nothing. */
    template <typename T>
    int32 findPolynomialRoots (T* c, T* roots, int32 degree) noexcept;

    /** The roots of c[0..degree] as degree (re, im) pairs in a new array, zero where the root finder
        wrote nothing (failure, or zero coefficients at the top); null when degree is 0. c is passed
        on as it is (see findPolynomialRoots). Allocates: not for the audio thread. */
    template <typename T>
    std::unique_ptr<T[]> getPolynomialRoots (T* c, int32 degree);

    extern template int32 findPolynomialRoots<float> (float*, float*, int32) noexcept;
    extern template int32 findPolynomialRoots<double> (double*, double*, int32) noexcept;
    extern template std::unique_ptr<float[]> getPolynomialRoots<float> (float*, int32);
    extern template std::unique_ptr<double[]> getPolynomialRoots<double> (double*, int32);
}
