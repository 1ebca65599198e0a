/*
 * Turns a cabinet archive into a grid of decoded responses. The load passes through fixed stages:
 * configuration text, counts, grid, load values, then the archive's entries, whose names give the
 * slot each one fills. The grid holds bare pointers to the samples of the decoded files, which the
 * handler's array owns, so those files must stay as long as the grid is read. The first failure
 * ends the load and is recorded in the status, possibly with the grid only partly filled, so the
 * status has to be checked before the grid is used.
 */
#include "dsp/cabinet/Soranth4CabinetHandler.h"

#include "framework/core/HeapBlock.h"
#include "framework/core/JSON.h"
#include "framework/core/MemoryOutputStream.h"
#include "framework/core/Variant.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace Vantor
{
    namespace
    {
        // The order is that of loadValues: load() stores the number under key i at index i, so
        // "C1" lands at index 7. Moving a key here changes what readers of getLoadValues() find at
        // that index.
        const char* const loadKeys[Soranth4CabinetHandler::numLoadValues] = { "R0", "R1", "R2", "R3", "R4", "RP", "RX", "C1", "L1", "L2", "L3" };

        /** A count: JSON integers only, anything else (missing included) 0. */
        int32 readInteger (const Array<NamedVariant>& members, const char* key)
        {
            const Variant& value = members.getValue (key);
            return value.isInt() ? value.getInt() : 0;
        }

        /** Integer or real; anything else (missing included) 0. */
        double readNumber (const Array<NamedVariant>& members, const char* key)
        {
            const Variant& value = members.getValue (key);

            if (value.isInt())
                return double (value.getInt());

            return value.isDouble() ? value.getDouble() : 0.0;
        }

        bool readBoolean (const Array<NamedVariant>& members, const char* key)
        {
            const Variant& value = members.getValue (key);
            return value.isBool() && value.getBool();
        }

        bool isBlank (char c) noexcept
        {
            return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
        }

        bool isDigit (char c) noexcept
        {
            return c >= '0' && c <= '9';
        }
    }

    int parseTwoDigitNumber (const char* twoCharacters)
    {
        // As `std::istringstream (text) >> value` on the two characters, without the stream.
        int position = 0;

        // Each test of the position comes before the character is read, so nothing after the
        // second one is touched. Two blanks run the position to 2 and give 0 below.
        while (position < 2 && isBlank (twoCharacters[position]))
            ++position;

        bool negative = false;

        if (position < 2 && (twoCharacters[position] == '+' || twoCharacters[position] == '-'))
            negative = twoCharacters[position++] == '-';

        // A sign uses up one of the two characters: "-4" gives -4, while a sign followed by
        // anything but a digit gives 0.
        if (position >= 2 || ! isDigit (twoCharacters[position]))
            return 0;

        int value = 0;

        // Stops at the first character that is not a digit: "12" goes 0, 1, 12 and "7x" stays at
        // 7.
        while (position < 2 && isDigit (twoCharacters[position]))
            value = value * 10 + (twoCharacters[position++] - '0');

        return negative ? -value : value;
    }

    void parseGridFileName (const String& name, int& r, int& s, int& z, int& w)
    {
        // "P_Z03_XR05_W02.wav" gives z 3, s 0, r 5 and w 2. Neither the length nor the ranges are
        // tested here: load() calls isGridFileName before and compares the indices with the counts
        // after.
        const char* text = name.toUTF8();
        r = parseTwoDigitNumber (text + 8);
        z = parseTwoDigitNumber (text + 3);
        w = parseTwoDigitNumber (text + 12);
        s = (text[7] == 'R' || text[7] == 'C') ? 0 : 1;
    }

    bool isGridFileName (const String& name)
    {
        // The length comes first because the comparisons below reach byte 17. The two-character
        // fields and the side letter are not looked at here.
        if (name.getNumBytes() != 18)
            return false;

        const char* text = name.toUTF8();
        return std::memcmp (text, "P_Z", 3) == 0 && std::memcmp (text + 5, "_X", 2) == 0
            && std::memcmp (text + 10, "_W", 2) == 0 && std::memcmp (text + 14, ".wav", 4) == 0;
    }

    Soranth4CabinetHandler::Soranth4CabinetHandler (ZipFile& archive)
    {
        load (archive);
    }

    Soranth4CabinetHandler::~Soranth4CabinetHandler() = default;

    Result Soranth4CabinetHandler::fail (const String& message)
    {
        // Storing and returning the same result lets load() leave in one statement, with
        // getStatus() agreeing with what it returned.
        status = Result::failure (message);
        return status;
    }

    Result Soranth4CabinetHandler::load (ZipFile& archive)
    {
        ZipFile::Entry* configEntry = archive.getEntry (String ("Config.json"));

        if (configEntry == ZipFile::noEntry)
            return fail ("Error retrieving Cabinet config file, content may be corrupted");

        // The inner scope ends the stream before the block's size and bytes are read.
        HeapBlock<unsigned char, StandardAllocator> configBytes;
        {
            MemoryOutputStream stream (configBytes);
            const Result extracted = archive.extract (configEntry->index, stream);

            // Kept in the status as well, so that a failed load never reads as a success there.
            if (! extracted.ok)
            {
                status = extracted;
                return extracted;
            }
        }

        const String configText = configBytes.getAllocated() > 0
                                    ? String (reinterpret_cast<const char*> (configBytes.getData()), 0, configBytes.getAllocated())
                                    : String::empty;
        Variant root { Variant::Type::Object };

        if (! JSON::parse (configText, root).ok || ! root.isObject())
            return fail ("Error parsing Cabinet config file");

        const Array<NamedVariant>& members = root.getObjectReference();

        // Only presence is tested here. An "IRs" of the wrong type then yields counts of 0 and
        // fails the range test, whereas a "Load" or "Render" of the wrong type yields zeros and
        // false, and the load goes on.
        for (const char* mandatory : { "IRs", "Load", "Render" })
            if (! members.contains (mandatory))
                return fail ("Cabinet config file is missing mandatory data");

        // A member that is present but not an object reads like an empty one: every key then 0.
        const Variant& irsValue = members.getValue ("IRs");
        const Variant& loadValue = members.getValue ("Load");
        const Variant& renderValue = members.getValue ("Render");
        // A named object rather than a temporary, because the three references below may bind to
        // it and are read from until the render settings are done.
        const Array<NamedVariant> noMembers;
        const Array<NamedVariant>& irsMembers = irsValue.isObject() ? irsValue.getObjectReference() : noMembers;
        const Array<NamedVariant>& loadMembers = loadValue.isObject() ? loadValue.getObjectReference() : noMembers;
        const Array<NamedVariant>& renderMembers = renderValue.isObject() ? renderValue.getObjectReference() : noMembers;

        const int32 nc = readInteger (irsMembers, "nc");
        const int32 na = readInteger (irsMembers, "na");
        const int32 nd = readInteger (irsMembers, "nd");
        const int32 nr = readInteger (irsMembers, "nr");
        const int32 ns = readInteger (irsMembers, "ns");
        const auto sr = float (readNumber (irsMembers, "sr"));

        // The single limits come before the product: with each count at most 4096 it stays within
        // 2 to the 48th and cannot overflow int64. Counts of 16, 2, 8 and 16 give exactly 4096 and
        // pass. A rate that is not a number fails both comparisons.
        const bool countsUsable = nc >= minRadiusSteps && na >= minSides && nd >= minZSteps && nr >= minWSteps
                               && nc <= maxSlots && na <= maxSlots && nd <= maxSlots && nr <= maxSlots
                               && int64 (nc) * na * nd * nr <= maxSlots
                               && ns >= minSamplesPerResponse && ns <= maxSamplesPerResponse
                               && sr >= minSampleRate && sr <= maxSampleRate;

        if (! countsUsable)
            return fail ("Error parsing Cabinet config file");

        // From here on getGrid() is not null, even if a response fails later.
        grid = std::make_unique<IRHandler> (nc, na, nd, nr, ns, sr);

        // A key missing from "Load" replaces the member's default with 0; the defaults survive
        // only when the load stops before this point.
        for (int32 i = 0; i < numLoadValues; ++i)
            loadValues[i] = readNumber (loadMembers, loadKeys[i]);

        const bool sdd = readBoolean (renderMembers, "sdd");
        const auto zmin = float (readNumber (renderMembers, "zmin"));
        const auto zmax = float (readNumber (renderMembers, "zmax"));
        const auto rgl = float (readNumber (renderMembers, "rgl"));
        const auto zgl = float (readNumber (renderMembers, "zgl"));
        const auto wgl = float (readNumber (renderMembers, "wgl"));

        const String prefix ("P"), suffix (".wav");

        for (int32 i = 0; i < archive.getNumEntries(); ++i)
        {
            ZipFile::Entry* entry = archive.getEntry (i);

            // The exact form must hold before the name is parsed, as the parser reads up to byte
            // 13 without a length test. Config.json is passed over here too.
            if (! entry->name.matchesAt (prefix, 0) || ! entry->name.endsWith (suffix) || ! isGridFileName (entry->name))
                continue;

            int r = 0, s = 0, z = 0, w = 0;
            parseGridFileName (entry->name, r, s, z, w);

            // The lower bounds matter because a field such as "-1" parses as negative. With na at
            // 1, a name whose side letter gives s = 1 is skipped.
            if (r < 0 || r >= nc || s < 0 || s >= na || z < 0 || z >= nd || w < 0 || w >= nr)
                continue;

            HeapBlock<unsigned char, StandardAllocator> bytes;
            {
                MemoryOutputStream stream (bytes);

                if (! archive.extract (entry->index, stream).ok)
                    return fail ("Error extracting IR, data may be corrupted");
            }

            // Handed to the array before decoding, so that the file is owned on the failure return
            // below as well.
            auto* file = new AudioFile();
            audioFiles.add (file);

            const int64 size = bytes.getAllocated();
            // The size is bounded before the cast to uint32, which would otherwise wrap. A return
            // of 0 from the decoder counts as success.
            const bool decoded = size > 0 && size <= int64 (std::numeric_limits<uint32>::max())
                              && file->loadFromMemory (reinterpret_cast<const char*> (bytes.getData()), uint32 (size), 0, 0, false) == 0;

            // Renderers read ns samples of every slot.
            if (! decoded || file->getNumFrames() < uint32 (ns))
                return fail ("Error loading IR, data may be corrupted");

            // The grid keeps this pointer, so the file has to stay in audioFiles. Further channels
            // are ignored.
            const float* samples = file->getChannelData (0, false);

            // At radius index 0 one response serves every side: with na at 2, "P_Z01_XR00_W02.wav"
            // puts the same pointer in the slots of side 0 and side 1. When two entries claim a
            // slot, the later one in the archive wins.
            if (r != 0)
            {
                grid->irs[size_t (grid->slotIndex (r, s, z, w))] = samples;
            }
            else
            {
                for (int32 side = 0; side < na; ++side)
                    grid->irs[size_t (grid->slotIndex (0, side, z, w))] = samples;
            }
        }

        // Reached only when no response has failed; after a failure these fields keep what the
        // grid was constructed with.
        grid->sdd = sdd;
        grid->zmin = zmin;
        grid->zmax = zmax;
        grid->rgl = rgl;
        grid->zgl = zgl;
        grid->wgl = wgl;
        return status;
    }
}
