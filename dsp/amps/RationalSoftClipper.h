#pragma once

namespace Vantor
{
    /** A soft clipper with separate limits and knees for the two polarities, as a valve stage
        driven into grid current and cut-off clips asymmetrically. Linear (gain G) between the
        knees k-.A- and k+.A+; beyond each knee a rational branch

            v = G (c - A k^2) / (c / A + (1 - 2k))

        meets the line with equal value and slope and tends to G.A for large |c|. The derived
        constants are computed once, in double precision. */
    struct RationalSoftClipper
    {
        double inputScale, upperLimit, lowerLimit, upperKnee, lowerKnee, clipGain, clipOffset;

        double upperKneeSquared, upperDenominatorOffset, lowerKneeSquared, lowerDenominatorOffset;
        double inverseUpperLimit, inverseLowerLimit, upperThreshold, lowerThreshold;

        constexpr RationalSoftClipper (double scale, double upper, double lower, double kneeUp, double kneeDown,
                                       double gain, double offset) noexcept
            : inputScale (scale), upperLimit (upper), lowerLimit (lower), upperKnee (kneeUp), lowerKnee (kneeDown),
              clipGain (gain), clipOffset (offset),
              upperKneeSquared (kneeUp * kneeUp), upperDenominatorOffset (1.0 - 2.0 * kneeUp),
              lowerKneeSquared (kneeDown * kneeDown), lowerDenominatorOffset (1.0 - 2.0 * kneeDown),
              inverseUpperLimit (1.0 / upper), inverseLowerLimit (1.0 / lower),
              upperThreshold (kneeUp * upper), lowerThreshold (kneeDown * lower)
        {
        }

        /** c is the already scaled input (see inputScale). */
        double process (double c) const noexcept
        {
            double v;

            if (c < lowerThreshold)
                v = clipGain * (c - lowerLimit * lowerKneeSquared) / (c * inverseLowerLimit + lowerDenominatorOffset);
            else if (c > upperThreshold)
                v = clipGain * (c - upperLimit * upperKneeSquared) / (c * inverseUpperLimit + upperDenominatorOffset);
            else
                v = clipGain * c;

            return v + clipOffset;
        }
    };
}
