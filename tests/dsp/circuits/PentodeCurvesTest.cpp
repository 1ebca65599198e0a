#include "dsp/circuits/PentodeCurves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using namespace Vantor;

namespace
{
    const char* nameOf (PentodeCurveModel model)
    {
        switch (model)
        {
            case PentodeCurveModel::evh5150III: return "EVH5150III";
            case PentodeCurveModel::peavey5150: return "Peavey5150";
            case PentodeCurveModel::voxAC30:    return "VoxAC30";
        }

        return "?";
    }

    /** What the power stage of each model must see in one half's stored curves. Values quoted
        with fewer digits carry a looser tolerance; a tolerance of 0 skips the value. */
    struct HalfReference
    {
        PentodeCurveModel model;
        int type;
        bool push;
        double lower, upper;            // output and screen-current axis, V
        size_t points;
        double gridCurrentStart;        // V
        size_t gridCurrentPoints;
        double outputAtMinus45, outputAtMinus45Tolerance;   // V
        double outputAtTop, outputAtTopTolerance;           // V
        double screenCurrentAtTop, screenCurrentTolerance;  // A
        double gridCurrentAtTop;                            // A, within 2 %
    };

    constexpr auto evh = PentodeCurveModel::evh5150III;
    constexpr auto peavey = PentodeCurveModel::peavey5150;
    constexpr auto vox = PentodeCurveModel::voxAC30;

    const HalfReference references[] {
        { evh, 0, true,  -219, 139, 3581, -1.9, 1410, 415.058, 5e-4, 3.54145, 5e-6, 0.133012, 5e-7, 0.0406 },
        { evh, 0, false, -239, 125, 3641, -2.1, 1272, 390.462, 5e-4, 4.00037, 5e-6, 0.109636, 5e-7, 0.0322 },
        { evh, 1, true,  -270, 139, 4091, -1.9, 1410, 349.465, 5e-4, 3.51537, 5e-6, 0.14324,  5e-6, 0.0406 },
        { evh, 1, false, -294, 125, 4191, -2.1, 1272, 332.769, 5e-4, 4.01579, 5e-6, 0.117357, 5e-7, 0.0322 },
        { evh, 2, true,  -386, 139, 5251, -1.9, 1410, 144.438, 5e-4, 2.47751, 5e-6, 0.152129, 5e-7, 0.0406 },
        { evh, 2, false, -423, 125, 5481, -2.1, 1272, 126.173, 5e-4, 2.77736, 5e-6, 0.124716, 5e-7, 0.0322 },

        { peavey, 0, true,  -219, 147, 3661, -1.9, 1490, 411.19, 5e-3, 3.51, 5e-3, 0.0, 0.0, 0.0406 },
        { peavey, 0, false, -239, 132, 3711, -2.1, 1342, 386.81, 5e-3, 3.95, 5e-3, 0.0, 0.0, 0.0324 },
        { peavey, 1, true,  -269, 147, 4161, -1.9, 1490, 345.93, 5e-3, 3.49, 5e-3, 0.0, 0.0, 0.0406 },
        { peavey, 1, false, -294, 132, 4261, -2.1, 1342, 329.22, 5e-3, 3.97, 5e-3, 0.0, 0.0, 0.0324 },
        { peavey, 2, true,  -386, 147, 5331, -1.9, 1490, 142.65, 5e-3, 2.46, 5e-3, 0.0, 0.0, 0.0406 },
        { peavey, 2, false, -421, 132, 5531, -2.1, 1342, 124.35, 5e-3, 2.75, 5e-3, 0.0, 0.0, 0.0324 },

        { vox, 4, true,  -84, 130, 2141, 4.4, 1257, 0.0, 0.0, 13.8, 0.05, 0.049, 5e-4, 0.041 },
        { vox, 4, false, -92, 120, 2121, 4.1, 1160, 0.0, 0.0, 13.3, 0.05, 0.042, 5e-4, 0.032 },
    };

    std::string describe (const HalfReference& r)
    {
        return std::string (nameOf (r.model)) + " type " + std::to_string (r.type) + (r.push ? " push" : " pull");
    }

    const PentodeHalfCurves& curvesOf (const HalfReference& r)
    {
        const auto* type = PentodeCurves::get (r.model).findType (r.type);
        EXPECT_NE (type, nullptr);
        return r.push ? type->push : type->pull;
    }
}

TEST (PentodeCurves, EveryHalfMatchesTheReferenceTables)
{
    for (const auto& r : references)
    {
        SCOPED_TRACE (describe (r));
        const auto& half = curvesOf (r);
        const auto& t = half.tables;
        const double vb = PentodeCurves::getComponents (r.model).push.vb;

        ASSERT_EQ (t.axis.size(), r.points);
        ASSERT_EQ (t.output.size(), r.points);
        ASSERT_EQ (t.screenCurrent.size(), r.points);
        EXPECT_EQ (t.axis.front(), r.lower);
        EXPECT_NEAR (t.axis.back(), r.upper, 1e-9);

        ASSERT_EQ (t.gridCurrentAxis.size(), r.gridCurrentPoints);
        ASSERT_EQ (t.gridCurrent.size(), r.gridCurrentPoints);
        EXPECT_NEAR (t.gridCurrentAxis.front(), r.gridCurrentStart, 1e-9);
        EXPECT_NEAR (t.gridCurrentAxis.back(), r.upper, 1e-9);
        EXPECT_EQ (t.gridCurrent.front(), 0.0);
        EXPECT_NEAR (t.gridCurrent.back(), r.gridCurrentAtTop, 0.02 * r.gridCurrentAtTop);

        // The half is cut off at the bottom of the axis: full supply on the plate, no screen current.
        EXPECT_NEAR (t.output.front(), vb, 1e-9);
        EXPECT_EQ (t.screenCurrent.front(), 0.0);

        if (r.outputAtMinus45Tolerance > 0.0)
        {
            EXPECT_NEAR (half.outputCurve->evaluate (-45.0), r.outputAtMinus45, r.outputAtMinus45Tolerance);
        }

        EXPECT_NEAR (t.output.back(), r.outputAtTop, r.outputAtTopTolerance);

        if (r.screenCurrentTolerance > 0.0)
        {
            EXPECT_NEAR (t.screenCurrent.back(), r.screenCurrentAtTop, r.screenCurrentTolerance);
        }
        else
        {
            // Quoted as "0.110 to 0.152 A".
            EXPECT_TRUE (t.screenCurrent.back() > 0.1095 && t.screenCurrent.back() < 0.1525) << t.screenCurrent.back();
        }

        // The plate voltage falls monotonically down to its lowest point. Only the low-voltage
        // stage with its 50 ohm cathode resistor climbs back a little above that point, as the
        // grid current lifts the cathode: less than half a volt, at the top of the axis.
        const auto lowest = size_t (std::min_element (t.output.begin(), t.output.end()) - t.output.begin());
        size_t rises = 0;

        for (size_t i = 1; i <= lowest; ++i)
            if (! (t.output[i] <= t.output[i - 1]))
                ++rises;

        EXPECT_EQ (rises, 0u) << "the output curve must fall monotonically";

        if (r.model == vox)
        {
            EXPECT_LT (t.output.back() - t.output[lowest], 0.5);
        }
        else
        {
            EXPECT_EQ (lowest, t.output.size() - 1);
        }

        // The shared curves are built from the tables and continue them linearly.
        EXPECT_EQ (half.outputCurve->getInterpolator().getYValues(), t.output);
        EXPECT_EQ (half.gridCurrentCurve->getInterpolator().getXValues(), t.gridCurrentAxis);
        EXPECT_NEAR (half.outputCurve->evaluate (r.lower - 500.0), vb, 1e-9);
    }
}

TEST (PentodeCurves, AxesCarryTheErrorOfRepeatedAddition)
{
    const auto& evhPush = PentodeCurves::get (evh).findType (0)->push.tables;
    EXPECT_EQ (evhPush.gridCurrentAxis.front(), -1.9000000000081694);
    EXPECT_EQ (evhPush.axis.back(), 138.9999999999882);

    const auto& peaveyPush = PentodeCurves::get (peavey).findType (0)->push.tables;
    EXPECT_EQ (peaveyPush.gridCurrentAxis.front(), -1.9000000000081694);
    EXPECT_EQ (peaveyPush.axis.back(), 146.99999999998775);
}

TEST (PentodeCurves, VoxTypeFourFallsFromTheSupplyAndIsPrimedAtZeroVolts)
{
    const auto& type4 = *PentodeCurves::get (vox).findType (4);
    EXPECT_NEAR (type4.push.outputCurve->evaluate (-84.0), 320.0, 1e-9);
    EXPECT_NEAR (type4.pull.outputCurve->evaluate (-92.0), 320.0, 1e-9);

    // At the model's quiescent grid voltage of 0 V the halves conduct and differ.
    const double push = type4.push.outputCurve->evaluate (0.0);
    const double pull = type4.pull.outputCurve->evaluate (0.0);
    EXPECT_TRUE (push > 14.0 && push < 320.0) << push;
    EXPECT_TRUE (pull > 14.0 && pull < 320.0) << pull;
    EXPECT_NE (push, pull);
}

TEST (PentodeCurves, ModelsOnlyProvideTheTypesTheySelect)
{
    for (auto model : { evh, peavey, vox })
    {
        SCOPED_TRACE (nameOf (model));
        const auto& set = PentodeCurves::get (model);
        const auto types = PentodeCurves::getTypes (model);
        ASSERT_EQ (set.types.size(), types.size());

        for (int type = 0; type < PentodeTypeConstants::numTypes; ++type)
        {
            const bool used = std::find (types.begin(), types.end(), type) != types.end();
            EXPECT_EQ (set.findType (type) != nullptr, used) << type;
            EXPECT_EQ (PentodeCurves::getLimits (model, type, true) != nullptr, used) << type;
        }
    }

    // The cached set is the one computed once; a fresh computation gives the same tables.
    EXPECT_EQ (&PentodeCurves::get (vox), &PentodeCurves::get (vox));
    const auto fresh = PentodeCurves::compute (vox);
    EXPECT_EQ (fresh.types[0].pull.tables.output, PentodeCurves::get (vox).types[0].pull.tables.output);
}

TEST (PentodeCurves, LimitSearchesAgreeWithTheStoredAxes)
{
    // Downwards the search stops on an exact repeat of the plate voltage, which every machine
    // reaches alike. Upwards it stops where the grid law overflows to NaN, which rounding may
    // push one volt further; the stored axis holds the lower of the two.
    for (const auto& r : references)
    {
        SCOPED_TRACE (describe (r));
        const PentodeTypeLaws laws (r.type);
        const auto components = PentodeCurves::getComponents (r.model);
        PushPullPentodeStage stage (r.push ? laws.getPushModelSet() : laws.getPullModelSet(),
                                    r.push ? components.push : components.pull, 44100.0, false);

        EXPECT_EQ (stage.findLowerInputLimit(), r.lower);

        const double upper = stage.findUpperInputLimit();
        EXPECT_TRUE (upper == r.upper || upper == r.upper + 1.0) << upper;
    }
}

TEST (PentodeCurves, InstallingGivesEveryUsedTypeItsCurves)
{
    for (auto model : { evh, peavey, vox })
    {
        SCOPED_TRACE (nameOf (model));
        const auto& set = PentodeCurves::get (model);
        ParametricPushPullPentodeCoupledStages powerStage (PentodeCurves::getComponents (model), 1, -49.0, -1.06, 44100.0, false);
        set.installInto (powerStage);

        for (int type = 0; type < PentodeTypeConstants::numTypes; ++type)
        {
            const auto* expected = set.findType (type);
            const auto& pair = powerStage.getStages (type);
            EXPECT_EQ (pair.hasCurves(), expected != nullptr) << type;

            if (expected == nullptr)
                continue;

            // Shared, not copied: every power stage of a model looks up the same tables.
            EXPECT_EQ (pair.getPushStage().getOutputCurve(), expected->push.outputCurve.get());
            EXPECT_EQ (pair.getPullStage().getScreenCurrentCurve(), expected->pull.screenCurrentCurve.get());
            EXPECT_EQ (pair.getPullStage().getGridCurrentCurve(), expected->pull.gridCurrentCurve.get());
            EXPECT_TRUE (pair.getPushStage().hasGridCurrent());
        }
    }
}
