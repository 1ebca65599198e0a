#pragma once

#include "dsp/amps/AmpSimulatorProcessor.h"
#include "dsp/amps/TremoloEffect.h"
#include "dsp/amps/VoxAC30/VoxAC30CircuitFilters.h"
#include "dsp/circuits/PushPullPentodeStages.h"
#include "dsp/circuits/TriodeStageSolvers.h"
#include "dsp/filters/CircuitFilterFactorizers.h"
#include "dsp/filters/FilterParameterChangeSmoother.h"

#include <array>
#include <atomic>
#include <memory>

namespace Vantor
{
    /** The top-boost amplifier: two input jacks, a cathode-coupled triode pair, the gain pot, a
        gain triode driving a cathode follower, the bass/treble tone stack, a sine tremolo, then the
        volume and tone-cut network and a push-pull pentode output stage. One mono channel of
        double samples at the oversampled rate.

        Preamplifier, per sample: input jacks (direct form) -> triode pair (Newton per sample) ->
        gain pot (coefficients glide toward a new position) -> gain triode and follower (Newton per
        sample) -> tone stack (section cascade, crossfaded changes) -> tremolo.
        Power amplifier: volume/tone-cut network (section cascade) -> push-pull pentodes (stored
        transfer curves of type 4).

        The valve stages start from their operating points, and the output stage is primed at its
        quiescent grid voltages, so silence in gives silence out from the first sample and again
        after every reset.

        Threads. Parameter changes arrive on the control thread: the jack choice, the gain target,
        the tremolo's rate and depth, the bias values and the circuit mode are atomic stores that
        the audio thread reads at its next block or sample; the tone stack and the volume/tone-cut
        network hand their new coefficients over lock-free through their section wrappers. The jack
        switch takes effect at the next block without a fade: the digital coefficients of both jacks
        are kept ready (recomputed with the sample rate), so the audio thread only copies them. In
        the plug-in the control thread is the audio thread between blocks (see AmpSimulator). */
    class VoxAC30 final : public AmpSimulatorProcessor<double>
    {
    public:
        enum Parameter : int32
        {
            statusParameter = 0,
            modeParameter = 1,
            gainParameter = 2,
            bassParameter = 3,
            trebleParameter = 4,
            volumeParameter = 5,
            toneCutParameter = 6,
            biasMainParameter = 7,
            biasPushParameter = 8,
            biasPullParameter = 9,
            pentodesTypeParameter = 10,
            tremoloRateParameter = 11,
            tremoloDepthParameter = 12,
            circuitModeParameter = 13
        };

        static constexpr int32 numParameters = 14;

        /** Output gains of the full amplifier, the preamplifier alone and the power amplifier alone
            (negative: the polarity is inverted). */
        static constexpr double fullAmpGain = -0.002;
        static constexpr double preampGain = -0.0315;
        static constexpr double powerAmpGain = -0.025;

        /** The output stage's pentode type; "Pentodes Type" does not change it. */
        static constexpr int pentodeType = 4;

        /** Operating points (V): the pair's grid A, plate A, cathode, output A, plate B, output B;
            the follower's grid A, plate A, cathode A, cathode B, output. */
        static constexpr TriodePairStageSolver::NodeVoltages pairOperatingPoint { 0.0, 207.64207369363504, 2.129336287198202,
                                                                                  0.0, 234.93421402301311, 0.0 };
        static constexpr TriodeFollowerStageSolver::NodeVoltages followerOperatingPoint { 0.0, 178.50492734992494, 1.4566343017146839,
                                                                                          177.96019579556622, 0.0 };

        using InterstageFilter = ParametricIIRFilter<double, 4, 1, TDFII, 0>;
        using InterstageSmoother = FilterParameterChangeSmoother<double, InterstageFilter>;

        VoxAC30 (const String& name, float sampleRate);
        ~VoxAC30() override;

        void processPreamp (const double* in, double* out, int32 n) override;
        void processPowerAmp (const double* in, double* out, int32 n) override;

        void parameterChanged (int32 index, float value) override;

        //==============================================================================
        // Inspection.

        const VoxAC30InputFilterTopBoost& getInputFilter() const noexcept      { return *inputFilter; }
        const InterstageSmoother& getInterstage() const noexcept                { return *interstage; }
        const ThirdOrderCircuitFactorizer& getToneStack() const noexcept        { return *toneStack; }
        const SixthOrderCircuitFactorizer<2>& getPowerAmpNetwork() const noexcept  { return *powerAmpNetwork; }
        const TriodePairStageSolver& getFirstStage() const noexcept             { return *firstStage; }
        const TriodeFollowerStageSolver& getSecondStage() const noexcept        { return *secondStage; }
        const ParametricPushPullPentodeCoupledStages& getPowerStage() const noexcept   { return *powerStage; }
        const TremoloEffect<double>& getTremolo() const noexcept                { return tremolo; }

        /** The jack the control thread asked for (0 low, 1 high sensitivity). */
        int32 getRequestedInputPosition() const noexcept    { return requestedInputPosition.load (std::memory_order_relaxed); }

    protected:
        void prepare (float fs) override;
        void onReset() override;

    private:
        /** Audio thread: switches the running input network to the requested jack. */
        void applyInputPosition() noexcept;

        std::unique_ptr<TriodePairStageSolver> firstStage;
        std::unique_ptr<TriodeFollowerStageSolver> secondStage;
        std::unique_ptr<VoxAC30InputFilterTopBoost> inputFilter;
        std::unique_ptr<InterstageSmoother> interstage;
        std::unique_ptr<ThirdOrderCircuitFactorizer> toneStack;
        std::unique_ptr<SixthOrderCircuitFactorizer<2>> powerAmpNetwork;
        std::unique_ptr<ParametricPushPullPentodeCoupledStages> powerStage;
        TremoloEffect<double> tremolo;

        // The input network at each jack, kept only as the source of its coefficients.
        std::array<std::unique_ptr<VoxAC30InputFilterTopBoost>, 2> inputPositions;
        std::atomic<int32> requestedInputPosition { 1 };
        int32 appliedInputPosition = 1;

        static_assert (std::atomic<int32>::is_always_lock_free);
    };
}
