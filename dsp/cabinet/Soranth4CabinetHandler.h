#pragma once

#include "dsp/cabinet/RadialIR4DCabinetGrid.h"
#include "framework/core/AudioFile.h"
#include "framework/core/OwnedPointersArray.h"
#include "framework/core/Result.h"
#include "framework/core/String.h"
#include "framework/core/Uncopyable.h"
#include "framework/core/ZipFile.h"

#include <memory>

namespace Vantor
{
    /** Reads the cabinet archive: "Config.json" (the grid's counts, the load values and the render
        settings) and the grid responses "P_Zzz_Xsrr_Www.wav", and builds the microphone grid that
        every cabinet renderer reads. Loads once, at construction; the grid and the decoded samples
        then stay unchanged until the handler is destroyed.

        The archive is our own data, but a damaged one must not take the host down: a member name
        not of the exact grid form or with indices outside the configured counts is skipped (it
        would be read past its end or written outside the grid), a response shorter than ns frames
        fails the load (renderers read ns samples from every slot), and counts outside the ranges a
        renderer can work with fail before any grid is made. */
    class Soranth4CabinetHandler : private Uncopyable
    {
    public:
        using IRHandler = RadialIR4DCabinetGrid;

        static constexpr int32 numLoadValues = 11;

        /** Limits of the configuration; outside them the load fails with the parse message. */
        static constexpr int32 minRadiusSteps = 2, minSides = 1, minZSteps = 2, minWSteps = 2;
        static constexpr int64 maxSlots = 4096;
        static constexpr int32 minSamplesPerResponse = 64, maxSamplesPerResponse = 16384;
        static constexpr float minSampleRate = 8000.0f, maxSampleRate = 768000.0f;

        /** Loads at once; the outcome is kept in getStatus(). */
        explicit Soranth4CabinetHandler (ZipFile& archive);
        virtual ~Soranth4CabinetHandler();

        /** Reads the configuration and the grid (see the class comment). Gives the status: ok with
            "Not initialized" after a complete load, else the failure that stopped it. */
        Result load (ZipFile& archive);

        /** The grid, or null when the configuration's counts were never read. */
        IRHandler* getGrid() const noexcept            { return grid.get(); }

        const Result& getStatus() const noexcept        { return status; }

        /** R0, R1, R2, R3, R4, RP, RX, C1, L1, L2, L3 as read from "Load". */
        const double* getLoadValues() const noexcept    { return loadValues; }

    private:
        Result fail (const String& message);

        OwnedPointersArray<AudioFile> audioFiles { 16 };
        double loadValues[numLoadValues] = { 32.0, 0.9425, 63.685, 8.84, 3.75, 14382.0, 0.0105, 0.00044, 0.0004875, 0.00275, 0.003 };
        std::unique_ptr<IRHandler> grid;
        Result status { true, "Not initialized", 0 };
    };

    /** Radius, side, Z and W index of a grid file name "P_Zzz_Xsrr_Www.wav": the radius from
        positions 8-9, Z from 3-4 and W from 12-13 (parseTwoDigitNumber); side 0 for "R" or "C" at
        position 7, 1 for anything else. The name must have at least 14 bytes. */
    void parseGridFileName (const String& name, int& r, int& s, int& z, int& w);

    /** The decimal int the two characters start with, as a stream extraction reads it (leading
        blanks skipped, an optional sign: "03" gives 3, "-1" gives -1); 0 when they hold no number. */
    int parseTwoDigitNumber (const char* twoCharacters);

    /** Whether the name has exactly the grid form: 18 bytes, "P_Z" . . "_X" . . . "_W" . . ".wav". */
    bool isGridFileName (const String& name);
}
