/*
 * Hands out shared device laws and the sets that bundle them with resistances and capacitances.
 * Each accessor holds a function-local static and returns a reference to it, so the sets can store
 * plain pointers to the laws. Sets call the law accessors while they are being initialised, which
 * creates the laws first; a law must not ask for a set in return, or initialisation would re-enter
 * itself.
 */
#include "dsp/circuits/CircuitModelSets.h"

#include <algorithm>

namespace Vantor::CircuitModels
{
    namespace C = CircuitModelConstants;

    const KorenTriodePlateCurrentModel& korenPlateLaw()
    {
        // The address stays the same for the whole run, which CathodyneStage relies on when it
        // uses law addresses in its curve key.
        static const KorenTriodePlateCurrentModel law (C::korenPlate);
        return law;
    }

    const VantorTriodePlateCurrentModel& vantorPlateLaw()
    {
        static const VantorTriodePlateCurrentModel law (C::vantorPlate);
        return law;
    }

    const QuadraticToLinearTriodeGridCurrentModel& quadraticToLinearGridLaw()
    {
        static const QuadraticToLinearTriodeGridCurrentModel law (C::quadraticToLinearGrid);
        return law;
    }

    const TriodeModelSet& korenTriodeSet()
    {
        // The values fill the struct in field order: rp, cgk, cgp, cpk. All four are doubles, so a
        // swapped pair would still compile.
        static const TriodeModelSet set { &quadraticToLinearGridLaw(), &korenPlateLaw(),
                                          C::triodePlateResistance, C::triodeCgk, C::triodeCgp, C::triodeCpk };
        return set;
    }

    const TriodeModelSet& vantorTriodeSet()
    {
        static const TriodeModelSet set { &quadraticToLinearGridLaw(), &vantorPlateLaw(),
                                          C::triodePlateResistance, C::triodeCgk, C::triodeCgp, C::triodeCpk };
        return set;
    }

    const TriodeModelSet& capacitanceFreeVantorTriodeSet()
    {
        // Both laws are the same objects as in vantorTriodeSet, so cathodyne stages with equal
        // components and tap get equal curve keys from either set; only the capacitances differ.
        static const TriodeModelSet set { &quadraticToLinearGridLaw(), &vantorPlateLaw(), C::triodePlateResistance,
                                          C::negligibleCapacitance, C::negligibleCapacitance, C::negligibleCapacitance };
        return set;
    }

    const ModifiedShichmanHodgesJFETDrainCurrentModel& jfetDrainLaw (int index)
    {
        // The first call builds all five laws, whichever index it asks for. Laws 0 and 1 have
        // equal constants but remain separate objects with different addresses.
        static const ModifiedShichmanHodgesJFETDrainCurrentModel laws[5] { ModifiedShichmanHodgesJFETDrainCurrentModel (C::jfetDrain[0]),
                                                                            ModifiedShichmanHodgesJFETDrainCurrentModel (C::jfetDrain[1]),
                                                                            ModifiedShichmanHodgesJFETDrainCurrentModel (C::jfetDrain[2]),
                                                                            ModifiedShichmanHodgesJFETDrainCurrentModel (C::jfetDrain[3]),
                                                                            ModifiedShichmanHodgesJFETDrainCurrentModel (C::jfetDrain[4]) };
        // Clamping keeps the array access in range: -1 gives law 0 and 7 gives law 4.
        return laws[std::clamp (index, 0, 4)];
    }

    const DiodeBasedJFETGateCurrentModel& diodeBasedGateLaw()
    {
        static const DiodeBasedJFETGateCurrentModel law (C::diodeBasedGate);
        return law;
    }

    const QuadraticJFETGateCurrentModel& quadraticGateLaw()
    {
        static const QuadraticJFETGateCurrentModel law (C::quadraticGate);
        return law;
    }

    const JFETModelSet& jfetModelSet (int index)
    {
        // Set k points to drain law k, and only set 0 takes the diode-based gate. The two
        // capacitances differ and are both doubles, so their order must follow the struct: gate to
        // drain, then gate to source.
        static const JFETModelSet sets[5]
        {
            { &jfetDrainLaw (0), &diodeBasedGateLaw(), C::jfetResistance, C::jfetResistance, C::jfetCapacitance1, C::jfetCapacitance2 },
            { &jfetDrainLaw (1), &quadraticGateLaw(), C::jfetResistance, C::jfetResistance, C::jfetCapacitance1, C::jfetCapacitance2 },
            { &jfetDrainLaw (2), &quadraticGateLaw(), C::jfetResistance, C::jfetResistance, C::jfetCapacitance1, C::jfetCapacitance2 },
            { &jfetDrainLaw (3), &quadraticGateLaw(), C::jfetResistance, C::jfetResistance, C::jfetCapacitance1, C::jfetCapacitance2 },
            { &jfetDrainLaw (4), &quadraticGateLaw(), C::jfetResistance, C::jfetResistance, C::jfetCapacitance1, C::jfetCapacitance2 }
        };
        return sets[std::clamp (index, 0, 4)];
    }
}
