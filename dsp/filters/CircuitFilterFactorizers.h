#pragma once

#include "dsp/filters/FilterFactorizerWrapper.h"
#include "dsp/filters/ParametricIIRFilter.h"
#include "dsp/filters/TDFII.h"

#include <memory>
#include <type_traits>

namespace Vantor
{
    /** The settings every amplifier and pedal model runs its moving circuit filters with: roots
        sorted by ascending modulus and grouped in pole order, histories carried over on every
        switch, and a linear 10 ms crossfade once a root modulus moves by 1000 rad/s or more or the
        grouping changes. */
    struct CircuitFactorizerSettings
    {
        enum PairingMode : int32    { pairByKind = 0, pairInPoleOrder = 1 };
        enum RootMode : int32       { ascendingModulus = 0, descendingModulus = 1 };
        enum TransitionMode : int32 { carryHistories = 0, freshHistories = 1, carryAndClearOnCrossfade = 2 };
        enum CurveMode : int32      { noCrossfade = 0, linearCrossfade = 1, concaveCrossfade = 2 };

        static constexpr int32 pairingMode = pairInPoleOrder;
        static constexpr int32 rootMode = ascendingModulus;
        static constexpr int32 transitionMode = carryHistories;
        static constexpr int32 curveMode = linearCrossfade;
        static constexpr double moveThreshold = 1000.0;     // rad/s of the analog prototype
        static constexpr bool optionFlag = false;
    };

    /** The sixth-order networks (tone stacks, a linearised power amplifier) with P controls, and
        the third-order tone stack with its two controls, run as section cascades. The owner holds
        the concrete circuit filter through its parametric base. */
    template <int32 P>
    using SixthOrderCircuitFactorizer = FilterFactorizerWrapper<double, ParametricIIRFilter<double, 6, P, TDFII, 0>, 6>;

    using ThirdOrderCircuitFactorizer = FilterFactorizerWrapper<double, ParametricIIRFilter<double, 3, 2, TDFII, 0>, 3>;

    /** A factorizer of the filter's order over the filter's parametric base, built with the
        models' settings. The filter is taken over. */
    template <int32 N, int32 P>
    std::unique_ptr<FilterFactorizerWrapper<double, ParametricIIRFilter<double, N, P, TDFII, 0>, N>>
        makeCircuitFactorizer (std::unique_ptr<ParametricIIRFilter<double, N, P, TDFII, 0>> filter)
    {
        using S = CircuitFactorizerSettings;
        return std::make_unique<FilterFactorizerWrapper<double, ParametricIIRFilter<double, N, P, TDFII, 0>, N>> (
            std::move (filter), S::pairingMode, S::rootMode, S::transitionMode, S::curveMode, S::moveThreshold, S::optionFlag);
    }

    /** Deduces N and P from a concrete circuit filter. */
    template <typename Concrete>
    auto makeCircuitFactorizer (std::unique_ptr<Concrete> filter)
        requires (! std::is_same_v<Concrete, ParametricIIRFilter<double, Concrete::order, Concrete::numParameters, TDFII, 0>>)
    {
        return makeCircuitFactorizer<Concrete::order, Concrete::numParameters> (
            std::unique_ptr<ParametricIIRFilter<double, Concrete::order, Concrete::numParameters, TDFII, 0>> (std::move (filter)));
    }

    // Built once in the library.
    extern template class IIRFilter<double, 1, TDFII, 0>;
    extern template class IIRFilter<double, 6, TDFII, 0>;
    extern template class FilterFactorizerWrapper<double, ParametricIIRFilter<double, 6, 2, TDFII, 0>, 6>;
    extern template class FilterFactorizerWrapper<double, ParametricIIRFilter<double, 6, 5, TDFII, 0>, 6>;
    extern template class FilterFactorizerWrapper<double, ParametricIIRFilter<double, 6, 6, TDFII, 0>, 6>;
    extern template class FilterFactorizerWrapper<double, ParametricIIRFilter<double, 3, 2, TDFII, 0>, 3>;
}
