#pragma once

#include "qva_base_processor/BaseProcessor.h"
#include "qva_base_processor/StateBlob.h"

#include <juce_audio_processors/juce_audio_processors.h>

// Saving, restoring and reading state blobs in the tests, written from the blob's layout: magic,
// little-endian length, the XML text, a zero byte.
inline juce::MemoryBlock saveState(QVA::BaseProcessor& processor)
{
    juce::MemoryBlock blob;
    processor.getStateInformation(blob);
    return blob;
}

inline void restore(QVA::BaseProcessor& processor, const juce::MemoryBlock& blob)
{
    processor.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
}

inline juce::String xmlTextOf(const juce::MemoryBlock& blob)
{
    return juce::String::fromUTF8(static_cast<const char*>(blob.getData()) + 8,
                                  static_cast<int>(blob.getSize()) - 9);
}

inline juce::MemoryBlock blobFromXml(const juce::String& xml)
{
    juce::MemoryBlock blob;
    juce::MemoryOutputStream out(blob, false);
    out.writeInt(static_cast<int>(QVA::StateBlob::magic));
    out.writeInt(static_cast<int>(xml.getNumBytesAsUTF8()));
    out.write(xml.toRawUTF8(), xml.getNumBytesAsUTF8());
    out.writeByte(0);
    out.flush();
    return blob;
}
