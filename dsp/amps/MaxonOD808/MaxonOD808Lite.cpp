/*
 * Runs a mono overdrive in which a high-passed, amplified and clipped copy of the signal is
 * low-passed, added back to the buffered input, scaled and sent through the tone and level filter.
 * Control changes and rate changes both end in publishDriveStage, which turns the stored cut-offs,
 * gain and scale into per-sample coefficients and hands them over as one record. The sample loop
 * works from its own copy of that record, while the filter memories belong to the loop and onReset
 * alone.
 */
#include "dsp/amps/MaxonOD808/MaxonOD808Lite.h"

#include "dsp/filters/CircuitFilterFactorizers.h"

#include <memory>

namespace Vantor
{
    namespace
    {
        constexpr double twoPi = 6.283185307179586;

        /** c of the one-pole high-pass h = (h' + u - u') c with cut-off fc at fs. */
        double highPassCoefficientFor (float cutoff, float fs) noexcept
        {
            return 1.0 / (double (cutoff) * twoPi / double (fs) + 1.0);
        }

        /** a of the one-pole low-pass z = (1 - a) z' + a y with cut-off fc at fs. */
        double lowPassCoefficientFor (float cutoff, float fs) noexcept
        {
            const double w = double (cutoff) * twoPi / double (fs);
            // Being w / (w + 1), the coefficient stays between 0 and 1 for any positive cut-off,
            // even one far above half the sample rate: 152975 Hz at 44100 Hz gives w = 21.8 and a
            // = 0.956.
            return w / (w + 1.0);
        }

        MaxonOD808Lite::DriveStage initialDriveStage (float fs) noexcept
        {
            // Both the hand-over and the loop's own copy start from this record, so the loop has
            // usable coefficients before anything is published. The gain of 1.0 matches the
            // member's initial value, not a pot position.
            const double a = lowPassCoefficientFor (MaxonOD808Lite::initialLowPassCutoff, fs);
            return { highPassCoefficientFor (MaxonOD808Lite::highPassCutoff, fs), 1.0, a, 1.0 - a, 0.825 };
        }

        ParameterRange unitRange() noexcept
        {
            return {};
        }
    }

    MaxonOD808Lite::MaxonOD808Lite (const String& name, float sampleRate)
        : ProgrammableSpecializedAudioProcessor<double> (name, numParameters, 1, 1, sampleRate),
          inputBuffer (sampleRate),
          toneLevel (std::make_unique<MaxonOD808ToneLevelOutputBuffer> (0.0, sampleRate),
                     CircuitFactorizerSettings::pairingMode, CircuitFactorizerSettings::rootMode,
                     CircuitFactorizerSettings::transitionMode, CircuitFactorizerSettings::curveMode,
                     CircuitFactorizerSettings::moveThreshold, CircuitFactorizerSettings::optionFlag),
          stageRate (sampleRate),
          driveHandOver (initialDriveStage (sampleRate)),
          drive (initialDriveStage (sampleRate))
    {
        insertParameter (statusParameter, "Status", 1.0f, unitRange());
        insertParameter (overdriveParameter, "Overdrive", 0.0f, unitRange());
        insertParameter (toneParameter, "Tone", 0.5f, unitRange());
        insertParameter (balanceParameter, "Balance", 0.5f, unitRange());
        applyAllParameters();
    }

    MaxonOD808Lite::~MaxonOD808Lite() = default;

    float MaxonOD808Lite::drivePotPosition (float overdrive) noexcept
    {
        return clampPotPosition (rationalTaper (overdrive));
    }

    void MaxonOD808Lite::parameterChanged (int32 index, float value)
    {
        switch (index)
        {
            case statusParameter:
                setState (value >= 0.5f ? Normal : Bypassed);
                break;

            case overdriveParameter:
            {
                // At 0 this gives R = 51000, a gain of 10.85 and a cut-off near 152975 Hz; at 1, R
                // = 1051000, 223.6 and about 7423 Hz. The output scale follows the raw value
                // rather than the tapered position, so 0.5 gives 0.725.
                const double R = 1000000.0 * double (drivePotPosition (value)) + 51000.0;
                driveGain = R / 4700.0;
                lowPassCutoff = float (2.5 / (twoPi * R * 5.1e-11));
                outputScale = 0.825 - 0.2 * double (value);
                publishDriveStage();
                break;
            }

            case toneParameter:
                toneLevel.setParameter (MaxonOD808ToneLevelOutputBuffer::tone, value);
                break;

            case balanceParameter:
                toneLevel.setParameter (MaxonOD808ToneLevelOutputBuffer::level, value);
                break;

            default:
                break;
        }
    }

    void MaxonOD808Lite::publishDriveStage()
    {
        // Every field is written, so nothing left in the spare record from an earlier use can
        // reach the audio loop.
        DriveStage& next = driveHandOver.getSpare();
        next.highPassCoefficient = highPassCoefficientFor (highPassCutoff, stageRate);
        next.driveGain = driveGain;
        next.lowPassCoefficient = lowPassCoefficientFor (lowPassCutoff, stageRate);
        next.lowPassComplement = 1.0 - next.lowPassCoefficient;
        next.outputScale = outputScale;
        driveHandOver.set (next);
    }

    void MaxonOD808Lite::prepare (float fs)
    {
        inputBuffer.setSampleRate (fs);
        // Must precede publishDriveStage, which reads stageRate for both one-pole coefficients.
        stageRate = fs;
        publishDriveStage();
        toneLevel.setSampleRate (fs);
    }

    void MaxonOD808Lite::onReset()
    {
        inputBuffer.reset();
        highPassLastInput = 0.0;
        highPassLastOutput = 0.0;
        lowPassState = 0.0;
        toneLevel.reset();
    }

    void MaxonOD808Lite::doProcessMonoToMono (const double* in, double* out, int32 n)
    {
        for (int32 i = 0; i < n; ++i)
        {
            // Checked per sample, so a new record can take effect in the middle of a block; the
            // filter memories carry on across the change.
            if (driveHandOver.update())
                drive = driveHandOver.get();

            const double u = inputBuffer.processSample (in[i]);

            // Needs the previous input and output, so both are overwritten only afterwards. A
            // constant input cancels in u - u', leaving h to decay by the coefficient each sample.
            const double h = (highPassLastOutput + u - highPassLastInput) * drive.highPassCoefficient;
            highPassLastOutput = h;
            highPassLastInput = u;

            // With a gain of 10.85, h = 0.1 arrives as 1.085, beyond the 0.12 threshold, and
            // leaves as about 0.44.
            const double y = clipper.process (drive.driveGain * h);
            lowPassState = drive.lowPassComplement * lowPassState + drive.lowPassCoefficient * y;

            out[i] = toneLevel.processSample ((u + lowPassState) * drive.outputScale);
        }
    }
}
