#include "plugin/views/CabinetMetadata.h"

#include "plugin/processor/QVLZantheraKVAudioProcessor.h"

// The processor checks, stores and applies the value under its own lock, records the undo step
// and hands the cabinets what they need; the page only asks.
Vantor::Variant ProcessorCabinetMetadata::getMetadata (const Vantor::String& key)
{
    return processor.getMetadata (key);
}

Vantor::Result ProcessorCabinetMetadata::setMetadata (const Vantor::String& key, const Vantor::Variant& value)
{
    return processor.setMetadata (key, value);
}
