#pragma once

#include "dsp/cabinet/RadialIR4DCabinetProcessor.h"
#include "dsp/cabinet/VelvetNoiseReverbProcessor.h"
#include "dsp/filters/VicanekFilter.h"
#include "dsp/processing/ConcurrentObject.h"
#include "dsp/processing/ProgrammableSpecializedAudioProcessor.h"
#include "dsp/processing/SpecializedAudioProcessorCrossfader.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

namespace Vantor
{
    /** The microphone-position cabinet: one input, two outputs. A built-in cabinet heard through
        a microphone placed by X, Y (on the speaker's face), Z (distance) and W, then three peak
        filters, optional late reflections, a level and a pan.

        Two identical Cores run under a SpecializedAudioProcessorCrossfader: a move of X, Y, Z or W
        is posted, taken by the audio thread at the next block start, set on the idle Core (whose
        processor recomputes its response there, on the audio thread, without allocating) and
        heard as a 200 ms linear crossfade from the old response; moves during a fade wait for its
        end. Every other parameter reaches both Cores at once on the caller's thread, where it
        crosses to the audio thread as an atomic or a whole design (peak filters, the engine's
        filters), never half-applied.

        Parameters (both this unit and each Core; normalised defaults, linear unless stated):
           0 "Status" 0..1 (1; Normal at 0.5 and above, acting on the Cores)   1 "X" -1..1 (0.5)
           2 "Y" -1..1 (0.5)   3 "Z" 0..1 (0)   4 "W" 0..1 (0)   5 "Resonance" 0..1 (0)
           6 "HPF" 10..400 Hz (0)   7/10/13 "Peak n Freq" 40..4000 / 1000..10000 / 4000..22000 Hz (0.5)
           8/11/14 "Peak n Gain" -18..18 dB (0.5)   9/12/15 "Peak n Q" 0.1..20 (0.045)
          16 "LPF" 6000..22050 Hz (1)   17 "Delay" 0..20 ms, slow start p 9 (0)   18 "Phase" 0..1 (0)
          19 "Level" -18..18 dB (0.5)   20 "Panning" 0..1 (0.5)   21 "Late Reflections" 0..1 (0) */
    class Soranth4 : public ProgrammableSpecializedAudioProcessor<float>
    {
    public:
        using IRHandler = RadialIR4DCabinetProcessor::IRHandler;

        enum ParameterIndex : int32
        {
            statusParameter = 0, xParameter = 1, yParameter = 2, zParameter = 3, wParameter = 4,
            resonanceParameter = 5, highPassParameter = 6,
            peak1FrequencyParameter = 7, peak1GainParameter = 8, peak1QParameter = 9,
            peak2FrequencyParameter = 10, peak2GainParameter = 11, peak2QParameter = 12,
            peak3FrequencyParameter = 13, peak3GainParameter = 14, peak3QParameter = 15,
            lowPassParameter = 16, delayParameter = 17, phaseParameter = 18, levelParameter = 19,
            panningParameter = 20, lateReflectionsParameter = 21,
            numParameters = 22
        };

        static constexpr float crossfadeMs = 200.0f;

        /** The velvet-noise length the Cores give their late reflections, in milliseconds. */
        static constexpr float lateReflectionsMs = 0.4f;

        /** Defines the 22 parameters on any programmable unit (this one and its Cores). */
        static void defineParameters (ProgrammableComponent& component);

        //==============================================================================================
        /** One voice of the renderer: the microphone-position processor, late reflections and three
            peak filters. */
        class Core : public ProgrammableSpecializedAudioProcessor<float>
        {
        public:
            Core (IRHandler* grid, float fs);
            ~Core() override;

            void parameterChanged (int32 index, float value) override;

            RadialIR4DCabinetProcessor& getCabinet() noexcept                       { return cabinet; }
            VelvetNoiseReverbProcessor<float>& getLateReflections() noexcept        { return lateReflections; }
            float getPan() const noexcept               { return pan.load (std::memory_order_relaxed); }
            bool isPeakStageOn() const noexcept         { return peakStageOn.load (std::memory_order_relaxed); }
            bool isLateStageOn() const noexcept         { return lateStageOn.load (std::memory_order_relaxed); }
            /** The writer side's design of peak 0, 1 or 2. */
            const VicanekFilter<double>& getPeakDesign (int32 index) const noexcept { return peakDesigns[index]; }

        protected:
            using AudioProcessor::doProcessMonoToMono;
            using AudioProcessor::doProcessMonoToStereo;

            void prepare (float fs) override;
            void prepareBlockSize (int32 n) override;
            void onReset() override;
            void doProcessMonoToMono (const float* in, float* out, int32 n) override;
            void doProcessMonoToStereo (const float* in, float* out1, float* out2, int32 n) override;

        private:
            /** The three peak designs' coefficients, handed over whole. */
            struct PeakCoefficients
            {
                double a1[3] {}, a2[3] {}, b0[3] { 1.0, 1.0, 1.0 }, b1[3] {}, b2[3] {};
            };

            void publishPeaks();
            void takePeaks() noexcept;
            void processChain (const float* in, float* out, int32 n) noexcept;

            RadialIR4DCabinetProcessor cabinet;
            VelvetNoiseReverbProcessor<float> lateReflections;

            std::mutex peakWriterLock;                  // parameter thread and prepare; never the audio thread
            VicanekFilter<double> peakDesigns[3];       // writer side
            ConcurrentObject<PeakCoefficients> peakHandOver;
            VicanekFilter<double> peaks[3];             // audio side: coefficients taken, and state

            std::atomic<bool> lateStageOn { false };
            std::atomic<bool> peakStageOn { false };
            std::atomic<float> pan { 0.5f };
        };

        //==============================================================================================
        Soranth4 (IRHandler* grid, float fs);
        ~Soranth4() override;

        void parameterChanged (int32 index, float value) override;
        void parameterRangeChanged (int32 index, const ParameterRange& range) override;

        /** Both Cores take the cabinet response (first ns samples, quiet tail trimmed); their
            tables are built here, off the audio thread, and published at the next block. */
        void setCabinetIR (const float* samples, int32 length);

        /** ns samples into destination: the cabinet response that, heard through the grid at the
            normalised position (x, y, z, w), has the magnitude of source. On a renderer nobody
            processes; its position stays and its cabinet response becomes the unit impulse. */
        void render (float* destination, const float* source, int32 length, float x, float y, float z, float w);

        SpecializedAudioProcessorCrossfader<float>& getCrossfader() noexcept  { return crossfader; }
        Core& getActiveCore() const noexcept    { return static_cast<Core&> (crossfader.getActive()); }
        Core& getStandbyCore() const noexcept   { return static_cast<Core&> (crossfader.getStandby()); }

    protected:
        using AudioProcessor::doProcessMonoToMono;
        using AudioProcessor::doProcessMonoToStereo;

        void prepare (float fs) override;
        void prepareBlockSize (int32 n) override;
        void onReset() override;
        void doProcessMonoToMono (const float* in, float* out, int32 n) override;
        void doProcessMonoToStereo (const float* in, float* out1, float* out2, int32 n) override;

    private:
        using BuiltCores = std::pair<std::unique_ptr<Core>, std::unique_ptr<Core>>;   // first built, second built

        Soranth4 (float fs, BuiltCores built);
        static BuiltCores buildCores (IRHandler* grid, float fs);

        Core* cores[2];     // owned by the crossfader; both, whatever their roles
        SpecializedAudioProcessorCrossfader<float> crossfader;
    };
}
