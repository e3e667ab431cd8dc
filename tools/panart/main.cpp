// Writes the pan picture that the editor shows and plays.
// Usage: handpan-panart <output.png>

#include "PanPicture.h"

#include <iostream>

int main (int argc, char** argv)
{
    // Exit status 2 is kept for wrong usage; an encoding or writing failure gives 1, so a calling
    // script can tell them apart.
    if (argc != 2)
    {
        std::cerr << "Usage: handpan-panart <output.png>\n";
        return 2;
    }

    const auto png = handpan::panart::encodePanPicture (handpan::panart::renderPanPicture());
    // An empty block is the only sign encodePanPicture gives of a failed encoding.
    if (png.isEmpty())
    {
        std::cerr << "The picture could not be encoded.\n";
        return 1;
    }

    const auto target = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (argv[1]));
    juce::TemporaryFile temporary (target);
    // The move runs only after every byte was written, so a failed write leaves an earlier picture
    // intact.
    if (!temporary.getFile().replaceWithData (png.getData(), png.getSize()) ||
        !temporary.overwriteTargetFileWithTemporary())
    {
        std::cerr << "The picture could not be written to " << target.getFullPathName() << ".\n";
        return 1;
    }

    std::cout << "Wrote " << png.getSize() << " bytes to " << target.getFullPathName() << "\n";
    return 0;
}
