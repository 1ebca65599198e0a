/*
 * Drives a mono signal through a memoryless clipper and then a band-pass section, both set by
 * parameter changes. The drive and make-up gain reach the sample loop through atomics, whereas a
 * new frequency or sample rate redesigns a separate copy of the section and publishes it whole.
 * The block routine takes a waiting design before it filters, so the coefficients change only
 * between blocks.
 */
#include "dsp/effects/LoFi.h"

namespace Vantor
{
    namespace
    {
        // Returns a section that is already designed, so the working copy, the hand-over object
        // and the running filter all start from the same coefficients.
        VicanekFilter<double> initialBandPass() noexcept
        {
            VicanekFilter<double> section;
            section.sampleRate = 44100.0f;
            section.frequency = 1000.0f;
            section.q = 0.70710677f;
            section.gain = 1.0f;
            section.outputGain = 1.0f;
            section.mix = 1.0f;
            section.type = VicanekFilter<double>::bandPass;
            section.variant = false;
            section.design();
            return section;
        }

        ParameterRange range (float minimum, float maximum, int32 curveType = 0, float curveParameter = 0.0f) noexcept
        {
            ParameterRange r;
            r.minimum = minimum;
            r.maximum = maximum;
            r.curveType = curveType;
            r.curveParameter1 = curveParameter;
            return r;
        }
    }

    LoFi::LoFi (const String& name, float sampleRate)
        : ProgrammableSpecializedAudioProcessor<double> (name, numParameters, 1, 1, sampleRate),
          design (initialBandPass()),
          designs (design),
          filter (design)
    {
        insertParameter (statusParameter, "Status", 1.0f, range (0.0f, 1.0f));
        insertParameter (gainParameter, "Gain", 0.0f, range (1.0f, 40.0f));
        insertParameter (frequencyParameter, "Frequency", 0.5f, range (100.0f, 7000.0f, 1, 9.0f));
    }

    LoFi::~LoFi() = default;

    void LoFi::parameterChanged (int32 index, float value)
    {
        switch (index)
        {
            case statusParameter:
                setState (value >= 0.5f ? Normal : Bypassed);
                break;

            case gainParameter:
            {
                // At a normalised value of 0.5 the drive is 1 + 0.5 x 39 = 20.5 and the make-up
                // gain 3 / 20.5, about 0.146. The range starts at 1, which keeps the divisor away
                // from zero.
                const float unitValue = getParameterUnitValue (index);
                // Single precision, from both the normalised and the unit value.
                const float makeUp = (4.0f * value + 1.0f) / unitValue;
                drive.store (unitValue, std::memory_order_relaxed);
                makeUpGain.store (makeUp, std::memory_order_relaxed);
                break;
            }

            case frequencyParameter:
                design.frequency = getParameterUnitValue (index);
                publishDesign();
                break;

            default:
                break;
        }
    }

    void LoFi::prepare (float fs)
    {
        design.sampleRate = fs;
        publishDesign();
    }

    void LoFi::onReset()
    {
        // The clipper keeps no history, so the filter's state is all there is to clear here.
        filter.reset();
    }

    void LoFi::publishDesign() noexcept
    {
        // The coefficients must be computed before the copy is handed over, or the audio thread
        // would go on with the previous ones.
        design.design();
        designs.set (design);
    }

    void LoFi::doProcessMonoToMono (const double* in, double* out, int32 n)
    {
        if (n <= 0)
            return;

        // An empty block has returned by now, so a waiting design is left for the next block with
        // samples.
        if (designs.update())
        {
            // The whole new design, the running state kept.
            const VicanekFilter<double> state = filter;
            filter = designs.get();
            filter.x1 = state.x1;
            filter.x2 = state.x2;
            filter.y1 = state.y1;
            filter.y2 = state.y2;
        }

        for (int32 i = 0; i < n; ++i)
            out[i] = clipper.process (in[i], drive.load (std::memory_order_relaxed), makeUpGain.load (std::memory_order_relaxed));

        filter.processBlock (out, out, n);
    }
}
