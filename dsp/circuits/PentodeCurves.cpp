/*
 * Builds the transfer curves of each amplifier model's output stage by sweeping a pentode stage,
 * and loads them into a power stage. A request through get runs compute once per model; compute
 * walks the model's axis table and has sweepHalf sweep the push and pull half of each type. The
 * tables and the curves made from them are kept together in a PentodeCurveSet. installInto then
 * hands the curves to the stages of the matching types.
 */
#include "dsp/circuits/PentodeCurves.h"

namespace Vantor
{
    namespace
    {
        // One row per tube type, found by its type value and not by its position: the only VoxAC30
        // row sits at index 0 but has type 4.
        struct TypeLimits
        {
            int type;
            PentodeCurveLimits push, pull;
        };

        // Both halves of every model share one record of circuit values.
        constexpr PentodeStageComponents evhHalf { 485.0, 476.0, 2000.0, 100.0, 2200.0, 1.0, 1e50, 1e50, 0.0, 0.0, 0.0 };
        constexpr PentodeStageComponents peaveyHalf { 480.0, 475.0, 2200.0, 100.0, 2200.0, 1.0, 1e50, 1e50, 0.0, 0.0, 0.0 };
        constexpr PentodeStageComponents voxHalf { 320.0, 319.0, 1500.0, 100.0, 2200.0, 50.0, 1e50, 1e50, 0.0, 0.0, 0.0 };

        // Each row holds the type, then lower and upper end for push, then for pull. Type 0 push
        // runs from -219 V to 139 V, a span of 358 V. In these tables the pull axis starts lower
        // and ends earlier than the push axis, so equal indices in the two halves do not mean
        // equal voltages.
        constexpr TypeLimits evhLimits[] { { 0, { -219.0, 139.0 }, { -239.0, 125.0 } },
                                           { 1, { -270.0, 139.0 }, { -294.0, 125.0 } },
                                           { 2, { -386.0, 139.0 }, { -423.0, 125.0 } } };

        constexpr TypeLimits peaveyLimits[] { { 0, { -219.0, 147.0 }, { -239.0, 132.0 } },
                                              { 1, { -269.0, 147.0 }, { -294.0, 132.0 } },
                                              { 2, { -386.0, 147.0 }, { -421.0, 132.0 } } };

        constexpr TypeLimits voxLimits[] { { 4, { -84.0, 130.0 }, { -92.0, 120.0 } } };

        // These lists repeat the type values of the limit tables above and must be kept in step
        // with them: compute follows the tables, while getTypes reports these lists.
        constexpr int evhTypes[] { 0, 1, 2 };
        constexpr int peaveyTypes[] { 0, 1, 2 };
        constexpr int voxTypes[] { 4 };

        std::span<const TypeLimits> limitsOf (PentodeCurveModel model) noexcept
        {
            switch (model)
            {
                case PentodeCurveModel::evh5150III: return evhLimits;
                case PentodeCurveModel::peavey5150: return peaveyLimits;
                case PentodeCurveModel::voxAC30:    return voxLimits;
            }

            // Reached only by a value outside the enumeration. The empty span makes getLimits
            // return nullptr and compute return a set without types.
            return {};
        }

        PentodeHalfCurves sweepHalf (const PentodeModelSet& set, const PentodeStageComponents& components,
                                     const PentodeCurveLimits& limits)
        {
            // Each call sweeps a stage of its own, so no solver state passes from one half or type
            // to the next.
            PushPullPentodeStage stage (set, components, 44100.0, false);

            // The downward search leaves the warm start of the sweep at the cut-off end.
            stage.findLowerInputLimit();

            PentodeHalfCurves half;
            half.tables = stage.computeCurveTables (limits.lower, limits.upper, BaseUnbypassedCathodePentodeStage::curveStep);

            const auto& t = half.tables;
            // The constructor is given copies of the vectors, so half.tables stays filled and is
            // returned beside the curves.
            half.outputCurve = std::make_shared<const TransferCurve> (std::vector<double> (t.axis), std::vector<double> (t.output));
            half.screenCurrentCurve = std::make_shared<const TransferCurve> (std::vector<double> (t.axis),
                                                                             std::vector<double> (t.screenCurrent));

            // Grid current has its own axis, separate from the one shared by output and screen
            // current. When it is empty the pointer stays null, and installInto relies on that to
            // skip the curve.
            if (! t.gridCurrentAxis.empty())
                half.gridCurrentCurve = std::make_shared<const TransferCurve> (std::vector<double> (t.gridCurrentAxis),
                                                                               std::vector<double> (t.gridCurrent));
            return half;
        }
    }

    //==============================================================================
    void PentodeCurveSet::installInto (ParametricPushPullPentodeCoupledStages& powerStage) const
    {
        for (const auto& typeCurves : types)
        {
            // Stages are looked up by type value, so the order of the entries in types does not
            // decide which stage gets which curves.
            auto& pair = powerStage.getStages (typeCurves.type);
            auto& push = pair.getPushStage();
            auto& pull = pair.getPullStage();

            // The grid curve is optional, so a null one is not loaded and this call leaves the
            // stage's grid curve alone. The screen and output curves below need no such test, as
            // sweepHalf builds them for every half.
            if (typeCurves.push.gridCurrentCurve != nullptr)
                push.loadGridCurrentCurve (typeCurves.push.gridCurrentCurve);

            if (typeCurves.pull.gridCurrentCurve != nullptr)
                pull.loadGridCurrentCurve (typeCurves.pull.gridCurrentCurve);

            push.loadScreenCurrentCurve (typeCurves.push.screenCurrentCurve);
            pull.loadScreenCurrentCurve (typeCurves.pull.screenCurrentCurve);
            push.loadOutputCurve (typeCurves.push.outputCurve);
            pull.loadOutputCurve (typeCurves.pull.outputCurve);
        }
    }

    const PentodeTypeCurves* PentodeCurveSet::findType (int type) const noexcept
    {
        // The returned pointer refers to an element of types, so it holds only while the set lives
        // and the vector is not changed. For a set obtained from get that is until the program
        // ends.
        for (const auto& t : types)
            if (t.type == type)
                return &t;

        return nullptr;
    }

    //==============================================================================
    namespace PentodeCurves
    {
        PushPullPentodeStageComponents getComponents (PentodeCurveModel model) noexcept
        {
            switch (model)
            {
                case PentodeCurveModel::evh5150III: return { evhHalf, evhHalf };
                case PentodeCurveModel::peavey5150: return { peaveyHalf, peaveyHalf };
                case PentodeCurveModel::voxAC30:    return { voxHalf, voxHalf };
            }

            // A value outside the enumeration gets the EVH5150III values, the same model that get
            // falls back to.
            return { evhHalf, evhHalf };
        }

        std::span<const int> getTypes (PentodeCurveModel model) noexcept
        {
            switch (model)
            {
                case PentodeCurveModel::evh5150III: return evhTypes;
                case PentodeCurveModel::peavey5150: return peaveyTypes;
                case PentodeCurveModel::voxAC30:    return voxTypes;
            }

            return {};
        }

        const PentodeCurveLimits* getLimits (PentodeCurveModel model, int type, bool pushHalf) noexcept
        {
            // l refers to a row of the constant tables, not to a copy, so the returned address
            // stays valid after the loop. Example: evh5150III, type 1, pull half gives -294 V to
            // 125 V; voxAC30 with type 0 finds no row.
            for (const auto& l : limitsOf (model))
                if (l.type == type)
                    return pushHalf ? &l.push : &l.pull;

            return nullptr;
        }

        PentodeCurveSet compute (PentodeCurveModel model)
        {
            const auto components = getComponents (model);

            PentodeCurveSet set;
            set.model = model;

            for (const auto& l : limitsOf (model))
            {
                // The laws exist for one pass of the loop, which covers both sweeps that read
                // their model sets.
                const PentodeTypeLaws laws (l.type);

                // Two sweeps per type: six for the models with three types, two for VoxAC30. Push
                // and pull differ in model set and axis, while their circuit values are equal.
                set.types.push_back ({ l.type,
                                       sweepHalf (laws.getPushModelSet(), components.push, l.push),
                                       sweepHalf (laws.getPullModelSet(), components.pull, l.pull) });
            }

            return set;
        }

        const PentodeCurveSet& get (PentodeCurveModel model)
        {
            // Function-local statics: built once, on first use, by whichever thread gets there
            // first while the others wait; read-only afterwards.
            switch (model)
            {
                // Each case has its own static, so asking for one model does not compute the
                // others. If compute throws, the static stays uninitialised and the next call
                // tries again.
                case PentodeCurveModel::peavey5150:
                {
                    static const PentodeCurveSet peavey = compute (PentodeCurveModel::peavey5150);
                    return peavey;
                }

                case PentodeCurveModel::voxAC30:
                {
                    static const PentodeCurveSet vox = compute (PentodeCurveModel::voxAC30);
                    return vox;
                }

                case PentodeCurveModel::evh5150III:
                // Values outside the enumeration share the EVH5150III set, so a reference to a
                // filled set is returned for them too.
                default:
                {
                    static const PentodeCurveSet evh = compute (PentodeCurveModel::evh5150III);
                    return evh;
                }
            }
        }
    }
}
