/*
 * Runs one mono input through a cabinet simulation, optional late reflections and three peak
 * filters in series, and can spread the result over two outputs with a pan. The outer unit
 * processes no audio itself: it owns two identical Cores through a crossfader and forwards
 * parameters, ranges, sample rate, block size, reset and audio to it. In a Core, parameter changes
 * turn into atomics, calls on the cabinet, or peak designs that are published as one set and taken
 * by the audio side at the start of a block. Parameters must be defined before they are applied,
 * which both constructors do as their last steps.
 */
#include "dsp/cabinet/Soranth4.h"

#include "framework/model/ParameterRange.h"

#include <cmath>

namespace Vantor
{
    namespace
    {
        ParameterRange range (float minimum, float maximum, int32 curveType = 0, float p1 = 0.0f) noexcept
        {
            ParameterRange r;
            r.minimum = minimum;
            r.maximum = maximum;
            r.curveType = curveType;
            r.curveParameter1 = p1;
            return r;
        }

        // A peak at unity gain, designed at once so its coefficients are valid before any
        // parameter arrives. Later changes touch only frequency, gain, Q and sample rate; type,
        // mix and output gain keep the values set here.
        VicanekFilter<double> initialPeak (float fs) noexcept
        {
            VicanekFilter<double> peak;
            peak.sampleRate = fs;
            peak.frequency = 1000.0f;
            peak.q = 0.707106769f;
            peak.gain = 1.0f;
            peak.outputGain = 1.0f;
            peak.mix = 1.0f;
            peak.type = VicanekFilter<double>::peaking;
            peak.design();
            return peak;
        }

        // Amplitude ratio, 10^(db / 20): 0 dB gives 1, 18 dB about 7.94 and -18 dB about 0.126.
        float decibelsToGain (float db) noexcept   { return std::pow (10.0f, db * 0.05f); }
    }

    // The third argument is the normalised default, not a value in the range's units. Peak 1 Q at
    // 0.045, for example, is 0.1 + 0.045 * 19.9, about 1.0, and a gain at 0.5 is 0 dB. The outer
    // unit and the Cores share this table, so an index means the same in both.
    void Soranth4::defineParameters (ProgrammableComponent& c)
    {
        c.insertParameter (statusParameter, "Status", 1.0f, range (0.0f, 1.0f));
        c.insertParameter (xParameter, "X", 0.5f, range (-1.0f, 1.0f));
        c.insertParameter (yParameter, "Y", 0.5f, range (-1.0f, 1.0f));
        c.insertParameter (zParameter, "Z", 0.0f, range (0.0f, 1.0f));
        c.insertParameter (wParameter, "W", 0.0f, range (0.0f, 1.0f));
        c.insertParameter (resonanceParameter, "Resonance", 0.0f, range (0.0f, 1.0f));
        c.insertParameter (highPassParameter, "HPF", 0.0f, range (10.0f, 400.0f));
        c.insertParameter (peak1FrequencyParameter, "Peak 1 Freq", 0.5f, range (40.0f, 4000.0f));
        c.insertParameter (peak1GainParameter, "Peak 1 Gain", 0.5f, range (-18.0f, 18.0f));
        c.insertParameter (peak1QParameter, "Peak 1 Q", 0.045f, range (0.1f, 20.0f));
        c.insertParameter (peak2FrequencyParameter, "Peak 2 Freq", 0.5f, range (1000.0f, 10000.0f));
        c.insertParameter (peak2GainParameter, "Peak 2 Gain", 0.5f, range (-18.0f, 18.0f));
        c.insertParameter (peak2QParameter, "Peak 2 Q", 0.045f, range (0.1f, 20.0f));
        c.insertParameter (peak3FrequencyParameter, "Peak 3 Freq", 0.5f, range (4000.0f, 22000.0f));
        c.insertParameter (peak3GainParameter, "Peak 3 Gain", 0.5f, range (-18.0f, 18.0f));
        c.insertParameter (peak3QParameter, "Peak 3 Q", 0.045f, range (0.1f, 20.0f));
        c.insertParameter (lowPassParameter, "LPF", 1.0f, range (6000.0f, 22050.0f));
        c.insertParameter (delayParameter, "Delay", 0.0f, range (0.0f, 20.0f, 1, 9.0f));
        c.insertParameter (phaseParameter, "Phase", 0.0f, range (0.0f, 1.0f));
        c.insertParameter (levelParameter, "Level", 0.5f, range (-18.0f, 18.0f));
        c.insertParameter (panningParameter, "Panning", 0.5f, range (0.0f, 1.0f));
        c.insertParameter (lateReflectionsParameter, "Late Reflections", 0.0f, range (0.0f, 1.0f));
    }

    //==================================================================================================
    Soranth4::Core::Core (IRHandler* grid, float fs)
        : ProgrammableSpecializedAudioProcessor<float> ("Soranth4 Core", numParameters, 1, 2, fs),
          cabinet (grid, fs, 400.0f, 0.0f, 0.0f),
          lateReflections ("Soranth4 Late Reflections", fs),
          peakDesigns { initialPeak (fs), initialPeak (fs), initialPeak (fs) },
          peakHandOver (PeakCoefficients {}),
          peaks { peakDesigns[0], peakDesigns[1], peakDesigns[2] }
    {
        // Both Cores use the same seed, density, decay and length, so their late reflections are
        // set up alike and a fade between Cores does not move between different settings. The
        // settings come before generate(), which works from them.
        auto& velvet = lateReflections.getConvolver();
        velvet.setDensity (VelvetNoiseFFTConvolver<float>::defaultDensity);
        velvet.setDecay (VelvetNoiseReverbProcessor<float>::defaultDecay);
        velvet.setSeed (1);
        velvet.setLengthMs (lateReflectionsMs);
        velvet.generate();

        defineParameters (*this);
        applyAllParameters();
    }

    Soranth4::Core::~Core() = default;

    void Soranth4::Core::parameterChanged (int32 index, float value)
    {
        // value is normalised, v is the same setting in the range's own units (Hz, dB, ms, or
        // -1..1 for X and Y). Cases that pass value on directly have a 0..1 range or compare
        // against a threshold.
        const float v = getParameterUnitValue (index);
        auto& engine = cabinet.getEngine();

        switch (index)
        {
            case statusParameter:       setState (value >= 0.5f ? Normal : Bypassed); break;
            // The position runs where the crossfader applies it: on the audio thread at a block
            // start, or while nothing is processed.
            case xParameter:            cabinet.setMicPosition (v, getParameterUnitValue (yParameter)); break;
            // The cabinet takes X and Y as a pair, so a change of one sends the current setting of
            // the other along with it.
            case yParameter:            cabinet.setMicPosition (getParameterUnitValue (xParameter), v); break;
            case zParameter:            cabinet.setZ (value); break;
            case wParameter:            cabinet.setW (value); break;
            case resonanceParameter:    engine.setResonance (value); break;
            case highPassParameter:     engine.setHighPassFrequency (v); break;
            case lowPassParameter:      engine.setLowPassFrequency (v); break;
            case delayParameter:        cabinet.setDelay (v); break;
            case phaseParameter:        engine.setPhaseInverted (value >= 0.5f); break;
            case levelParameter:        engine.setOutputLevel (decibelsToGain (v)); break;
            case panningParameter:      pan.store (value, std::memory_order_relaxed); break;

            case lateReflectionsParameter:
                lateReflections.setParameter (VelvetNoiseReverbProcessor<float>::wetLevelParameter, 0.5f * value);
                lateStageOn.store (value > 0.0f, std::memory_order_relaxed);
                break;

            default:
                if (index >= peak1FrequencyParameter && index <= peak3QParameter)
                {
                    // Peak parameters lie in consecutive triples of frequency, gain and Q. Index
                    // 11 gives (11 - 7) / 3 = 1 and (11 - 7) % 3 = 1, the gain of the second peak.
                    // Adding a parameter inside this run would break the mapping.
                    const int32 peak = (index - peak1FrequencyParameter) / 3;
                    const int32 field = (index - peak1FrequencyParameter) % 3;
                    {
                        // The inner scope releases the lock before publishPeaks() takes it again;
                        // std::mutex is not recursive, so holding it across that call would
                        // deadlock.
                        const std::lock_guard<std::mutex> lock (peakWriterLock);
                        auto& design = peakDesigns[peak];

                        if (field == 0)
                            design.frequency = v;
                        else if (field == 1)
                            design.gain = decibelsToGain (v);
                        else
                            design.q = v;
                    }

                    publishPeaks();

                    // Nothing in this class clears the flag, so after the first gain write the
                    // three filters keep running, even at 0 dB.
                    if (field == 1)
                        peakStageOn.store (true, std::memory_order_relaxed);
                }
                break;
        }
    }

    void Soranth4::Core::publishPeaks()
    {
        // Held from getSpare() to set(), so two writers cannot fill the same spare at once and no
        // design changes while it is being computed. All three peaks are written even if one
        // changed, because the handover replaces the whole set.
        const std::lock_guard<std::mutex> lock (peakWriterLock);
        PeakCoefficients& spare = peakHandOver.getSpare();

        for (int32 i = 0; i < 3; ++i)
        {
            auto& design = peakDesigns[i];
            design.design();
            spare.a1[i] = design.a1;
            spare.a2[i] = design.a2;
            spare.b0[i] = design.b0;
            spare.b1[i] = design.b1;
            spare.b2[i] = design.b2;
        }

        peakHandOver.set (spare);
    }

    void Soranth4::Core::takePeaks() noexcept
    {
        // Without a new set the current coefficients stay as they are.
        if (! peakHandOver.update())
            return;

        const PeakCoefficients& taken = peakHandOver.get();

        // Only coefficients are copied. Assigning whole filters would also overwrite the running
        // state of the audio side.
        for (int32 i = 0; i < 3; ++i)
        {
            peaks[i].a1 = taken.a1[i];
            peaks[i].a2 = taken.a2[i];
            peaks[i].b0 = taken.b0[i];
            peaks[i].b1 = taken.b1[i];
            peaks[i].b2 = taken.b2[i];
        }
    }

    void Soranth4::Core::prepare (float fs)
    {
        cabinet.setSampleRate (fs);
        lateReflections.setSampleRate (fs);

        {
            // Scoped for the same reason as in parameterChanged(): publishPeaks() needs this lock.
            const std::lock_guard<std::mutex> lock (peakWriterLock);
            for (auto& design : peakDesigns)
                design.sampleRate = fs;
        }

        // The coefficients depend on the sample rate, so they are designed again; the audio side
        // picks them up in its next processChain().
        publishPeaks();
    }

    void Soranth4::Core::prepareBlockSize (int32 n)
    {
        cabinet.setBlockSize (n);
        lateReflections.setBlockSize (n);
    }

    void Soranth4::Core::onReset()
    {
        cabinet.reset();
        lateReflections.reset();

        for (auto& peak : peaks)
            peak.reset();
    }

    // Coefficients are taken once, before any sample, so a block never mixes two peak sets. The
    // cabinet writes out, and the later stages work on it in place; a stage that is off leaves it
    // untouched.
    void Soranth4::Core::processChain (const float* in, float* out, int32 n) noexcept
    {
        takePeaks();
        cabinet.processMonoToMono (in, out, n);

        if (lateStageOn.load (std::memory_order_relaxed))
            lateReflections.processMonoToMono (out, out, n);

        if (peakStageOn.load (std::memory_order_relaxed))
            for (auto& peak : peaks)
                peak.processBlock (out, out, n);
    }

    void Soranth4::Core::doProcessMonoToMono (const float* in, float* out, int32 n)
    {
        processChain (in, out, n);
    }

    // The mono chain is rendered into out1 and then split by a linear pan whose gains add up to 1:
    // 0.5 gives half to each side, 0.25 gives 0.75 left and 0.25 right. The pan is read once, so
    // it is constant within a block.
    void Soranth4::Core::doProcessMonoToStereo (const float* in, float* out1, float* out2, int32 n)
    {
        processChain (in, out1, n);
        const float right = pan.load (std::memory_order_relaxed);
        const float left = 1.0f - right;

        for (int32 i = 0; i < n; ++i)
        {
            // The right side must be written first, since out1 still holds the unpanned signal
            // that the next line scales.
            out2[i] = out1[i] * right;
            out1[i] *= left;
        }
    }

    //==================================================================================================
    Soranth4::BuiltCores Soranth4::buildCores (IRHandler* grid, float fs)
    {
        auto first = std::make_unique<Core> (grid, fs);
        auto second = std::make_unique<Core> (grid, fs);
        return { std::move (first), std::move (second) };
    }

    Soranth4::Soranth4 (IRHandler* grid, float fs)
        : Soranth4 (fs, buildCores (grid, fs))
    {
    }

    // The raw pointers are read before the unique_ptrs are moved into the crossfader, because
    // cores is declared ahead of it in the class. Swapping those two members would leave null
    // pointers in cores.
    Soranth4::Soranth4 (float fs, BuiltCores built)
        : ProgrammableSpecializedAudioProcessor<float> ("Soranth4", numParameters, 1, 2, fs),
          cores { built.first.get(), built.second.get() },
          // The second Core built is heard first.
          crossfader (std::move (built.second), std::move (built.first), crossfadeMs, 0)
    {
        // From their next rebuild on, both Cores hold one response table between them.
        cores[0]->getCabinet().shareResponseTables (cores[1]->getCabinet());

        defineParameters (*this);

        // Registered before applyAllParameters(), so that the crossfader already knows which
        // parameters call for a fade when the first values arrive.
        for (const int32 index : { xParameter, yParameter, zParameter, wParameter })
            crossfader.registerParameter (index);

        applyAllParameters();
    }

    Soranth4::~Soranth4() = default;

    void Soranth4::parameterChanged (int32 index, float value)
    {
        crossfader.setParameter (index, value);
    }

    // The Cores convert normalised values with their own ranges, so a range changed only here
    // would leave them on the old scale.
    void Soranth4::parameterRangeChanged (int32 index, const ParameterRange& newRange)
    {
        crossfader.setParameterRange (index, newRange);
    }

    void Soranth4::setCabinetIR (const float* samples, int32 length)
    {
        // The active Core is read once and the other found by pointer, so each Core gets the
        // response exactly once even if the roles swap between the two calls.
        Core& active = getActiveCore();
        Core& other = &active == cores[0] ? *cores[1] : *cores[0];
        active.getCabinet().setCabinetResponse (samples, length);
        other.getCabinet().setCabinetResponse (samples, length);
    }

    void Soranth4::render (float* destination, const float* source, int32 length, float x, float y, float z, float w)
    {
        Core& active = getActiveCore();
        // X and Y arrive normalised and are converted as in a Core's parameter change, so 0.75
        // becomes 0.5 on a -1..1 range. Z and W go through unchanged there as well.
        const float unitX = active.getParameterRange (xParameter).toUnitValue (x);
        const float unitY = active.getParameterRange (yParameter).toUnitValue (y);
        active.getCabinet().render (destination, source, length, unitX, unitY, z, w);
    }

    void Soranth4::prepare (float fs)                   { crossfader.setSampleRate (fs); }
    void Soranth4::prepareBlockSize (int32 n)           { crossfader.setBlockSize (n); }
    void Soranth4::onReset()                            { crossfader.reset(); }

    void Soranth4::doProcessMonoToMono (const float* in, float* out, int32 n)
    {
        crossfader.processMonoToMono (in, out, n);
    }

    void Soranth4::doProcessMonoToStereo (const float* in, float* out1, float* out2, int32 n)
    {
        crossfader.processMonoToStereo (in, out1, out2, n);
    }
}
