#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <cstring>
#include <string>

/*  The plug-in's own state block (one line of JSON text and a zero byte) inside the state blocks of
    JUCE's VST3 and VST2 hosts: read out, or replaced to make a host state naming another program. */
namespace Vantor::Testing
{
    // Both JUCE hosts keep the plug-in's block behind an fxb chunk header: "CcnK", then 152 bytes
    // with the byte count after the first 8 at offset 4 and the block's size in the last four, all
    // big-endian. JUCE's VST2 host stores header and block as they are (byte count left 0); its
    // VST3 host stores the component state (a 16-byte "VstW" header, the chunk header, the block)
    // in base64 inside an XML element.

    inline constexpr size_t chunkHeaderSize = 160;

    inline juce::MemoryBlock componentStateOf (const juce::MemoryBlock& hostBlock, bool vst3)
    {
        if (! vst3)
            return hostBlock;

        juce::MemoryBlock state;
        if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostBlock.getData(), static_cast<int> (hostBlock.getSize())))
            if (auto* component = xml->getChildByName ("IComponent"))
                state.fromBase64Encoding (component->getAllSubText());
        return state;
    }

    inline size_t chunkHeaderOffset (const juce::MemoryBlock& componentState)
    {
        const auto* bytes = static_cast<const char*> (componentState.getData());
        for (size_t offset = 0; offset + chunkHeaderSize <= componentState.getSize(); ++offset)
            if (std::memcmp (bytes + offset, "CcnK", 4) == 0)
                return offset;
        return componentState.getSize();
    }

    inline uint32_t readBigEndian (const juce::MemoryBlock& block, size_t offset)
    {
        uint32_t value = 0;
        for (size_t i = 0; i < 4; ++i)
            value = (value << 8) | static_cast<uint8_t> (block[offset + i]);
        return value;
    }

    inline void writeBigEndian (juce::MemoryBlock& block, size_t offset, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            block[offset + static_cast<size_t> (i)] = static_cast<char> (value >> (24 - 8 * i));
    }

    /** The plug-in's own block (our program text and its zero byte) inside a host's state block. */
    inline std::string programTextOf (const juce::MemoryBlock& hostBlock, bool vst3)
    {
        const juce::MemoryBlock state = componentStateOf (hostBlock, vst3);
        const size_t start = chunkHeaderOffset (state) + chunkHeaderSize;
        if (start >= state.getSize())
            return {};
        return std::string (static_cast<const char*> (state.getData()) + start, state.getSize() - start - 1);
    }

    /** A copy of the host's state block that carries text as the plug-in's block; empty when the
        host's block holds none. */
    inline juce::MemoryBlock withProgramText (const juce::MemoryBlock& hostBlock, bool vst3, const std::string& text)
    {
        juce::MemoryBlock state = componentStateOf (hostBlock, vst3);
        const size_t header = chunkHeaderOffset (state);
        const auto blockSize = static_cast<uint32_t> (text.size() + 1);
        if (header == state.getSize())
            return {};

        state.setSize (header + chunkHeaderSize);
        state.append (text.c_str(), blockSize);
        writeBigEndian (state, header + chunkHeaderSize - 4, blockSize);
        if (readBigEndian (state, header + 4) != 0)
            writeBigEndian (state, header + 4, static_cast<uint32_t> (chunkHeaderSize - 8) + blockSize);

        if (! vst3)
            return state;

        auto xml = juce::AudioProcessor::getXmlFromBinary (hostBlock.getData(), static_cast<int> (hostBlock.getSize()));
        xml->getChildByName ("IComponent")->deleteAllTextElements();
        xml->getChildByName ("IComponent")->addTextElement (state.toBase64Encoding());

        juce::MemoryBlock result;
        juce::AudioProcessor::copyXmlToBinary (*xml, result);
        return result;
    }
}
