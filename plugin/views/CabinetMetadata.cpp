#include "plugin/views/CabinetMetadata.h"

#include "dsp/cabinet/CabSimulator.h"
#include "dsp/cabinet/UserImpulseResponse.h"
#include "plugin/processor/QVLZantheraKVAudioProcessor.h"

namespace
{
    Vantor::String textOf (const Vantor::Variant& value)
    {
        return value.isString() ? value.getString() : Vantor::String ("");
    }
}

Vantor::Variant ProcessorCabinetMetadata::getMetadata (const Vantor::String& key)
{
    return processor.getCurrentProgramObject().getMetadataValue (key);
}

Vantor::Result ProcessorCabinetMetadata::setMetadata (const Vantor::String& key, const Vantor::Variant& value)
{
    using Processor = QVLZantheraKVAudioProcessor;

    if (key == Processor::irPathAKey || key == Processor::irPathBKey)
    {
        const Vantor::Result verdict = Vantor::UserImpulseResponse::validate (textOf (value));

        if (! verdict.ok)
            return verdict;
    }
    else if (key == Processor::internalCabinetAKey || key == Processor::internalCabinetBKey)
    {
        const Vantor::String name = textOf (value);

        if (! Vantor::CabSimulator::CabinetHandler::getInstance().hasBuiltInIR (name))
            return Vantor::Result::failure (Vantor::String ("Cabinet named '") + name + "' does not exist");
    }

    processor.onMetadataChanged (key, value);
    return Vantor::Result::success();
}
