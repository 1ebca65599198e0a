#pragma once

#include "dsp/cabinet/GridResponseTable.h"
#include "dsp/cabinet/IRCabinetProcessor.h"
#include "dsp/cabinet/ImpulseResponseResampler.h"
#include "dsp/cabinet/MicrophonePosition.h"
#include "dsp/cabinet/MinimumPhaseDivision.h"
#include "dsp/cabinet/RadialIR4DCabinetGrid.h"
#include "dsp/processing/AlignedArray.h"
#include "dsp/processing/ConcurrentObject.h"
#include "framework/model/CurveMaps.h"
#include "dsp/processing/DelayMixer.h"
#include "dsp/processing/FFTConvolver.h"
#include "dsp/processing/SpecializedAudioProcessor.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

namespace Vantor
{
    /** Turns a microphone position into a cabinet impulse response and plays the signal through it:
        X and Y (-1 to 1) place the microphone on a disc in front of the speaker (radius and angle),
        Z (0 to 1) is its distance and W (0 to 1) a fourth axis of the grid. The response is the
        grid (RadialIR4DCabinetGrid) interpolated at the position, convolved with a second,
        position-independent cabinet response, converted to the processing rate and scaled by
        sr / fs; the engine plays it.

        Real-time design. Everything after the interpolation weights is linear, so the response is
        the weighted sum of what each grid response gives through that chain. Those per-response
        results are computed where the cabinet response or the rate changes (construction, prepare,
        setCabinetResponse, render: off the audio thread, allocating) into a GridResponseTable that
        reaches the audio thread through a ConcurrentObject; processors that share their tables
        (shareResponseTables) build one for the same cabinet response and rate. A move of the microphone, taken on the
        audio thread, then costs 16 x (L + 1) multiply-adds and refilling the engine's spare
        convolver within room reserved in prepare and prepareBlockSize: nothing converts,
        allocates or locks there. The processor is the only writer of its engine's impulse
        response: the audio thread publishes at a block start (moves, a new table); while the unit
        is not processed (construction, prepare, reset, render, setGrid) the caller publishes
        directly. Setting several of X, Y, Z and W before a block gives one recomputation; the
        response is republished only when the position, the table or the engine's block size
        changed, and the delay and the level are set only when they changed, so resets cost
        nothing. The processor is the only caller of the engine's setDelay: the owner's delay
        control (setDelay here) is posted and added to the distance delay at the next block.

        Positions are clamped before use (x and y to -1..1, z and w to 0..1; NaN gives the centre
        or 0). A null grid, counts too small to interpolate or a null slot at a weighted corner of the cell
        are never read: the processor then plays the unit impulse.

        Traits supplies the engine and the resampler:
            using Engine = ...;   // constructed with the sample rate; provides setSampleRate,
                                  // setBlockSize, reset, processMonoToMono, getBlockSize (of the
                                  // newest published response), getSpareImpulseResponse and
                                  // publishSpareImpulseResponse (sole-writer hand-over),
                                  // reserveImpulseResponses (taps, block size) (room in every slot
                                  // of its hand-over, called while it is not processed),
                                  // setDelay (ms), setInputLevel (gain, unsigned: the engine keeps
                                  // the phase apart), and optionally setDelayProcessFunction.
            static bool resample (const float*, int32, float*, int32, float, float);
        */
    template <typename Traits>
    class RadialIR4DCabinetProcessorT : public SpecializedAudioProcessor<float>
    {
    public:
        using IRHandler = RadialIR4DCabinetGrid;
        using Engine = typename Traits::Engine;
        using Convolver = FFTConvolver<float, 1>;

        /** Trailing taps below this are dropped when a response is partitioned. */
        static constexpr float tailThreshold = 1.0e-6f;

        /** Speed of sound for the distance delay, m/s. */
        static constexpr float speedOfSound = 343.1f;

        RadialIR4DCabinetProcessorT (IRHandler* gridToUse, float fs, float padSizeToUse, float originXToUse, float originYToUse)
            : SpecializedAudioProcessor<float> (1, 1, fs),
              padSize (padSizeToUse), originX (originXToUse), originY (originYToUse),
              posX (originXToUse + padSizeToUse * 0.5f), posY (originYToUse + padSizeToUse * 0.5f),
              grid (gridToUse),
              irCabinet (fs),
              tables (nullptr)
        {
            if constexpr (requires (Engine& e) { e.setDelayProcessFunction (&DelayMixer<float>::processSampleFractional); })
                irCabinet.setDelayProcessFunction (&DelayMixer<float>::processSampleFractional);

            growBuffers();
            resetCabinetResponse();
            reserveEngineRoom();
            updatePosition();
            updateImpulseResponse();
        }

        ~RadialIR4DCabinetProcessorT() override = default;

        //==============================================================================================
        // Position: runs on the audio thread (moves taken at a block start) or while not processed.

        /** x, y from -1 to 1 (y = 1 the top edge of the pad). */
        void setMicPosition (float x, float y) noexcept
        {
            x = std::isnan (x) ? 0.0f : std::clamp (x, -1.0f, 1.0f);
            y = std::isnan (y) ? 0.0f : std::clamp (y, -1.0f, 1.0f);
            posX = (2.0f * originX + (x + 1.0f) * padSize) / 2.0f;
            posY = -((y - 1.0f) * padSize - 2.0f * originY) / 2.0f;
            updatePosition();
        }

        void setZ (float newZ) noexcept     { z = std::isnan (newZ) ? 0.0f : std::clamp (newZ, 0.0f, 1.0f); updatePosition(); }
        void setW (float newW) noexcept     { w = std::isnan (newW) ? 0.0f : std::clamp (newW, 0.0f, 1.0f); updatePosition(); }

        /** Derives radius, angle, the cell and its weights. The response follows at the next
            block (or at once through updateImpulseResponse while the unit is not processed). */
        void updatePosition() noexcept
        {
            const float ex = ((posX - originX) / padSize - 0.5f) * 2.0f;
            const float ey = ((posY - originY) / padSize - 0.5f) * -2.0f;

            if (GridResponseTable::isUsable (grid))
                cell = MicrophoneCell::locate (grid->nc, grid->na, grid->nd, grid->nr, ex, ey, z, w);
            else
                cell = MicrophoneCell {};

            radius = cell.radius;
            angle = cell.angle;
        }

        /** Publishes the response for the current position, table and block size to the engine,
            unless it is the one published last. Allocates nothing (the room is reserved). Runs on
            the audio thread, or while the unit is not processed. */
        void updateImpulseResponse() noexcept
        {
            takeNewestTable();

            Published wanted;
            wanted.tableSerial = table != nullptr ? table->getSerial() : 0;
            wanted.cell = cell;
            wanted.blockSize = irCabinet.getBlockSize();
            wanted.delayMs = distanceDelayMs() + delayControlMs.load (std::memory_order_relaxed);
            wanted.level = std::pow (10.0f, -0.05f * (rGain * radius + zGain * z + wGain * w));

            if (! hasPublished || ! wanted.sameResponseAs (published))
            {
                const int32 length = buildResponse();
                irCabinet.getSpareImpulseResponse().replaceTaps (response.get(), length, wanted.blockSize, tailThreshold);
                irCabinet.publishSpareImpulseResponse();
            }

            // The engine's delay has this one writer: the "Delay" control is posted here
            // (setDelay) and joins the distance delay on this thread.
            if (! hasPublished || wanted.delayMs != published.delayMs)
                irCabinet.setDelay (wanted.delayMs);

            if (! hasPublished || wanted.level != published.level)
                irCabinet.setInputLevel (wanted.level);

            published = wanted;
            hasPublished = true;
        }

        /** The delay in front of the convolution, ms (0 switches it off), on top of the distance
            delay. Any thread: it is posted and reaches the engine at the next block (or the next
            recomputation while the unit is not processed), so the engine's delay keeps one
            writer. */
        void setDelay (float ms) noexcept
        {
            delayControlMs.store (std::isnan (ms) ? 0.0f : std::max (ms, 0.0f), std::memory_order_relaxed);
        }

        float getDelay() const noexcept     { return delayControlMs.load (std::memory_order_relaxed); }

        //==============================================================================================
        // Cabinet response: off the audio thread.

        /** The first min (length, ns) samples, trailing ones below 1e-6 dropped but never below
            64, become the cabinet response; the table is rebuilt and handed to the audio thread,
            which publishes the new response at its next block. */
        void setCabinetResponse (const float* samples, int32 length)
        {
            if (samples == nullptr || length < 1)
                return;

            std::lock_guard<std::mutex> lock (writerLock);
            int32 n = std::min (length, grid != nullptr && grid->ns > 0 ? grid->ns : length);

            while (n > 64 && std::fabs (samples[n - 1]) < 1.0e-6f)
                --n;

            cabinetResponse = Convolver (samples, n, 64, 0.0f);
            rebuildTable();
        }

        /** The cabinet response becomes the 64-tap unit impulse; the table is rebuilt. */
        void resetCabinetResponse()
        {
            std::lock_guard<std::mutex> lock (writerLock);
            cabinetResponse = Convolver();
            rebuildTable();
        }

        /** Writes ns samples: the minimum-phase cabinet response that, heard through the grid at
            (x, y, z, w), has the magnitude of the source's first ns samples. Leaves the position as
            it was and the cabinet response at the unit impulse. On a unit nobody processes. */
        void render (float* destination, const float* source, int32 length, float x, float y, float newZ, float newW)
        {
            const float savedX = posX, savedY = posY, savedZ = z, savedW = w;

            resetCabinetResponse();
            z = std::isnan (newZ) ? 0.0f : std::clamp (newZ, 0.0f, 1.0f);
            w = std::isnan (newW) ? 0.0f : std::clamp (newW, 0.0f, 1.0f);
            setMicPosition (x, y);
            updateImpulseResponse();

            if (grid != nullptr && grid->ns >= 4 && destination != nullptr)
            {
                const int32 ns = grid->ns;
                const int32 n = static_cast<int32> (std::bit_ceil (static_cast<uint32> (ns)));
                std::vector<float> interpolated (size_t (n), 0.0f), sourceBlock (size_t (n), 0.0f), result (size_t (n), 0.0f);
                interpolateGrid (interpolated.data());

                if (source != nullptr && length > 0)
                    std::copy (source, source + std::min (length, ns), sourceBlock.begin());

                divideMinimumPhase (result.data(), interpolated.data(), sourceBlock.data(), n);
                std::copy (result.begin(), result.begin() + ns, destination);
            }

            posX = savedX;
            posY = savedY;
            z = savedZ;
            w = savedW;
            updatePosition();
            updateImpulseResponse();
        }

        /** Plays a table built ahead for this grid and rate (a prepared built-in cabinet) from the
            next recomputation on, superseding any table handed over before it; null changes
            nothing. The caller keeps the table alive while this processor may play it, and a
            later setCabinetResponse or rate change hands over a table of its own again.
            Allocates nothing and takes no lock: the audio thread (at a block start), or while the
            unit is not processed. */
        void playTable (const GridResponseTable* prepared) noexcept
        {
            takeNewestTable();

            if (prepared != nullptr)
                table = prepared;
        }

        /** Adopts another grid with its render settings, while the unit is not processed. */
        void setGrid (IRHandler* newGrid)
        {
            if (newGrid == grid)
                return;

            {
                std::lock_guard<std::mutex> lock (writerLock);
                grid = newGrid;

                if (grid != nullptr)
                {
                    distanceDelayOn = grid->sdd;
                    zMin = grid->zmin;
                    zMax = grid->zmax;
                    distanceCurveType = 0;
                    distanceCurveP1 = distanceCurveP2 = 0.0f;
                    rGain = std::pow (10.0f, 0.05f * grid->rgl);
                    zGain = std::pow (10.0f, 0.05f * grid->zgl);
                    wGain = std::pow (10.0f, 0.05f * grid->wgl);
                }

                growBuffers();
                rebuildTable();
            }

            reserveEngineRoom();
            updatePosition();
            updateImpulseResponse();
        }

        /** Lets this processor and other take their tables from one cache, so that two processors
            holding the same cabinet response at the same rate (the two cores of a renderer) build
            and keep one table between them. Off the audio thread. */
        void shareResponseTables (RadialIR4DCabinetProcessorT& other)
        {
            std::scoped_lock lock (writerLock, other.writerLock);
            other.tableCache = tableCache;
        }

        //==============================================================================================
        // Read-outs.

        Engine& getEngine() noexcept                          { return irCabinet; }
        const Convolver& getCabinetResponse() const noexcept  { return cabinetResponse; }
        const MicrophoneCell& getCell() const noexcept        { return cell; }
        float getRadius() const noexcept                      { return radius; }
        float getAngle() const noexcept                       { return angle; }
        float getZ() const noexcept                           { return z; }
        float getW() const noexcept                           { return w; }
        float getPosX() const noexcept                        { return posX; }
        float getPosY() const noexcept                        { return posY; }
        IRHandler* getGrid() const noexcept                   { return grid; }

        /** The table the audio side uses (its memory is the figure to watch). */
        const GridResponseTable* getResponseTable() const noexcept { return table; }

    protected:
        void prepare (float fs) override
        {
            irCabinet.setSampleRate (fs);
            {
                std::lock_guard<std::mutex> lock (writerLock);
                growBuffers();
                rebuildTable();
            }
            reserveEngineRoom();
            updateImpulseResponse();
        }

        void prepareBlockSize (int32 n) override
        {
            irCabinet.setBlockSize (n);
            reserveEngineRoom();
        }

        void onReset() override
        {
            updateImpulseResponse();
            irCabinet.reset();
        }

        void doProcessMonoToMono (const float* in, float* out, int32 n) override
        {
            updateImpulseResponse();
            irCabinet.processMonoToMono (in, out, n);
        }

    private:
        struct Published
        {
            uint64 tableSerial = 0;
            MicrophoneCell cell;
            int32 blockSize = 0;
            float delayMs = 0.0f;
            float level = 1.0f;

            bool sameResponseAs (const Published& other) const noexcept
            {
                return tableSerial == other.tableSerial && cell == other.cell && blockSize == other.blockSize;
            }
        };

        float distanceDelayMs() const noexcept
        {
            if (! distanceDelayOn)
                return 0.0f;

            const float metres = (zMax - zMin) * mapCurve (z, distanceCurveType, distanceCurveP1, distanceCurveP2) + zMin;
            const float samples = std::max (metres / speedOfSound * 44100.0f, 0.0f);
            return std::max (samples * 1000.0f / 44100.0f, 0.0f);
        }

        /** Room for the longest response this rate gives: the response buffer and every slot of
            the engine's hand-over. Not on the audio thread. */
        void growBuffers()
        {
            const int32 needed = std::max ({ GridResponseTable::responseLengthAt (grid, getSampleRate()), unitLength, int32 (1) });

            if (response.size() < needed)
                response.resize (needed);
        }

        void reserveEngineRoom()
        {
            const int32 taps = std::max (GridResponseTable::responseLengthAt (grid, getSampleRate()), unitLength);
            irCabinet.reserveImpulseResponses (taps, irCabinet.getBlockSize());
            hasPublished = false;  // the engine's slots were rebuilt: publish again
        }

        /** Writer side, under writerLock: the table at the current rate and cabinet response. */
        void rebuildTable()
        {
            tables.set (tableCache->get (grid, cabinetResponse, getSampleRate(), &Traits::resample));
            tables.getSpare().reset();  // drop the writer's hold on an older table, here, off the audio thread
        }

        /** Reader side: the newest table, if one was handed over. */
        void takeNewestTable() noexcept
        {
            if (tables.update())
                table = tables.get().get();
        }

        /** The response at the current position into `response`; its length. */
        int32 buildResponse() noexcept
        {
            float* out = response.get();
            const int32 length = table != nullptr && table->isUsable() ? table->getResponseLength() : 0;
            const float* corners[16] = {};
            bool complete = length > 0 && length <= response.size();

            // Corners without weight are not read, so an empty slot there does no harm.
            for (int32 c = 0; c < 16 && complete; ++c)
            {
                if (cell.weights[c] == 0.0f)
                    continue;

                corners[c] = table->getResponse (cell.cornerSlot (*grid, c));
                complete = corners[c] != nullptr;
            }

            if (! complete)
            {
                std::fill (out, out + unitLength, 0.0f);
                out[0] = 1.0f;
                return unitLength;
            }

            std::fill (out, out + length, 0.0f);

            for (int32 c = 0; c < 16; ++c)
            {
                const float weight = cell.weights[c];

                if (weight == 0.0f)
                    continue;

                const float* in = corners[c];
                for (int32 i = 0; i < length; ++i)
                    out[i] += weight * in[i];
            }

            return length;
        }

        /** The raw grid responses of the cell, weighted: ns samples into out (unit impulse when the
            grid cannot be read). */
        void interpolateGrid (float* out) const noexcept
        {
            const int32 ns = grid->ns;
            std::fill (out, out + ns, 0.0f);

            if (! GridResponseTable::isUsable (grid))
            {
                out[0] = 1.0f;
                return;
            }

            for (int32 c = 0; c < 16; ++c)
            {
                if (cell.weights[c] != 0.0f && grid->irs[size_t (cell.cornerSlot (*grid, c))] == nullptr)
                {
                    std::fill (out, out + ns, 0.0f);
                    out[0] = 1.0f;
                    return;
                }
            }

            for (int32 c = 0; c < 16; ++c)
            {
                if (cell.weights[c] == 0.0f)
                    continue;

                const float* in = grid->irs[size_t (cell.cornerSlot (*grid, c))];
                for (int32 i = 0; i < ns; ++i)
                    out[i] += cell.weights[c] * in[i];
            }
        }

        static constexpr int32 unitLength = 64;

        float padSize, originX, originY;
        float posX, posY;
        MicrophoneCell cell;
        float radius = 0.0f, angle = 0.0f, z = 0.0f, w = 0.0f;

        bool distanceDelayOn = false;
        float zMin = 0.0f, zMax = 0.0f;
        int32 distanceCurveType = 0;
        float distanceCurveP1 = 0.0f, distanceCurveP2 = 0.0f;
        float rGain = 0.0f, zGain = 0.0f, wGain = 0.0f;

        IRHandler* grid;
        Engine irCabinet;
        Convolver cabinetResponse;

        std::mutex writerLock;                                        // writers only; never the audio thread
        std::shared_ptr<GridResponseTableCache> tableCache = std::make_shared<GridResponseTableCache>();
        ConcurrentObject<std::shared_ptr<const GridResponseTable>> tables;
        const GridResponseTable* table = nullptr;                     // reader side

        AlignedArray<float> response;
        std::atomic<float> delayControlMs { 0.0f };
        Published published;
        bool hasPublished = false;
    };

    /** The system's microphone-position processor: the cabinet engine and the one-shot resampler. */
    struct RadialIR4DCabinetTraits
    {
        using Engine = IRCabinetProcessor<float, 1>;

        static bool resample (const float* source, int32 sourceLength, float* destination, int32 destinationLength,
                              float sourceRate, float destinationRate)
        {
            return resampleImpulseResponse (source, sourceLength, destination, destinationLength, sourceRate, destinationRate);
        }
    };

    using RadialIR4DCabinetProcessor = RadialIR4DCabinetProcessorT<RadialIR4DCabinetTraits>;
}
