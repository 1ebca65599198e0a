#pragma once

#include "dsp/cabinet/BuiltInCabinet.h"
#include "dsp/cabinet/BuiltInCabinetTables.h"
#include "dsp/cabinet/IRCabinetProcessor.h"
#include "dsp/cabinet/Soranth4.h"
#include "dsp/cabinet/Soranth4CabinetHandler.h"
#include "dsp/cabinet/UserImpulseResponse.h"
#include "dsp/processing/ProgrammableSpecializedAudioProcessor.h"
#include "framework/core/LinkedHashMap.h"
#include "framework/core/Result.h"
#include "framework/core/Set.h"
#include "framework/core/Singleton.h"
#include "framework/core/String.h"
#include "framework/core/Uncopyable.h"
#include "framework/core/Variant.h"
#include "framework/core/ZipFile.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace Vantor
{
    /** The cabinet of one channel of an amplifier chain: one input, one output, two engines of
        which one plays.

        - The renderer (Soranth4) plays a built-in cabinet, chosen by the metadata
          "InternalCabinet", as heard by a microphone at "Cab Mic X/Y/Z/W"; its "Level" is -17 dB.
        - The impulse-response engine (IRCabinetProcessor) plays the user's file named by "IRPath".

        "Cab Model" picks the engine (0.5 and above: the file). The filters and the resonance act on
        both: the renderer takes the normalised value through its own ranges ("HPF" 10..400 Hz,
        "LPF" 6000..22050 Hz), the file engine this unit's unit values (20..400 Hz and
        4000..22050 Hz), so one value gives the two engines different frequencies except at the
        top. The idle engine is not run but keeps receiving every change, so a switch brings back
        the current settings, without a crossfade.

        Parameters: 0 "Cab Status" (1; bypass below 0.5), 1 "Cab Model" (0), 2..5 "Cab Mic X", "Y",
        "Z", "W" (0.3, 0.5, 0, 0), 6 "Cab HPF" 20..400 Hz (0), 7 "Cab LPF" 4000..22050 Hz (1),
        8 "Cab Resonance" (0). Metadata: "IRPath" (empty), "InternalCabinet" ("Cab 1"), "AmpLock"
        (false; held, never changed here: the lock belongs to the plug-in).

        Built-in cabinets are prepared ahead: the store builds the renderer's response tables of
        all twenty at a rate once (BuiltInCabinetTables, shared by every cabinet at that rate), the
        cabinet takes the set for its rate at construction and in prepare, and choosing a built-in
        cabinet ("InternalCabinet", or selectBuiltInCabinet from any thread, the audio thread
        included) only posts its number: the next block hands the prepared table to both renderer
        Cores, without allocating or locking.

        Threads: parameter changes come from the parameter thread and reach the audio thread as
        atomics or through the engines' hand-overs (the active engine is an atomic pointer read
        once per block); metadata and preparation load files on their own thread; nothing here
        blocks the audio thread. A block longer than the prepared size runs in slices. */
    class CabSimulator : public ProgrammableSpecializedAudioProcessor<float>,
                         public BuiltInCabinetSelector
    {
    public:
        enum ParameterIndex : int32
        {
            statusParameter = 0, modelParameter = 1,
            micXParameter = 2, micYParameter = 3, micZParameter = 4, micWParameter = 5,
            highPassParameter = 6, lowPassParameter = 7, resonanceParameter = 8,
            numParameters = 9
        };

        static const String irPathKey;            // "IRPath"
        static const String internalCabinetKey;   // "InternalCabinet"
        static const String ampLockKey;           // "AmpLock"

        /** The cabinet renderer's level in every cabinet, dB. */
        static constexpr float rendererLevelDb = -17.0f;

        //==============================================================================================
        /** One built-in impulse response: display name, category, its samples (owned) and rate. */
        class BuiltInIR
        {
        public:
            /** Copies length samples (none below 1); with normalise they are scaled by
                1 / max |sample|, so that the peak magnitude is 1. */
            BuiltInIR (const String& name, const String& category, const float* samples, int32 length, float sampleRate, bool normalise);
            virtual ~BuiltInIR();

            BuiltInIR (const BuiltInIR&) = delete;
            BuiltInIR& operator= (const BuiltInIR&) = delete;

            String name;
            String category;
            float* samples = nullptr;
            int32 length = 0;
            float sampleRate = 44100.0f;
        };

        /** The process-wide cabinet store: the microphone grid from the embedded archive, the
            twenty built-in impulse responses "Cab 1" .. "Cab 20", and each of them rendered once
            through the renderer at the normalised microphone position (0.3, 0.5, 0, 0) into a
            cabinet response of ns samples. Built on first use (getInstance: a thread-safe
            function-local static, a second thread waits), only read afterwards, from any thread. */
        class CabinetHandler : public Singleton<CabinetHandler>, private Uncopyable
        {
        public:
            using Singleton<CabinetHandler>::getInstance;

            static constexpr float renderX = 0.3f, renderY = 0.5f, renderZ = 0.0f, renderW = 0.0f;

            virtual ~CabinetHandler();

            const LinkedHashMap<String, BuiltInIR*>& getBuiltInIRs() const noexcept    { return builtInIRs; }
            const Set<String>& getCategories() const noexcept                          { return categories; }
            RadialIR4DCabinetGrid* getCabinetGrid() const noexcept                     { return cabinetGrid.getGrid(); }

            /** Exact, case-sensitive. */
            bool hasBuiltInIR (const String& key) const;

            /** The rendered cabinet response of that key (getRenderedLength samples), or null. */
            const float* getRenderedIR (const String& key) const;

            /** ns of the grid (0 without a grid, when nothing was rendered). */
            int32 getRenderedLength() const noexcept                                    { return renderedLength; }

            /** The response tables of the built-in cabinets at a processing rate, built on the
                first request for that rate (heavy: one table per cabinet) and shared while held;
                the sets of the two rates asked for last stay built. Off the audio thread. */
            std::shared_ptr<const BuiltInCabinetTables> getBuiltInTables (float sampleRate) const;

            /** The store's own construction, for measuring it; the system uses getInstance. */
            static std::unique_ptr<CabinetHandler> buildForMeasurement();

        private:
            friend class Singleton<CabinetHandler>;
            CabinetHandler();

            std::unique_ptr<ZipFile> archive;           // only while the grid is read
            Soranth4CabinetHandler cabinetGrid;
            LinkedHashMap<String, BuiltInIR*> builtInIRs { 16, 0.75f };
            LinkedHashMap<String, float*> renderedIRs { 16, 0.75f };
            Set<String> categories;
            int32 renderedLength = 0;

            mutable std::mutex tablesLock;
            mutable std::vector<std::weak_ptr<const BuiltInCabinetTables>> builtTables;
            mutable std::shared_ptr<const BuiltInCabinetTables> recentTables[2];
        };

        //==============================================================================================
        explicit CabSimulator (float fs);
        ~CabSimulator() override;

        Result validateMetadata (const String& name, const Variant& value) override;
        void parameterChanged (int32 index, float value) override;
        void metadataChanged (const String& name, const Variant& value) override;

        Soranth4& getRenderer() noexcept                            { return renderer; }
        IRCabinetProcessor<float, 1>& getIRProcessor() noexcept     { return irProcessor; }
        /** The engine that plays. */
        AudioProcessor* getActive() const noexcept                  { return active.load (std::memory_order_acquire); }
        bool isIRProcessorActive() const noexcept                   { return getActive() == &irProcessor; }

        /** Posts the built-in cabinet the renderer plays from the next block; no cabinet changes
            nothing. Any thread, the audio thread included. "InternalCabinet" comes here too. */
        void selectBuiltInCabinet (BuiltInCabinet cabinet) noexcept override;

        /** The built-in cabinet chosen last (played from the next block on). */
        BuiltInCabinet getBuiltInCabinet() const noexcept   { return BuiltInCabinet::number (requestedCabinet.load (std::memory_order_acquire)); }

        /** The built-in cabinet the renderer's Cores were handed last (by a block or prepare). */
        BuiltInCabinet getPlayingBuiltInCabinet() const noexcept { return BuiltInCabinet::number (playingCabinet.load (std::memory_order_acquire)); }

        /** The prepared tables at this cabinet's rate. */
        const BuiltInCabinetTables* getBuiltInTables() const noexcept { return builtInTables.get(); }

    protected:
        using AudioProcessor::doProcessMonoToMono;

        void prepare (float fs) override;
        void prepareBlockSize (int32 n) override;
        void onReset() override;
        void doProcessMonoToMono (const float* in, float* out, int32 n) override;

    private:
        static String textOf (const Variant& value);

        /** Hands the chosen cabinet's table to both Cores when it changed (audio thread at a block
            start, or while not processed). */
        void playChosenCabinet (bool always) noexcept;

        CabinetHandler& store;
        std::shared_ptr<const BuiltInCabinetTables> builtInTables;   // set while not processed
        Soranth4 renderer;
        IRCabinetProcessor<float, 1> irProcessor;
        std::atomic<AudioProcessor*> active { nullptr };

        std::mutex fileLock;                // metadata and preparation threads; never the audio thread
        UserImpulseResponse userFile;
        std::atomic<int32> sliceLength { 0 };
        std::atomic<int32> requestedCabinet { 1 };
        std::atomic<int32> playingCabinet { 0 };
    };
}
