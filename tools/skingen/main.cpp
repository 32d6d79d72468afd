// Draws the plug-in's skin from its manifest and writes one PNG per image (named without an
// extension, so the embedded symbols carry the plain image names). Optionally writes a contact
// sheet and a panel mock-up for review.
//
// vornax_skingen --manifest <file> --fonts <dir> --out <dir> [--sheet <png>] [--mockup <png>]

#include "Manifest.h"
#include "ReviewSheets.h"
#include "SkinArt.h"

#include <juce_events/juce_events.h>

#include <iostream>
#include <map>
#include <stdexcept>

using namespace juce;

namespace
{
std::map<String, String> ParseArguments(int argc, char** argv)
{
    std::map<String, String> args;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const String key(argv[i]);
        if (!key.startsWith("--"))
            throw std::runtime_error(("unexpected argument " + key).toStdString());
        args[key.substring(2)] = String(argv[i + 1]);
    }
    for (const char* required : {"manifest", "fonts", "out"})
        if (args.count(required) == 0)
            throw std::runtime_error(std::string("missing --") + required);
    return args;
}

void WritePng(const Image& image, const File& file)
{
    file.deleteFile();
    FileOutputStream out(file);
    if (!out.openedOk() || !PNGImageFormat().writeImageToStream(image, out))
        throw std::runtime_error(("cannot write " + file.getFullPathName()).toStdString());
}

int Run(int argc, char** argv)
{
    auto args = ParseArguments(argc, argv);
    const File manifestFile(File::getCurrentWorkingDirectory().getChildFile(args["manifest"]));
    if (!manifestFile.existsAsFile())
        throw std::runtime_error(("no manifest at " + manifestFile.getFullPathName()).toStdString());
    const auto entries = ParseManifest(manifestFile.loadFileAsString());
    const auto fonts = LoadSkinFonts(File::getCurrentWorkingDirectory().getChildFile(args["fonts"]));
    const auto outDir = File::getCurrentWorkingDirectory().getChildFile(args["out"]);
    if (!outDir.createDirectory())
        throw std::runtime_error(("cannot create " + outDir.getFullPathName()).toStdString());

    std::vector<PaintedImage> painted;
    painted.reserve(entries.size());
    for (const auto& entry : entries)
    {
        painted.push_back({&entry, PaintSkinImage(entry, fonts)});
        WritePng(painted.back().image, outDir.getChildFile(entry.name));
    }
    if (args.count("sheet") != 0)
        WritePng(MakeContactSheet(painted, fonts), File::getCurrentWorkingDirectory().getChildFile(args["sheet"]));
    if (args.count("mockup") != 0)
        WritePng(MakePanelMockup(painted), File::getCurrentWorkingDirectory().getChildFile(args["mockup"]));
    std::cout << "skin: " << painted.size() << " images in " << outDir.getFullPathName() << "\n";
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    // Typefaces and images live in JUCE singletons; this keeps their lifetime inside main.
    ScopedJuceInitialiser_GUI juce;
    try
    {
        return Run(argc, argv);
    }
    catch (const std::exception& e)
    {
        std::cerr << "vornax_skingen: " << e.what() << "\n";
        return 1;
    }
}
