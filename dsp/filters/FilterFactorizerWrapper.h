#pragma once

#include "dsp/filters/AnalogCoefficients.h"
#include "dsp/filters/BilinearTransform.h"
#include "dsp/filters/FixedOrderPolynomial.h"
#include "dsp/filters/PolynomialRoots.h"
#include "dsp/filters/TBaseFilter.h"
#include "dsp/filters/TBilinearFilter.h"
#include "dsp/filters/TBiquadraticFilter.h"
#include "dsp/filters/TZeroOrderFilter.h"
#include "dsp/processing/ConcurrentObject.h"
#include "framework/core/Types.h"
#include "framework/core/Uncopyable.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

namespace Vantor
{
    /** Runs a circuit filter F of order N whose controls move at run time as a cascade of a gain,
        first-order and second-order sections.

        A high-order analog prototype H(s) = N(s) / D(s) is split by its roots: the zeros and poles
        are found, ordered by modulus, grouped zero with pole, and every group becomes one section
        whose analog factors are discretised by the bilinear transform at F's rate. Low-order
        sections keep the coefficient sensitivity of the direct form at bay (a sixth-order
        transposed direct form with poles from 1 rad/s to 3 Mrad/s loses most of its precision),
        and the cascade lets a moving control swap sections without disturbing the state.

        Control path (one thread): setParameter, setSampleRate and publish hand the analog
        coefficients over through a lock-free hand-over. Audio path (one thread): processSample and
        process take the newest set at their next call, factorise it again into the spare set of
        sections, carry the running histories over from the old sections to the new ones (rescaled
        to the new spread of the gain over the sections, see transferHistories), and when
        a root modulus moved by moveThreshold or more (radians per second) or the grouping changed,
        crossfade from the old cascade to the new over 10 ms. Every section is built here: the
        audio path moves pointers between two fixed lists and allocates nothing.

        Settings: pairingMode 0 groups zeros with poles by kind, 1 in order (the owners' choice),
        other values groups nothing; rootMode 0 sorts by ascending modulus, 1 descending, other
        values keep the root finder's order; transitionMode 0 carries histories over, 1 starts the
        new sections from zero, 2 carries them over but clears them when a crossfade starts;
        curveMode 0 never crossfades, 2 crossfades along c / (9 - 8 c), others linearly.

        A published set that the root finder cannot split (a non-finite coefficient, no
        convergence) or whose denominator is all zero is skipped: the current cascade keeps
        running. */
    template <typename T, typename F, int32 N>
    class FilterFactorizerWrapper : private Uncopyable
    {
    public:
        static_assert (N >= 1 && N <= 16);

        using Section = TBaseFilter<T>;
        using Coefficients = AnalogCoefficients<T, N>;
        using Factor = FixedOrderPolynomial<T, 2>;

        /** Section objects made at construction: two full sets of first-order sections, and two of
            the second-order ones that N roots can need (one per conjugate pair), so that the active
            set and a new one being built never run short. */
        static constexpr int32 firstOrderPoolSize = 2 * N;
        static constexpr int32 secondOrderPoolSize = 2 * (N / 2);

        FilterFactorizerWrapper (std::unique_ptr<F> filterToRun, int32 pairingModeToUse, int32 rootModeToUse,
                                 int32 transitionModeToUse, int32 curveModeToUse, T threshold, bool reserved = false)
            : filter (std::move (filterToRun)),
              pairingMode (pairingModeToUse),
              rootMode (rootModeToUse),
              transitionMode (transitionModeToUse),
              curveMode (curveModeToUse),
              crossfadeLength (lengthInSamples (std::ceil (double (filter->getSampleRate()) * 10.0 / 1000.0))),
              sampleRate (filter->getSampleRate()),
              moveThreshold (threshold),
              reservedFlag (reserved),
              coefficientHandOver (coefficientsOf (*filter))
        {
            for (auto& entry : pairing)
                entry = -1;

            gainSection.digitalNumerator[0] = T (1);
            activeSections[0] = &gainSection;
            standbySections[0] = &gainSection;
            factorize();
        }

        virtual ~FilterFactorizerWrapper() = default;

        //==============================================================================
        // Control path.

        /** Moves a control of a parametric F and publishes its new prototype, unless every
            coefficient stayed the same. */
        void setParameter (int32 index, float value)
        {
            T numerator0[N + 1], denominator0[N + 1];

            for (int32 i = 0; i <= N; ++i)
            {
                numerator0[i] = filter->analogNumerator[i];
                denominator0[i] = filter->analogDenominator[i];
            }

            filter->setParameter (index, value, true);

            for (int32 i = 0; i <= N; ++i)
                if (! (filter->analogNumerator[i] == numerator0[i]) || ! (filter->analogDenominator[i] == denominator0[i]))
                    return publish();
        }

        /** Sets F's rate, keeps the crossfade's duration in milliseconds (rescaling its length in
            samples) and publishes, so that the audio path rediscretises the sections at its next
            sample. Not to be called while the audio path runs. */
        void setSampleRate (float fs)
        {
            filter->setSampleRate (fs);

            const double rescaled = std::ceil (double (crossfadeLength) * 1000.0 / double (sampleRate) * double (fs) / 1000.0);
            crossfadeLength = isValidLength (rescaled) ? int32 (rescaled)
                                                       : lengthInSamples (std::ceil (double (fs) * 10.0 / 1000.0));
            sampleRate = fs;
            publish();
        }

        /** Hands F's current analog prototype to the audio path. */
        void publish()
        {
            Coefficients& spare = coefficientHandOver.getSpare();

            for (int32 i = 0; i <= N; ++i)
            {
                spare.numerator[i] = filter->analogNumerator[i];
                spare.denominator[i] = filter->analogDenominator[i];
            }

            coefficientHandOver.set (spare);
        }

        F& getFilter() noexcept                             { return *filter; }
        const F& getFilter() const noexcept                 { return *filter; }

        /** For owners that fill and publish coefficient sets themselves. */
        ConcurrentObject<Coefficients>& getCoefficientHandOver() noexcept   { return coefficientHandOver; }

        //==============================================================================
        // Audio path.

        /** Clears the histories of the active sections (not of a cascade being faded out). */
        /** Silence in both cascades, and any running crossfade ends on the new one: after a
            non-finite input the outgoing cascade would otherwise carry it on to the output. */
        void reset() noexcept
        {
            resetActiveHistory();

            for (int32 i = 0; i < standbyCount; ++i)
                standbySections[i]->resetHistory();

            crossfading = false;
            crossfadePosition = T (0);
        }

        T processSample (T x) noexcept
        {
            takePublishedSet();

            if (! crossfading)
                return runCascade (activeSections.data(), activeCount, x);

            if (crossfadePosition == T (0) && transitionMode == 2)
                resetActiveHistory();

            const T yNew = runCascade (activeSections.data(), activeCount, x);
            const T yOld = runCascade (standbySections.data(), standbyCount, x);
            const T c = curveWeight (crossfadePosition);

            const T next = crossfadePosition + T (1) / T (crossfadeLength);
            crossfadePosition = next < T (1) ? next : T (1);

            if (crossfadePosition >= T (1))
            {
                crossfading = false;
                crossfadePosition = T (0);
            }

            return yOld * (T (1) - c) + yNew * c;
        }

        /** A block through the cascade; in and out may be the same buffer. A crossfade ends only at
            a block boundary: once its weight reaches 1 the rest of the block is the new cascade. */
        void process (const T* in, T* out, int32 n) noexcept
        {
            takePublishedSet();

            if (! crossfading)
            {
                if (activeCount == 0)
                {
                    gainSection.processBlock (in, out, n);
                    return;
                }

                processSectionBlock (activeSections[0], in, out, n);

                for (int32 i = 1; i < activeCount; ++i)
                    processSectionBlock (activeSections[i], out, out, n);

                return;
            }

            if (crossfadePosition == T (0) && transitionMode == 2)
                resetActiveHistory();

            const T step = T (1) / T (crossfadeLength);

            for (int32 i = 0; i < n; ++i)
            {
                const T x = in[i];
                const T yNew = runCascade (activeSections.data(), activeCount, x);
                const T yOld = runCascade (standbySections.data(), standbyCount, x);
                const T c = curveWeight (crossfadePosition);

                out[i] = yOld * (T (1) - c) + yNew * c;

                const T next = crossfadePosition + step;
                crossfadePosition = next < T (1) ? next : T (1);
            }

            if (crossfadePosition >= T (1))
            {
                crossfading = false;
                crossfadePosition = T (0);
            }
        }

        //==============================================================================
        // Inspection (the audio path's state: read it from the audio thread or when it is idle).

        int32 getActiveCount() const noexcept               { return activeCount; }
        int32 getStandbyCount() const noexcept              { return standbyCount; }

        /** Section index of the active cascade; index 0 of an empty cascade is the gain section. */
        const Section& getActiveSection (int32 index) const noexcept    { return *activeSections[size_t (index)]; }
        const Section& getStandbySection (int32 index) const noexcept   { return *standbySections[size_t (index)]; }

        /** Entries 0..N-1: the pole each sorted zero is grouped with (-1 for none); N..2N-1: the
            same for the set built before. */
        int32 getPairing (int32 index) const noexcept       { return pairing[size_t (index)]; }

        bool isCrossfading() const noexcept                 { return crossfading; }
        T getCrossfadePosition() const noexcept             { return crossfadePosition; }
        int32 getCrossfadeLength() const noexcept           { return crossfadeLength; }

        /** The rate crossfadeLength was computed for. */
        float getSampleRate() const noexcept                { return sampleRate; }

        //==============================================================================
        /** Sets the histories of two first-order sections, run as first then second, so that from
            now on they continue the output of the second-order section old (exactly so when their
            digital transfer functions multiply to old's). first takes old's input history (times
            inputScale), second old's output history (times outputScale), and the signal between
            them, (m1, m2), solves both difference equations at the last two samples:
                m1 = bA0 x1 + bA1 x2 - aA1 m2
                y1 = bC0 m1 + bC1 m2 - aC1 y2
            whose determinant is D = bC0 aA1 - bC1. When D vanishes (second's zero cancels first's
            pole) the intermediate signal no longer reaches the output, since it enters it only
            through D m; it is then left at zero, as it is when D is lost in rounding against its
            terms or the solution is not finite, rather than filling the histories with NaN. */
        static void matchSectionStates (const Section& old, Section& first, Section& second,
                                        T inputScale = T (1), T outputScale = T (1)) noexcept
        {
            const T* bA = first.digitalNumerator;
            const T* aA = first.digitalDenominator;
            const T* bC = second.digitalNumerator;
            const T* aC = second.digitalDenominator;
            T* xhA = first.inputHistory;
            T* yhA = first.outputHistory;
            T* xhC = second.inputHistory;
            T* yhC = second.outputHistory;

            xhA[1] = old.inputHistory[1] * inputScale;
            xhA[2] = old.inputHistory[2] * inputScale;
            yhC[1] = old.outputHistory[1] * outputScale;
            yhC[2] = old.outputHistory[2] * outputScale;

            const T d = bC[0] * aA[1] - bC[1];
            const T scale = std::abs (bC[0] * aA[1]) + std::abs (bC[1]);

            T m1 = T (0);
            T m2 = T (0);

            if (std::abs (d) > scale * T (8) * std::numeric_limits<T>::epsilon())
            {
                m1 = -(bA[0] * xhA[1] * bC[1] + (bA[1] * bC[1] * xhA[2] + (-aC[1] * yhC[2] - yhC[1]) * aA[1])) / d;
                m2 = (bA[0] * bC[0] * xhA[1] + ((bA[1] * bC[0] * xhA[2] - aC[1] * yhC[2]) - yhC[1])) / d;

                if (! (std::isfinite (m1) && std::isfinite (m2)))
                {
                    m1 = T (0);
                    m2 = T (0);
                }
            }

            yhA[1] = m1;
            yhA[2] = m2;
            xhC[1] = m1;
            xhC[2] = m2;
        }

        /** Carries the histories of the old cascade over to the new one (both in processing order,
            orders 1 and 2): a section of the same order takes the first unmatched old section's
            histories; two old first-order sections in a row seed one new second-order section
            (input of the first, output of the second); one old second-order section seeds two new
            first-order ones through matchSectionStates. Where that needs the new sections in
            another order, the new list is reordered and the walk starts again; every restart moves
            a first-order section ahead of a second-order one, so there are at most
            newCount (newCount - 1) / 2 of them. Returns the number of restarts.

            Each section is a monic factor pair times a gain (its numerator's leading coefficient),
            and the gain spread over the sections changes with the set (and with the layout), so the
            signal at a point of the new cascade is the old one's there times the ratio of the
            gains accumulated up to that point. The histories are rescaled by that ratio; copied
            verbatim they would be out of scale with the signal reaching them, and a switch
            between layouts would jump by the ratio (a factor of ten and more). An identical set
            has ratio 1 exactly and continues bit for bit. */
        static int32 transferHistories (Section* const* oldSections, int32 oldCount,
                                        Section** newSections, int32 newCount) noexcept
        {
            assert (oldCount >= 0 && oldCount <= N && newCount >= 0 && newCount <= N);

            bool oldMatched[N] {};
            bool newMatched[N] {};
            int32 restarts = 0;

            const auto clearMatches = [&]
            {
                for (int32 k = 0; k < N; ++k)
                    oldMatched[k] = newMatched[k] = false;
            };

            // Ratio of the gains the new and the old cascade apply before a point (newAt and oldAt
            // sections in), or through it with the sections at those positions included.
            const auto ratio = [&] (int32 newAt, int32 oldAt, bool through)
            {
                T newGain = T (1);
                T oldGain = T (1);

                for (int32 k = 0; k < newAt + (through ? 1 : 0); ++k)
                    newGain = newGain * leadingCoefficient (*newSections[k]);

                for (int32 k = 0; k < oldAt + (through ? 1 : 0); ++k)
                    oldGain = oldGain * leadingCoefficient (*oldSections[k]);

                const T r = newGain / oldGain;
                return oldGain != T (0) && std::isfinite (r) ? r : T (1);
            };

            const auto copyScaled = [] (Section& to, const Section& inputFrom, const Section& outputFrom,
                                        T inputScale, T outputScale)
            {
                to.inputHistory[1] = inputFrom.inputHistory[1] * inputScale;
                to.inputHistory[2] = inputFrom.inputHistory[2] * inputScale;
                to.outputHistory[1] = outputFrom.outputHistory[1] * outputScale;
                to.outputHistory[2] = outputFrom.outputHistory[2] * outputScale;
            };

            int32 i = 0;

            while (i < newCount)
            {
                int32 j = 0;

                while (j < oldCount && oldMatched[j])
                    ++j;

                bool restart = false;

                if (j < oldCount && ! newMatched[i])
                {
                    Section* const a = newSections[i];
                    const Section* const b = oldSections[j];

                    if (a->order == b->order)
                    {
                        copyScaled (*a, *b, *b, ratio (i, j, false), ratio (i, j, true));
                        newMatched[i] = oldMatched[j] = true;
                    }
                    else if (a->order == 2 && b->order == 1 && j + 1 < oldCount)
                    {
                        bool merged = false;

                        for (int32 k = j + 1; k < oldCount && ! merged; ++k)
                        {
                            if (oldSections[k]->order == 1 && ! oldMatched[k])
                            {
                                copyScaled (*a, *b, *oldSections[k], ratio (i, j, false), ratio (i, k, true));
                                newMatched[i] = oldMatched[j] = oldMatched[k] = true;
                                merged = true;
                            }
                        }

                        for (int32 m = j + 1; m < oldCount && ! merged; ++m)
                        {
                            if (oldSections[m]->order == 2 && ! oldMatched[m])
                            {
                                copyScaled (*a, *oldSections[m], *oldSections[m], ratio (i, m, false), ratio (i, m, true));
                                newMatched[i] = oldMatched[m] = true;
                                merged = true;

                                if (i < newCount - 1 && newSections[i + 1]->order != a->order)
                                {
                                    newSections[i] = newSections[i + 1];
                                    newSections[i + 1] = a;
                                    restart = true;
                                }
                            }
                        }
                    }
                    else if (a->order == 1 && b->order == 2 && i + 1 < newCount)
                    {
                        for (int32 l = i + 1; l < newCount; ++l)
                        {
                            if (newSections[l]->order == 1 && ! newMatched[l])
                            {
                                // The pair's output is taken as running right after a.
                                const T outputScale = ratio (i, j, true) * leadingCoefficient (*newSections[l]);
                                matchSectionStates (*b, *a, *newSections[l], ratio (i, j, false),
                                                    std::isfinite (outputScale) ? outputScale : T (1));
                                newMatched[i] = newMatched[l] = oldMatched[j] = true;

                                if (l > i + 1)
                                {
                                    Section* const moving = newSections[l];

                                    for (int32 k = l; k > i + 1; --k)
                                        newSections[k] = newSections[k - 1];

                                    newSections[i + 1] = moving;
                                    restart = true;
                                }

                                break;
                            }
                        }
                    }
                }

                // The bound holds by the argument above; the guard only makes the loop's end
                // structural.
                if (restart && restarts < N * N)
                {
                    clearMatches();
                    ++restarts;
                    i = 0;
                    continue;
                }

                ++i;
            }

            return restarts;
        }

    private:
        void resetActiveHistory() noexcept
        {
            for (int32 i = 0; i < activeCount; ++i)
                activeSections[i]->resetHistory();
        }

        struct Root
        {
            T re = T (0);
            T im = T (0);
        };

        //==============================================================================
        static Coefficients coefficientsOf (const F& source) noexcept
        {
            Coefficients value;

            for (int32 i = 0; i <= N; ++i)
            {
                value.numerator[i] = source.analogNumerator[i];
                value.denominator[i] = source.analogDenominator[i];
            }

            return value;
        }

        static bool isValidLength (double length) noexcept
        {
            return length >= 1.0 && length <= double (std::numeric_limits<int32>::max());
        }

        /** A crossfade lasts at least one sample, also for a rate of 0 or a non-finite one. */
        static int32 lengthInSamples (double length) noexcept
        {
            return isValidLength (length) ? int32 (length) : 1;
        }

        static bool isReal (const Root& root) noexcept      { return root.im == T (0); }

        static T modulus (const Root& root) noexcept
        {
            return std::sqrt (root.re * root.re + root.im * root.im);
        }

        static int32 degreeOf (const T* c) noexcept
        {
            for (int32 k = N; k >= 1; --k)
                if (! (c[k] == T (0)))
                    return k;

            return 0;
        }

        static Factor constantFactor() noexcept
        {
            Factor factor;
            factor[0] = T (1);
            return factor;
        }

        /** s - r. */
        static Factor linearFactor (const Root& r) noexcept
        {
            Factor factor;
            factor[0] = -r.re;
            factor[1] = T (1);
            return factor;
        }

        /** The real part of (s - a)(s - b): exact for a conjugate pair or two real roots. */
        static Factor quadraticFactor (const Root& a, const Root& b) noexcept
        {
            Factor factor;
            factor[0] = a.re * b.re - a.im * b.im;
            factor[1] = -(a.re + b.re);
            factor[2] = T (1);
            return factor;
        }

        static T processSection (Section* section, T x) noexcept
        {
            // The pools hold only these final classes, so the calls bind statically.
            switch (section->order)
            {
                case 2:  return static_cast<TBiquadraticFilter<T>*> (section)->processSample (x);
                case 1:  return static_cast<TBilinearFilterExtended<T>*> (section)->processSample (x);
                default: return static_cast<TZeroOrderFilter<T>*> (section)->processSample (x);
            }
        }

        static void processSectionBlock (Section* section, const T* in, T* out, int32 n) noexcept
        {
            switch (section->order)
            {
                case 2:  static_cast<TBiquadraticFilter<T>*> (section)->processBlock (in, out, n); break;
                case 1:  static_cast<TBilinearFilterExtended<T>*> (section)->processBlock (in, out, n); break;
                default: static_cast<TZeroOrderFilter<T>*> (section)->processBlock (in, out, n); break;
            }
        }

        T runCascade (Section* const* sections, int32 count, T x) noexcept
        {
            if (count == 0)
                return gainSection.processSample (x);

            T y = x;

            for (int32 i = 0; i < count; ++i)
                y = processSection (sections[i], y);

            return y;
        }

        T curveWeight (T p) const noexcept
        {
            return curveMode == 2 ? p / (p * T (-8) + T (9)) : p;
        }

        void takePublishedSet() noexcept
        {
            if (! crossfading && coefficientHandOver.update())
                refactorize();
        }

        //==============================================================================
        // Factorisation.

        /** Copies the set into the working polynomials, finds and orders their roots. False when
            the set cannot be split: a coefficient is not finite, the denominator is all zero, or
            the root finder ran out of steps. */
        bool findRoots (const Coefficients& value, Root* zeros, Root* poles, int32& dZ, int32& dP) noexcept
        {
            bool anyPole = false;

            for (int32 i = 0; i <= N; ++i)
            {
                numerator[i] = value.numerator[i];
                denominator[i] = value.denominator[i];

                if (! (std::isfinite (numerator[i]) && std::isfinite (denominator[i])))
                    return false;

                anyPole = anyPole || denominator[i] != T (0);
            }

            if (! anyPole)
                return false;

            dZ = degreeOf (numerator.coefficients);
            dP = degreeOf (denominator.coefficients);

            for (int32 i = 0; i < N; ++i)
                zeros[i] = poles[i] = Root();

            T found[2 * N];
            T scaled[N + 1];

            if (dZ >= 1)
            {
                normalisedCopy (numerator.coefficients, dZ, scaled);

                if (findPolynomialRoots (scaled, found, dZ) != dZ)
                    return false;

                for (int32 i = 0; i < dZ; ++i)
                    zeros[i] = { found[2 * i], found[2 * i + 1] };
            }

            if (dP >= 1)
            {
                normalisedCopy (denominator.coefficients, dP, scaled);

                if (findPolynomialRoots (scaled, found, dP) != dP)
                    return false;

                for (int32 i = 0; i < dP; ++i)
                    poles[i] = { found[2 * i], found[2 * i + 1] };
            }

            sortRoots (zeros, dZ);
            sortRoots (poles, dP);
            return true;
        }

        /** c[0..degree] scaled by the power of two that brings its lowest non-zero coefficient
            into [1, 2): the roots stay exactly the same, and the root finder works on the values
            circuit formulas give (a unit constant term). A prototype normalised otherwise, say to a
            monic denominator with a constant term of 1e14, would overflow the squared moduli of the
            Laguerre step in single precision. Circuit prototypes with a constant term in [1, 2)
            pass unchanged. */
        static void normalisedCopy (const T* c, int32 degree, T* scaled) noexcept
        {
            int32 lowest = 0;

            while (lowest < degree && c[lowest] == T (0))
                ++lowest;

            int exponent = 0;
            std::frexp (c[lowest], &exponent);
            const int32 shift = 1 - exponent;

            for (int32 i = 0; i <= degree; ++i)
                scaled[i] = std::ldexp (c[i], shift);
        }

        /** Adjacent exchanges of neighbours strictly out of order until a pass exchanges nothing:
            equal moduli keep their order, so a conjugate pair stays adjacent. */
        void sortRoots (Root* roots, int32 count) const noexcept
        {
            if ((rootMode != 0 && rootMode != 1) || count < 2)
                return;

            for (bool exchanged = true; exchanged;)
            {
                exchanged = false;

                for (int32 i = 0; i + 1 < count; ++i)
                {
                    const T a = modulus (roots[i]);
                    const T b = modulus (roots[i + 1]);

                    if (rootMode == 0 ? a > b : a < b)
                    {
                        const Root r = roots[i];
                        roots[i] = roots[i + 1];
                        roots[i + 1] = r;
                        exchanged = true;
                    }
                }
            }
        }

        void pairRoots (const Root* zeros, const Root* poles, int32 dZ, int32 dP) noexcept
        {
            if (pairingMode == 1)
                pairByOrder (zeros, poles, dZ, dP);
            else if (pairingMode == 0)
                pairByKind (zeros, poles, dZ, dP);
        }

        void beginPairing (int32 dZ) noexcept
        {
            for (int32 i = 0; i < N; ++i)
                pairing[size_t (N + i)] = pairing[size_t (i)];

            for (int32 i = dZ; i < N; ++i)
                pairing[size_t (i)] = -1;
        }

        void setPair (int32 zero, int32 pole, bool* zeroTaken, bool* poleTaken) noexcept
        {
            pairing[size_t (zero)] = pole;
            zeroTaken[zero] = true;
            poleTaken[pole] = true;
        }

        /** Every zero still free, in order, takes the first free pole. */
        void pairRemainingZeros (int32 dZ, int32 dP, bool* zeroTaken, bool* poleTaken) noexcept
        {
            for (int32 k = 0; k < dZ; ++k)
            {
                if (zeroTaken[k])
                    continue;

                for (int32 l = 0; l < dP; ++l)
                {
                    if (! poleTaken[l])
                    {
                        setPair (k, l, zeroTaken, poleTaken);
                        break;
                    }
                }
            }
        }

        /** Mode 0: a complex zero pair takes the first two free poles of one kind (two real or a
            conjugate pair); a real zero takes the first free real pole, unless a free conjugate
            pole pair comes first and the next zero is real and free too, when both join that pair. */
        void pairByKind (const Root* zeros, const Root* poles, int32 dZ, int32 dP) noexcept
        {
            beginPairing (dZ);

            bool zeroTaken[N] {};
            bool poleTaken[N] {};
            int32 i = 0;

            while (i < dZ)
            {
                if (! isReal (zeros[i]))
                {
                    int32 j = 0;

                    while (j + 1 < dP && ! (! poleTaken[j] && ! poleTaken[j + 1] && isReal (poles[j]) == isReal (poles[j + 1])))
                        ++j;

                    if (j + 1 < dP && i + 1 < dZ)
                    {
                        setPair (i, j, zeroTaken, poleTaken);
                        setPair (i + 1, j + 1, zeroTaken, poleTaken);
                        i += 2;
                    }
                    else
                    {
                        i += 1;
                    }

                    continue;
                }

                bool tookTwo = false;

                for (int32 j = 0; j < dP; ++j)
                {
                    if (! isReal (poles[j]))
                    {
                        if (i + 1 < dZ && ! poleTaken[j] && j + 1 < dP && isReal (zeros[i + 1]) && ! zeroTaken[i + 1])
                        {
                            setPair (i, j, zeroTaken, poleTaken);
                            setPair (i + 1, j + 1, zeroTaken, poleTaken);
                            tookTwo = true;
                            break;
                        }
                    }
                    else if (! poleTaken[j])
                    {
                        setPair (i, j, zeroTaken, poleTaken);
                        break;
                    }
                }

                i += tookTwo ? 2 : 1;
            }

            pairRemainingZeros (dZ, dP, zeroTaken, poleTaken);
        }

        /** Mode 1: each free zero in order takes the first free pole; a group of two is completed
            with the next fitting root (a complex zero pair over a real pole takes the next free
            real pole too, or else the first free conjugate pole pair; a real zero over a conjugate
            pole pair brings the first other free real zero along). */
        void pairByOrder (const Root* zeros, const Root* poles, int32 dZ, int32 dP) noexcept
        {
            beginPairing (dZ);

            bool zeroTaken[N] {};
            bool poleTaken[N] {};
            int32 r = 0;

            while (r < dZ)
            {
                int32 q = 0;

                while (q < dP && poleTaken[q])
                    ++q;

                if (q < dP)
                {
                    if (! isReal (zeros[r]))
                    {
                        if (! isReal (poles[q]))
                        {
                            if (r + 1 < dZ && q + 1 < dP)
                            {
                                setPair (r, q, zeroTaken, poleTaken);
                                setPair (r + 1, q + 1, zeroTaken, poleTaken);
                            }
                        }
                        else
                        {
                            int32 partner = 0;

                            while (partner < dP && (partner == q || ! isReal (poles[partner]) || poleTaken[partner]))
                                ++partner;

                            if (partner < dP)
                            {
                                if (r + 1 < dZ)
                                {
                                    setPair (r, q, zeroTaken, poleTaken);
                                    setPair (r + 1, partner, zeroTaken, poleTaken);
                                }
                            }
                            else
                            {
                                int32 j = 0;

                                while (j + 1 < dP && (isReal (poles[j]) || poleTaken[j]))
                                    ++j;

                                if (j + 1 < dP && r + 1 < dZ)
                                {
                                    setPair (r, j, zeroTaken, poleTaken);
                                    setPair (r + 1, j + 1, zeroTaken, poleTaken);
                                }
                            }
                        }
                    }
                    else if (! isReal (poles[q]))
                    {
                        int32 partner = 0;

                        while (partner < dZ && (partner == r || ! isReal (zeros[partner]) || zeroTaken[partner]))
                            ++partner;

                        if (partner < dZ && q + 1 < dP)
                        {
                            setPair (r, q, zeroTaken, poleTaken);
                            setPair (partner, q + 1, zeroTaken, poleTaken);
                        }
                    }
                    else
                    {
                        setPair (r, q, zeroTaken, poleTaken);
                    }
                }

                ++r;

                while (r < dZ && zeroTaken[r])
                    ++r;
            }

            pairRemainingZeros (dZ, dP, zeroTaken, poleTaken);
        }

        int32 firstZeroPairedWith (int32 pole, int32 dZ) const noexcept
        {
            for (int32 k = 0; k < dZ; ++k)
                if (pairing[size_t (k)] == pole)
                    return k;

            return -1;
        }

        /** Walks the poles in order, each free pole starting one section with the zeros grouped with
            it; writes the factors when given arrays and returns the number of sections. A
            conjugate pole pair makes a second-order section; so does a real pole whose zero is
            complex, together with the real pole of that zero's conjugate. Zeros that cannot be
            placed (no pole, or a partner missing) take no part. */
        int32 walkPoleGroups (const Root* zeros, const Root* poles, int32 dZ, int32 dP,
                              Factor* numFactors, Factor* denFactors) const noexcept
        {
            bool poleTaken[N] {};
            int32 count = 0;

            for (int32 i = 0; i < dP; ++i)
            {
                if (poleTaken[i])
                    continue;

                const int32 k = firstZeroPairedWith (i, dZ);
                Factor num = constantFactor();
                Factor den;

                if (! isReal (poles[i]) && i + 1 < dP)
                {
                    den = quadraticFactor (poles[i], poles[i + 1]);
                    poleTaken[i] = poleTaken[i + 1] = true;

                    if (k >= 0)
                    {
                        const int32 m = firstZeroPairedWith (i + 1, dZ);

                        if (m >= 0)
                            num = quadraticFactor (zeros[k], zeros[m]);
                        else if (isReal (zeros[k]))
                            num = linearFactor (zeros[k]);
                    }
                }
                else
                {
                    den = linearFactor (poles[i]);
                    poleTaken[i] = true;

                    if (k >= 0 && isReal (zeros[k]))
                    {
                        num = linearFactor (zeros[k]);
                    }
                    else if (k >= 0)
                    {
                        int32 conjugate = -1;

                        for (int32 c = 0; c < dZ; ++c)
                            if (zeros[c].re == zeros[k].re && zeros[c].im == -zeros[k].im)
                                conjugate = c;

                        const int32 other = conjugate >= 0 ? pairing[size_t (conjugate)] : -1;

                        if (other >= 0 && other < dP && other != i && ! poleTaken[other] && isReal (poles[other]))
                        {
                            num = quadraticFactor (zeros[k], zeros[conjugate]);
                            den = quadraticFactor (poles[i], poles[other]);
                            poleTaken[other] = true;
                        }
                    }
                }

                if (numFactors != nullptr)
                {
                    numFactors[count] = num;
                    denFactors[count] = den;
                }

                ++count;
            }

            return count;
        }

        int32 countSections (const Root* zeros, const Root* poles, int32 dZ, int32 dP) const noexcept
        {
            return walkPoleGroups (zeros, poles, dZ, dP, nullptr, nullptr);
        }

        void buildSectionFactors (Factor* numFactors, Factor* denFactors, const Root* zeros, const Root* poles,
                                  int32 dZ, int32 dP) const noexcept
        {
            walkPoleGroups (zeros, poles, dZ, dP, numFactors, denFactors);
        }

        bool isActive (const Section* section) const noexcept
        {
            for (int32 i = 0; i < activeCount; ++i)
                if (activeSections[size_t (i)] == section)
                    return true;

            return false;
        }

        bool isInStandby (const Section* section, int32 count) const noexcept
        {
            for (int32 i = 0; i < count; ++i)
                if (standbySections[size_t (i)] == section)
                    return true;

            return false;
        }

        template <typename Pool>
        Section* takeFreeSection (Pool& pool, int32 takenSoFar) noexcept
        {
            for (auto& section : pool)
                if (! isActive (&section) && ! isInStandby (&section, takenSoFar))
                    return &section;

            return nullptr;
        }

        static int32 usedLength (const Factor& factor) noexcept
        {
            return factor[2] != T (0) ? 3 : (factor[1] != T (0) ? 2 : 1);
        }

        /** Puts each factor pair into a free section of its order (free: neither active nor taken
            for this set), cleared, into the standby list. */
        void assignSections (const Factor* numFactors, const Factor* denFactors, int32 count) noexcept
        {
            for (auto& entry : standbySections)
                entry = nullptr;

            int32 assigned = 0;

            for (int32 l = 0; l < count; ++l)
            {
                Section* section = denFactors[l][2] != T (0) ? takeFreeSection (secondOrderSections, l)
                                                              : takeFreeSection (firstOrderSections, l);

                // The pools hold two full sets; running short would mean more sections than poles.
                assert (section != nullptr);

                if (section == nullptr)
                    break;

                section->clearCoefficients();
                section->resetHistory();

                const int32 numeratorLength = std::min (usedLength (numFactors[l]), section->order + 1);
                const int32 denominatorLength = std::min (usedLength (denFactors[l]), section->order + 1);

                for (int32 i = 0; i < numeratorLength; ++i)
                    section->analogNumerator[i] = numFactors[l][i];

                for (int32 i = 0; i < denominatorLength; ++i)
                    section->analogDenominator[i] = denFactors[l][i];

                standbySections[size_t (l)] = section;
                ++assigned;
            }

            standbyCount = assigned;
        }

        static T leadingCoefficient (const Section& section) noexcept
        {
            for (int32 i = section.order; i > 0; --i)
                if (section.analogNumerator[i] != T (0))
                    return section.analogNumerator[i];

            return section.analogNumerator[0];
        }

        /** Normalises every section to a peak gain near 1, then spreads the gain still missing
            from the cascade over the sections in proportion to their order (the sign goes to the
            first), and discretises each at F's rate. */
        void scaleAndDiscretiseSections (Section* const* sections, int32 count, int32 dZ, int32 dP) noexcept
        {
            for (int32 s = 0; s < count; ++s)
            {
                Section& section = *sections[s];
                const T inverse = T (1) / section.getPeakGain();

                for (int32 i = 0; i <= section.order; ++i)
                    section.analogNumerator[i] = section.analogNumerator[i] * inverse;
            }

            T a = T (1);
            T b = T (1);

            for (int32 s = 0; s < count; ++s)
            {
                a = a * leadingCoefficient (*sections[s]);
                b = b * sections[s]->analogDenominator[sections[s]->order];
            }

            const T e = (numerator[dZ] / a) / (denominator[dP] / b);
            const T u = std::pow (std::abs (e), T (1) / T (dP));
            const float rate = filter->getSampleRate();

            for (int32 s = 0; s < count; ++s)
            {
                Section& section = *sections[s];
                T k = T (std::pow (double (u), double (section.order)));

                if (e < T (0) && s == 0)
                    k = -k;

                for (int32 i = 0; i <= section.order; ++i)
                    section.analogNumerator[i] = section.analogNumerator[i] * k;

                bilinearTransform (rate, section.analogDenominator, section.analogNumerator,
                                   section.digitalDenominator, section.digitalNumerator, section.order);
            }
        }

        /** Builds the sections of the set into the standby list. */
        void buildStandbySet (const Root* zeros, const Root* poles, int32 dZ, int32 dP) noexcept
        {
            Factor numFactors[N];
            Factor denFactors[N];

            const int32 count = countSections (zeros, poles, dZ, dP);
            assert (count <= N);
            buildSectionFactors (numFactors, denFactors, zeros, poles, dZ, dP);
            assignSections (numFactors, denFactors, count);
            scaleAndDiscretiseSections (standbySections.data(), standbyCount, dZ, dP);
        }

        /** Makes the standby set the active one; a set without sections runs as the gain section. */
        void swapSets (const Coefficients& value) noexcept
        {
            std::swap (activeSections, standbySections);
            std::swap (activeCount, standbyCount);

            if (activeCount == 0)
            {
                gainSection.digitalNumerator[0] = value.numerator[0] / value.denominator[0];
                activeSections[0] = &gainSection;
            }
        }

        /** The set present at construction. One that cannot be split leaves a silent gain section. */
        void factorize() noexcept
        {
            const Coefficients& value = coefficientHandOver.get();
            Root zeros[N], poles[N];
            int32 dZ = 0, dP = 0;

            if (! findRoots (value, zeros, poles, dZ, dP))
            {
                gainSection.digitalNumerator[0] = T (0);
                return;
            }

            for (int32 i = 0; i < dZ; ++i)
                zeroMagnitudes[size_t (i)] = modulus (zeros[i]);

            for (int32 i = 0; i < dP; ++i)
                poleMagnitudes[size_t (i)] = modulus (poles[i]);

            pairRoots (zeros, poles, dZ, dP);
            buildStandbySet (zeros, poles, dZ, dP);
            swapSets (value);
        }

        /** Largest change of the sorted root moduli since the last set; stores the new ones. */
        static T measureMovement (std::array<T, N>& magnitudes, const Root* roots, int32 degree) noexcept
        {
            T largest = T (0);

            for (int32 i = 0; i < degree; ++i)
            {
                const T now = modulus (roots[i]);
                const T move = std::abs (magnitudes[size_t (i)] - now);
                magnitudes[size_t (i)] = now;

                if (move > largest)
                    largest = move;
            }

            return largest;
        }

        /** The audio path's factorisation of the set just taken (see the class comment). */
        void refactorize() noexcept
        {
            const Coefficients& value = coefficientHandOver.get();
            Root zeros[N], poles[N];
            int32 dZ = 0, dP = 0;

            if (! findRoots (value, zeros, poles, dZ, dP))
                return;

            const T zeroMove = measureMovement (zeroMagnitudes, zeros, dZ);

            if (curveMode != 0 && zeroMove >= moveThreshold)
                crossfading = true;

            const T poleMove = measureMovement (poleMagnitudes, poles, dP);

            if (curveMode != 0 && poleMove >= moveThreshold)
                crossfading = true;

            pairRoots (zeros, poles, dZ, dP);

            for (int32 i = 0; i < N; ++i)
                if (pairing[size_t (i)] != pairing[size_t (N + i)] && curveMode != 0)
                    crossfading = true;

            buildStandbySet (zeros, poles, dZ, dP);

            if (transitionMode != 1)
                transferHistories (activeSections.data(), activeCount, standbySections.data(), standbyCount);

            swapSets (value);
        }

        //==============================================================================
        std::unique_ptr<F> filter;
        TZeroOrderFilter<T> gainSection;
        std::array<TBilinearFilterExtended<T>, size_t (firstOrderPoolSize)> firstOrderSections;
        std::array<TBiquadraticFilter<T>, size_t (secondOrderPoolSize)> secondOrderSections;
        int32 activeCount = 0;
        int32 standbyCount = 0;
        std::array<Section*, size_t (N)> activeSections {};
        std::array<Section*, size_t (N)> standbySections {};
        FixedOrderPolynomial<T, N> numerator;
        FixedOrderPolynomial<T, N> denominator;
        std::array<int32, size_t (2 * N)> pairing {};
        std::array<T, size_t (N)> zeroMagnitudes {};
        std::array<T, size_t (N)> poleMagnitudes {};
        bool crossfading = false;
        int32 pairingMode;
        int32 rootMode;
        int32 transitionMode;
        int32 curveMode;
        int32 crossfadeLength;
        float sampleRate;
        T moveThreshold;
        T crossfadePosition = T (0);
        bool reservedFlag;
        ConcurrentObject<Coefficients> coefficientHandOver;
    };
}
