/*
 * Builds the four-lane triode and JFET model sets from the scalar constants and hands them out by
 * reference. Each set accessor calls the law accessors for the pointers it stores, so a law is
 * finished before the set that points to it and, as statics are destroyed in reverse order,
 * outlives it. Both JFET sets share one gate law and one lane record and differ only in their
 * drain laws.
 */
#include "dsp/circuits/VectorizedCircuitModelSets.h"

#include "dsp/circuits/CircuitModelSets.h"

namespace Vantor::CircuitModels
{
    namespace C = CircuitModelConstants;

    namespace
    {
        template <typename Record>
        constexpr std::array<Record, 4> inAllLanes (const Record& r) noexcept    { return { r, r, r, r }; }

        const VectorizedVantorTriodePlateCurrentModel<float, 1>& vectorizedVantorPlateLaw()
        {
            // The first call constructs the law, concurrent first calls wait for it, and later
            // calls return the same object, so a set can keep its address.
            static const VectorizedVantorTriodePlateCurrentModel<float, 1> law (inAllLanes (C::vantorPlate));
            return law;
        }

        const VectorizedQuadraticToLinearTriodeGridCurrentModel<float, 1>& vectorizedQuadraticToLinearGridLaw()
        {
            static const VectorizedQuadraticToLinearTriodeGridCurrentModel<float, 1> law (inAllLanes (C::quadraticToLinearGrid));
            return law;
        }

        const VectorizedDiodeBasedJFETGateCurrentModel<float, 1>& vectorizedDiodeBasedGateLaw()
        {
            static const VectorizedDiodeBasedJFETGateCurrentModel<float, 1> law (inAllLanes (C::diodeBasedGate));
            return law;
        }

        const VectorizedModifiedShichmanHodgesJFETDrainCurrentModel<float, 1>& vectorizedDrainLawA()
        {
            static const VectorizedModifiedShichmanHodgesJFETDrainCurrentModel<float, 1> law ({ C::jfetDrain[1], C::jfetDrain[2],
                                                                                               C::jfetDrain[3], C::jfetDrain[4] });
            return law;
        }

        const VectorizedModifiedShichmanHodgesJFETDrainCurrentModel<float, 1>& vectorizedDrainLawB()
        {
            // Entries 2, 3 and 4 fill only three lanes; the last lane repeats entry 4 because the
            // law takes exactly four records.
            static const VectorizedModifiedShichmanHodgesJFETDrainCurrentModel<float, 1> law ({ C::jfetDrain[2], C::jfetDrain[3],
                                                                                               C::jfetDrain[4], C::jfetDrain[4] });
            return law;
        }

        constexpr VectorizedJFETModelSet::Lane jfetLane { C::jfetResistance, C::jfetResistance, C::jfetCapacitance1, C::jfetCapacitance2 };
    }

    const VectorizedTriodeModelSet& vectorizedVantorTriodeSet()
    {
        // The initialisers are positional. The four fields of Lane are all double, so swapping rp
        // with a capacitance would still compile.
        static const VectorizedTriodeModelSet set { &vectorizedQuadraticToLinearGridLaw(), &vectorizedVantorPlateLaw(),
                                                    inAllLanes (VectorizedTriodeModelSet::Lane { C::triodePlateResistance, C::negligibleCapacitance,
                                                                                                 C::negligibleCapacitance, C::negligibleCapacitance }) };
        return set;
    }

    const VectorizedJFETModelSet& vectorizedJFETSetA()
    {
        static const VectorizedJFETModelSet set { &vectorizedDrainLawA(), &vectorizedDiodeBasedGateLaw(), inAllLanes (jfetLane) };
        return set;
    }

    const VectorizedJFETModelSet& vectorizedJFETSetB()
    {
        static const VectorizedJFETModelSet set { &vectorizedDrainLawB(), &vectorizedDiodeBasedGateLaw(), inAllLanes (jfetLane) };
        return set;
    }
}
