/*
 * Joins pentode stages into push-pull pairs and keeps one complete pair for each selectable tube
 * type, so that changing type only changes an index. The pairs are built with their laws up front,
 * and their DC blockers are then primed with the idle plate difference read from the output
 * curves. Bias values and the selected type are atomics that the setters store; priming combines
 * the bias values into one grid voltage per half. Rate changes and resets go to every pair,
 * selected or not.
 */
#include "dsp/circuits/PushPullPentodeStages.h"

#include <algorithm>
#include <cmath>

namespace Vantor
{
    BasePentodeCoupledStages::BasePentodeCoupledStages (const PushPullPentodeStageComponents& c, double sampleRate) noexcept
        : components (c)
    {
        // The qualified call keeps to this class's version; the stages of a derived pair do not
        // exist yet at this point.
        BasePentodeCoupledStages::setSampleRate (sampleRate);
        dcBlocker.setCutoff (10.0);
    }

    void BasePentodeCoupledStages::setSampleRate (double newRate) noexcept
    {
        fs = newRate;
        invFs = 1.0 / newRate;
        dcBlocker.setSampleRate (newRate);
    }

    void BasePentodeCoupledStages::reset() noexcept
    {
        // The pair's own blocker goes back to its stored state first, then resetStages() handles
        // what the derived class owns.
        dcBlocker.resetToStoredState();
        resetStages();
    }

    void BasePentodeCoupledStages::storeState() noexcept
    {
        // Stores the state of the pair's blocker only; the blockers inside the two stages are not
        // touched.
        dcBlocker.storeState();
    }

    //==============================================================================
    PushPullPentodeCoupledStages::PushPullPentodeCoupledStages (const PushPullPentodeStageComponents& c,
                                                                const PentodeModelSet& pushSet, const PentodeModelSet& pullSet,
                                                                double sampleRate, bool computeCurves)
        : BasePentodeCoupledStages (c, sampleRate),
          pushStage (std::make_unique<PushPullPentodeStage> (pushSet, c.push, sampleRate, computeCurves)),
          pullStage (std::make_unique<PushPullPentodeStage> (pullSet, c.pull, sampleRate, computeCurves))
    {
    }

    void PushPullPentodeCoupledStages::setSampleRate (double newRate) noexcept
    {
        // Three blockers follow the rate: the pair's own and one in each stage.
        BasePentodeCoupledStages::setSampleRate (newRate);
        pushStage->setSampleRate (newRate);
        pullStage->setSampleRate (newRate);
    }

    void PushPullPentodeCoupledStages::resetStages() noexcept
    {
        pushStage->reset();
        pullStage->reset();
    }

    bool PushPullPentodeCoupledStages::hasOutputCurves() const noexcept
    {
        return pushStage->getOutputCurve() != nullptr && pullStage->getOutputCurve() != nullptr;
    }

    bool PushPullPentodeCoupledStages::hasCurves() const noexcept
    {
        // Stricter than hasOutputCurves(), as screen-current curves are needed too. Grid-current
        // curves are not asked for, because a sweep without grid current installs none.
        return hasOutputCurves() && pushStage->getScreenCurrentCurve() != nullptr
               && pullStage->getScreenCurrentCurve() != nullptr;
    }

    void PushPullPentodeCoupledStages::primeStages (double pushGrid, double pullGrid) noexcept
    {
        // Both output curves are dereferenced below, so a pair lacking either one is left as it
        // is.
        if (! hasOutputCurves())
            return;

        // The halves may differ in their constants, so their idle plate voltages need not cancel.
        // The blocker therefore starts from push minus pull at the given grid voltages instead of
        // from zero.
        dcBlocker.setState (pushStage->getOutputCurve()->evaluate (pushGrid) - pullStage->getOutputCurve()->evaluate (pullGrid),
                            0.0, true);
    }

    //==============================================================================
    ParametricPushPullPentodeCoupledStages::ParametricPushPullPentodeCoupledStages (const PushPullPentodeStageComponents& c,
                                                                                    int initialType, double initialMainBias,
                                                                                    double inputGainOfPull, double sampleRate,
                                                                                    bool computeCurves)
        : fs (sampleRate),
          mainBias (initialMainBias),
          pullInputGain (inputGainOfPull),
          pentodeType (std::clamp (initialType, 0, numTypes - 1))
    {
        for (int type = 0; type < numTypes; ++type)
        {
            const auto t = size_t (type);
            // The laws come before the stages, whose constructors already solve with them and keep
            // pointers to their model sets. The laws must therefore stay in place as long as the
            // stages exist.
            laws[t] = std::make_unique<PentodeTypeLaws> (type);
            typeGridOffsets[t] = laws[t]->getGridOffset();
            stages[t] = std::make_unique<PushPullPentodeCoupledStages> (c, laws[t]->getPushModelSet(), laws[t]->getPullModelSet(),
                                                                         sampleRate, computeCurves);
        }

        // Priming reads the curves and typeGridOffsets filled above. With computeCurves false
        // there are no curves yet and each call returns without effect.
        for (int type = 0; type < numTypes; ++type)
            primeQuiescent (type);
    }

    void ParametricPushPullPentodeCoupledStages::setParameter (int index, float v) noexcept
    {
        switch (index)
        {
            // For v from 0 to 1 the main bias runs from -60 to -30 V and each half's offset from
            // -10 to 10 V; 0.5 gives -45 V and 0 V. These stores leave the DC blockers alone,
            // unlike setBiasOffset().
            case mainBiasParameter:        mainBias.store (30.0 * double (v) - 60.0, std::memory_order_relaxed); break;
            case pushBiasOffsetParameter:  pushBiasOffset.store (20.0 * double (v) - 10.0, std::memory_order_relaxed); break;
            case pullBiasOffsetParameter:  pullBiasOffset.store (20.0 * double (v) - 10.0, std::memory_order_relaxed); break;

            case pentodeTypeParameter:
            {
                // int (7 v) in single precision; a NaN or a value below 0 counts as 0, and the
                // clamp comes before the conversion so that no float outside int's range is cast.
                const float scaled = 7.0f * v;
                // v = 0.5 gives 3.5 and selects type 3; v = 1 gives 7, which is limited to 6.
                selectType (scaled >= 0.0f ? int (std::min (scaled, 6.0f)) : 0);
                break;
            }

            default: break;
        }
    }

    void ParametricPushPullPentodeCoupledStages::setPentodeType (int n) noexcept
    {
        // Aims at the middle of the type's slot, so that float rounding cannot slip into the slot
        // below: n = 2 gives 5/14, times 7 is 2.5, and the cast gives 2. An n of 7 or more gives
        // 7.5, then 7, and ends at 6.
        const float position = float (std::clamp (n, 0, numTypes)) / 7.0f + 1.0f / 14.0f;
        selectType (std::min (int (7.0f * position), numTypes - 1));
    }

    void ParametricPushPullPentodeCoupledStages::selectType (int type) noexcept
    {
        type = std::clamp (type, 0, numTypes - 1);

        // A type without output curves is ignored and the current selection stays.
        if (stages[size_t (type)]->hasOutputCurves())
            pentodeType.store (type, std::memory_order_relaxed);
    }

    void ParametricPushPullPentodeCoupledStages::setBiasOffset (double offset) noexcept
    {
        biasOffset.store (offset, std::memory_order_relaxed);

        // The offset is part of the idle grid voltage of every type, so all pairs are primed
        // again, not just the selected one.
        for (int type = 0; type < numTypes; ++type)
            primeQuiescent (type);
    }

    void ParametricPushPullPentodeCoupledStages::primeQuiescent (int type) noexcept
    {
        auto& pair = *stages[size_t (type)];

        // Needs the screen-current curves as well, although primeStages() reads only the output
        // curves.
        if (! pair.hasCurves())
            return;

        // Both halves share t and the main bias and differ only in their own offset. For type 2,
        // whose grid offset is -12 V, a main bias of -45 V and a push offset of 1 V, with the rest
        // at 0, give -56 V for push and -57 V for pull.
        const double t = typeGridOffsets[size_t (type)] + biasOffset.load (std::memory_order_relaxed);
        const double bias = mainBias.load (std::memory_order_relaxed);
        pair.primeStages (bias + pushBiasOffset.load (std::memory_order_relaxed) + t,
                          bias + pullBiasOffset.load (std::memory_order_relaxed) + t);
    }

    PushPullPentodeCoupledStages& ParametricPushPullPentodeCoupledStages::getStages (int type) noexcept
    {
        // The clamp makes an index out of range pick the nearest end: -1 gives type 0 and 9 gives
        // type 6.
        return *stages[size_t (std::clamp (type, 0, numTypes - 1))];
    }

    const PushPullPentodeCoupledStages& ParametricPushPullPentodeCoupledStages::getStages (int type) const noexcept
    {
        return *stages[size_t (std::clamp (type, 0, numTypes - 1))];
    }

    void ParametricPushPullPentodeCoupledStages::primeStages (int type, double pushGrid, double pullGrid) noexcept
    {
        getStages (type).primeStages (pushGrid, pullGrid);
    }

    void ParametricPushPullPentodeCoupledStages::setSampleRate (double newRate) noexcept
    {
        fs = newRate;

        // Pairs not selected follow too, so a later type change finds them at the current rate.
        for (auto& pair : stages)
            pair->setSampleRate (newRate);
    }

    void ParametricPushPullPentodeCoupledStages::reset() noexcept
    {
        for (auto& pair : stages)
            pair->reset();
    }

    double ParametricPushPullPentodeCoupledStages::getTypeGridOffset (int type) const noexcept
    {
        return typeGridOffsets[size_t (std::clamp (type, 0, numTypes - 1))];
    }
}
