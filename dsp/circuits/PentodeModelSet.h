#pragma once

#include "dsp/circuits/PentodeCurrentModels.h"
#include "framework/core/Uncopyable.h"

namespace Vantor
{
    /** One pentode as the stages see it: its control-grid, screen and plate laws (not owned), its
        small-signal plate resistance and its interelectrode capacitances. No stage reads cpk; it
        is kept beside the others as for a triode. */
    struct PentodeModelSet
    {
        const PentodeGridCurrentModel* gridModel;
        const PentodeScreenCurrentModel* screenModel;
        const PentodePlateCurrentModel* plateModel;
        double rp;      // plate resistance, ohm
        double cgk;     // control grid to cathode, F
        double cgp;     // control grid to plate, F
        double cpk;     // plate to cathode, F
    };

    /** The nominal constants of the seven output pentode types of the push-pull power stage. */
    namespace PentodeTypeConstants
    {
        struct Nominal
        {
            double mu, ex, kg1, kg2, kp;
            double kvb;         // V
            double rp;          // ohm
            double cgk, cgp, cpk; // F
            double gridOffset;  // V, added to both grid voltages per sample; never scaled
        };

        inline constexpr int numTypes = 7;

        inline constexpr Nominal types[numTypes]
        {
            { 11.0,  1.35,  650.0,  4200.0, 60.0,   24.0, 4700.0,  2.3e-12,  2.4e-12,  0.9e-12,   0.0 },
            { 8.7,   1.35,  1460.0, 4500.0, 48.0,   12.0, 4700.0,  2.3e-12,  2.4e-12,  0.9e-12,   0.0 },
            { 8.8,   1.35,  730.0,  4200.0, 32.0,   16.0, 4700.0,  2.3e-12,  2.4e-12,  0.9e-12, -12.0 },
            { 12.49, 1.487, 1058.5, 4500.0, 56.64,  19.4, 4700.0,  16.5e-12, 1.0e-12,  9.0e-12,   8.0 },
            { 21.29, 1.24,  401.7,  4500.0, 111.04, 17.9, 4700.0,  10.0e-12, 0.6e-12,  5.1e-12,   0.0 },
            { 12.67, 1.198, 915.0,  4500.0, 38.07,  30.2, 1000.0,  14.0e-12, 0.85e-12, 12.0e-12,  0.0 },
            { 8.45,  1.247, 642.5,  4500.0, 48.92,  20.9, 16000.0, 15.0e-12, 10.0e-12, 1.3e-12,   0.0 }
        };

        /** The control-grid law shared by every type before the per-half scaling. */
        inline constexpr double gridScale = 3.263e-4;   // A
        inline constexpr double gridSharpness = 11.99;  // 1/V
        inline constexpr double gridExponent = 1.156;
        inline constexpr double gridOffsetCurrent = 0.0; // A

        /** The two halves of a pair never match: every law constant, rp and capacitance of the
            push half is this much above nominal, the pull half's this much below. */
        inline constexpr double pushScale = 1.025;
        inline constexpr double pullScale = 0.975;
    }

    /** The laws and model sets of one pentode type, push and pull half: built from the nominal
        constants, each product with the half's scale formed in double precision (vct stays 0, the
        grid offset is not part of a law). Owns its six laws; the model sets point into it, so it
        can be neither copied nor moved. */
    class PentodeTypeLaws : private Uncopyable
    {
    public:
        /** type is clamped into 0 to 6. */
        explicit PentodeTypeLaws (int type) noexcept;

        PentodeTypeLaws (PentodeTypeLaws&&) = delete;

        const PentodeModelSet& getPushModelSet() const noexcept    { return push.modelSet; }
        const PentodeModelSet& getPullModelSet() const noexcept    { return pull.modelSet; }
        double getGridOffset() const noexcept                      { return gridOffset; }

    private:
        struct Half
        {
            Half (const PentodeTypeConstants::Nominal& nominal, double scale) noexcept;

            KorenPentodePlateCurrentModel plateLaw;
            KorenPentodeScreenCurrentModel screenLaw;
            ZoelzerPentodeGridCurrentModel gridLaw;
            PentodeModelSet modelSet;
        };

        Half push, pull;
        double gridOffset;
    };
}
