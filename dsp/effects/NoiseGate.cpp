/*
 * Gives a gate its parameters and its place in the processing chain. Threshold, attack and decay
 * changes are turned into unit values and passed straight to the gate, while the status only
 * selects the processing state. Sample rate, reset and audio blocks are forwarded as they come, so
 * all signal state lives in the gate.
 */
#include "dsp/effects/NoiseGate.h"

namespace Vantor
{
    namespace
    {
        ParameterRange linearRange (float minimum, float maximum) noexcept
        {
            ParameterRange range;
            range.minimum = minimum;
            range.maximum = maximum;
            return range;
        }
    }

    NoiseGate::NoiseGate (const String& name, float sampleRate)
        : ProgrammableSpecializedAudioProcessor<double> (name, numParameters, 1, 1, sampleRate)
    {
        // The defaults are normalised positions within each range: 0.25 for the decay means 1 +
        // 0.25 x 199 = 50.75.
        insertParameter (statusParameter, "Status", 1.0f, linearRange (0.0f, 1.0f));
        insertParameter (thresholdParameter, "Threshold", 0.4f, linearRange (-90.0f, 0.0f));
        insertParameter (attackParameter, "Attack", 0.1f, linearRange (0.01f, 50.0f));
        insertParameter (decayParameter, "Decay", 0.25f, linearRange (1.0f, 200.0f));
    }

    NoiseGate::~NoiseGate() = default;

    void NoiseGate::parameterChanged (int32 index, float value)
    {
        switch (index)
        {
            case statusParameter:
                // A NaN compares false and bypasses.
                setState (value >= 0.5f ? Normal : Bypassed);
                break;

            case thresholdParameter:
                // The unit value is looked up by index, not computed from the argument, so the
                // parameter must already hold its new value when this runs.
                gate.setThreshold (getParameterUnitValue (index));
                break;

            case attackParameter:
                gate.setAttack (getParameterUnitValue (index));
                break;

            case decayParameter:
                gate.setDecay (getParameterUnitValue (index));
                break;

            default:
                break;
        }
    }

    void NoiseGate::prepare (float fs)
    {
        gate.setSampleRate (fs);
    }

    void NoiseGate::onReset()
    {
        gate.reset();
    }

    void NoiseGate::doProcessMonoToMono (const double* in, double* out, int32 n)
    {
        gate.processBlock (in, out, n);
    }
}
