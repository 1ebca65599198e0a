/*
 * Evaluates triode, JFET and diode current laws for four devices at once, giving each current
 * together with its partial derivatives. The constructors keep the double records and round their
 * constants into float vectors, which the evaluations then only read. A formula is written once,
 * in a compute template, and the two public entries merely choose its lane type, NativeFourLanes
 * or ScalarFourLanes. Where a law has regions, the formulas of all regions are computed and a mask
 * picks the result per lane. The JFET gate law has no formula of its own and runs the diode's with
 * gate and source as the junction's ends.
 */
#include "dsp/circuits/VectorizedCurrentModels.h"

namespace Vantor
{
    namespace
    {
        /** One float vector from one double field of the four lane records. */
        template <typename Record, typename Field>
        FourLaneFloats gather (const std::array<Record, 4>& lanes, Field field) noexcept
        {
            // The loop writes all four lanes, so f needs no initial value. The constructors pass
            // their own member lanes here, which works because the classes declare lanes ahead of
            // the float vectors and members are initialised in declaration order.
            FourLaneFloats f;
            for (int i = 0; i < 4; ++i)
                f.lane[i] = float (lanes[std::size_t (i)].*field);
            return f;
        }
    }

    //==============================================================================
    VectorizedVantorTriodePlateCurrentModel<float, 1>::VectorizedVantorTriodePlateCurrentModel (const std::array<Parameters, 4>& laneParameters) noexcept
        : lanes (laneParameters),
          mu (gather (lanes, &Parameters::mu)),
          perveanceSlope (gather (lanes, &Parameters::perveanceSlope)),
          saturationVoltage (gather (lanes, &Parameters::saturationVoltage)),
          perveance (gather (lanes, &Parameters::perveance)),
          offsetVoltage (gather (lanes, &Parameters::offsetVoltage)),
          quadraticCoefficient (gather (lanes, &Parameters::quadraticCoefficient))
    {
    }

    // Only x = grid - cathode and y = plate - cathode enter the formula. With D the bracket under
    // the root and F = y / (y + saturation), the current is F (slope x + perveance) D^1.5, and the
    // partials follow from the product rule.
    template <typename Lanes>
    void VectorizedVantorTriodePlateCurrentModel<float, 1>::compute (const FourLaneFloats& grid, const FourLaneFloats& cathode, const FourLaneFloats& plate,
                                                                      FourLaneFloats& current, FourLaneFloats& dGrid,
                                                                      FourLaneFloats& dCathode, FourLaneFloats& dPlate) const noexcept
    {
        const Lanes k = Lanes::load (cathode);
        const Lanes x = Lanes::load (grid) - k;
        const Lanes y = Lanes::load (plate) - k;

        const Lanes q = Lanes::load (quadraticCoefficient), m = Lanes::load (mu);
        const Lanes slope = Lanes::load (perveanceSlope), saturation = Lanes::load (saturationVoltage);

        // Example with mu = 4, offset and q = 0, x = -1 and y = 104: D = -4 + 104 = 100, so r = 10
        // and D r = 1000. With slope = 0, perveance = 0.001 and saturation = 26, the plate factor
        // is 104 / 130 = 0.8 and the current 0.8 * 0.001 * 1000 = 0.8.
        const Lanes d = q * x * x + m * x + Lanes::load (offsetVoltage) + y;

        // max (d, 0) turns a negative or NaN D into 0, so that every output below vanishes there.
        const Lanes r = Lanes::sqrt (Lanes::max (d, Lanes::broadcast (0.0f)));

        const Lanes a = slope * x + Lanes::load (perveance);
        const Lanes ys = y + saturation;
        const Lanes plateFactor = y / ys;
        const Lanes d15 = d * r;
        const Lanes threeHalvesRootA = Lanes::broadcast (1.5f) * r * a;

        // Here d is the unclamped value. For a finite negative d it is the factor r = 0 that makes
        // the product vanish, so r must not be dropped or replaced by a root of another quantity.
        const Lanes i = plateFactor * a * d * r;
        // Partial by x: D^1.5 contributes 1.5 r (2 q x + mu) and the linear factor contributes
        // slope. The plate factor does not depend on x and stays outside.
        const Lanes g = plateFactor * (threeHalvesRootA * (Lanes::broadcast (2.0f) * q * x + m) + d15 * slope);
        // Partial by y: D grows one for one with y, which gives the first term, and the plate
        // factor has the derivative saturation / (y + saturation)^2, which gives the second. In
        // the example above this is 0.015 * 0.8 + 1 * 26 / 16900, about 0.0135.
        const Lanes p = threeHalvesRootA * plateFactor + d15 * a * saturation / (ys * ys);

        // Raising grid, cathode and plate together changes neither x nor y, so the three partials
        // must sum to zero. The cathode partial is therefore the negated sum of the other two.
        i.store (current);
        g.store (dGrid);
        (-(g + p)).store (dCathode);
        p.store (dPlate);
    }

    void VectorizedVantorTriodePlateCurrentModel<float, 1>::getCurrentAndDerivatives (const FourLaneFloats& grid, const FourLaneFloats& cathode, const FourLaneFloats& plate,
                                                                                       FourLaneFloats& current, FourLaneFloats& dGrid,
                                                                                       FourLaneFloats& dCathode, FourLaneFloats& dPlate) const noexcept
    {
        compute<NativeFourLanes> (grid, cathode, plate, current, dGrid, dCathode, dPlate);
    }

    void VectorizedVantorTriodePlateCurrentModel<float, 1>::getCurrentAndDerivativesScalar (const FourLaneFloats& grid, const FourLaneFloats& cathode, const FourLaneFloats& plate,
                                                                                             FourLaneFloats& current, FourLaneFloats& dGrid,
                                                                                             FourLaneFloats& dCathode, FourLaneFloats& dPlate) const noexcept
    {
        // The same template with the other lane type, so a change to the formula in compute
        // reaches both entries.
        compute<ScalarFourLanes> (grid, cathode, plate, current, dGrid, dCathode, dPlate);
    }

    //==============================================================================
    VectorizedQuadraticToLinearTriodeGridCurrentModel<float, 1>::VectorizedQuadraticToLinearTriodeGridCurrentModel (const std::array<Parameters, 4>& laneParameters) noexcept
        : lanes (laneParameters),
          a2 (gather (lanes, &Parameters::a2)),
          a1 (gather (lanes, &Parameters::a1)),
          a0 (gather (lanes, &Parameters::a0)),
          knee (gather (lanes, &Parameters::knee))
    {
        // The knee constants are derived in double precision exactly as the scalar law derives them.
        for (int i = 0; i < 4; ++i)
        {
            // A temporary scalar law is built from the lane's double record just to read its knee
            // values. Deriving them from the vectors a2, a1 and knee instead would start from
            // constants already rounded to float.
            const QuadraticToLinearTriodeGridCurrentModel scalar (lanes[std::size_t (i)]);
            kneeSlope.lane[i] = float (scalar.getKneeSlope());
            kneeCurrent.lane[i] = float (scalar.getKneeCurrent());
        }
    }

    template <typename Lanes>
    void VectorizedQuadraticToLinearTriodeGridCurrentModel<float, 1>::compute (const FourLaneFloats& grid, const FourLaneFloats& cathode,
                                                                                FourLaneFloats& current, FourLaneFloats& dGrid,
                                                                                FourLaneFloats& dCathode, FourLaneFloats& dPlate) const noexcept
    {
        const Lanes zero = Lanes::broadcast (0.0f);
        const Lanes x = Lanes::max (Lanes::load (grid) - Lanes::load (cathode), zero);     // NaN gives 0
        const Lanes kneeVoltage = Lanes::load (knee);
        const Lanes quadA2 = Lanes::load (a2), quadA1 = Lanes::load (a1);
        const Lanes slope = Lanes::load (kneeSlope);

        // A lane exactly at the knee takes the straight line, which there equals the knee current
        // because x - kneeVoltage is 0.
        const auto belowKnee = x < kneeVoltage;
        // Example with a2 = 1, a1 = a0 = 0 and a knee at 0.5, where the tangent has slope 1 and
        // current 0.25: x = 0.4 gives 0.4^2 = 0.16 with slope 0.8, while x = 0.8 gives 0.3 * 1 +
        // 0.25 = 0.55 with slope 1.
        const Lanes i = Lanes::select (belowKnee,
                                       quadA2 * x * x + quadA1 * x + Lanes::load (a0),
                                       (x - kneeVoltage) * slope + Lanes::load (kneeCurrent));
        const Lanes g = Lanes::select (belowKnee, Lanes::broadcast (2.0f) * quadA2 * x + quadA1, slope);

        i.store (current);
        g.store (dGrid);
        (-g).store (dCathode);
        // This law does not use the plate voltage, but the interface has a plate partial, so it is
        // set to zero rather than left with the caller's old content.
        zero.store (dPlate);
    }

    void VectorizedQuadraticToLinearTriodeGridCurrentModel<float, 1>::getCurrentAndDerivatives (const FourLaneFloats& grid, const FourLaneFloats& cathode, const FourLaneFloats&,
                                                                                                 FourLaneFloats& current, FourLaneFloats& dGrid,
                                                                                                 FourLaneFloats& dCathode, FourLaneFloats& dPlate) const noexcept
    {
        compute<NativeFourLanes> (grid, cathode, current, dGrid, dCathode, dPlate);
    }

    void VectorizedQuadraticToLinearTriodeGridCurrentModel<float, 1>::getCurrentAndDerivativesScalar (const FourLaneFloats& grid, const FourLaneFloats& cathode, const FourLaneFloats&,
                                                                                                       FourLaneFloats& current, FourLaneFloats& dGrid,
                                                                                                       FourLaneFloats& dCathode, FourLaneFloats& dPlate) const noexcept
    {
        compute<ScalarFourLanes> (grid, cathode, current, dGrid, dCathode, dPlate);
    }

    //==============================================================================
    VectorizedModifiedShichmanHodgesJFETDrainCurrentModel<float, 1>::VectorizedModifiedShichmanHodgesJFETDrainCurrentModel (const std::array<Parameters, 4>& laneParameters) noexcept
        : lanes (laneParameters),
          pinchOffVoltage (gather (lanes, &Parameters::pinchOffVoltage)),
          beta (gather (lanes, &Parameters::beta)),
          lambda (gather (lanes, &Parameters::lambda)),
          alpha (gather (lanes, &Parameters::alpha))
    {
    }

    // Works on u, the gate voltage above pinch-off, and w = alpha vds. The factor 1 + lambda w
    // multiplies the current in both conducting regions.
    template <typename Lanes>
    void VectorizedModifiedShichmanHodgesJFETDrainCurrentModel<float, 1>::compute (const FourLaneFloats& gate, const FourLaneFloats& source, const FourLaneFloats& drain,
                                                                                    FourLaneFloats& current, FourLaneFloats& dGate,
                                                                                    FourLaneFloats& dSource, FourLaneFloats& dDrain) const noexcept
    {
        const Lanes zero = Lanes::broadcast (0.0f), two = Lanes::broadcast (2.0f);
        const Lanes s = Lanes::load (source);
        const Lanes vgs = Lanes::load (gate) - s;
        const Lanes vds = Lanes::load (drain) - s;
        const Lanes vp = Lanes::load (pinchOffVoltage), b = Lanes::load (beta);
        const Lanes l = Lanes::load (lambda), al = Lanes::load (alpha);

        // NaN voltages fail both tests and take the cut-off branch, as in the scalar law.
        const auto conducting = (vds > zero) & (vgs > vp);

        const Lanes u = vgs - vp;
        const Lanes w = al * vds;
        const Lanes modulation = Lanes::broadcast (1.0f) + l * w;
        // Equivalent to w > u. At w = u both regions give the current b u^2 (1 + l u) and the same
        // two partials, so the switch causes no jump and it does not matter that equality goes to
        // the triode side.
        const auto saturated = (vp + w) > vgs;

        const Lanes twoUMinusW = two * u - w;
        // Example with pinch-off -2, beta 0.001, alpha 1, lambda 0 and vgs = -1, so u = 1: vds = 3
        // gives w = 3, saturation and 0.001 * 1 = 1 mA. With vds = 0.5, w = 0.5 is below u and the
        // triode formula gives 0.001 * 0.5 * (2 - 0.5) = 0.75 mA.
        const Lanes iSat = b * u * u * modulation;
        const Lanes gSat = two * b * u * modulation;
        // In saturation the drain voltage acts only through the modulation factor, so this partial
        // is zero when lambda is zero.
        const Lanes dSat = b * u * u * l * al;
        const Lanes iTriode = b * w * twoUMinusW * modulation;
        const Lanes gTriode = two * b * w * modulation;
        // Product rule on w (2 u - w) (1 + l w) by w; the leading al converts the derivative by w
        // into one by vds.
        const Lanes dTriode = al * b * ((two * u - two * w) * modulation + l * w * twoUMinusW);

        // The outer select is what cuts the device off. The region formulas do not: with u = -1
        // the squared term in iSat would still give a current of size beta.
        const Lanes i = Lanes::select (conducting, Lanes::select (saturated, iSat, iTriode), zero);
        const Lanes g = Lanes::select (conducting, Lanes::select (saturated, gSat, gTriode), zero);
        const Lanes d = Lanes::select (conducting, Lanes::select (saturated, dSat, dTriode), zero);

        // Only differences to the source enter, so the source partial is minus the sum of the gate
        // and drain partials.
        i.store (current);
        g.store (dGate);
        (-(g + d)).store (dSource);
        d.store (dDrain);
    }

    void VectorizedModifiedShichmanHodgesJFETDrainCurrentModel<float, 1>::getCurrentAndDerivatives (const FourLaneFloats& gate, const FourLaneFloats& source, const FourLaneFloats& drain,
                                                                                                     FourLaneFloats& current, FourLaneFloats& dGate,
                                                                                                     FourLaneFloats& dSource, FourLaneFloats& dDrain) const noexcept
    {
        compute<NativeFourLanes> (gate, source, drain, current, dGate, dSource, dDrain);
    }

    void VectorizedModifiedShichmanHodgesJFETDrainCurrentModel<float, 1>::getCurrentAndDerivativesScalar (const FourLaneFloats& gate, const FourLaneFloats& source, const FourLaneFloats& drain,
                                                                                                           FourLaneFloats& current, FourLaneFloats& dGate,
                                                                                                           FourLaneFloats& dSource, FourLaneFloats& dDrain) const noexcept
    {
        compute<ScalarFourLanes> (gate, source, drain, current, dGate, dSource, dDrain);
    }

    //==============================================================================
    VectorizedShockleyDiodeCurrentModel<float, 1>::VectorizedShockleyDiodeCurrentModel (const std::array<Parameters, 4>& laneParameters) noexcept
        : lanes (laneParameters),
          saturationCurrent (gather (lanes, &Parameters::saturationCurrent)),
          inverseEmissionVoltage (gather (lanes, &Parameters::inverseEmissionVoltage)),
          parallelConductance (gather (lanes, &Parameters::parallelConductance))
    {
    }

    // The gate law calls this template directly, as a friend, with the lane type it needs.
    template <typename Lanes>
    void VectorizedShockleyDiodeCurrentModel<float, 1>::compute (const FourLaneFloats& cathode, const FourLaneFloats& anode,
                                                                  FourLaneFloats& current, FourLaneFloats& dCathode, FourLaneFloats& dAnode) const noexcept
    {
        const Lanes v = Lanes::load (anode) - Lanes::load (cathode);
        const Lanes is = Lanes::load (saturationCurrent), k = Lanes::load (inverseEmissionVoltage);
        const Lanes g = Lanes::load (parallelConductance);

        // Example with is = 1e-9, k = 20, g = 0 and v = 0.5: e is about exp (10) = 22026, so the
        // current is about 22 uA and the slope is 1e-9 * 20 * 22026, about 0.00044 S.
        const Lanes e = fourLaneExp (k * v);
        // For strong reverse bias e tends to 0 and the current to -is + g v. It is not clipped, so
        // the leakage keeps its sign.
        const Lanes i = is * (e - Lanes::broadcast (1.0f)) + g * v;
        // The exponential is its own derivative up to the factor k, so e is reused. With a
        // positive g the slope does not fall to zero when e vanishes in reverse bias.
        const Lanes dA = is * k * e + g;

        i.store (current);
        (-dA).store (dCathode);
        dA.store (dAnode);
    }

    void VectorizedShockleyDiodeCurrentModel<float, 1>::getCurrentAndDerivatives (const FourLaneFloats& cathode, const FourLaneFloats& anode,
                                                                                   FourLaneFloats& current, FourLaneFloats& dCathode, FourLaneFloats& dAnode) const noexcept
    {
        compute<NativeFourLanes> (cathode, anode, current, dCathode, dAnode);
    }

    void VectorizedShockleyDiodeCurrentModel<float, 1>::getCurrentAndDerivativesScalar (const FourLaneFloats& cathode, const FourLaneFloats& anode,
                                                                                         FourLaneFloats& current, FourLaneFloats& dCathode, FourLaneFloats& dAnode) const noexcept
    {
        compute<ScalarFourLanes> (cathode, anode, current, dCathode, dAnode);
    }

    //==============================================================================
    void VectorizedDiodeBasedJFETGateCurrentModel<float, 1>::getCurrentAndDerivatives (const FourLaneFloats& gate, const FourLaneFloats& source, const FourLaneFloats&,
                                                                                        FourLaneFloats& current, FourLaneFloats& dGate, FourLaneFloats& dSource) const noexcept
    {
        // The diode takes the cathode first, so source precedes gate among both the inputs and the
        // partials. All arguments have the same type, and a swapped pair would compile and reverse
        // the junction.
        diode.compute<NativeFourLanes> (source, gate, current, dSource, dGate);
    }

    void VectorizedDiodeBasedJFETGateCurrentModel<float, 1>::getCurrentAndDerivativesScalar (const FourLaneFloats& gate, const FourLaneFloats& source, const FourLaneFloats&,
                                                                                              FourLaneFloats& current, FourLaneFloats& dGate, FourLaneFloats& dSource) const noexcept
    {
        // The order of arguments must match the vector entry above, or the two paths would
        // describe opposite junctions.
        diode.compute<ScalarFourLanes> (source, gate, current, dSource, dGate);
    }
}
