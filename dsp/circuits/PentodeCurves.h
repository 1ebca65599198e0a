#pragma once

#include "dsp/circuits/PushPullPentodeStages.h"

#include <span>
#include <vector>

namespace Vantor
{
    /** The amplifier models whose output stages carry stored pentode curves. */
    enum class PentodeCurveModel
    {
        evh5150III,
        peavey5150,
        voxAC30
    };

    /** The grid-voltage axis of one half's curves, in whole volts. */
    struct PentodeCurveLimits
    {
        double lower, upper;    // V
    };

    /** The curves of one half: the swept tables and the shared transfer curves built from them. */
    struct PentodeHalfCurves
    {
        PentodeCurveTables tables;
        SharedTransferCurve outputCurve, screenCurrentCurve, gridCurrentCurve;
    };

    /** Both halves of one pentode type. */
    struct PentodeTypeCurves
    {
        int type;
        PentodeHalfCurves push, pull;
    };

    /** The stored curves of one amplifier model's output stage: every type the model can select,
        swept for the circuit values the model builds its output stage with. */
    struct PentodeCurveSet
    {
        PentodeCurveModel model;
        std::vector<PentodeTypeCurves> types;

        /** Installs the shared curves into the power stage, type by type and within a type push
            grid-current, pull grid-current, push screen-current, pull screen-current, push output,
            pull output. Priming is left to the caller. Not while audio runs. */
        void installInto (ParametricPushPullPentodeCoupledStages& powerStage) const;

        const PentodeTypeCurves* findType (int type) const noexcept;
    };

    /** Where the output-stage curves of each amplifier model come from.

        The curves are the results of the pentode stage's own DC sweep, not data: they are
        computed on first use, once per process (thread-safely; some 50 ms for a high-gain model's
        six halves), and shared read-only by every power stage of that model afterwards.

        The axis of each half is fixed here. Its lower end is where the downward cut-off search
        lands. Its upper end is where the grid law's exponential overflows and the solve turns
        NaN, which depends on rounding and can come out a volt later on one machine than on
        another; the stored axis ends at the earlier of the two, so every curve is the same
        everywhere. */
    namespace PentodeCurves
    {
        /** The circuit values of the model's output stage (both halves alike). */
        PushPullPentodeStageComponents getComponents (PentodeCurveModel model) noexcept;

        /** The types the model selects: EVH5150III and Peavey5150 0 to 2, VoxAC30 4. */
        std::span<const int> getTypes (PentodeCurveModel model) noexcept;

        /** The stored axis of one half, or nullptr for a type the model does not use. */
        const PentodeCurveLimits* getLimits (PentodeCurveModel model, int type, bool pushHalf) noexcept;

        /** The model's curves, computed on the first call. */
        const PentodeCurveSet& get (PentodeCurveModel model);

        /** Sweeps the model's curves anew (what get does once). */
        PentodeCurveSet compute (PentodeCurveModel model);
    }
}
