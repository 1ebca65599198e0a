#include "plugin/views/CabinetMetadata.h"

#include "plugin/processor/QVLZantheraKVAudioProcessor.h"

// The processor checks, stores and applies the value under its own lock, records the undo step
// and hands the cabinets what they need; the page only asks. The value is copied out, since the
// processor's reference lives only until the program changes.
Vantor::Variant ProcessorCabinetMetadata::getMetadata (const Vantor::String& key)
{
    return Vantor::Variant (processor.getMetadata (key));
}

Vantor::Result ProcessorCabinetMetadata::setMetadata (const Vantor::String& key, const Vantor::Variant& value)
{
    return processor.setMetadata (key, value);
}
