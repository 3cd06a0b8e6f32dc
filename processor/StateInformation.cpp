#include "processor/PluginProcessor.h"

void EqAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
  if (auto xml = apvts.copyState().createXml())
    copyXmlToBinary(*xml, destData);
}

void EqAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
  const auto xml = getXmlFromBinary(data, sizeInBytes);
  if (xml != nullptr && xml->hasTagName(apvts.state.getType()))
    apvts.replaceState(juce::ValueTree::fromXml(*xml));
}
