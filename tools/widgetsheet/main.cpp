/*
 * Renders the widget shots onto one sheet and writes it as a PNG to the path given as the sole
 * argument, returning 2 for bad usage and 1 for a failed write.
 */
#include "WidgetShots.h"

#include "gui/CustomLookAndFeel.h"

#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: vornax_widgetsheet <sheet.png>\n";
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI juce;
    juce::LookAndFeel::setDefaultLookAndFeel(CustomLookAndFeel::getInstance());
    const auto sheet = MakeWidgetSheet(ShootWidgets());
    // An absolute argument replaces the working directory; a relative one resolves against it.
    const juce::File out(juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]));
    out.getParentDirectory().createDirectory();
    // FileOutputStream appends to an existing file, so an old sheet would otherwise stay in front
    // of the new bytes.
    out.deleteFile();
    juce::FileOutputStream stream(out);
    juce::PNGImageFormat png;
    if (!stream.openedOk() || !png.writeImageToStream(sheet, stream))
    {
        std::cerr << "cannot write " << out.getFullPathName() << "\n";
        return 1;
    }
    // Runs while JUCE is still initialised, since the initialiser is destroyed only on return.
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    return 0;
}
