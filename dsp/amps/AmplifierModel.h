#pragma once

#include "dsp/amps/AmpSimulatorProcessor.h"
#include "dsp/amps/LatencyDelayMixer.h"
#include "dsp/filters/VicanekFilter.h"
#include "dsp/processing/ProgrammableSpecializedAudioProcessor.h"
#include "framework/core/Array.h"
#include "framework/core/Types.h"

#include <memory>

namespace Vantor
{
    /** Sections compare as records (design and state), which the framework's Array asks of its
        elements. */
    bool operator== (const VicanekFilter<double>& a, const VicanekFilter<double>& b) noexcept;

    /** One amplifier model as the amplifier chain runs it: matched second-order sections in front
        (pre-filters), the model, the latency delay with its dry/delayed mix, one section behind
        (post-filters) and an output gain. The chain nests it as AmpSimulator::AmplifierModel.

        It owns the model and mirrors its parameter face: the same name, the same parameters
        (names, ranges and defaults copied from the model), and every change passed to the
        model unchanged, so the model's own state ("Status") applies inside the wrapper: a
        bypassed model still runs through the sections, the delay and the gain. The wrapper's own
        state and mode bypass the whole block. Changes come through the chain (AmpSimulator): in
        the plug-in, on the audio thread between blocks.

        Nothing allocates while processing; reset is constant-time (see LatencyDelayMixer). */
    class AmplifierModel : public ProgrammableSpecializedAudioProcessor<double>
    {
    public:
        using Model = AmpSimulatorProcessor<double>;
        using Sections = Array<VicanekFilter<double>>;

        /** Takes over the model and both section arrays (null arrays count as empty ones). */
        AmplifierModel (std::unique_ptr<Model> model, std::unique_ptr<Sections> preFilters,
                        std::unique_ptr<Sections> postFilters, double outputGain, float sampleRate);

        ~AmplifierModel() override;

        Model& getModel() noexcept                              { return *model; }
        const Model& getModel() const noexcept                  { return *model; }
        Sections& getPreFilters() noexcept                      { return *preFilters; }
        Sections& getPostFilters() noexcept                     { return *postFilters; }

        /** The chain sets its mix and delay directly. */
        LatencyDelayMixer& getLatencyDelay() noexcept           { return latencyDelay; }
        const LatencyDelayMixer& getLatencyDelay() const noexcept { return latencyDelay; }

        double getOutputGain() const noexcept                   { return outputGain; }

    protected:
        /** The model's rate (it prepares itself when that changed), the sections redesigned at fs,
            then the delay's count from its time. */
        void prepare (float fs) override;

        /** The model's reset, every section's history, the delay's silence. */
        void onReset() override;

        using AudioProcessor::doProcessMonoToMono;

        /** Pre-filters, the model through its process entry, the delay, post-filters, the gain. */
        void doProcessMonoToMono (const double* in, double* out, int32 n) override;

        /** Passed to the model's setParameter. */
        void parameterChanged (int32 index, float value) override;

    private:
        /** The first section from in to out, the others in place; a copy when there is none. */
        static void runSections (Sections& sections, const double* in, double* out, int32 n) noexcept;

        std::unique_ptr<Model> model;
        std::unique_ptr<Sections> preFilters;
        std::unique_ptr<Sections> postFilters;
        LatencyDelayMixer latencyDelay;
        double outputGain;
    };
}
