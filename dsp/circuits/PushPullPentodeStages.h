#pragma once

#include "dsp/circuits/PentodeStages.h"

#include <array>
#include <atomic>
#include <memory>

namespace Vantor
{
    /** What both halves of a push-pull pair share: their circuit values, the sample rate and the
        10 Hz DC blocker behind the difference of the two plate voltages. */
    class BasePentodeCoupledStages : private Uncopyable
    {
    public:
        BasePentodeCoupledStages (const PushPullPentodeStageComponents& components, double sampleRate) noexcept;
        virtual ~BasePentodeCoupledStages() = default;

        virtual void setSampleRate (double fs) noexcept;
        virtual void reset() noexcept;

        /** The DC blocker's present state becomes the one reset returns to. */
        virtual void storeState() noexcept;
        virtual void resetStages() noexcept = 0;

        const PushPullPentodeStageComponents& getComponents() const noexcept    { return components; }

    protected:
        double fs = 44100.0, invFs = 1.0 / 44100.0;
        PushPullPentodeStageComponents components;
        DCBlockingFilter dcBlocker { 1.0, 44100.0 };
    };

    //==============================================================================
    /** A push-pull pair of pentodes held as the transfer curves of its two halves: per sample
        the push plate voltage minus the pull plate voltage at the two grid voltages, through the
        DC blocker. Only the output curves are looked up; the screen and grid-current curves
        describe the circuit for whoever needs them. */
    class PushPullPentodeCoupledStages final : public BasePentodeCoupledStages
    {
    public:
        /** The model sets must outlive the pair. With computeCurves each half searches its
            limits and sweeps its own curves (some 10 ms); otherwise they are installed afterwards. */
        PushPullPentodeCoupledStages (const PushPullPentodeStageComponents& components, const PentodeModelSet& pushSet,
                                      const PentodeModelSet& pullSet, double sampleRate, bool computeCurves);

        void setSampleRate (double fs) noexcept override;
        void resetStages() noexcept override;

        /** Whether both halves carry an output curve, which processSample and priming need. */
        bool hasOutputCurves() const noexcept;

        /** Whether both halves carry output and screen-current curves: a pair that has them is
            complete and gets primed when the global bias offset changes. */
        bool hasCurves() const noexcept;

        /** Makes holding these grid voltages give 0 out, from the next sample on and after every
            reset. Does nothing while a half lacks its output curve. Not while audio runs. */
        void primeStages (double pushGrid, double pullGrid) noexcept;

        /** 0 while a half lacks its output curve. */
        double processSample (double pushGrid, double pullGrid) noexcept
        {
            const auto* push = pushStage->getOutputCurve();
            const auto* pull = pullStage->getOutputCurve();

            if (push == nullptr || pull == nullptr)
                return 0.0;

            return dcBlocker.processSample (push->evaluate (pushGrid) - pull->evaluate (pullGrid));
        }

        PushPullPentodeStage& getPushStage() noexcept                { return *pushStage; }
        PushPullPentodeStage& getPullStage() noexcept                { return *pullStage; }
        const PushPullPentodeStage& getPushStage() const noexcept    { return *pushStage; }
        const PushPullPentodeStage& getPullStage() const noexcept    { return *pullStage; }

    private:
        std::unique_ptr<PushPullPentodeStage> pushStage, pullStage;
    };

    //==============================================================================
    /** The output stage of an amplifier model: seven push-pull pentode pairs, one per pentode
        type, each with its own laws (the push half 2.5 % above the type's nominal constants, the
        pull half 2.5 % below), and the bias network that forms both grid voltages from the
        driving signal:

            push grid = main bias + x + push offset + t
            pull grid = main bias + pullInputGain x + pull offset + t,   t = type grid offset + global offset

        The bias values and the type are written from any thread (atomic stores, no lock; in the
        plug-in, the amplifier model's parameter changes on the audio thread between blocks) and
        read per sample; changing them does not re-prime, so the DC blocker settles to the new
        operating point at its 10 Hz time constant. Only a type whose halves both carry an output
        curve can be selected, so the audio thread never meets a missing curve. Construction,
        curve installation, priming and setBiasOffset happen before audio runs. */
    class ParametricPushPullPentodeCoupledStages : private Uncopyable
    {
    public:
        static constexpr int numTypes = PentodeTypeConstants::numTypes;

        enum Parameter
        {
            mainBiasParameter = 0,
            pushBiasOffsetParameter = 1,
            pullBiasOffsetParameter = 2,
            pentodeTypeParameter = 3
        };

        ParametricPushPullPentodeCoupledStages (const PushPullPentodeStageComponents& components, int initialType,
                                                double mainBias, double pullInputGain, double sampleRate, bool computeCurves);
        virtual ~ParametricPushPullPentodeCoupledStages() = default;

        /** Normalised v: 0 main bias 30 v - 60 V; 1 and 2 the push and pull offsets 20 v - 10 V;
            3 the type int (7 v), 7 taken as 6. Other indices do nothing. */
        void setParameter (int index, float v) noexcept;

        /** Type n from 0 to 6 (7 taken as 6, values outside clamped). */
        void setPentodeType (int n) noexcept;

        /** Sets the global grid offset and primes every complete type at its quiescent grid
            voltages. Not while audio runs. */
        void setBiasOffset (double offset) noexcept;

        /** type is clamped into 0 to 6. */
        PushPullPentodeCoupledStages& getStages (int type) noexcept;
        const PushPullPentodeCoupledStages& getStages (int type) const noexcept;

        /** Forwards to the type's pair. Not while audio runs. */
        void primeStages (int type, double pushGrid, double pullGrid) noexcept;

        void setSampleRate (double fs) noexcept;
        void reset() noexcept;

        double processSample (double x) noexcept
        {
            const int type = pentodeType.load (std::memory_order_relaxed);
            const double t = typeGridOffsets[size_t (type)] + biasOffset.load (std::memory_order_relaxed);
            const double bias = mainBias.load (std::memory_order_relaxed);

            const double pushGrid = bias + x + pushBiasOffset.load (std::memory_order_relaxed) + t;
            const double pullGrid = bias + pullInputGain * x + pullBiasOffset.load (std::memory_order_relaxed) + t;

            return stages[size_t (type)]->processSample (pushGrid, pullGrid);
        }

        int getPentodeType() const noexcept        { return pentodeType.load (std::memory_order_relaxed); }
        double getMainBias() const noexcept        { return mainBias.load (std::memory_order_relaxed); }
        double getPushBiasOffset() const noexcept  { return pushBiasOffset.load (std::memory_order_relaxed); }
        double getPullBiasOffset() const noexcept  { return pullBiasOffset.load (std::memory_order_relaxed); }
        double getBiasOffset() const noexcept      { return biasOffset.load (std::memory_order_relaxed); }
        double getPullInputGain() const noexcept   { return pullInputGain; }
        double getTypeGridOffset (int type) const noexcept;

    private:
        void selectType (int type) noexcept;
        void primeQuiescent (int type) noexcept;

        double fs;
        std::atomic<double> mainBias;
        std::atomic<double> pushBiasOffset { 0.0 };
        std::atomic<double> pullBiasOffset { 0.0 };
        std::atomic<double> biasOffset { 0.0 };
        const double pullInputGain;
        std::atomic<int> pentodeType;
        std::array<std::unique_ptr<PentodeTypeLaws>, numTypes> laws;
        std::array<std::unique_ptr<PushPullPentodeCoupledStages>, numTypes> stages;
        std::array<double, numTypes> typeGridOffsets {};

        static_assert (std::atomic<double>::is_always_lock_free && std::atomic<int>::is_always_lock_free);
    };
}
