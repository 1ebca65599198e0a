/*
 * Keeps index pairs and name pairs in four hash maps, one for each direction, and answers
 * questions from either side. Value lookups go through small helpers that turn a missing entry
 * into a fallback and, for names, keep null Strings away from the maps. bind and bindNames write
 * both directions of a pair, and unbind and unbindNames remove from both. Index maps and name maps
 * are independent, so binding names has no effect on an index lookup.
 */
#include "framework/model/ParameterBinder.h"

namespace Vantor
{
    namespace
    {
        template <typename K, typename V>
        V lookUp (const HashMap<K, V>& map, const K& key, const V& fallback)
        {
            // One search settles both whether the key exists and what it maps to. The result is
            // returned by value, so callers may pass a temporary such as String() as the fallback.
            const auto* entry = map.getEntry (key);
            return entry != nullptr ? entry->value : fallback;
        }

        /** The maps hash every key; a null String has no text to hash and equals nothing. */
        bool containsName (const HashMap<String, String>& map, const String& name)
        {
            return ! name.isNull() && map.getEntry (name) != nullptr;
        }

        String lookUpName (const HashMap<String, String>& map, const String& name, const String& fallback)
        {
            // The null test must come before lookUp, which would hash the name. A null name is
            // thus answered like an unbound one.
            return name.isNull() ? fallback : lookUp (map, name, fallback);
        }
    }

    ParameterBinder::ParameterBinder() = default;

    // Fresh maps filled from other's entries: as deep as a map copy, and the copy is free to grow
    // on its own.
    ParameterBinder::ParameterBinder (const ParameterBinder& other)
    {
        *this = other;
    }

    // Member-wise copy of the four maps. The copy constructor relies on it, so a map added to the
    // class is carried over by both.
    ParameterBinder& ParameterBinder::operator= (const ParameterBinder& other) = default;

    ParameterBinder::~ParameterBinder() = default;

    //==============================================================================
    int32 ParameterBinder::getComponentIndexOr (int32 hostIndex, int32 fallback) const
    {
        return lookUp (hostToComponent, hostIndex, fallback);
    }

    int32 ParameterBinder::getComponentIndex (int32 hostIndex) const
    {
        // bind accepts any int32, so -1 may also be a value that was bound; isHostIndexBound tells
        // the two cases apart.
        return lookUp (hostToComponent, hostIndex, -1);
    }

    int32 ParameterBinder::getHostIndexOr (int32 componentIndex, int32 fallback) const
    {
        return lookUp (componentToHost, componentIndex, fallback);
    }

    int32 ParameterBinder::getHostIndex (int32 componentIndex) const
    {
        return lookUp (componentToHost, componentIndex, -1);
    }

    bool ParameterBinder::isHostIndexBound (int32 hostIndex) const
    {
        return hostToComponent.contains (hostIndex);
    }

    bool ParameterBinder::isComponentIndexBound (int32 componentIndex) const
    {
        return componentToHost.contains (componentIndex);
    }

    //==============================================================================
    String ParameterBinder::getComponentNameOr (const String& hostName, const String& fallback) const
    {
        return lookUpName (hostNameToComponentName, hostName, fallback);
    }

    String ParameterBinder::getComponentName (const String& hostName) const
    {
        // A null result means either that hostName is unbound or that bindNames stored a null
        // component name for it; containsHostName is true only in the second case.
        return lookUpName (hostNameToComponentName, hostName, String());
    }

    String ParameterBinder::getHostNameOr (const String& componentName, const String& fallback) const
    {
        return lookUpName (componentNameToHostName, componentName, fallback);
    }

    String ParameterBinder::getHostName (const String& componentName) const
    {
        return lookUpName (componentNameToHostName, componentName, String());
    }

    bool ParameterBinder::containsHostName (const String& hostName) const
    {
        return containsName (hostNameToComponentName, hostName);
    }

    bool ParameterBinder::containsComponentName (const String& componentName) const
    {
        return containsName (componentNameToHostName, componentName);
    }

    //==============================================================================
    void ParameterBinder::bind (int32 hostIndex, int32 componentIndex)
    {
        // Two host indices may share a component index: after bind (1, 5) and bind (2, 5) both
        // hosts lead to 5, but 5 leads back to 2 only, because the second call replaced the
        // reverse entry.
        hostToComponent.set (hostIndex, componentIndex);
        componentToHost.set (componentIndex, hostIndex);
    }

    void ParameterBinder::unbind (int32 hostIndex, int32 componentIndex)
    {
        // Removes by key without checking that the two indices belong together. After bind (1, 5)
        // and bind (2, 5), unbind (1, 5) also drops the way back from 5 to 2, while 2 still leads
        // to 5.
        hostToComponent.remove (hostIndex);
        componentToHost.remove (componentIndex);
    }

    int32 ParameterBinder::getNumBindings() const
    {
        // Counts the host side alone: bind (1, 5) and bind (2, 5) make two bindings, although one
        // component index is involved.
        return hostToComponent.size();
    }

    void ParameterBinder::bindNames (const String& hostName, const String& componentName)
    {
        // Each direction is guarded by its own key, not by its value, so a host name bound to a
        // null component name is stored one way and still counts in getNumNameBindings.
        if (! hostName.isNull())
            hostNameToComponentName.set (hostName, componentName);

        if (! componentName.isNull())
            componentNameToHostName.set (componentName, hostName);
    }

    void ParameterBinder::unbindNames (const String& hostName, const String& componentName)
    {
        if (! hostName.isNull())
            hostNameToComponentName.remove (hostName);

        if (! componentName.isNull())
            componentNameToHostName.remove (componentName);
    }

    int32 ParameterBinder::getNumNameBindings() const
    {
        // A pair whose host name was null exists only in the other map and is not counted here.
        return hostNameToComponentName.size();
    }
}
