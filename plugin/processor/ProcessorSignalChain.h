#pragma once

#include "dsp/cabinet/CabSimulator.h"
#include "dsp/effects/FilteredLongPlateReverb.h"
#include "dsp/effects/FilteredPingPongDelayEffect.h"
#include "dsp/effects/GuitarTuner.h"
#include "dsp/effects/LoFi.h"
#include "dsp/effects/NoiseGate.h"
#include "dsp/processing/DelayLine.h"
#include "dsp/processing/PeakDetector.h"
#include "dsp/processing/PolyphaseIIROversamplerWrapper.h"
#include "dsp/processing/TemporaryBufferHolder.h"
#include "framework/core/Types.h"

#include <array>
#include <atomic>

/** The processor's audio path over its units: playback preparation (rates, block sizes, the
    oversampling factor) and one slice of the audio block in one of the three routings, with the
    gains, the A/B chain mixer, the four level meters and the guard against non-finite output.

    It owns none of the units: they are the processor's members, referred to here. Everything on the
    audio thread (process) allocates nothing and takes no lock; prepare runs on the host's
    preparing thread while no block is processed. */
class ProcessorSignalChain
{
public:
    using Delay = Vantor::FilteredPingPongDelayEffect<double, Vantor::DelayLine>;
    using Oversampler = Vantor::PolyphaseIIROversamplerWrapper<double, 1>;
    using Meter = Vantor::PeakDetector<float>;

    enum Routing : int { mono = 0, monoStereo = 1, stereo = 2 };

    /** Largest block size the units are prepared for: a host announcing more gets this size and
        its blocks run in slices of it, so that no announced size can allocate without bound. */
    static constexpr int maximumPreparedBlockSize = 8192;

    /** The amplifier chains run at no less than four times this rate (up to the oversamplers'
        largest factor). */
    static constexpr double referenceSampleRate = 44100.0;

    struct Units
    {
        Vantor::GuitarTuner& tuner;
        Vantor::NoiseGate& noiseGateL;
        Vantor::NoiseGate& noiseGateR;
        Delay& delayPreL;
        Delay& delayPreR;
        Delay& delayPost;
        Vantor::FilteredLongPlateReverb& reverbPreL;
        Vantor::FilteredLongPlateReverb& reverbPreR;
        Vantor::FilteredLongPlateReverb& reverbPost;
        Vantor::LoFi& loFiL;
        Vantor::LoFi& loFiR;
        Oversampler& oversamplerA;
        Oversampler& oversamplerB;
        Meter& inputMeterL;
        Meter& inputMeterR;
        Meter& outputMeterL;
        Meter& outputMeterR;
        Vantor::CabSimulator& cabinetAL;
        Vantor::CabSimulator& cabinetAR;
        Vantor::CabSimulator& cabinetBL;
        Vantor::CabSimulator& cabinetBR;
        Vantor::TemporaryBufferHolder<float, 4>& mixBuffers;
    };

    /** The gains and mixer values of one block, as the parameter dispatch left them. */
    struct MixerSettings
    {
        float inputGain = 1.0f, outputGain = 1.0f;
        bool mixerEnabled = false;
        float chainALevel = 1.0f, chainBLevel = 1.0f;
        float chainASolo = 0.0f, chainBSolo = 0.0f;
        float mixerLevel = 0.5f;
    };

    explicit ProcessorSignalChain (const Units& units) noexcept : u (units) {}

    /** The oversampling factor for a host rate: the smallest power of two that brings the
        amplifier rate to at least 4 x 44100 Hz, held to maxFactor (a power of two). */
    static int oversamplingFactorFor (double sampleRate, int maxFactor) noexcept;

    /** The routing of a block: Mono with a single output, else from the "Routing" value
        (below 1/3 Mono, below 2/3 Mono/Stereo, else Stereo). */
    static Routing routingFor (float routingValue, int numOutputs) noexcept;

    /** Gives every unit the block size and the rate, both oversamplers the factor, sizes the
        delays' lines for every tempo division at that rate, and sizes the mix buffers. A rate
        that is not finite and above 0, or a block size below 1, changes nothing; block sizes
        above maximumPreparedBlockSize are prepared at it. Setters act only on a change, so a
        repeated call changes nothing. */
    void prepare (double sampleRate, int blockSize);

    /** The prepared block size; 0 before the first valid prepare. Blocks run in slices of it. */
    int getPreparedBlockSize() const noexcept { return preparedBlockSize; }

    /** One slice of at most getPreparedBlockSize() samples, in place. right may be null only when
        numOutputs is 1 (then the routing must be Mono). In Mono with two outputs the right
        channel becomes a copy of the left after the guard. Publishes the meter levels. */
    void process (float* left, float* right, int numSamples, Routing routing, int numOutputs,
                  const MixerSettings& settings) noexcept;

    /** The level of meter 0 input L, 1 input R, 2 output L, 3 output R, as last published by the
        audio block; any thread. */
    float getMeterLevel (int index) const noexcept
    {
        return index >= 0 && index < 4 ? meterLevels[static_cast<size_t> (index)].load (std::memory_order_relaxed) : 0.0f;
    }

    /** The guard of one output channel: when the single-precision sum of its n samples, added in
        sample order, is not finite, every non-finite sample becomes 0 and the result is true (a
        block of finite samples whose sum overflows is left as it is, and also counts). */
    static bool cleanNonFinite (float* channel, int n) noexcept;

    /** Clears the signal state of every unit and the four meters. Audio thread. */
    void resetAll() noexcept;

private:
    void runAmplifiersCabinetsAndMixer (float* left, float* right, int n, Routing routing, const MixerSettings& settings) noexcept;
    /** The guard over the channels the routing produced; true when it reset the chain. */
    bool guardAgainstNonFinite (float* left, float* right, int n, Routing routing) noexcept;
    void publishMeters() noexcept;

    Units u;
    int preparedBlockSize = 0;
    std::array<std::atomic<float>, 4> meterLevels {};
};
