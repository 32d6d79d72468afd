/*
 * Derives darkened, brightened and tinted images from tiny sources and checks single result pixels
 * as RGBA. The dark and tint cases also read the source again, because the functions must return a
 * new image and leave their input as it was.
 */
#include "gui/ImageCustomizer.h"
#include "GuiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
juce::Image OnePixel(juce::Colour colour) { return guitest::Solid(1, 1, colour); }

void ExpectRgba(juce::Colour c, int r, int g, int b, int a)
{
    EXPECT_EQ(c.getRed(), r);
    EXPECT_EQ(c.getGreen(), g);
    EXPECT_EQ(c.getBlue(), b);
    EXPECT_EQ(c.getAlpha(), a);
}

// Division truncated to int: 200 at 1.5 gives 200 / 2.5 = 80.
int Darker(int c, float amount) { return int(c / (1.0f + amount)); }
// Shrinks the distance to 255, then truncates: 200 at 0.2 gives 255 - 55 / 1.2 = 209.17, so 209.
int Brighter(int c, float amount) { return int(255.0f - (255 - c) / (1.0f + amount)); }
} // namespace

TEST(ImageCustomizer, DarkImageScalesEveryChannelAndKeepsAlpha)
{
    const auto source = OnePixel(juce::Colour(200, 100, 50));
    ExpectRgba(ImageCustomizer::CreateDarkImage(source, 0.25f).getPixelAt(0, 0), 160, 80, 40, 255);
    ExpectRgba(ImageCustomizer::CreateDarkImage(source, 1.5f).getPixelAt(0, 0), Darker(200, 1.5f), Darker(100, 1.5f),
               Darker(50, 1.5f), 255);
    ExpectRgba(source.getPixelAt(0, 0), 200, 100, 50, 255);
}

TEST(ImageCustomizer, BrightImageMovesEveryChannelTowardsWhite)
{
    const auto bright = ImageCustomizer::CreateBrightImage(OnePixel(juce::Colour(200, 100, 50)), 0.2f);
    ExpectRgba(bright.getPixelAt(0, 0), Brighter(200, 0.2f), Brighter(100, 0.2f), Brighter(50, 0.2f), 255);
}

TEST(ImageCustomizer, ColourImageKeepsShapeAndTransparentPixels)
{
    // Created cleared, so pixel 0 stays fully transparent beside an opaque and a translucent one.
    juce::Image source(juce::Image::ARGB, 3, 1, true, juce::SoftwareImageType());
    source.setPixelAt(1, 0, juce::Colour(10, 20, 30));
    source.setPixelAt(2, 0, juce::Colour::fromRGBA(10, 20, 30, 102));
    // The tint's own alpha, 0x80, must not reach the result: alphas stay 0, 255 and 102.
    const auto tinted = ImageCustomizer::CreateColourImage(source, juce::Colour(0x80ff0000));
    EXPECT_EQ(tinted.getPixelAt(0, 0).getAlpha(), 0);
    ExpectRgba(tinted.getPixelAt(1, 0), 255, 0, 0, 255);
    EXPECT_EQ(tinted.getPixelAt(2, 0).getAlpha(), 102);
    EXPECT_EQ(tinted.getPixelAt(2, 0).getRed(), 255);
    EXPECT_EQ(source.getPixelAt(1, 0).getRed(), 10);
}

TEST(ImageCustomizer, NullImageGivesNullImage)
{
    EXPECT_TRUE(ImageCustomizer::CreateDarkImage(juce::Image(), 0.25f).isNull());
    EXPECT_TRUE(ImageCustomizer::CreateColourImage(juce::Image(), juce::Colours::red).isNull());
}
