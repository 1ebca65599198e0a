#pragma once

#include <dlfcn.h>

#include <string>

namespace Vantor::Testing
{
    /** The plug-in binaries of this build tree. */
    struct PluginBinaries
    {
        /** The library inside the VST3 bundle, <bundle>/Contents/x86_64-linux/<name>.so. */
        static constexpr const char* vst3Library = VANTOR_VST3_LIBRARY;
        static constexpr const char* vst2Library = VANTOR_VST2_LIBRARY;
        static constexpr const char* aaxLibrary = VANTOR_AAX_LIBRARY;

        /** The pass-through plug-in of passthrough/, JUCE's clients with nothing of ours inside. */
        static constexpr const char* passThroughVst3Library = VANTOR_PASSTHROUGH_VST3_LIBRARY;
        static constexpr const char* passThroughVst2Library = VANTOR_PASSTHROUGH_VST2_LIBRARY;
    };

    /** A library opened with dlopen for the lifetime of the object. */
    class LoadedLibrary
    {
    public:
        explicit LoadedLibrary (const char* path) : handle (dlopen (path, RTLD_NOW | RTLD_LOCAL))
        {
            if (handle == nullptr)
                error = dlerror();
        }

        ~LoadedLibrary()
        {
            if (handle != nullptr)
                dlclose (handle);
        }

        LoadedLibrary (const LoadedLibrary&) = delete;
        LoadedLibrary& operator= (const LoadedLibrary&) = delete;

        bool isOpen() const noexcept { return handle != nullptr; }
        const std::string& getError() const noexcept { return error; }

        template <typename Function>
        Function find (const char* name) const
        {
            return handle != nullptr ? reinterpret_cast<Function> (dlsym (handle, name)) : nullptr;
        }

    private:
        void* handle;
        std::string error;
    };
}
