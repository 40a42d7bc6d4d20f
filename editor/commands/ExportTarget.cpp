/*
 * Maps the name chosen in a save dialog to the ".ovn" file a preset export writes, and tells
 * whether that different file already exists.
 */
#include "ExportTarget.h"

namespace orvane::dsp
{

juce::File ExportTarget::forChosenFile (const juce::File& chosen)
{
    if (chosen.getFileExtension().equalsIgnoreCase (".ovn"))
        return chosen;

    return chosen.withFileExtension (".ovn");
}

bool ExportTarget::needsOverwriteQuestion (const juce::File& chosen, const juce::File& target)
{
    return target != chosen && target.exists();
}

} // namespace orvane::dsp
