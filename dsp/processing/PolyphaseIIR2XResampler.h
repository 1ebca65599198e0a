#pragma once

#include "dsp/processing/AlignedArray.h"
#include "framework/core/Types.h"

namespace Vantor
{
    /** The root of the 2x resampler classes. */
    template <typename T>
    class BasePolyphaseIIR2XResampler
    {
    public:
        BasePolyphaseIIR2XResampler() = default;
        BasePolyphaseIIR2XResampler (const BasePolyphaseIIR2XResampler&) = delete;
        BasePolyphaseIIR2XResampler& operator= (const BasePolyphaseIIR2XResampler&) = delete;

        /** Zeroes the signal state. */
        virtual void reset() = 0;
        /** Zeroes every coefficient (the stage then passes nothing but delayed copies). */
        virtual void clearCoefficients() = 0;
        /** Nothing to prepare: the state does not depend on the block size. */
        virtual void setBlockSize (int32) {}
        virtual ~BasePolyphaseIIR2XResampler() = default;
    };

    /** The coefficients and signal state of one 2x stage: a half-band low-pass realised as two
        chains (branches) of m first-order all-pass sections, each section
            y = (x - yPrev) a + xPrev,   i.e. A(z) = (a + z^-1) / (1 + a z^-1),
        running at the lower rate. The half-band response at the higher rate is
            H(w) = (A0 (w^2) + w A1 (w^2)) / 2,   w = z^-1 of the higher rate.

        Laid out for two-lane arithmetic: coefficient k of both branches side by side
        (branch 0, branch 1), and the last input and output of every section likewise, one set for
        each of two channels. The oversampler does the arithmetic on these arrays itself.

        latency is the phase delay of H at a very low frequency (0.0001 of the higher rate), in
        samples of the higher rate: what a low-frequency signal is delayed by. */
    template <typename T, int32 N>
    class PolyphaseIIR2XResampler : public BasePolyphaseIIR2XResampler<T>
    {
    public:
        /** m coefficients per branch (m >= 1); copies them, measures the latency, zero state. */
        PolyphaseIIR2XResampler (const double* coefficients0, const double* coefficients1, int32 m);

        void reset() override;
        void clearCoefficients() override;

        float getLatency() const noexcept                   { return latency; }
        int32 getCoefficientCount() const noexcept          { return coefficientCount; }

        /** 2m values: (branch 0, branch 1) of coefficient 0, then of coefficient 1, ... */
        const double* getCoefficients() const noexcept      { return coefficients.get(); }

        /** The last input and last output of each section, 2m values each in the coefficients'
            layout, of channel 0 or 1. */
        double* getInputState (int32 channel) noexcept      { return (channel == 0 ? inputState1 : inputState2).get(); }
        double* getOutputState (int32 channel) noexcept     { return (channel == 0 ? outputState1 : outputState2).get(); }
        const double* getInputState (int32 channel) const noexcept  { return (channel == 0 ? inputState1 : inputState2).get(); }
        const double* getOutputState (int32 channel) const noexcept { return (channel == 0 ? outputState1 : outputState2).get(); }

        /** The phase delay (higher-rate samples) at 0.0001 of the higher rate of the half-band
            filter built from the two branches. */
        static float measureLatency (const double* coefficients0, const double* coefficients1, int32 m);

    private:
        float latency = 0.0f;
        int32 coefficientCount;
        AlignedArray<double> coefficients;
        AlignedArray<double> inputState1, outputState1, inputState2, outputState2;
    };

    /** The interpolating stage: every input sample enters both branches, branch 0 gives the even
        and branch 1 the odd output sample. */
    template <typename T, int32 N>
    class PolyphaseIIR2XUpsampler : public PolyphaseIIR2XResampler<T, N>
    {
    public:
        using PolyphaseIIR2XResampler<T, N>::PolyphaseIIR2XResampler;
    };

    /** The decimating stage: even input samples enter branch 0, odd ones branch 1, and
        out[i] = (branch 0 (i) + branch 1 (i - 1)) / 2. */
    template <typename T, int32 N>
    class PolyphaseIIR2XDownsampler : public PolyphaseIIR2XResampler<T, N>
    {
    public:
        using PolyphaseIIR2XResampler<T, N>::PolyphaseIIR2XResampler;
    };

    extern template class PolyphaseIIR2XResampler<double, 1>;
}
