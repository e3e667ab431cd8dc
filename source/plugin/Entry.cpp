/*
 * Creates the processor that JUCE's plugin wrapper asks for and owns.
 */
#include "plugin/Processor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new handpan::HandpanProcessor (juce::File(), juce::File());
}
