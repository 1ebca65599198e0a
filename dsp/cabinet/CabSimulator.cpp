/*
 * Filters one channel through a cabinet, using either the microphone-grid renderer or the user's
 * impulse-response file. CabinetHandler comes first: it copies the embedded responses, renders
 * each one through a temporary renderer and builds table sets per rate from the results.
 * CabSimulator forwards parameter changes to its engines, while a cabinet choice is only stored as
 * a number that the next block, or prepare, turns into a table for both Cores. The table set has
 * to outlive its use by the Cores, which fixes the order of steps in prepare.
 */
#include "dsp/cabinet/CabSimulator.h"

#include "dsp/cabinet/EmbeddedCabinetData.h"
#include "framework/model/ParameterRange.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Vantor
{
    namespace
    {
        /** Display names and categories of "Cab 1" .. "Cab 20"; the first three are normalised. */
        struct BuiltInEntry
        {
            const char* name;
            const char* category;
            bool normalise;
        };

        constexpr const char* customTones = "Custom Tones";

        // Row i describes the embedded table at index i, so the order must follow
        // EmbeddedCabinetData. The array takes its size from the count there: a row left out would
        // still compile and leave a null name at the end.
        constexpr BuiltInEntry builtInEntries[EmbeddedCabinetData::builtInTableCount] = {
            { "Matching Amp 1", "", true },
            { "Matching Amp 2", "", true },
            { "Matching Amp 3", "", true },
            { "6505 H Gain Maxon", customTones, false },
            { "6505 H Gain Rhythm", customTones, false },
            { "5150 III H Gain Maxon", customTones, false },
            { "6505 Lead w/Efx", customTones, false },
            { "AC30 Clean Neck", customTones, false },
            { "AC30 Clean Bridge", customTones, false },
            { "AC30 Sky Dreams B", customTones, false },
            { "AC30 Sky Dreams N", customTones, false },
            { "5150 III Heavy", customTones, false },
            { "6505 Live Rhythm", customTones, false },
            { "6505 Live Lead", customTones, false },
            { "6505 Live Rhythm 2", customTones, false },
            { "Brennick Clean Live", customTones, false },
            { "Razor Riffer", customTones, false },
            { "Breath of Air", customTones, false },
            { "Arrival Rhythm", customTones, false },
            { "Unleashed", customTones, false },
        };

        // Keys count from 1, so index 0 gives "Cab 1". getBuiltInTables looks the responses up by
        // BuiltInCabinet's names, so both spellings must agree.
        String keyOf (int32 index)
        {
            return String ("Cab ") + String (index + 1);
        }

        ParameterRange range (float minimum, float maximum) noexcept
        {
            ParameterRange r;
            r.minimum = minimum;
            r.maximum = maximum;
            return r;
        }
    }

    const String CabSimulator::irPathKey ("IRPath");
    const String CabSimulator::internalCabinetKey ("InternalCabinet");
    const String CabSimulator::ampLockKey ("AmpLock");

    //==================================================================================================
    CabSimulator::BuiltInIR::BuiltInIR (const String& nameToUse, const String& categoryToUse, const float* source, int32 count,
                                        float rate, bool normalise)
        : name (nameToUse), category (categoryToUse), sampleRate (rate)
    {
        if (source == nullptr || count < 1)
            return;

        samples = new float[size_t (count)];
        length = count;
        std::memcpy (samples, source, sizeof (float) * size_t (count));

        if (normalise)
        {
            const auto [lowest, highest] = std::minmax_element (samples, samples + length);
            // The peak is the larger magnitude of the two extremes: with a lowest sample of -0.8
            // and a highest of 0.5 it is 0.8, the scale is 1.25 and -0.8 becomes -1.
            const float peak = std::max (std::fabs (*lowest), std::fabs (*highest));

            // A silent table stays silent rather than turning into NaN.
            if (peak > 0.0f && std::isfinite (peak))
            {
                const float scale = 1.0f / peak;
                for (int32 i = 0; i < length; ++i)
                    samples[i] *= scale;
            }
        }
    }

    CabSimulator::BuiltInIR::~BuiltInIR()
    {
        delete[] samples;
    }

    //==================================================================================================
    CabSimulator::CabinetHandler::CabinetHandler()
        : archive (std::make_unique<ZipFile> (EmbeddedCabinetData::getArchiveData(), EmbeddedCabinetData::getArchiveSize())),
          cabinetGrid (*archive)
    {
        // The grid was read in the initialiser list, where archive is ready first because it is
        // declared before cabinetGrid. Swapping the two members would hand the grid an archive
        // that does not exist yet.
        archive.reset();
        categories.append (String (customTones));

        for (int32 i = 0; i < EmbeddedCabinetData::builtInTableCount; ++i)
        {
            const auto table = EmbeddedCabinetData::getBuiltInTable (i);
            const auto& entry = builtInEntries[i];
            // categories holds just the one entry appended above, so index 0 is "Custom Tones";
            // the normalised entries get an empty category.
            const String category = entry.normalise ? String ("") : categories[0];
            builtInIRs.set (keyOf (i), new BuiltInIR (String (entry.name), category, table.samples, table.length, 44100.0f, entry.normalise));
        }

        RadialIR4DCabinetGrid* grid = getCabinetGrid();

        // Without a grid the built-in responses stay listed, but nothing is rendered.
        // getRenderedIR then returns null, the table sets hold null tables and playChosenCabinet
        // hands nothing over.
        if (grid == nullptr || grid->ns < 1)
            return;

        renderedLength = grid->ns;

        // At the grid's own rate the renderer converts nothing: the responses are the grid's.
        Soranth4 renderer (grid, float (grid->sr));

        for (const auto& entry : builtInIRs)
        {
            // The trailing parentheses zero the buffer before the render. The map stores the bare
            // pointer, and the destructor frees it.
            float* rendered = new float[size_t (renderedLength)] ();
            const BuiltInIR& source = *entry.value;
            renderer.render (rendered, source.samples, source.length, renderX, renderY, renderZ, renderW);
            renderedIRs.set (entry.key, rendered);
        }
    }

    CabSimulator::CabinetHandler::~CabinetHandler()
    {
        // Rendered responses are stored under the keys of builtInIRs, so this one walk reaches
        // both maps. The lookup finds nothing when there was no grid to render with.
        for (const auto& entry : builtInIRs)
        {
            delete entry.value;

            if (const auto* rendered = renderedIRs.getEntry (entry.key))
                delete[] rendered->value;
        }
    }

    std::unique_ptr<CabSimulator::CabinetHandler> CabSimulator::CabinetHandler::buildForMeasurement()
    {
        // The constructor is private, which std::make_unique cannot reach, hence the plain new.
        return std::unique_ptr<CabinetHandler> (new CabinetHandler());
    }

    std::shared_ptr<const BuiltInCabinetTables> CabSimulator::CabinetHandler::getBuiltInTables (float fs) const
    {
        // The lock is held through the build as well, so two threads asking for the same new rate
        // get one set: the second waits and then finds it in builtTables.
        const std::lock_guard<std::mutex> lock (tablesLock);
        std::shared_ptr<const BuiltInCabinetTables> tables;

        // builtTables only observes the sets; they live as long as a cabinet or recentTables holds
        // them. Rates are compared exactly, so even a tiny difference in fs gives a separate set.
        for (const auto& held : builtTables)
            if (auto alive = held.lock(); alive != nullptr && alive->getSampleRate() == fs)
                tables = std::move (alive);

        if (tables == nullptr)
        {
            std::array<BuiltInCabinetTables::Source, BuiltInCabinet::count> sources;

            // Cabinet numbers start at 1 and the slots at 0, so number 1 fills sources[0]. A
            // missing rendered response goes in as null, which leaves that cabinet without a
            // table.
            for (int32 n = 1; n <= BuiltInCabinet::count; ++n)
                sources[size_t (n - 1)] = { getRenderedIR (BuiltInCabinet::number (n).getName()), renderedLength };

            tables = std::make_shared<const BuiltInCabinetTables> (getCabinetGrid(), fs, &RadialIR4DCabinetTraits::resample, sources);

            // Dropping the dead references before adding the new one keeps the list from growing
            // with each change of rate.
            std::erase_if (builtTables, [] (const auto& held) { return held.expired(); });
            builtTables.push_back (tables);
        }

        // The construction rate and the host's rate stay built while cabinets come and go.
        if (recentTables[0] != tables)
        {
            // The newest set goes to slot 0 and the previous one to slot 1. After 44100 and then
            // 48000 the slots hold 48000 and 44100; asking for 44100 again turns them round, and
            // the local pointer keeps that set alive while slot 1 is overwritten.
            recentTables[1] = std::move (recentTables[0]);
            recentTables[0] = tables;
        }

        return tables;
    }

    bool CabSimulator::CabinetHandler::hasBuiltInIR (const String& key) const
    {
        return builtInIRs.contains (key);
    }

    const float* CabSimulator::CabinetHandler::getRenderedIR (const String& key) const
    {
        const auto* entry = renderedIRs.getEntry (key);
        return entry != nullptr ? entry->value : nullptr;
    }

    //==================================================================================================
    CabSimulator::CabSimulator (float fs)
        : ProgrammableSpecializedAudioProcessor<float> ("CabSimulator", numParameters, 1, 1, fs),
          store (CabinetHandler::getInstance()),
          builtInTables (store.getBuiltInTables (fs)),
          renderer (store.getCabinetGrid(), fs),
          irProcessor (44100.0f)
    {
        // The defaults are normalised values while the ranges are in units, so 0.0 for "Cab HPF"
        // means 20 Hz and 1.0 for "Cab LPF" means 22050 Hz.
        insertParameter (statusParameter, "Cab Status", 1.0f, range (0.0f, 1.0f));
        insertParameter (modelParameter, "Cab Model", 0.0f, range (0.0f, 1.0f));
        insertParameter (micXParameter, "Cab Mic X", 0.3f, range (0.0f, 1.0f));
        insertParameter (micYParameter, "Cab Mic Y", 0.5f, range (0.0f, 1.0f));
        insertParameter (micZParameter, "Cab Mic Z", 0.0f, range (0.0f, 1.0f));
        insertParameter (micWParameter, "Cab Mic W", 0.0f, range (0.0f, 1.0f));
        insertParameter (highPassParameter, "Cab HPF", 0.0f, range (20.0f, 400.0f));
        insertParameter (lowPassParameter, "Cab LPF", 1.0f, range (4000.0f, 22050.0f));
        insertParameter (resonanceParameter, "Cab Resonance", 0.0f, range (0.0f, 1.0f));

        addMetadata (irPathKey, Variant (String ("")));
        addMetadata (internalCabinetKey, Variant (String ("Cab 1")));
        addMetadata (ampLockKey, Variant (false));

        // The level has no parameter in this unit and no case in parameterChanged, so it is set
        // here once.
        renderer.setParameterUnitValue (Soranth4::levelParameter, rendererLevelDb);
        // active starts as null and is set only by the model case of parameterChanged, so that
        // parameter must be applied before the first block uses the pointer.
        applyAllParameters();
        playChosenCabinet (true);
    }

    CabSimulator::~CabSimulator() = default;

    String CabSimulator::textOf (const Variant& value)
    {
        // A value that is not a string reads as empty text. As a cabinet key this fails
        // validation, because the store's keys all have the form "Cab n".
        return value.isString() ? value.getString() : String();
    }

    Result CabSimulator::validateMetadata (const String& name, const Variant& value)
    {
        if (name == irPathKey)
            return UserImpulseResponse::validate (textOf (value));

        if (name == internalCabinetKey)
        {
            const String key = textOf (value);
            if (store.hasBuiltInIR (key))
                return Result::success();

            return Result::failure (String ("Cabinet named '") + key + "' does not exist");
        }

        return Result::failure (String ("Unknown Metadata key: ") + name);
    }

    void CabSimulator::parameterChanged (int32 index, float value)
    {
        switch (index)
        {
            case statusParameter:
                setState (value >= 0.5f ? Normal : Bypassed);
                break;

            case modelParameter:
                // The casts give both branches of the conditional one common type. The release
                // store pairs with the acquire load in doProcessMonoToMono.
                active.store (value >= 0.5f ? static_cast<AudioProcessor*> (&irProcessor) : static_cast<AudioProcessor*> (&renderer),
                              std::memory_order_release);
                break;

            case micXParameter:     renderer.setParameter (Soranth4::xParameter, value); break;
            case micYParameter:     renderer.setParameter (Soranth4::yParameter, value); break;
            case micZParameter:     renderer.setParameter (Soranth4::zParameter, value); break;
            case micWParameter:     renderer.setParameter (Soranth4::wParameter, value); break;

            case highPassParameter:
                renderer.setParameter (Soranth4::highPassParameter, value);
                // The renderer gets the normalised value, but the file engine gets the frequency
                // read back from this unit's own parameter, so that parameter must already hold
                // the new value.
                irProcessor.setHighPassFrequency (getParameterUnitValue (index));
                break;

            case lowPassParameter:
                renderer.setParameter (Soranth4::lowPassParameter, value);
                irProcessor.setLowPassFrequency (getParameterUnitValue (index));
                break;

            case resonanceParameter:
                renderer.setParameter (Soranth4::resonanceParameter, value);
                irProcessor.setResonance (getParameterUnitValue (index));
                break;

            default:
                break;
        }
    }

    void CabSimulator::metadataChanged (const String& name, const Variant& value)
    {
        if (name == irPathKey)
        {
            // Held for the whole load, so that a load and a rate change from prepare work on
            // userFile and irProcessor one after the other.
            const std::lock_guard<std::mutex> lock (fileLock);
            userFile.load (irProcessor, textOf (value), getSampleRate());
        }
        else if (name == internalCabinetKey)
        {
            // A key the store lacks (refused by validation, so only a direct call) changes nothing.
            selectBuiltInCabinet (BuiltInCabinet::fromName (textOf (value)));
        }
    }

    void CabSimulator::selectBuiltInCabinet (BuiltInCabinet cabinet) noexcept
    {
        // Only the latest number is kept: when 3 and then 7 are posted between two blocks, the
        // next block hands over 7 and cabinet 3 is never played.
        if (cabinet.isValid())
            requestedCabinet.store (cabinet.getNumber(), std::memory_order_release);
    }

    void CabSimulator::playChosenCabinet (bool always) noexcept
    {
        const int32 wanted = requestedCabinet.load (std::memory_order_acquire);

        // In the usual block nothing has changed and the work ends after two atomic loads. prepare
        // has to pass always, because there the number stays the same while the table behind it is
        // a different one.
        if (! always && wanted == playingCabinet.load (std::memory_order_relaxed))
            return;

        const GridResponseTable* table = builtInTables != nullptr ? builtInTables->getTable (BuiltInCabinet::number (wanted)) : nullptr;

        // Leaving before playingCabinet is written keeps the previous table playing, and
        // getPlayingBuiltInCabinet goes on naming it. Later blocks try again.
        if (table == nullptr)
            return;

        // Both Cores get the table, so a change of the active Core does not bring back an earlier
        // cabinet.
        renderer.getActiveCore().getCabinet().playTable (table);
        renderer.getStandbyCore().getCabinet().playTable (table);
        playingCabinet.store (wanted, std::memory_order_release);
    }

    void CabSimulator::prepare (float fs)
    {
        {
            // The file again at the new rate; when it has gone, the source it was loaded from,
            // converted to the new rate, rather than the old rate's response.
            const std::lock_guard<std::mutex> lock (fileLock);
            userFile.changeSampleRate (irProcessor, textOf (getMetadata (irPathKey)), fs);
        }

        // The old rate's set stays alive until the Cores play from the new one.
        auto tables = store.getBuiltInTables (fs);
        irProcessor.setSampleRate (fs);
        renderer.setSampleRate (fs);
        // After the swap the local pointer holds the old set, which is released only when this
        // method returns. By then playChosenCabinet has moved the Cores to the new tables;
        // assigning straight to builtInTables could free tables that the Cores still point to.
        std::swap (builtInTables, tables);
        playChosenCabinet (true);
    }

    void CabSimulator::prepareBlockSize (int32 n)
    {
        irProcessor.setBlockSize (n);
        renderer.setBlockSize (n);
        sliceLength.store (n, std::memory_order_relaxed);
    }

    void CabSimulator::onReset()
    {
        irProcessor.reset();
        renderer.reset();
    }

    void CabSimulator::doProcessMonoToMono (const float* in, float* out, int32 n)
    {
        // The cabinet is settled before any sample is processed, and the engine pointer is read
        // once, so a switch during the block takes effect at the next one.
        playChosenCabinet (false);
        AudioProcessor* const engine = active.load (std::memory_order_acquire);
        const int32 slice = sliceLength.load (std::memory_order_relaxed);
        // With a prepared size of 512, a block of 1200 runs as 512, 512 and 176. Before a size is
        // set the slice is 0 and the block runs whole; the loop is not entered for n = 0, so a
        // step of 0 cannot hang it.
        const int32 step = slice > 0 ? slice : n;

        for (int32 done = 0; done < n; done += step)
            engine->processMonoToMono (in + done, out + done, std::min (step, n - done));
    }
}
