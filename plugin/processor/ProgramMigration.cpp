/*
 * Brings a loaded program into the form the current plug-in plays, working on it in place. Its
 * values are mended first; then, if its version is old enough, the cabinet choice, installed-file
 * path and renderer values are rewritten and the new version is stamped on it. The order matters:
 * the cabinet step is computed from a mended value, and the file lookup reads the model which that
 * step leaves behind. The caller supplies the lookup table, which must be filled beforehand.
 */
#include "plugin/processor/ProgramMigration.h"

#include "plugin/processor/HostParameterTable.h"

#include "framework/core/File.h"
#include "framework/core/Variant.h"
#include "framework/model/PluginProperties.h"

#include <cmath>

namespace Vantor
{
    namespace
    {
        // Inclusive: 1099 is still migrated, 1100 is not.
        constexpr int32 lastOldVersion = 1099;

        // One chain's model parameter and its two metadata keys, so that the same steps serve both
        // chains.
        struct ChainKeys
        {
            int32 modelIndex;
            const char* irPath;
            const char* internalCabinet;
        };

        constexpr ChainKeys chainA { hostParameterIndex ("Cab A Model"), "IRPathA", "InternalCabinetA" };
        constexpr ChainKeys chainB { hostParameterIndex ("Cab B Model"), "IRPathB", "InternalCabinetB" };

        /** The renderer's microphone and filter defaults of both chains. */
        constexpr int32 firstRendererIndex = hostParameterIndex ("Cab A Mic X");
        // Inclusive end. Migration resets everything from the first index to this one, so no
        // unrelated host parameter may be placed between them.
        constexpr int32 lastRendererIndex = hostParameterIndex ("Cab B Resonance");

        float defaultOf (int32 index) noexcept
        {
            // A program may hold more parameters than the host table; those beyond it fall back to
            // 0.
            return index >= 0 && index < numHostParameters ? hostParameters[(size_t) index].defaultValue : 0.0f;
        }

        float mended (float value, int32 index) noexcept
        {
            // Tested first because NaN fails both comparisons below and would pass through the
            // clamp. Otherwise 1.3 becomes 1 and -0.2 becomes 0.
            if (std::isnan (value))
                return defaultOf (index);

            return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
        }

        bool sameValue (float a, float b) noexcept
        {
            return a == b && ! std::isnan (a);
        }

        /** Values outside 0..1 and NaNs, current and stored, made safe; the marks stay. */
        void mendValues (Program& program)
        {
            const bool wasModified = program.isModified();
            const bool wasReadOnly = program.isReadOnly();
            bool changed = false;
            program.setReadOnly (false);

            for (int32 i = 0; i < program.getNumParameters(); ++i)
            {
                const float value = program.getParameterValue (i);
                const float stored = program.getParameterStoredValue (i);

                if (! sameValue (value, mended (value, i)))
                {
                    program.setParameterValue (i, mended (value, i));
                    changed = true;
                }

                if (! sameValue (stored, mended (stored, i)))
                    program.setParameterStoredValue (i, mended (stored, i));
            }

            program.setReadOnly (wasReadOnly);

            // A copy is never modified: that takes back the mark the mending alone set.
            if (changed && ! wasModified)
            {
                const Program clean (program);
                program = clean;
            }
        }

        String cabinetName (int32 number)
        {
            return String ("Cab ") + String (number);
        }

        /** The old four-step choice: the built-in cabinets 1..3, or the user file. */
        void migrateCabinetStep (Program& program, const ChainKeys& chain)
        {
            // Truncation gives 0.5 -> 2, hence "Cab 3" with model 0. A full 1.0 gives 4, which the
            // next lines fold into step 3, the user file.
            int32 step = static_cast<int32> (program.getParameterValue (chain.modelIndex) * 4.0f);

            if (step > 3)
                step = step - 1;

            program.setParameterValue (chain.modelIndex, step == 3 ? 1.0f : 0.0f);

            if (step <= 2)
                program.setMetadataValue (chain.internalCabinet, Variant (cabinetName (step + 1)));
        }

        /** A user file that earlier versions installed themselves is now a built-in cabinet. */
        void migrateInstalledFile (Program& program, const ChainKeys& chain, const IRFileToCabinetTable& table)
        {
            // Relies on migrateCabinetStep having left exactly 0 or 1 here; 0 means a built-in
            // cabinet is already chosen.
            if (program.getParameterValue (chain.modelIndex) < 0.5f)
                return;

            const Variant& path = program.getMetadataValue (chain.irPath);

            if (! path.isString())
                return;

            const String fileName = File (path.getString()).getFileName (true);
            // The folder is ignored, only the name with its extension counts. A file the table
            // lacks stays the user's own, with path and model untouched.
            const auto* entry = table.getEntry (fileName);

            if (entry == nullptr)
                return;

            program.setParameterValue (chain.modelIndex, 0.0f);
            program.setMetadataValue (chain.internalCabinet, Variant (entry->value));
            program.setMetadataValue (chain.irPath, Variant (String::empty));
        }
    }

    void fillIRFileToCabinetTable (IRFileToCabinetTable& table)
    {
        for (int32 n = 1; n <= 17; ++n)
            table.set (String (n, "%02d") + " IR.wav", cabinetName (n + 3));
    }

    Result migrateProgram (Program& program, const IRFileToCabinetTable& irFileToCabinet)
    {
        // Runs before the version check, so newer programs are mended too.
        mendValues (program);

        if (program.getVersion() > lastOldVersion)
            return Result::success();

        const bool wasReadOnly = program.isReadOnly();
        // Read before the writes below, which can set the mark themselves.
        const bool wasModified = program.isModified();
        program.setReadOnly (false);

        // Only programs of this plug-in's shape carry the cabinet models and renderer values.
        if (program.getNumParameters() > lastRendererIndex)
        {
            migrateCabinetStep (program, chainA);
            migrateCabinetStep (program, chainB);
            migrateInstalledFile (program, chainA, irFileToCabinet);
            migrateInstalledFile (program, chainB, irFileToCabinet);

            for (int32 i = firstRendererIndex; i <= lastRendererIndex; ++i)
                program.setParameterValue (i, hostParameters[(size_t) i].defaultValue);
        }

        if (! wasModified)
            program.storeValues();

        // The stamp keeps a second run from migrating again: model 0 would then read as step 0 and
        // replace a chosen "Cab 3" with "Cab 1".
        program.setBank (program.getBank(), PluginProperties::getInstance().getVersionNumber());
        program.setReadOnly (wasReadOnly);
        return Result::success();
    }
}
