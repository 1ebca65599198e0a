#pragma once

// The source parameters of the stand-in cabinet data. Every response the generator writes is
// synthesised from these numbers and from fixed seeds of its own random generator; change them
// here and rebuild to remake the data (see GenerateCabinetData.cpp).

#include <cstdint>

namespace CabinetDataTool
{
    /** One cabinet's magnitude response as a sum of smooth shapes on a log-frequency axis (dB),
        turned into a minimum-phase impulse response with one early reflection:

        - a second-order high-pass below the low resonance (the sealed box rolls off bass),
        - the low resonance: a bell in log frequency (cone and box),
        - a cone dip in the low mids and the presence peak,
        - the roll-off of the cone above a few kHz, of the given order,
        - a slow ripple of a few cosines in log frequency (break-up), phases from the seed,
        - a floor so that no band falls more than floorDb below 0 dB,
        - one reflection: a delayed, low-passed copy (baffle or floor bounce),
        - for long responses, a decaying noise tail (the room). */
    struct Voicing
    {
        double highPassHz;
        double lowHz;
        double lowGainDb;
        double lowWidthOctaves;
        double dipHz;
        double dipGainDb;
        double dipWidthOctaves;
        double presenceHz;
        double presenceGainDb;
        double presenceWidthOctaves;
        double rollOffHz;
        double rollOffOrder;
        double rippleDb;
        double reflectionMs;
        double reflectionGain;
        double reflectionLowPassHz;
        double tailLevel;        // 0: no room tail
        double tailDecayMs;
        double tailLowPassHz;
        double peak;             // peak magnitude of the stored table
        std::uint32_t seed;
    };

    /** Lowest level of the designed magnitude, in dB below 0 dB: keeps every response broadband. */
    constexpr double floorDb = -60.0;

    // ---------------------------------------------------------------------------------------
    // The microphone grid: 7 radius steps (centre included), 2 sides, 3 distances (Z), 3 steps
    // of the fourth axis (W), 2048 useful samples at 44100 Hz. Each feature below moves linearly
    // with a normalised grid coordinate, so neighbouring responses differ gradually:
    //   radius rho = r / 6 (0 centre, 1 edge), side sign +rho right, -rho left (0 at the centre),
    //   zn = z / 2, wn = w / 2.
    struct GridModel
    {
        Voicing centre;              // the on-axis response at zn = wn = 0
        double lowHzPerZ;            // low resonance moves with distance
        double lowHzPerRadius;
        double lowGainDbPerW;        // W weights the low resonance
        double presenceHzPerSide;    // relative shift of the presence peak per side sign
        double presenceHzPerRadius;  // relative shift towards the edge
        double presenceDbPerRadius;
        double presenceDbPerSide;
        double rollOffHzPerRadius;   // off axis loses high frequencies
        double rippleTurnsPerRadius; // ripple phases drift with the position
        double rippleTurnsPerSide;
        double reflectionMsPerZ;
        double reflectionGainPerZ;
    };

    constexpr GridModel gridModel {
        // hp    low   gain  wid  dip    gain  wid  pres   gain wid  roll  ord  rip  refl refg  reflp  tail  ms   lp   peak seed
        { 60.0, 95.0, 3.0, 0.6, 1200.0, -3.0, 0.5, 2800.0, 5.0, 0.7, 5800.0, 4.0, 0.8, 0.6, 0.08, 3000.0, 0.0, 0.0, 0.0, 1.0, 0x5a17u },
        12.0,   // lowHzPerZ
        -8.0,   // lowHzPerRadius
        5.0,    // lowGainDbPerW
        0.05,   // presenceHzPerSide
        -0.15,  // presenceHzPerRadius
        -2.5,   // presenceDbPerRadius
        0.6,    // presenceDbPerSide
        -1500.0,// rollOffHzPerRadius
        0.15,   // rippleTurnsPerRadius
        0.08,   // rippleTurnsPerSide
        1.4,    // reflectionMsPerZ
        0.10    // reflectionGainPerZ
    };

    constexpr int gridRadiusSteps = 7;
    constexpr int gridSides = 2;
    constexpr int gridZSteps = 3;
    constexpr int gridWSteps = 3;
    constexpr int gridUsefulFrames = 2048;
    constexpr int gridFileFrames = 4096;
    constexpr int gridSampleRate = 44100;

    // ---------------------------------------------------------------------------------------
    // The twenty built-in cabinets, in key order "Cab 1" .. "Cab 20". The first three (long, with
    // a room tail, stored at their own peak) match the three amplifiers: a tight high-gain 4x12, a
    // darker high-gain 4x12 and an open-backed 2x12 with a bright top. The others are short
    // (1838 samples) and stored at a peak of 0.966.
    constexpr int builtInCount = 20;
    constexpr int longBuiltInCount = 3;
    constexpr int longBuiltInLength = 20000;
    constexpr int shortBuiltInLength = 1838;
    constexpr double shortBuiltInPeak = 0.966;

    constexpr Voicing builtInVoicings[builtInCount] = {
        // hp     low    gain  wid  dip     gain  wid  pres    gain wid  roll    ord  rip  refl  refg  reflp   tail   ms     lp      peak  seed
        { 70.0, 105.0, 5.0, 0.5, 800.0,  -4.0, 0.6, 3200.0, 6.0, 0.6, 5600.0, 5.0, 1.0, 0.9, 0.12, 2500.0, 0.010, 60.0, 4000.0, 0.15,  0x1001u },
        { 60.0,  90.0, 6.5, 0.6, 700.0,  -3.0, 0.7, 2600.0, 4.5, 0.7, 5200.0, 5.0, 1.0, 1.1, 0.14, 2200.0, 0.012, 80.0, 3500.0, 0.135, 0x1002u },
        { 80.0, 115.0, 3.0, 0.6, 1000.0, -2.0, 0.5, 3800.0, 5.5, 0.8, 6400.0, 3.0, 1.2, 1.6, 0.16, 3500.0, 0.018, 120.0, 5000.0, 0.165, 0x1003u },
        { 72.0, 100.0, 5.5, 0.5, 900.0,  -4.5, 0.6, 3000.0, 6.5, 0.6, 5500.0, 5.0, 1.0, 0.7, 0.10, 2800.0, 0.0, 0.0, 0.0, shortBuiltInPeak, 0x2004u },
        { 65.0,  95.0, 6.0, 0.6, 850.0,  -3.5, 0.6, 2700.0, 5.0, 0.7, 5300.0, 5.0, 1.0, 0.8, 0.11, 2600.0, 0.0, 0.0, 0.0, shortBuiltInPeak, 0x2005u },
        { 68.0, 110.0, 5.0, 0.5, 950.0,  -4.0, 0.5, 3300.0, 6.0, 0.6, 5700.0, 4.0, 1.1, 0.9, 0.12, 3000.0, 0.0, 0.0, 0.0, shortBuiltInPeak, 0x2006u },
        { 60.0,  92.0, 4.0, 0.6, 750.0,  -3.0, 0.7, 2500.0, 4.0, 0.8, 5000.0, 4.0, 0.9, 1.2, 0.13, 2400.0, 0.0, 0.0, 0.0, shortBuiltInPeak, 0x2007u },
        { 85.0, 120.0, 2.5, 0.7, 1100.0, -2.0, 0.5, 3600.0, 4.0, 0.8, 6500.0, 3.0, 1.2, 1.4, 0.15, 3800.0, 0.0, 0.0, 0.0, shortBuiltInPeak, 0x2008u },
        { 90.0, 118.0, 2.0, 0.7, 1200.0, -2.5, 0.5, 4000.0, 5.5, 0.7, 6800.0, 3.0, 1.2, 1.3, 0.14, 4000.0, 0.0, 0.0, 0.0, shortBuiltInPeak, 0x2009u },
        { 82.0, 112.0, 3.0, 0.6, 1000.0, -1.5, 0.6, 3700.0, 6.0, 0.8, 6600.0, 3.0, 1.3, 1.8, 0.17, 4200.0, 0.0, 0.0, 0.0, shortBuiltInPeak, 0x200au },
        { 78.0, 108.0, 3.5, 0.6, 950.0,  -2.0, 0.6, 3400.0, 4.5, 0.8, 6200.0, 3.0, 1.3, 1.7, 0.16, 3900.0, 0.0, 0.0, 0.0, shortBuiltInPeak, 0x200bu },
        { 58.0,  88.0, 7.0, 0.6, 650.0,  -4.0, 0.7, 2900.0, 5.5, 0.6, 5100.0, 5.0, 1.0, 0.8, 0.10, 2300.0, 0.0, 0.0, 0.0, shortBuiltInPeak, 0x200cu },
        { 66.0,  98.0, 5.0, 0.5, 800.0,  -5.0, 0.6, 3100.0, 5.0, 0.7, 5400.0, 5.0, 1.0, 0.9, 0.11, 2700.0, 0.0, 0.0, 0.0, shortBuiltInPeak, 0x200du },
        { 70.0, 102.0, 4.5, 0.5, 900.0,  -3.0, 0.6, 3300.0, 7.0, 0.6, 5900.0, 4.0, 1.0, 0.8, 0.12, 3100.0, 0.0, 0.0, 0.0, shortBuiltInPeak, 0x200eu },
        { 64.0,  96.0, 5.5, 0.6, 780.0,  -4.0, 0.7, 2800.0, 4.5, 0.7, 5300.0, 5.0, 1.0, 1.0, 0.12, 2500.0, 0.0, 0.0, 0.0, shortBuiltInPeak, 0x200fu },
        { 88.0, 116.0, 2.5, 0.7, 1150.0, -1.5, 0.5, 3500.0, 3.5, 0.9, 7000.0, 3.0, 1.1, 1.5, 0.15, 4500.0, 0.0, 0.0, 0.0, shortBuiltInPeak, 0x2010u },
        { 62.0,  94.0, 6.0, 0.5, 720.0,  -5.5, 0.5, 3000.0, 7.5, 0.5, 5600.0, 5.0, 1.1, 0.7, 0.10, 2600.0, 0.0, 0.0, 0.0, shortBuiltInPeak, 0x2011u },
        { 75.0, 106.0, 3.5, 0.6, 1000.0, -2.5, 0.6, 4000.0, 6.5, 0.9, 7500.0, 3.0, 1.2, 1.2, 0.13, 5000.0, 0.0, 0.0, 0.0, shortBuiltInPeak, 0x2012u },
        { 60.0,  90.0, 6.5, 0.6, 760.0,  -4.5, 0.6, 2700.0, 5.0, 0.6, 5200.0, 5.0, 1.0, 0.9, 0.11, 2400.0, 0.0, 0.0, 0.0, shortBuiltInPeak, 0x2013u },
        { 66.0, 100.0, 5.0, 0.5, 880.0,  -3.5, 0.6, 3200.0, 6.0, 0.7, 5800.0, 4.0, 1.0, 1.0, 0.12, 2900.0, 0.0, 0.0, 0.0, shortBuiltInPeak, 0x2014u },
    };
}
