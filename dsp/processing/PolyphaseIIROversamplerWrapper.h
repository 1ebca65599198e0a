#pragma once

#include "dsp/processing/AlignedArray.h"
#include "dsp/processing/PolyphaseIIR2XResampler.h"
#include "dsp/processing/PolyphaseIIRPrototype.h"
#include "dsp/processing/SpecializedAudioProcessor.h"
#include "framework/core/Array.h"
#include "framework/core/OwnedPointersArray.h"
#include "framework/core/Result.h"
#include "framework/core/Types.h"

#include <memory>
#include <type_traits>
#include <vector>

namespace Vantor
{
    /** Runs other processing units (the inner units, one per channel) at 1, 2, 4 or 8 times its
        own rate, so that nonlinear models (amplifier stages) alias far less. The rate goes up in
        cascaded 2x stages, each a polyphase IIR interpolator (an elliptic half-band low-pass made
        of two all-pass chains, PolyphaseIIR2XResampler), the inner units run on the oversampled
        signal, and the mirror-image decimators bring the rate down again. One stage per prototype,
        stage 0 (the first doubling, which has to be the steepest) first.

        The factor is always a power of two up to 2^stages: a factor of 2^k runs exactly k stages
        and tells the inner units fs x 2^k, so the two always agree. Requests in between are
        rounded up to the next power of two, requests above the largest factor are held to it,
        and anything below 2 means 1 (see roundFactor).

        The inner units are owned and are told every rate and block size of the wrapper multiplied
        by the factor. Channel 1 runs through inner unit 0 and channel 2 through inner unit 1,
        each with its own resampler state; a missing inner unit passes its channel unchanged (the
        resamplers still run, so the latency stays the reported one).

        Processing allocates nothing: the stage buffers are allocated for every stage when the
        block size is prepared, so a factor change needs none. A block longer than the prepared
        block size is processed in pieces of that size; before any block size is prepared an
        oversampled chain writes silence. */
    template <typename T, int32 N>
    class PolyphaseIIROversamplerWrapper : public SpecializedAudioProcessor<double>
    {
        static_assert (std::is_same_v<T, double>, "the stages compute in pairs of doubles");

    public:
        using Upsampler = PolyphaseIIR2XUpsampler<T, N>;
        using Downsampler = PolyphaseIIR2XDownsampler<T, N>;
        using InnerUnit = SpecializedAudioProcessor<double>;

        /** Beyond this many prototypes the rest are ignored (2^8 times is far past any use). */
        static constexpr int32 maximumStageCount = 8;

        /** Two inputs and two outputs at sampleRate; one 2x stage per prototype, designed here
            (allocates); the factor starts at its largest value. */
        PolyphaseIIROversamplerWrapper (const Array<PolyphaseIIRPrototype<double>>& prototypes, float sampleRate);
        ~PolyphaseIIROversamplerWrapper() override;

        /** Takes the unit over as the inner unit of the next channel, and gives it the wrapper's
            rate and (once prepared) block size times the factor. Not while processing. */
        void addInnerUnit (std::unique_ptr<InnerUnit> unit);
        int32 getNumInnerUnits() const noexcept                 { return innerUnits.size(); }
        InnerUnit* getInnerUnit (int32 index) const noexcept    { return index >= 0 && index < innerUnits.size() ? innerUnits[index] : nullptr; }

        /** The requested factor rounded (roundFactor); when that differs from the current one, the
            inner units get the new rate and block size and every resampler is reset (the inner
            units are not). Not while processing. */
        void setOversamplingFactor (int32 requestedFactor);

        /** requested rounded up to the next power of two, held to 1..maximum (itself a power of
            two): 3 gives 4, 5 to 7 give 8, 0 and negative values give 1. */
        static int32 roundFactor (int32 requested, int32 maximum) noexcept;

        int32 getOversamplingFactor() const noexcept    { return factor; }
        int32 getMaxFactor() const noexcept             { return maxFactor; }
        int32 getStageCount() const noexcept            { return stageCount; }
        int32 getAllocatedBlockSize() const noexcept    { return allocatedBlockSize; }

        const Upsampler& getUpsampler (int32 stage) const noexcept      { return *upsamplers[size_t (stage)]; }
        const Downsampler& getDownsampler (int32 stage) const noexcept  { return *downsamplers[size_t (stage)]; }

        /** The delay of a low-frequency signal through the running stages and the first inner
            unit, in samples of the wrapper's rate. */
        float getProcessingLatency() const override;

    protected:
        /** Refuses a block size whose oversampled length would not fit an int32. */
        Result validateBlockSize (int32 n) override;
        void prepare (float fs) override;
        void prepareBlockSize (int32 n) override;
        void onReset() override;
        void tempoChanged (float bpm) override;

        using AudioProcessor::doProcessMonoToMono;
        using AudioProcessor::doProcessStereoToStereo;
        using AudioProcessor::doProcessDualMonoToDualMono;

        void doProcessMonoToMono (const double* in, double* out, int32 n) override;
        void doProcessStereoToStereo (const double* in1, const double* in2, double* out1, double* out2, int32 n) override;
        /** Two independent channels, as the stereo form. */
        void doProcessDualMonoToDualMono (const double* in1, const double* in2, double* out1, double* out2, int32 n) override;

    private:
        template <int32 channels>
        void process (const double* in1, const double* in2, double* out1, double* out2, int32 n);

        template <int32 channels>
        void processChain (const double* in1, const double* in2, double* out1, double* out2, int32 n);

        void runInnerUnit (int32 index, const double* in, double* out, int32 n);
        int32 activeStageCount() const noexcept;

        //==============================================================================================
        std::vector<std::unique_ptr<Upsampler>> upsamplers;
        std::vector<std::unique_ptr<Downsampler>> downsamplers;
        int32 maxFactor = 1;
        int32 stageCount = 0;
        int32 factor = 1;
        std::vector<AlignedArray<double>> upsampledBuffers1, upsampledBuffers2, processedBuffers1, processedBuffers2;
        int32 allocatedBlockSize = 0;
        OwnedPointersArray<InnerUnit> innerUnits { 16 };
    };

    extern template class PolyphaseIIROversamplerWrapper<double, 1>;
}
