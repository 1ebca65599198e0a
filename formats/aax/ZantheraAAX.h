#pragma once

/* The AAX stand-in's interface: the seven entry points an AAX host resolves in a plug-in
   library, with plain C types of our own. There is no AAX SDK on this platform, so these carry
   the plug-in's AAX description in structures a test host can read; nothing here is the SDK's
   binary interface, and no AAX host loads this library.

   A host calls ACFStartup first, then describes the plug-in (ACFRegisterPlugin, then
   ACFRegisterComponent for each index below the plug-in's component count), may ask for class
   factories, asks ACFCanUnloadNow and ends with ACFShutdown. Startup and shutdown nest. Every
   entry point may be called from any thread; descriptions may run concurrently. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum
{
    ZantheraAAXResultOk = 0,
    ZantheraAAXResultNotStarted = -1,      /* called before ACFStartup or after the last ACFShutdown */
    ZantheraAAXResultNullPointer = -2,
    ZantheraAAXResultBadIndex = -3,        /* no component with that index */
    ZantheraAAXResultNoInterface = -4,     /* no class factory for that class */
    ZantheraAAXResultDescribeFailed = -5   /* the processor could not be built */
};

enum { ZantheraAAXTextSize = 128, ZantheraAAXMaxComponents = 8 };

typedef struct
{
    /* The package's names, longest first, as a host shows them in its lists. */
    char packageNames[2][ZantheraAAXTextSize];
    char manufacturerName[ZantheraAAXTextSize];
    uint32_t packageVersion;                     /* 0xMMmmpp */

    char effectName[ZantheraAAXTextSize];
    char effectIdentifier[ZantheraAAXTextSize];  /* reverse-domain */
    char category[ZantheraAAXTextSize];          /* "Effect" */

    uint32_t manufacturerID;                     /* four characters, the first in the top byte */
    uint32_t productID;
    uint32_t numComponents;
} ZantheraAAXPluginDescription;

typedef struct
{
    uint32_t manufacturerID;
    uint32_t productID;
    char inputStemFormat[ZantheraAAXTextSize];   /* "Mono" or "Stereo" */
    char outputStemFormat[ZantheraAAXTextSize];
    int32_t numInputChannels;
    int32_t numOutputChannels;
    uint32_t pluginIDNative;
    uint32_t pluginIDAudioSuite;
} ZantheraAAXComponentDescription;

#if defined (_WIN32)
 #define ZANTHERA_AAX_EXPORT __declspec (dllexport)
#else
 #define ZANTHERA_AAX_EXPORT __attribute__ ((visibility ("default")))
#endif

ZANTHERA_AAX_EXPORT int32_t ACFStartup (void* host);
ZANTHERA_AAX_EXPORT int32_t ACFShutdown (void* host);

/* The version of this interface, 0x00010000 for 1.0. Needs no startup. */
ZANTHERA_AAX_EXPORT int32_t ACFGetSDKVersion (uint64_t* version);

/* Builds a temporary processor, reads its identity into *description and deletes it again. */
ZANTHERA_AAX_EXPORT int32_t ACFRegisterPlugin (void* host, ZantheraAAXPluginDescription* description);

/* Component `index` (0 .. numComponents - 1): one per supported pair of main input and output
   stem formats, mono in with stereo out first. */
ZANTHERA_AAX_EXPORT int32_t ACFRegisterComponent (void* host, uint32_t index,
                                                  ZantheraAAXComponentDescription* component);

/* The stand-in runs no AAX processing: every class answers ZantheraAAXResultNoInterface and
   sets *factory to null. */
ZANTHERA_AAX_EXPORT int32_t ACFGetClassFactory (void* host, const uint8_t classID[16],
                                                const uint8_t interfaceID[16], void** factory);

/* ZantheraAAXResultOk when the library may be unloaded: not started and no description running;
   otherwise 1. Needs no startup. */
ZANTHERA_AAX_EXPORT int32_t ACFCanUnloadNow (void* host);

#ifdef __cplusplus
}
#endif
