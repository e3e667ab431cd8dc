// Corrects the menu values of the LV2 description that the framework writes beside the plug-in
// (see MenuValues.h). Run by the build after the description is written.
// Usage: handpan-lv2-menus <dsp.ttl>

#include "MenuValues.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "Usage: handpan-lv2-menus <dsp.ttl>\n";
        return 2;
    }

    const auto file =
        juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    if (!file.existsAsFile())
    {
        std::cerr << "There is no LV2 description at " << file.getFullPathName() << ".\n";
        return 1;
    }

    const auto correction = handpan::lv2menus::correctMenuValues (file.loadFileAsString());
    if (correction.error.isNotEmpty())
    {
        std::cerr << "The LV2 description " << file.getFullPathName()
                  << " was left as it is: " << correction.error << ".\n";
        return 1;
    }

    if (correction.parametersRewritten > 0)
    {
        juce::TemporaryFile temporary (file);
        if (!temporary.getFile().replaceWithText (correction.text, false, false, "\n") ||
            !temporary.overwriteTargetFileWithTemporary())
        {
            std::cerr << "The LV2 description could not be written to " << file.getFullPathName() << ".\n";
            return 1;
        }
    }

    std::cout << "Menu values of " << correction.parametersRewritten << " parameters corrected in "
              << file.getFullPathName() << "\n";
    return 0;
}
