#include "framework/model/AudioApplicationDescriptor.h"

namespace Vantor
{
    AudioApplicationDescriptor::AudioApplicationDescriptor()
        : banksFileExtension ("json")
    {
    }

    AudioApplicationDescriptor::~AudioApplicationDescriptor() = default;

    int32 AudioApplicationDescriptor::getNumInputs() const  { return numInputs; }
    int32 AudioApplicationDescriptor::getNumOutputs() const { return numOutputs; }
    bool AudioApplicationDescriptor::getExtraFlag() const   { return extraFlag; }

    File AudioApplicationDescriptor::getBanksFolder() const
    {
        if (! banksFolder.isNullOrEmpty())
        {
            const File chosen (banksFolder);

            if (chosen.isDirectory())
                return chosen;
        }

        // Built from the current vendor and name on each call: a folder cached for the whole
        // process would hand the first descriptor's folder to every other one. getChildFile of a
        // null folder stays null, and of an empty part stays the folder.
        return File ("${documents}").getChildFile (getVendor()).getChildFile (getName()).getChildFile ("Banks");
    }

    String AudioApplicationDescriptor::getBanksFileExtension() const { return banksFileExtension; }

    void AudioApplicationDescriptor::setNumInputs (int32 newNumInputs)       { numInputs = newNumInputs; }
    void AudioApplicationDescriptor::setNumOutputs (int32 newNumOutputs)     { numOutputs = newNumOutputs; }
    void AudioApplicationDescriptor::setExtraFlag (bool newFlag)             { extraFlag = newFlag; }
    void AudioApplicationDescriptor::setBanksFolder (const String& path)     { banksFolder = path; }

    void AudioApplicationDescriptor::setBanksFileExtension (const String& newExtension)
    {
        banksFileExtension = newExtension;
    }
}
