#pragma once

#include "framework/core/HashMap.h"
#include "framework/core/String.h"
#include "framework/core/Types.h"

namespace Vantor
{
    /** Translates between the plug-in's host parameter indices and the parameter indices of one
        kind of processing unit, both ways, and likewise between the plug-in's metadata names and
        the unit's metadata names. The processor derives one binding per kind of unit whose
        constructor only calls bind and bindNames.

        Each direction is a map of its own: bind and bindNames write both directions, but nothing
        keeps them exact inverses (binding one host index to a second unit index leaves the first
        unit index mapped back to it), which is how existing bindings behave.

        Null names are never keys: a null name equals nothing, so binding one could never be looked
        up again; bindNames skips the direction whose key would be null.

        Copies are deep and independent of their source (the editor keeps its own copy). Built and
        filled on the processor's constructing thread and read afterwards; not synchronised. */
    class ParameterBinder
    {
    public:
        ParameterBinder();
        ParameterBinder (const ParameterBinder& other);
        ParameterBinder& operator= (const ParameterBinder& other);
        virtual ~ParameterBinder();

        //==============================================================================
        /** The unit index bound to hostIndex, or fallback when none is. */
        virtual int32 getComponentIndexOr (int32 hostIndex, int32 fallback) const;

        /** The unit index bound to hostIndex; -1 when none is (callers ask isHostIndexBound first). */
        virtual int32 getComponentIndex (int32 hostIndex) const;

        /** The host index bound to componentIndex, or fallback when none is. */
        virtual int32 getHostIndexOr (int32 componentIndex, int32 fallback) const;

        /** The host index bound to componentIndex; -1 when none is. */
        virtual int32 getHostIndex (int32 componentIndex) const;

        virtual bool isHostIndexBound (int32 hostIndex) const;
        virtual bool isComponentIndexBound (int32 componentIndex) const;

        //==============================================================================
        /** The unit name bound to hostName, or fallback when none is. */
        virtual String getComponentNameOr (const String& hostName, const String& fallback) const;

        /** The unit name bound to hostName; the null String when none is. */
        virtual String getComponentName (const String& hostName) const;

        /** The host name bound to componentName, or fallback when none is. */
        virtual String getHostNameOr (const String& componentName, const String& fallback) const;

        /** The host name bound to componentName; the null String when none is. */
        virtual String getHostName (const String& componentName) const;

        virtual bool containsHostName (const String& hostName) const;
        virtual bool containsComponentName (const String& componentName) const;

        //==============================================================================
        /** hostIndex -> componentIndex and componentIndex -> hostIndex; each replaces the value of
            an existing key. */
        virtual void bind (int32 hostIndex, int32 componentIndex);

        /** Removes hostIndex from the host map and componentIndex from the unit map, each when
            present and independently of the other. */
        virtual void unbind (int32 hostIndex, int32 componentIndex);

        /** Number of bound host indices. */
        virtual int32 getNumBindings() const;

        /** hostName -> componentName and componentName -> hostName. */
        virtual void bindNames (const String& hostName, const String& componentName);

        /** Removes hostName from the host map and componentName from the unit map, each when present. */
        virtual void unbindNames (const String& hostName, const String& componentName);

        /** Number of bound host names. */
        virtual int32 getNumNameBindings() const;

    private:
        HashMap<int32, int32> hostToComponent { 16, 0.75f };
        HashMap<int32, int32> componentToHost { 16, 0.75f };
        HashMap<String, String> hostNameToComponentName { 16, 0.75f };
        HashMap<String, String> componentNameToHostName { 16, 0.75f };
    };
}
