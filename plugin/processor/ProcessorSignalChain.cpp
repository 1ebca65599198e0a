#include "plugin/processor/ProcessorSignalChain.h"

#include "dsp/processing/ModuleState.h"

#include <algorithm>
#include <cmath>

using namespace Vantor;

namespace
{
    /** x *= gain and the meter fed |x| per sample, in sample order. */
    void applyGainAndMeter (float* x, int n, float gain, PeakDetector<float>& meter) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            x[i] *= gain;
            meter.process (std::abs (x[i]));
        }
    }

    void applyGain (float* x, int n, float gain) noexcept
    {
        for (int i = 0; i < n; ++i)
            x[i] *= gain;
    }

    void addInto (float* destination, const float* source, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            destination[i] += source[i];
    }
}

int ProcessorSignalChain::oversamplingFactorFor (double sampleRate, int maxFactor) noexcept
{
    // ceil (44100 / fs x 4), bounded before the conversion so that tiny rates stay defined; the
    // oversampler realises powers of two only, so the count is rounded up to one.
    const double wanted = std::ceil (referenceSampleRate / sampleRate * 4.0);
    const int requested = wanted >= static_cast<double> (maxFactor) ? maxFactor : static_cast<int> (wanted);
    return Oversampler::roundFactor (requested, maxFactor);
}

ProcessorSignalChain::Routing ProcessorSignalChain::routingFor (float routingValue, int numOutputs) noexcept
{
    if (numOutputs <= 1)
        return mono;

    // v x 3 in single precision, truncated; 3 (v = 1) folds onto Stereo. A value outside 0..1
    // (never given by the host parameter) is held to the nearest routing.
    const float scaled = routingValue * 3.0f;
    const int k = scaled >= 2.0f ? 2 : scaled >= 1.0f ? 1 : 0;
    return static_cast<Routing> (k);
}

void ProcessorSignalChain::prepare (double sampleRate, int blockSize)
{
    if (! (std::isfinite (sampleRate) && sampleRate > 0.0) || blockSize <= 0)
        return;

    const int n = std::min (blockSize, maximumPreparedBlockSize);
    const float fs = static_cast<float> (sampleRate);

    // A rate that is positive as a double but not as a float (below the float range) is no rate.
    if (! (fs > 0.0f && std::isfinite (fs)))
        return;

    for (AudioProcessor* unit : { static_cast<AudioProcessor*> (&u.tuner),
                                  static_cast<AudioProcessor*> (&u.noiseGateL), static_cast<AudioProcessor*> (&u.noiseGateR),
                                  static_cast<AudioProcessor*> (&u.delayPreL), static_cast<AudioProcessor*> (&u.delayPreR),
                                  static_cast<AudioProcessor*> (&u.delayPost),
                                  static_cast<AudioProcessor*> (&u.reverbPreL), static_cast<AudioProcessor*> (&u.reverbPreR),
                                  static_cast<AudioProcessor*> (&u.reverbPost),
                                  static_cast<AudioProcessor*> (&u.loFiL), static_cast<AudioProcessor*> (&u.loFiR) })
    {
        unit->setBlockSize (n);
        unit->setSampleRate (fs);
    }

    // Parameters reach the delays on the audio thread, so no division may grow their lines there:
    // from the first preparation on they hold every division, at each rate (about 23 MB a delay
    // at 44.1 kHz). Not at construction, which a host may repeat only to scan the plug-in.
    for (Delay* delay : { &u.delayPreL, &u.delayPreR, &u.delayPost })
        delay->reserveForEveryDivision();

    const int factor = oversamplingFactorFor (sampleRate, u.oversamplerA.getMaxFactor());

    for (Oversampler* oversampler : { &u.oversamplerA, &u.oversamplerB })
    {
        oversampler->setOversamplingFactor (factor);
        oversampler->setBlockSize (n);
        oversampler->setSampleRate (fs);
    }

    for (CabSimulator* cabinet : { &u.cabinetAL, &u.cabinetAR, &u.cabinetBL, &u.cabinetBR })
    {
        cabinet->setBlockSize (n);
        cabinet->setSampleRate (fs);
    }

    u.mixBuffers.setSize (n);
    preparedBlockSize = n;
}

void ProcessorSignalChain::process (float* left, float* right, int n, Routing routing, int numOutputs,
                                    const MixerSettings& settings) noexcept
{
    const bool stereoChain = routing == stereo;
    const bool stereoOutput = routing != mono;

    // 1, 2: input gain and meters.
    applyGainAndMeter (left, n, settings.inputGain, u.inputMeterL);

    if (stereoChain)
        applyGainAndMeter (right, n, settings.inputGain, u.inputMeterR);
    else
        u.inputMeterR.setLevel (0.0f);

    // 3 to 6: tuner (left only), gates, pre-amplifier delay and reverb.
    u.tuner.processMonoToMono (left, left, n);

    u.noiseGateL.processMonoToMono (left, left, n);
    if (stereoChain)
        u.noiseGateR.processMonoToMono (right, right, n);

    u.delayPreL.processMonoToMono (left, left, n);
    if (stereoChain)
        u.delayPreR.processMonoToMono (right, right, n);

    u.reverbPreL.processMonoToMono (left, left, n);
    if (stereoChain)
        u.reverbPreR.processMonoToMono (right, right, n);

    // 7: amplifiers, cabinets and the A/B mixer.
    runAmplifiersCabinetsAndMixer (left, right, n, routing, settings);

    // 8, 9: post-amplifier delay and reverb. In Mono/Stereo the delay makes the stereo pair only
    // while its own state is Normal (also when the effects are bypassed through its mode);
    // otherwise the reverb does.
    if (routing == mono)
    {
        u.delayPost.processMonoToMono (left, left, n);
        u.reverbPost.processMonoToMono (left, left, n);
    }
    else if (routing == monoStereo)
    {
        if (u.delayPost.getState() == Normal)
        {
            u.delayPost.processMonoToStereo (left, left, right, n);
            u.reverbPost.processStereoToStereo (left, right, left, right, n);
        }
        else
        {
            u.reverbPost.processMonoToStereo (left, left, right, n);
        }
    }
    else
    {
        u.delayPost.processStereoToStereo (left, right, left, right, n);
        u.reverbPost.processStereoToStereo (left, right, left, right, n);
    }

    // 10 to 12: lo-fi, output gain, output meters.
    u.loFiL.processMonoToMono (left, left, n);
    if (stereoOutput)
        u.loFiR.processMonoToMono (right, right, n);

    applyGainAndMeter (left, n, settings.outputGain, u.outputMeterL);

    if (stereoOutput)
        applyGainAndMeter (right, n, settings.outputGain, u.outputMeterR);
    else
        u.outputMeterR.setLevel (u.outputMeterL.getLevel());

    guardAgainstNonFinite (left, right, n, routing);

    // Mono fills the second output with the cleaned left channel.
    if (routing == mono && numOutputs >= 2 && right != nullptr)
        std::copy (left, left + n, right);

    publishMeters();
}

void ProcessorSignalChain::runAmplifiersCabinetsAndMixer (float* left, float* right, int n, Routing routing,
                                                          const MixerSettings& settings) noexcept
{
    const bool stereoChain = routing == stereo;

    if (! settings.mixerEnabled)
    {
        if (stereoChain)
        {
            u.oversamplerA.processStereoToStereo (left, right, left, right, n);
            u.cabinetAL.processMonoToMono (left, left, n);
            u.cabinetAR.processMonoToMono (right, right, n);
        }
        else
        {
            u.oversamplerA.processMonoToMono (left, left, n);
            u.cabinetAL.processMonoToMono (left, left, n);
        }

        return;
    }

    float* const aLeft = u.mixBuffers[0];
    float* const bLeft = u.mixBuffers[1];
    float* const aRight = u.mixBuffers[2];
    float* const bRight = u.mixBuffers[3];

    // The mixer gains in single precision, grouped as written: "Mixer Level" crossfades from
    // chain B (0) to chain A (1); a solo silences the other chain.
    const float gainA = settings.mixerLevel * ((1.0f - settings.chainBSolo) * settings.chainALevel);
    const float gainB = (1.0f - settings.mixerLevel) * ((1.0f - settings.chainASolo) * settings.chainBLevel);

    if (stereoChain)
    {
        u.oversamplerA.processStereoToStereo (left, right, aLeft, aRight, n);
        u.oversamplerB.processStereoToStereo (left, right, bLeft, bRight, n);
        u.cabinetAL.processMonoToMono (aLeft, left, n);
        u.cabinetAR.processMonoToMono (aRight, right, n);
        u.cabinetBL.processMonoToMono (bLeft, bLeft, n);
        u.cabinetBR.processMonoToMono (bRight, bRight, n);
        applyGain (left, n, gainA);
        applyGain (right, n, gainA);
        applyGain (bLeft, n, gainB);
        applyGain (bRight, n, gainB);
        addInto (left, bLeft, n);
        addInto (right, bRight, n);
    }
    else
    {
        u.oversamplerA.processMonoToMono (left, aLeft, n);
        u.oversamplerB.processMonoToMono (left, bLeft, n);
        u.cabinetAL.processMonoToMono (aLeft, left, n);
        u.cabinetBL.processMonoToMono (bLeft, bLeft, n);
        applyGain (left, n, gainA);
        applyGain (bLeft, n, gainB);
        addInto (left, bLeft, n);
    }
}

bool ProcessorSignalChain::cleanNonFinite (float* channel, int n) noexcept
{
    // A finite block whose sum overflows is taken as a sign of a runaway chain too.
    float sum = 0.0f;
    for (int i = 0; i < n; ++i)
        sum += channel[i];

    if (std::isfinite (sum))
        return false;

    for (int i = 0; i < n; ++i)
        if (! std::isfinite (channel[i]))
            channel[i] = 0.0f;

    return true;
}

bool ProcessorSignalChain::guardAgainstNonFinite (float* left, float* right, int n, Routing routing) noexcept
{
    // Both channels are cleaned before the one reset.
    bool affected = cleanNonFinite (left, n);

    if (routing != mono && right != nullptr)
        affected = cleanNonFinite (right, n) || affected;

    if (affected)
        resetAll();

    return affected;
}

void ProcessorSignalChain::resetAll() noexcept
{
    for (AudioProcessor* unit : { static_cast<AudioProcessor*> (&u.tuner),
                                  static_cast<AudioProcessor*> (&u.noiseGateL), static_cast<AudioProcessor*> (&u.noiseGateR),
                                  static_cast<AudioProcessor*> (&u.delayPreL), static_cast<AudioProcessor*> (&u.delayPreR),
                                  static_cast<AudioProcessor*> (&u.delayPost),
                                  static_cast<AudioProcessor*> (&u.reverbPreL), static_cast<AudioProcessor*> (&u.reverbPreR),
                                  static_cast<AudioProcessor*> (&u.reverbPost),
                                  static_cast<AudioProcessor*> (&u.loFiL), static_cast<AudioProcessor*> (&u.loFiR),
                                  static_cast<AudioProcessor*> (&u.oversamplerA), static_cast<AudioProcessor*> (&u.oversamplerB),
                                  static_cast<AudioProcessor*> (&u.cabinetAL), static_cast<AudioProcessor*> (&u.cabinetAR),
                                  static_cast<AudioProcessor*> (&u.cabinetBL), static_cast<AudioProcessor*> (&u.cabinetBR) })
        unit->reset();

    for (Meter* meter : { &u.inputMeterL, &u.inputMeterR, &u.outputMeterL, &u.outputMeterR })
        meter->setLevel (0.0f);

    publishMeters();
}

void ProcessorSignalChain::publishMeters() noexcept
{
    meterLevels[0].store (u.inputMeterL.getLevel(), std::memory_order_relaxed);
    meterLevels[1].store (u.inputMeterR.getLevel(), std::memory_order_relaxed);
    meterLevels[2].store (u.outputMeterL.getLevel(), std::memory_order_relaxed);
    meterLevels[3].store (u.outputMeterR.getLevel(), std::memory_order_relaxed);
}
