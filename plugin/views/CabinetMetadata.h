#pragma once

#include "framework/core/Result.h"
#include "framework/core/String.h"
#include "framework/core/Variant.h"

class QVLZantheraKVAudioProcessor;

/** The current program's cabinet metadata, as the cabinet page reads and writes it. The page goes
    through this so that tests can watch the writes and their order. */
class CabinetMetadata
{
public:
    virtual ~CabinetMetadata() = default;

    /** A copy of the current program's value for key; null when the program has no such entry. */
    virtual Vantor::Variant getMetadata (const Vantor::String& key) = 0;

    /** Offers the value to the chain's cabinets; stored only when they accept it. */
    virtual Vantor::Result setMetadata (const Vantor::String& key, const Vantor::Variant& value) = 0;
};

/** The plug-in's: the processor's current program.

    The processor does not offer a metadata write of its own yet, so setMetadata checks the value
    as the cabinets do (an "IRPath" file through its header, an "InternalCabinet" name against the
    cabinet store) and hands an accepted value to the cabinets; it is not stored in the program
    and records no undo step. */
class ProcessorCabinetMetadata final : public CabinetMetadata
{
public:
    explicit ProcessorCabinetMetadata (QVLZantheraKVAudioProcessor& owner) : processor (owner) {}

    Vantor::Variant getMetadata (const Vantor::String& key) override;
    Vantor::Result setMetadata (const Vantor::String& key, const Vantor::Variant& value) override;

private:
    QVLZantheraKVAudioProcessor& processor;
};
