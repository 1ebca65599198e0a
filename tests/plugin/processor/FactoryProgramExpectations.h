#pragma once

#include "plugin/processor/HostParameterTable.h"

#include "framework/core/Variant.h"
#include "framework/model/ParameterRange.h"
#include "framework/model/Program.h"

/*  What the factory banks hold, preset by preset, and the built-in "Default" program they are read
    into: shared by the bank tests and the program-update tests. */
namespace Vantor::Testing
{
    /** The built-in "Default" program: every host parameter with its default, the six metadata
        entries. Banks read their programs into copies of it. */
    inline Program makeTemplateProgram()
    {
        Program program ("Default", numHostParameters, String());

        for (const HostParameter& parameter : hostParameters)
            program.insertParameter (parameter.index, parameter.name, parameter.defaultValue, ParameterRange {});

        program.addMetadata ("InternalCabinetA", Variant ("Cab 1"));
        program.addMetadata ("IRPathA", Variant (""));
        program.addMetadata ("AmpCabinetALocked", Variant (true));
        program.addMetadata ("InternalCabinetB", Variant ("Cab 1"));
        program.addMetadata ("IRPathB", Variant (""));
        program.addMetadata ("AmpCabinetBLocked", Variant (true));
        return program;
    }

    struct ExpectedProgram
    {
        int bank;
        const char* name;
        int ampA, ampB;
        int cabA, cabB;
        bool lockA, lockB;
        int ir;                    // the "NN IR.wav" of IRPathA, 0 for none
        bool mixer, dist, loFi, ampAOff;
    };

    //  bank  name                                        amps   cabinets  locks          IR  mixer  dist   lofi   amp A off
    inline const ExpectedProgram expectedPrograms[] =
    {
        { 1, "01 Amp 1",                                   1, 2,   1, 2,   false, true,   0, false, false, false, false },
        { 1, "02 Amp 2",                                   2, 1,   2, 1,   false, true,   0, false, false, false, false },
        { 1, "03 Amp 3",                                   3, 1,   3, 1,   false, true,   0, false, false, false, false },
        { 1, "04 Rhythm 2",                                2, 1,   1, 3,   false, false,  0, false, false, false, false },
        { 1, "05 Midrange Riffer",                         2, 1,   1, 2,   false, false,  0, false, false, false, false },
        { 1, "06 Arrival Lead Tone",                       2, 1,   2, 1,   false, true,   0, false, true,  false, false },
        { 1, "07 Arrival Lead Tone Midrange Boost",        2, 1,   2, 1,   false, true,   0, false, true,  false, false },
        { 1, "08 Punchy Rhythm",                           1, 2,   1, 2,   false, true,   0, false, false, false, false },
        { 1, "09 Acoustic Clean",                          3, 1,   3, 1,   false, true,   0, false, false, false, false },
        { 1, "10 Break Up Clean lead",                     3, 1,   3, 1,   false, true,   0, false, false, false, false },
        { 1, "11 LoFi",                                    1, 2,   2, 1,   false, false,  0, false, true,  true,  false },
        { 2, "01 6505 H Gain Maxon OD",                    2, 1,   4, 1,   false, true,   1, false, false, false, false },
        { 2, "02 6505 H Gain Rhythm",                      2, 1,   5, 1,   false, true,   2, false, false, false, false },
        { 2, "03 5150 III H Gain Maxon",                   1, 2,   6, 2,   false, true,   3, false, false, false, false },
        { 2, "04 6505 Lead w/Efx",                         2, 1,   7, 1,   false, true,   4, false, false, false, false },
        { 2, "05 AC30 Clean Neck Strat",                   3, 1,   8, 1,   false, true,   5, false, false, false, false },
        { 2, "06 AC30 Clean Bridge Strat",                 3, 1,   9, 1,   false, true,   6, false, false, false, false },
        { 2, "07 AC30 Sky Dreams Clean Bridge Strat",      3, 1,  10, 1,   false, true,   7, false, false, false, false },
        { 2, "08 AC30 Sky Dreams Clean Neck Strat",        3, 1,  11, 1,   false, true,   8, false, false, false, false },
        { 2, "09 5153 Heavy",                              1, 2,  12, 2,   false, true,   9, false, false, false, false },
        { 2, "10 6505 Live Rhythm",                        2, 1,  13, 1,   false, true,  10, false, false, false, false },
        { 2, "11 6505 Live Lead",                          2, 1,  14, 1,   false, true,  11, false, false, false, false },
        { 2, "12 6505 Live Rhythm Alt",                    2, 1,  15, 1,   false, true,  12, false, false, false, false },
        { 2, "13 BRENNICK CLEAN LIVE",                     3, 1,  16, 1,   false, true,  13, false, false, false, false },
        { 2, "14 Razor Riffer",                            1, 2,  17, 2,   false, true,  14, false, false, false, false },
        { 2, "15 Breath of Air Clean",                     3, 1,  18, 1,   false, true,  15, false, false, false, false },
        { 2, "16 Arrival Rhythm Tone",                     1, 2,  19, 2,   false, true,  16, false, false, false, false },
        { 2, "17 Unleashed",                               1, 2,  20, 2,   false, true,  17, false, false, false, false },
        { 3, "5150 III 01",                                1, 2,   1, 2,   false, true,   0, false, false, false, false },
        { 3, "6505 01",                                    2, 1,   1, 1,   false, true,   0, false, false, false, false },
        { 3, "AC30 Trem",                                  3, 1,   3, 1,   true,  true,   0, false, false, false, false },
        { 3, "AC30 Crystal",                               3, 1,   3, 1,   true,  true,   0, false, false, false, false },
        { 3, "AC30 Outerworld",                            3, 1,   3, 1,   true,  true,   0, false, false, false, false },
        { 3, "Dual 01",                                    1, 2,   1, 2,   false, false,  0, true,  false, false, false },
        { 3, "Dual 02",                                    1, 3,   1, 1,   false, false,  0, true,  false, false, false },
        { 3, "Dual 03",                                    3, 1,   2, 1,   false, false,  0, true,  false, false, false },
        { 3, "Mordane / 5150 III 01",                      1, 1,   1, 1,   false, true,   0, false, true,  false, false },
        { 3, "Mordane / AC30",                             3, 1,   1, 1,   false, true,   0, false, true,  false, false },
        { 3, "Mordane / AC30 2",                           3, 1,   1, 1,   false, true,   0, false, true,  false, false },
        { 3, "Mordane / AC30 3 Crunch",                    3, 1,   1, 1,   false, true,   0, false, true,  false, false },
        { 3, "Mordane 01",                                 1, 1,   1, 1,   true,  true,   0, false, true,  false, true  },
    };

    struct ExpectedBank { const char* fileName; const char* name; int numPrograms; };

    inline const ExpectedBank expectedBanks[] =
    {
        { "01 Brennick Solvane Presets.bank", "01 Brennick Solvane Presets", 11 },
        { "02 Brennick Solvane Custom Presets.bank", "02 Brennick Solvane Custom Presets", 17 },
        { "03 Quorvel Presets.bank", "03 Quorvel Presets", 13 },
    };

}
