#pragma once

// The public layout of the VST2 preset files (.fxp program, .fxb bank), which JUCE's VST3 client
// reads and writes when a VST3 plug-in stands in for its VST2 version. All fields are 32-bit
// big-endian on disk; the writer swaps them.
//
// Self-contained on purpose: JUCE includes this file inside its own namespace, so it may include
// nothing and use only built-in types (int is 32 bits on every platform the plug-in is built for).

struct fxProgram
{
    int chunkMagic;      // 'CcnK'
    int byteSize;        // size of what follows this field
    int fxMagic;         // 'FxCk' (parameters) or 'FPCh' (opaque chunk)
    int version;
    int fxID;            // the plug-in's unique ID
    int fxVersion;       // the plug-in's version
    int numParams;
    char prgName[28];

    union
    {
        float params[1];  // numParams values, 'FxCk'

        struct
        {
            int size;
            char chunk[1];
        } data;           // 'FPCh'
    } content;
};

struct fxBank
{
    int chunkMagic;      // 'CcnK'
    int byteSize;        // size of what follows this field
    int fxMagic;         // 'FxBk' (programs) or 'FBCh' (opaque chunk)
    int version;         // format version, 1 or 2
    int fxID;
    int fxVersion;
    int numPrograms;
    char future[128];    // reserved, zero; byte 28 to 155

    union
    {
        fxProgram programs[1];  // 'FxBk'

        struct
        {
            int size;           // byte 156
            char chunk[1];      // from byte 160
        } data;                 // 'FBCh'
    } content;
};
