/*
 * Verifies the embedded skin images against the layout that uses them: that each listed image
 * exists at its size, that shapes sharing a region do not collide, and that lit lamps look
 * brighter than dark ones. The expected sizes are parsed from one text table, and images are
 * decoded by name from the binary resources whenever a test asks for them. Shape tests look at
 * alpha only, whereas the lamp test looks at the colour of the mostly opaque pixels. Positions are
 * repeated here by hand, so moving a control in the editor means updating them here too.
 */
#include "GuiTestSupport.h"
#include "ResBlack.h"
#include "ResCommon.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
// Names and sizes of the skin's images as the editor's layout expects them.
const char* const kExpectedSizes = R"(
nog_010 31x53 nog_011 31x100 nog_012 31x100 nog_013 31x100 nog_019 35x35 nog_020 35x35 nog_021 35x35
nog_040 4x8 nog_050 32x14 nog_051 32x14 nog_060 33x12 nog_070 6x5 nog_071 18x25 nog_072 18x25 nog_073 18x25
nog_074 18x25 nog_075 18x25 nog_076 18x25 nog_077 18x25 nog_100 40x140 nog_104 40x140 nog_101 20x100
nog_102 20x100 nog_103 20x5 org_001 65x16 org_002 16x65 org_003 160x160 rls_001 120x150 rls_002 40x20
rls_003 40x20 rls_006 40x20 rls_007 40x20 rls_004 28x20 rls_005 28x20 rls_020 33x12 rls_030 63x63
rls_040 63x71 rtm_001 364x350 rtm_002 151x151 rtm_003 151x151 rtm_004 151x151 rtm_005 151x151
rtm_006 267x267 rtm_007 29x13 rtm_010 26x34 rtm_020 34x27 rtm_040 30x30 rtm_042 30x30 rtm_050 54x21
rtm_051 54x21 rtm_060 68x67 rtm_061 68x67 rtm_100 68x67 rtm_101 68x67 rtm_110 68x67 rtm_111 68x67
rtm_070 61x65 rtm_071 61x65 rtm_090 61x65 rtm_091 61x65 rtm_120 61x65 rtm_121 61x65 rtm_140 61x65
rtm_141 61x65 rtm_080 55x55 rtm_081 55x55 rtm_130 55x55 rtm_131 55x55 rtm_150 68x66 rtm_151 68x66
rtm_200 160x160 rtm_201 160x160 rtm_202 160x160 rtm_203 160x160 rtm_204 160x160 rtm_205 160x160
rtm_209 5x8 rtm_210 8x5 rtm_211 61x8 rtm_212 8x61 scn_001 364x350 scn_002 151x151 scn_003 151x151
scn_004 151x151 scn_005 151x151 scn_006 267x267 scn_007 29x13 scn_010 33x28 scn_020 27x34 scn_030 26x26
scn_040 26x26 scn_050 54x21 scn_051 54x21 scn_060 68x67 scn_061 68x67 scn_100 68x67 scn_101 68x67
scn_150 68x67 scn_151 68x67 scn_070 61x65 scn_071 61x65 scn_090 61x65 scn_091 61x65 scn_120 61x65
scn_121 61x65 scn_140 61x65 scn_141 61x65 scn_080 55x55 scn_081 55x55 scn_130 55x55 scn_131 55x55
scn_110 68x66 scn_111 68x66 scn_160 46x19 scn_161 46x19 scn_170 46x19 scn_171 46x19 scn_180 46x19
scn_181 46x19 scn_190 46x19 scn_191 46x19 scn_200 46x19 scn_201 46x19 scn_210 46x19 scn_211 46x19
scn_300 160x160 scn_301 160x160 scn_303 160x160 rtm_030 30x30 rtm_030_2 30x30 rtm_032 30x30
nog_030 72x23 nog_031 9x9 nog_032 9x9 nog_033 24x24 rtm_206 160x160 rtm_207 29x29 rtm_208 29x29
scn_302 29x29 scn_304 29x29 set_001 7x7 set_002 7x7 set_003 7x7 set_004 7x7 set_005 7x7 set_006 7x7
set_007 7x7 set_008 7x7 set_009 7x7 set_010 76x23 ca1_001 800x176 ca2_001 800x176 ca3_001 800x176
ca1_010 102x26 ca1_011 102x26 ca2_010 102x26 ca2_011 102x26 ca3_010 102x26 ca3_011 102x26 ca1_020 29x13
ca1_021 51x15 ca1_022 51x15 ca1_023 51x15 ca1_024 51x15 ca1_030 52x25 ca1_031 52x25 ca3_020 52x25
ca3_021 52x25 ca3_030 52x25 ca1_100 40x115 ca1_101 20x75 ca1_102 20x75 ca2_030 121x20 ca2_031 121x20
ca2_032 121x20 ca2_033 60x20 ca2_034 60x20
)";

// Turns the table into a map from name to a rectangle at the origin, the same form
// image.getBounds() has. A name listed twice would overwrite its first entry and show up as a
// wrong count.
std::map<juce::String, juce::Rectangle<int>> ExpectedSizes()
{
    std::map<juce::String, juce::Rectangle<int>> sizes;
    auto tokens = juce::StringArray::fromTokens(kExpectedSizes, " \n", "");
    // The table begins and ends with a line break, which yields empty tokens. They have to go,
    // since one of them would shift every later name and size pair.
    tokens.removeEmptyStrings();
    // Tokens are taken in pairs: "nog_010" is the key and "31x53" is cut at the x into 31 and 53.
    // The bound i + 1 keeps a name without a size from reading past the end.
    for (int i = 0; i + 1 < tokens.size(); i += 2)
        sizes[tokens[i]] = {tokens[i + 1].upToFirstOccurrenceOf("x", false, false).getIntValue(),
                            tokens[i + 1].fromFirstOccurrenceOf("x", false, false).getIntValue()};
    return sizes;
}

// An unknown name gives an invalid image instead of a crash, so callers that depend on the picture
// have to check isValid. Each call decodes the data again.
juce::Image Common(const juce::String& name)
{
    int size = 0;
    const char* data = ResCommon::getNamedResource(name.toRawUTF8(), size);
    return data == nullptr ? juce::Image() : juce::ImageFileFormat::loadFrom(data, size_t(size));
}

/** The editor positions of the images whose shapes must not overlap. */
struct Placed
{
    // Points to a string literal, so nothing has to be freed.
    const char* name;
    // Top left corner in editor coordinates.
    int x, y;
};

// Two images overlap when some editor pixel is non-transparent in both, however faint. Touching
// rectangles are fine as long as the drawn shapes stay apart. An invalid image has no size and so
// overlaps nothing.
bool Overlap(const Placed& a, const Placed& b, juce::Image ia, juce::Image ib)
{
    const auto ra = juce::Rectangle<int>(a.x, a.y, ia.getWidth(), ia.getHeight());
    const auto rb = juce::Rectangle<int>(b.x, b.y, ib.getWidth(), ib.getHeight());
    // Only the shared rectangle needs scanning, and it is empty when the images are apart. For
    // rtm_061 (68 by 67 at 91, 70) and rtm_071 (61 by 65 at 128, 48) it is 31 by 43 at (128, 70),
    // which is pixel (37, 0) of the first and (0, 22) of the second.
    const auto both = ra.getIntersection(rb);
    for (int y = both.getY(); y < both.getBottom(); ++y)
        for (int x = both.getX(); x < both.getRight(); ++x)
            if (ia.getPixelAt(x - a.x, y - a.y).getAlpha() != 0 && ib.getPixelAt(x - b.x, y - b.y).getAlpha() != 0)
                return true;
    return false;
}

// Averages over pixels that are more than half opaque, so transparent surroundings and soft edges
// do not pull the value down. The result runs from 0 to 1, and is 0 for an image without such
// pixels.
double MeanBrightness(const juce::Image& image)
{
    double sum = 0.0;
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (const auto c = image.getPixelAt(x, y); c.getAlpha() > 128)
            {
                sum += c.getPerceivedBrightness();
                ++n;
            }
    return n == 0 ? 0.0 : sum / n;
}
} // namespace

TEST(Skin, EveryImageIsEmbeddedAtItsSize)
{
    const auto expected = ExpectedSizes();
    // Stops the test at once if the table was parsed wrongly or lost a name, since the loop would
    // then check less than it seems to.
    ASSERT_EQ(expected.size(), 177u);
    // Catches the opposite case: an image that is embedded but not listed in the table.
    EXPECT_EQ(ResCommon::namedResourceListSize, 177);
    for (const auto& [name, size] : expected)
    {
        const auto image = Common(name);
        // Fatal, because the size and alpha checks mean nothing for an image that failed to load.
        ASSERT_TRUE(image.isValid()) << name;
        EXPECT_EQ(image.getBounds(), size) << name;
        EXPECT_TRUE(image.hasAlphaChannel()) << name;
    }
    // The main panel comes from a different resource set, so it is not among the 177.
    const auto panel = juce::ImageFileFormat::loadFrom(ResBlack::nog_001, size_t(ResBlack::nog_001Size));
    EXPECT_EQ(panel.getBounds(), juce::Rectangle<int>(800, 350));
    // The symbols are reachable by name, as the editor uses them.
    EXPECT_GT(ResCommon::rtm_030Size, 0);
    EXPECT_GT(ResCommon::rtm_030_2Size, 0);
    // Compares the addresses of the data: the two similar names must refer to separate resources.
    EXPECT_NE(ResCommon::rtm_030, ResCommon::rtm_030_2);
}

// Overlapping shapes would make a click in the shared pixels depend on which component is on top.
TEST(Skin, RingPadsAndSideKeysHaveDisjointShapes)
{
    // Dark normal images (the blink buttons' hit shapes) and the round keys in the same ring.
    const std::vector<std::vector<Placed>> rings{
        {{"rtm_061", 91, 70},
         {"rtm_071", 128, 48},
         {"rtm_081", 178, 45},
         {"rtm_091", 222, 48},
         {"rtm_101", 252, 70},
         {"rtm_111", 91, 216},
         {"rtm_121", 128, 241},
         {"rtm_131", 178, 254},
         {"rtm_141", 222, 241},
         {"rtm_151", 252, 217},
         {"rtm_032", 90, 132},
         {"rtm_042", 90, 193},
         {"rtm_050", 278, 167},
         {"org_003", 127, 97},
         {"org_002", 141, 144},
         {"org_001", 174, 111}},
        {{"scn_061", 480, 70},
         {"scn_071", 517, 48},
         {"scn_081", 567, 45},
         {"scn_091", 611, 48},
         {"scn_101", 641, 70},
         {"scn_111", 480, 217},
         {"scn_121", 517, 241},
         {"scn_131", 567, 254},
         {"scn_141", 611, 241},
         {"scn_151", 641, 216},
         {"scn_050", 468, 167},
         {"org_003", 514, 97},
         {"org_002", 528, 144},
         {"org_001", 561, 111}},
    };
    // Starting j after i tests each pair once and no image against itself: 120 pairs for the 16
    // images of the first ring, 91 for the 14 of the second.
    for (const auto& ring : rings)
        for (size_t i = 0; i < ring.size(); ++i)
            for (size_t j = i + 1; j < ring.size(); ++j)
                EXPECT_FALSE(Overlap(ring[i], ring[j], Common(ring[i].name), Common(ring[j].name)))
                    << ring[i].name << " and " << ring[j].name;
}

// Measures from the centre of the 160 by 160 image, (80, 80), to the centre of each visible pixel,
// hence the added 0.5. Distances are rounded: pixel (134, 79) is 54.5 away, gives 55 and is
// allowed, while (135, 79) gives 56 and fails.
TEST(Skin, KnobHitDiscStaysWithinFiftyFivePixels)
{
    const auto disc = Common("org_003");
    int farthest = 0;
    for (int y = 0; y < disc.getHeight(); ++y)
        for (int x = 0; x < disc.getWidth(); ++x)
            if (disc.getPixelAt(x, y).getAlpha() != 0)
                farthest = std::max(farthest, juce::roundToInt(std::hypot(x + 0.5 - 80.0, y + 0.5 - 80.0)));
    EXPECT_LE(farthest, 55);
    EXPECT_GE(farthest, 40) << "the disc must still be easy to grab";
}

TEST(Skin, LinkIsTransparentWhereSettingsIsOpaque)
{
    // Both images sit at the same corner, but this one is 53 high and the links are 100, so a link
    // can only be clicked where its upper part leaves off.
    const Placed settings{"nog_010", 769, 0};
    for (const char* link : {"nog_011", "nog_012", "nog_013"})
    {
        const Placed placed{link, 769, 0};
        EXPECT_FALSE(Overlap(settings, placed, Common(settings.name), Common(link))) << link;
        // Row 80 lies below the settings image, and column 15 is the middle of the 31 pixel width.
        EXPECT_TRUE(Common(link).getPixelAt(15, 80).getAlpha() != 0) << link << " must be clickable below";
    }
}

// The order inside a pair matters, because the difference is signed: a swapped pair gives a
// negative value and fails. A dark image may appear twice when it has two lit forms, as rtm_032
// does.
TEST(Skin, DarkAndBrightLampsDifferClearly)
{
    // (dark, bright) pairs of every lamp the panel and the custom area show.
    const std::vector<std::pair<const char*, const char*>> lamps{
        {"nog_019", "nog_020"}, {"nog_011", "nog_013"}, {"rtm_061", "rtm_060"}, {"rtm_071", "rtm_070"},
        {"rtm_081", "rtm_080"}, {"rtm_091", "rtm_090"}, {"rtm_101", "rtm_100"}, {"rtm_111", "rtm_110"},
        {"rtm_121", "rtm_120"}, {"rtm_131", "rtm_130"}, {"rtm_141", "rtm_140"}, {"rtm_151", "rtm_150"},
        {"scn_061", "scn_060"}, {"scn_071", "scn_070"}, {"scn_081", "scn_080"}, {"scn_091", "scn_090"},
        {"scn_101", "scn_100"}, {"scn_111", "scn_110"}, {"scn_121", "scn_120"}, {"scn_131", "scn_130"},
        {"scn_141", "scn_140"}, {"scn_151", "scn_150"}, {"rtm_032", "rtm_030"}, {"rtm_032", "rtm_030_2"},
        {"rtm_042", "rtm_040"}, {"rtm_050", "rtm_051"}, {"scn_050", "scn_051"}, {"scn_210", "scn_211"},
        {"scn_160", "scn_161"}, {"scn_170", "scn_171"}, {"scn_180", "scn_181"}, {"scn_190", "scn_191"},
        {"scn_200", "scn_201"}, {"rls_003", "rls_002"}, {"rls_005", "rls_004"}, {"rls_007", "rls_006"},
        {"ca1_022", "ca1_021"}, {"ca1_024", "ca1_023"}, {"ca1_030", "ca1_031"}, {"ca2_030", "ca2_031"},
        {"ca2_030", "ca2_032"}, {"ca2_033", "ca2_034"}, {"ca3_020", "ca3_021"}, {"ca1_011", "ca1_010"},
    };
    // The threshold is a tenth of the full brightness scale, so a mean of 0.30 for the dark image
    // requires more than 0.40 for the bright one.
    for (const auto& [dark, bright] : lamps)
        EXPECT_GT(MeanBrightness(Common(bright)) - MeanBrightness(Common(dark)), 0.1) << dark << " / " << bright;
}
