#pragma once

#include "dsp/amps/MaxonOD808/MaxonOD808ToneLevelOutputBuffer.h"
#include "dsp/filters/FilterFactorizerWrapper.h"
#include "dsp/filters/MaxonOD808InputBuffer.h"
#include "dsp/processing/ConcurrentObject.h"
#include "dsp/processing/ProgrammableSpecializedAudioProcessor.h"

namespace Vantor
{
    /** The overdrive's clipping stage: two back-to-back diodes in an op-amp's feedback path, as a
        rational soft clipper. Linear with slope m between the thresholds +-0.12 (knee fraction 0.2
        of the limit 0.6); beyond them

            y = m (v - L k^2) / (v / L + D)

        which meets the line with equal value and slope at the threshold and tends to +-0.6, the
        limit L. Both comparisons are strict, so +-0.12 itself is on the line. */
    struct MaxonOD808Clipper
    {
        double positiveKnee = 0.2;
        double negativeKnee = 0.2;
        double offset = 0.0;
        double unusedGain = 1.0;
        double positiveLimit = 0.6;
        double negativeLimit = -0.6;
        double positiveKneeSquared = 0.04;
        double positiveDenominator = 0.6;
        double negativeKneeSquared = 0.04;
        double negativeDenominator = 0.6;
        double positiveLimitReciprocal = 1.6666666666666667;
        double negativeLimitReciprocal = -1.6666666666666667;
        double positiveThreshold = 0.2 * 0.6;
        double negativeThreshold = 0.2 * -0.6;
        double slope = 1.0;

        double process (double v) const noexcept
        {
            if (v < negativeThreshold)
                return slope * (v - negativeLimit * negativeKneeSquared) / (v * negativeLimitReciprocal + negativeDenominator);

            if (v > positiveThreshold)
                return slope * (v - positiveLimit * positiveKneeSquared) / (v * positiveLimitReciprocal + positiveDenominator);

            return slope * v;
        }
    };

    /** A clipping overdrive pedal of the classic green kind: an input buffer (a third-order high-pass
        of the coupling network ahead of the op-amp), a drive stage whose clipped, low-passed
        output is added to the clean signal, and a tone and level stage. One mono channel of double
        samples at the oversampled rate; one input, one output.

        Per sample x:
            u = input buffer (x)
            h = (h' + u - u') c                       first-order high-pass at 716 Hz
            y = clipper (g h)                         g = (1e6 A + 51000) / 4700
            z = (1 - a) z' + a y                      first-order low-pass of the drive stage
            out = tone and level stage ((u + z) s)
        so the clean signal u is always in the output, and with the drive stage clipping hard the
        output is the tone and level stage of (u + low-passed +-0.6) s.

        Parameters (normalised 0 to 1, linear):
          0 "Status"     default 1.0   Normal from 0.5 up, else Bypassed
          1 "Overdrive"  default 0.0   drive gain, the low-pass cut-off and the output scale
          2 "Tone"       default 0.5   tone pot of the tone and level stage
          3 "Balance"    default 0.5   level pot of the tone and level stage
        The drive pot R = 1e6 A (p) + 51000 ohms (A the law x / (5.5 - 4.5 x), clamped) sets the
        gain R / 4700 and, with 51 pF across it, the low-pass cut-off 2.5 / (2 pi R 5.1e-11); the
        output scale is 0.825 - 0.2 p.

        Threads. Parameter changes arrive on one control thread while the audio thread processes
        (in the plug-in, the audio thread itself between blocks: see AmpSimulator).
        "Overdrive" recomputes the drive stage's settings (gain, low-pass coefficient and its
        complement, output scale, with the high-pass coefficient) as one record handed over through
        a ConcurrentObject and taken whole by the audio thread at its next sample, so no sample
        pairs a new coefficient with an old complement. "Tone" and "Balance" reach the audio thread
        through the section wrapper's own hand-over (only when a coefficient changed). "Status" is
        the base's atomic state. A rate change keeps both one-pole cut-offs: their coefficients are
        computed again from the stored frequencies, so repeated changes do not drift. */
    class MaxonOD808Lite : public ProgrammableSpecializedAudioProcessor<double>
    {
    public:
        enum ParameterIndex : int32
        {
            statusParameter = 0,
            overdriveParameter = 1,
            toneParameter = 2,
            balanceParameter = 3,
            numParameters = 4
        };

        using ToneLevelStage = FilterFactorizerWrapper<double, ParametricIIRFilter<double, 5, 2, TDFII, 0>, 5>;

        /** What the audio thread reads of the drive stage, replaced as a whole. */
        struct DriveStage
        {
            double highPassCoefficient;
            double driveGain;
            double lowPassCoefficient;
            double lowPassComplement;
            double outputScale;
        };

        static constexpr float highPassCutoff = 716.0f;
        static constexpr float initialLowPassCutoff = 152974.765625f;     // the drive pot at 0 ohms

        MaxonOD808Lite (const String& name, float sampleRate);
        ~MaxonOD808Lite() override;

        void parameterChanged (int32 index, float value) override;

        /** The drive pot's position for an "Overdrive" value: x / (5.5 - 4.5 x), clamped. */
        static float drivePotPosition (float overdrive) noexcept;

        /** The clipper with its fixed shape. */
        static constexpr MaxonOD808Clipper clipper {};

        /** The settings last handed over (control thread's view). */
        const DriveStage& getPublishedDriveStage() const noexcept   { return driveHandOver.getLatest(); }
        /** The settings the audio thread runs with. */
        const DriveStage& getDriveStage() const noexcept            { return drive; }
        float getLowPassCutoff() const noexcept                     { return lowPassCutoff; }

        ToneLevelStage& getToneLevelStage() noexcept                { return toneLevel; }
        const MaxonOD808InputBuffer& getInputBuffer() const noexcept { return inputBuffer; }

    protected:
        using AudioProcessor::doProcessMonoToMono;

        /** Input buffer, both one-poles (from their stored cut-offs) and the tone and level stage. */
        void prepare (float fs) override;
        /** Clears the input buffer, both one-poles and the tone and level sections. */
        void onReset() override;
        /** in and out may be the same buffer. */
        void doProcessMonoToMono (const double* in, double* out, int32 n) override;

    private:
        /** Fills the spare record from the stored cut-offs, drive and output scale at stageRate and
            hands it over. */
        void publishDriveStage();

        MaxonOD808InputBuffer inputBuffer;
        ToneLevelStage toneLevel;

        // Control thread.
        float stageRate;
        float lowPassCutoff = initialLowPassCutoff;
        double driveGain = 1.0;
        double outputScale = 0.825;
        ConcurrentObject<DriveStage> driveHandOver;

        // Audio thread.
        DriveStage drive;
        double highPassLastInput = 0.0;
        double highPassLastOutput = 0.0;
        double lowPassState = 0.0;
    };
}
