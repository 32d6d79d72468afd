/*
 * Builds two pictures for looking over the finished skin: a sheet of all images with their names,
 * and a panel assembled from the placements in the manifest. Both read the painted images through
 * PaintedImage, whose entry pointer must stay valid for the call. Neither changes the images.
 */
#include "ReviewSheets.h"

using namespace juce;

namespace
{
constexpr int kSheetWidth = 1600;
constexpr int kMargin = 8;
constexpr int kLabelHeight = 12;
constexpr int kMaxCellWidth = 420; // wider images are shown at half size
constexpr int kPanelWidth = 800;
constexpr int kPanelHeight = 350;

float ScaleFor(const Image& image) { return image.getWidth() > kMaxCellWidth ? 0.5f : 1.0f; }

void FillChecker(Graphics& g, Rectangle<int> area)
{
    constexpr int square = 6;
    for (int y = area.getY(); y < area.getBottom(); y += square)
        for (int x = area.getX(); x < area.getRight(); x += square)
        {
            const bool odd = ((x - area.getX()) / square + (y - area.getY()) / square) % 2 != 0;
            g.setColour(odd ? Colour(0xff5a5e64) : Colour(0xff4a4d52));
            // Squares at the right and bottom are cut to the area, so the pattern doesn't spill
            // over the label or the next cell.
            g.fillRect(Rectangle<int>(x, y, square, square).getIntersection(area));
        }
}
} // namespace

// Works in two passes, because the height of the sheet is known only once all cells have been laid
// out.
Image MakeContactSheet(const std::vector<PaintedImage>& images, const SkinFonts& fonts)
{
    struct Cell
    {
        Rectangle<int> box;
        const PaintedImage* painted;
    };
    std::vector<Cell> cells;
    int x = kMargin, y = kMargin, rowHeight = 0;
    for (const auto& painted : images)
    {
        const float scale = ScaleFor(painted.image);
        // At least 60 pixels, so that tiny images still leave room for a name.
        const int w = jmax(60, roundToInt(painted.image.getWidth() * scale));
        const int h = roundToInt(painted.image.getHeight() * scale) + kLabelHeight;
        // Cells may reach x 1592. Three cells 400 wide start at 8, 416 and 824; a fourth at 1232
        // would end at 1632, so it opens a new row below the tallest cell of the current one.
        if (x + w > kSheetWidth - kMargin)
        {
            x = kMargin;
            y += rowHeight + kMargin;
            rowHeight = 0;
        }
        cells.push_back({{x, y, w, h}, &painted});
        x += w + kMargin;
        rowHeight = jmax(rowHeight, h);
    }
    Image sheet(Image::RGB, kSheetWidth, y + rowHeight + kMargin, true, SoftwareImageType());
    Graphics g(sheet);
    g.fillAll(Colour(0xff2c2f33));
    g.setFont(fonts.Regular(9.0f));
    for (const auto& cell : cells)
    {
        const auto& image = cell.painted->image;
        const float scale = ScaleFor(image);
        const Rectangle<int> picture(cell.box.getX(), cell.box.getY(), roundToInt(image.getWidth() * scale),
                                     roundToInt(image.getHeight() * scale));
        FillChecker(g, picture);
        g.drawImage(image, picture.toFloat());
        g.setColour(Colours::white);
        g.drawText(cell.painted->entry->name, cell.box.withTop(picture.getBottom()), Justification::centredLeft, false);
    }
    return sheet;
}

Image MakePanelMockup(const std::vector<PaintedImage>& images)
{
    Image panel(Image::RGB, kPanelWidth, kPanelHeight, true, SoftwareImageType());
    Graphics g(panel);
    // Later images cover earlier ones, so the order of the manifest is the stacking order. An
    // image with several placements is drawn at each of them.
    for (const auto& painted : images)
        for (const auto& at : painted.entry->placements)
            g.drawImageAt(painted.image, at.x, at.y);
    return panel;
}
