#pragma once

#include "dsp/circuits/DiodeCurrentModels.h"
#include "dsp/circuits/JFETCurrentModels.h"
#include "dsp/circuits/TriodeGridCurrentModels.h"
#include "dsp/circuits/TriodePlateCurrentModels.h"
#include "dsp/circuits/VectorizedFourLanes.h"

#include <array>

namespace Vantor
{
    /** Four-lane single-precision twins of the current laws, for the stages that solve four
        circuits side by side (VectorizedHDFullyBypassedCathodeTriodeStage and
        VectorizedHDFullyBypassedSourceJFETStage). Each lane has its own constants: a law keeps,
        per lane, the double-precision record of its scalar twin and, for its arithmetic, every
        constant rounded to float in one four-lane vector.

        They evaluate the one-pass formulas of the scalar laws with three deliberate differences,
        all of which keep a Newton iteration smooth where the scalar laws clip to zero: the triode
        plate law returns the negative current of a plate below its cathode, the grid law's slope
        below zero bias is a1 (0 for every set in use), and the diode-based gate law returns the
        leakage of a reverse-biased junction.

        Every law has two entries with bit-identical results: getCurrentAndDerivatives (the vector
        unit) and getCurrentAndDerivativesScalar (the plain fallback, one lane after another); the
        stages use the second for their own fallback path. Immutable after construction, so one
        instance serves any number of stages and threads. Only the instance <float, 1> (one
        128-bit vector of four lanes) exists. */
    template <typename T, int N> class VectorizedTriodePlateCurrentModel;
    template <typename T, int N> class VectorizedTriodeGridCurrentModel;
    template <typename T, int N> class VectorizedJFETDrainCurrentModel;
    template <typename T, int N> class VectorizedJFETGateCurrentModel;
    template <typename T, int N> class VectorizedDiodeCurrentModel;
    template <typename T, int N> class VectorizedVantorTriodePlateCurrentModel;
    template <typename T, int N> class VectorizedQuadraticToLinearTriodeGridCurrentModel;
    template <typename T, int N> class VectorizedModifiedShichmanHodgesJFETDrainCurrentModel;
    template <typename T, int N> class VectorizedDiodeBasedJFETGateCurrentModel;
    template <typename T, int N> class VectorizedShockleyDiodeCurrentModel;

    //==============================================================================
    /** Plate current of four triodes from their grid, cathode and plate voltages. */
    template <>
    class VectorizedTriodePlateCurrentModel<float, 1>
    {
    public:
        virtual ~VectorizedTriodePlateCurrentModel() = default;

        /** The lane's amplification factor mu; the stages need it for their output resistance. */
        virtual double getLaneAmplificationFactor (int lane) const noexcept = 0;

        /** Writes the current and its partials by grid, cathode and plate, for all four lanes. */
        virtual void getCurrentAndDerivatives (const FourLaneFloats& grid, const FourLaneFloats& cathode, const FourLaneFloats& plate,
                                               FourLaneFloats& current, FourLaneFloats& dGrid,
                                               FourLaneFloats& dCathode, FourLaneFloats& dPlate) const noexcept = 0;

        virtual void getCurrentAndDerivativesScalar (const FourLaneFloats& grid, const FourLaneFloats& cathode, const FourLaneFloats& plate,
                                                     FourLaneFloats& current, FourLaneFloats& dGrid,
                                                     FourLaneFloats& dCathode, FourLaneFloats& dPlate) const noexcept = 0;
    };

    /** Grid current of four triodes, flowing into the grid. */
    template <>
    class VectorizedTriodeGridCurrentModel<float, 1>
    {
    public:
        virtual ~VectorizedTriodeGridCurrentModel() = default;

        virtual void getCurrentAndDerivatives (const FourLaneFloats& grid, const FourLaneFloats& cathode, const FourLaneFloats& plate,
                                               FourLaneFloats& current, FourLaneFloats& dGrid,
                                               FourLaneFloats& dCathode, FourLaneFloats& dPlate) const noexcept = 0;

        virtual void getCurrentAndDerivativesScalar (const FourLaneFloats& grid, const FourLaneFloats& cathode, const FourLaneFloats& plate,
                                                     FourLaneFloats& current, FourLaneFloats& dGrid,
                                                     FourLaneFloats& dCathode, FourLaneFloats& dPlate) const noexcept = 0;
    };

    /** Drain current of four JFETs, flowing into the drain. */
    template <>
    class VectorizedJFETDrainCurrentModel<float, 1>
    {
    public:
        virtual void getCurrentAndDerivatives (const FourLaneFloats& gate, const FourLaneFloats& source, const FourLaneFloats& drain,
                                               FourLaneFloats& current, FourLaneFloats& dGate,
                                               FourLaneFloats& dSource, FourLaneFloats& dDrain) const noexcept = 0;

        virtual void getCurrentAndDerivativesScalar (const FourLaneFloats& gate, const FourLaneFloats& source, const FourLaneFloats& drain,
                                                     FourLaneFloats& current, FourLaneFloats& dGate,
                                                     FourLaneFloats& dSource, FourLaneFloats& dDrain) const noexcept = 0;

    protected:
        ~VectorizedJFETDrainCurrentModel() = default;
    };

    /** Gate current of four JFETs, flowing into the gate. No gate law depends on the drain: the
        drain voltage is not read and no drain partial is written. */
    template <>
    class VectorizedJFETGateCurrentModel<float, 1>
    {
    public:
        virtual void getCurrentAndDerivatives (const FourLaneFloats& gate, const FourLaneFloats& source, const FourLaneFloats& drain,
                                               FourLaneFloats& current, FourLaneFloats& dGate, FourLaneFloats& dSource) const noexcept = 0;

        virtual void getCurrentAndDerivativesScalar (const FourLaneFloats& gate, const FourLaneFloats& source, const FourLaneFloats& drain,
                                                     FourLaneFloats& current, FourLaneFloats& dGate, FourLaneFloats& dSource) const noexcept = 0;

    protected:
        ~VectorizedJFETGateCurrentModel() = default;
    };

    /** Current of four junctions from cathode to anode. */
    template <>
    class VectorizedDiodeCurrentModel<float, 1>
    {
    public:
        virtual ~VectorizedDiodeCurrentModel() = default;

        virtual void getCurrentAndDerivatives (const FourLaneFloats& cathode, const FourLaneFloats& anode,
                                               FourLaneFloats& current, FourLaneFloats& dCathode, FourLaneFloats& dAnode) const noexcept = 0;

        virtual void getCurrentAndDerivativesScalar (const FourLaneFloats& cathode, const FourLaneFloats& anode,
                                                     FourLaneFloats& current, FourLaneFloats& dCathode, FourLaneFloats& dAnode) const noexcept = 0;
    };

    //==============================================================================
    /** The Vantor plate law per lane: D = q x^2 + mu x + offset + y, r = sqrt (D) where D >= 0
        else 0, I = y / (y + saturation) (slope x + perveance) D r. Every output is 0 where
        D <= 0 (or NaN); a plate below its cathode with D > 0 gives a negative current. */
    template <>
    class VectorizedVantorTriodePlateCurrentModel<float, 1> final : public VectorizedTriodePlateCurrentModel<float, 1>
    {
    public:
        using Parameters = VantorTriodePlateCurrentModel::Parameters;

        explicit VectorizedVantorTriodePlateCurrentModel (const std::array<Parameters, 4>& laneParameters) noexcept;

        const Parameters& getLaneParameters (int lane) const noexcept           { return lanes[std::size_t (lane)]; }
        double getLaneAmplificationFactor (int lane) const noexcept override    { return getLaneParameters (lane).mu; }

        void getCurrentAndDerivatives (const FourLaneFloats& grid, const FourLaneFloats& cathode, const FourLaneFloats& plate,
                                       FourLaneFloats& current, FourLaneFloats& dGrid,
                                       FourLaneFloats& dCathode, FourLaneFloats& dPlate) const noexcept override;

        void getCurrentAndDerivativesScalar (const FourLaneFloats& grid, const FourLaneFloats& cathode, const FourLaneFloats& plate,
                                             FourLaneFloats& current, FourLaneFloats& dGrid,
                                             FourLaneFloats& dCathode, FourLaneFloats& dPlate) const noexcept override;

    private:
        template <typename Lanes>
        void compute (const FourLaneFloats& grid, const FourLaneFloats& cathode, const FourLaneFloats& plate,
                      FourLaneFloats& current, FourLaneFloats& dGrid, FourLaneFloats& dCathode, FourLaneFloats& dPlate) const noexcept;

        std::array<Parameters, 4> lanes;
        FourLaneFloats mu, perveanceSlope, saturationVoltage, perveance, offsetVoltage, quadraticCoefficient;
    };

    /** The quadratic-to-linear grid law per lane, on x = max (grid - cathode, 0): the parabola
        a2 x^2 + a1 x + a0 below the knee, its tangent line from the knee on. */
    template <>
    class VectorizedQuadraticToLinearTriodeGridCurrentModel<float, 1> final : public VectorizedTriodeGridCurrentModel<float, 1>
    {
    public:
        using Parameters = QuadraticToLinearTriodeGridCurrentModel::Parameters;

        explicit VectorizedQuadraticToLinearTriodeGridCurrentModel (const std::array<Parameters, 4>& laneParameters) noexcept;

        const Parameters& getLaneParameters (int lane) const noexcept   { return lanes[std::size_t (lane)]; }

        void getCurrentAndDerivatives (const FourLaneFloats& grid, const FourLaneFloats& cathode, const FourLaneFloats& plate,
                                       FourLaneFloats& current, FourLaneFloats& dGrid,
                                       FourLaneFloats& dCathode, FourLaneFloats& dPlate) const noexcept override;

        void getCurrentAndDerivativesScalar (const FourLaneFloats& grid, const FourLaneFloats& cathode, const FourLaneFloats& plate,
                                             FourLaneFloats& current, FourLaneFloats& dGrid,
                                             FourLaneFloats& dCathode, FourLaneFloats& dPlate) const noexcept override;

    private:
        template <typename Lanes>
        void compute (const FourLaneFloats& grid, const FourLaneFloats& cathode,
                      FourLaneFloats& current, FourLaneFloats& dGrid, FourLaneFloats& dCathode, FourLaneFloats& dPlate) const noexcept;

        std::array<Parameters, 4> lanes;
        FourLaneFloats a2, a1, a0, knee, kneeSlope, kneeCurrent;
    };

    /** The modified Shichman-Hodges drain law per lane, exactly as the scalar law: cut off for
        vds <= 0 or vgs <= pinch-off, saturation while vgs < pinch-off + alpha vds, triode
        region otherwise. */
    template <>
    class VectorizedModifiedShichmanHodgesJFETDrainCurrentModel<float, 1> final : public VectorizedJFETDrainCurrentModel<float, 1>
    {
    public:
        using Parameters = ModifiedShichmanHodgesJFETDrainCurrentModel::Parameters;

        explicit VectorizedModifiedShichmanHodgesJFETDrainCurrentModel (const std::array<Parameters, 4>& laneParameters) noexcept;

        const Parameters& getLaneParameters (int lane) const noexcept   { return lanes[std::size_t (lane)]; }

        void getCurrentAndDerivatives (const FourLaneFloats& gate, const FourLaneFloats& source, const FourLaneFloats& drain,
                                       FourLaneFloats& current, FourLaneFloats& dGate,
                                       FourLaneFloats& dSource, FourLaneFloats& dDrain) const noexcept override;

        void getCurrentAndDerivativesScalar (const FourLaneFloats& gate, const FourLaneFloats& source, const FourLaneFloats& drain,
                                             FourLaneFloats& current, FourLaneFloats& dGate,
                                             FourLaneFloats& dSource, FourLaneFloats& dDrain) const noexcept override;

    private:
        template <typename Lanes>
        void compute (const FourLaneFloats& gate, const FourLaneFloats& source, const FourLaneFloats& drain,
                      FourLaneFloats& current, FourLaneFloats& dGate, FourLaneFloats& dSource, FourLaneFloats& dDrain) const noexcept;

        std::array<Parameters, 4> lanes;
        FourLaneFloats pinchOffVoltage, beta, lambda, alpha;
    };

    /** The Shockley junction per lane: I = Is (e - 1) + G v with v = anode - cathode and
        e = fourLaneExp (k v). */
    template <>
    class VectorizedShockleyDiodeCurrentModel<float, 1> final : public VectorizedDiodeCurrentModel<float, 1>
    {
    public:
        using Parameters = ShockleyDiodeParameters;

        explicit VectorizedShockleyDiodeCurrentModel (const std::array<Parameters, 4>& laneParameters) noexcept;

        const Parameters& getLaneParameters (int lane) const noexcept   { return lanes[std::size_t (lane)]; }

        void getCurrentAndDerivatives (const FourLaneFloats& cathode, const FourLaneFloats& anode,
                                       FourLaneFloats& current, FourLaneFloats& dCathode, FourLaneFloats& dAnode) const noexcept override;

        void getCurrentAndDerivativesScalar (const FourLaneFloats& cathode, const FourLaneFloats& anode,
                                             FourLaneFloats& current, FourLaneFloats& dCathode, FourLaneFloats& dAnode) const noexcept override;

    private:
        friend class VectorizedDiodeBasedJFETGateCurrentModel<float, 1>;

        template <typename Lanes>
        void compute (const FourLaneFloats& cathode, const FourLaneFloats& anode,
                      FourLaneFloats& current, FourLaneFloats& dCathode, FourLaneFloats& dAnode) const noexcept;

        std::array<Parameters, 4> lanes;
        FourLaneFloats saturationCurrent, inverseEmissionVoltage, parallelConductance;
    };

    /** The gate-source junction of four JFETs as a Shockley junction (gate = anode, source =
        cathode), without the scalar law's zero for a reverse-biased junction. */
    template <>
    class VectorizedDiodeBasedJFETGateCurrentModel<float, 1> final : public VectorizedJFETGateCurrentModel<float, 1>
    {
    public:
        using Parameters = ShockleyDiodeParameters;

        explicit VectorizedDiodeBasedJFETGateCurrentModel (const std::array<Parameters, 4>& laneParameters) noexcept
            : diode (laneParameters), lanes (laneParameters)
        {
        }

        const Parameters& getLaneParameters (int lane) const noexcept   { return lanes[std::size_t (lane)]; }

        void getCurrentAndDerivatives (const FourLaneFloats& gate, const FourLaneFloats& source, const FourLaneFloats& drain,
                                       FourLaneFloats& current, FourLaneFloats& dGate, FourLaneFloats& dSource) const noexcept override;

        void getCurrentAndDerivativesScalar (const FourLaneFloats& gate, const FourLaneFloats& source, const FourLaneFloats& drain,
                                             FourLaneFloats& current, FourLaneFloats& dGate, FourLaneFloats& dSource) const noexcept override;

    private:
        VectorizedShockleyDiodeCurrentModel<float, 1> diode;
        std::array<Parameters, 4> lanes;
    };
}
