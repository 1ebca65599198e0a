#pragma once

#include "framework/core/File.h"
#include "framework/model/ApplicationDescriptor.h"

namespace Vantor
{
    /** The identity of an audio application: its descriptor plus channel counts and the folder
        its preset banks live in. */
    class AudioApplicationDescriptor : public ApplicationDescriptor
    {
    public:
        /** 2 inputs, 2 outputs, flag off, no banks folder, banks extension "json". */
        AudioApplicationDescriptor();
        ~AudioApplicationDescriptor() override;

        virtual int32 getNumInputs() const;
        virtual int32 getNumOutputs() const;

        /** A flag carried for callers; nothing here reads it. */
        virtual bool getExtraFlag() const;

        /** The folder set with setBanksFolder when it names an existing directory; otherwise
            "${documents}/<vendor>/<name>/Banks", which need not exist. The null File when the
            documents folder is not available, so that creating it fails with File::noPathMessage
            rather than landing somewhere else. */
        virtual File getBanksFolder() const;

        /** Carried for callers; the plug-in's bank files use ".bank" whatever this says. */
        virtual String getBanksFileExtension() const;

        virtual void setNumInputs (int32 newNumInputs);
        virtual void setNumOutputs (int32 newNumOutputs);
        virtual void setExtraFlag (bool newFlag);

        /** A path text (placeholders allowed); taken only while it names an existing directory. */
        virtual void setBanksFolder (const String& path);

        virtual void setBanksFileExtension (const String& newExtension);

    private:
        int32 numInputs = 2;
        int32 numOutputs = 2;
        bool extraFlag = false;
        String banksFolder;
        String banksFileExtension;
    };
}
