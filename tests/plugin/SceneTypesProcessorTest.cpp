// The second and further types of the mod, noise and pitch buttons through the processor: the
// type comes from the unit or the editor (an internal parameter), the button and knob from the
// host.

#include "AudioChecks.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

using namespace vornax;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kSecond = 48000;

class SceneTypes : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<PluginProcessor> p = test::MakeProcessor();

    /** Selects the type of a scene button, the knob and then the button. */
    void Select(InternalParamIndex_t type, int value, HostParamIndex_t button, float knob)
    {
        p->prepareToPlay(kRate, 512);
        ParamManager& m = p->GetParamManager();
        m.SetInternalParamInt(type, value, false);
        p->setParameter(HOST_PARAM_SCN_KNOB_ROT, knob);
        p->setParameter(button, 1.0f);
    }
    std::vector<float> Process(const std::vector<float>& in) { return test::ProcessMono(*p, in, {512}); }
};

double Rms(const std::vector<float>& s, size_t begin, size_t end)
{
    double e = 0.0;
    for (size_t i = begin; i < end; ++i)
        e += static_cast<double>(s[i]) * s[i];
    return std::sqrt(e / static_cast<double>(end - begin));
}

/** Frequency from the zero crossings of s[begin, end). */
double CrossingFrequency(const std::vector<float>& s, size_t begin, size_t end)
{
    int crossings = 0;
    for (size_t i = begin + 1; i < end; ++i)
        crossings += (s[i - 1] < 0.0f) != (s[i] < 0.0f) ? 1 : 0;
    return crossings / 2.0 / (static_cast<double>(end - begin) / kRate);
}
} // namespace

TEST_F(SceneTypes, PhaserAtFullKnobShapesAToneAsItsAllPassChainGives)
{
    Select(INTERNAL_PARAM_SCN_MOD_CUSTOM, 2, HOST_PARAM_SCN_MOD, 1.0f);
    ASSERT_EQ(p->GetParamManager().GetCommandWord(CMD_SCENE_FX), 11);
    const double f = 3000.0;
    const auto in = test::Sine(f, kRate, kSecond, 0.25);
    const auto out = Process(in);
    // processed = 0.3 (x + v), v = A (x + 0.7 L v): A six all-pass stages at 8.9 kHz, L the
    // feedback low-pass of the last output.
    const double w = 2.0 * test::kPi * 8900.0 / kRate, a = (w - 2.0) / (w + 2.0);
    const std::complex<double> z1 = std::polar(1.0, -2.0 * test::kPi * f / kRate);
    const auto stage = (a + z1) / (1.0 + a * z1);
    const auto chain = std::pow(stage, 6);
    const auto lowPass = 0.7299092 * z1 / (1.0 - 0.27009085 * z1);
    const double expected = std::abs(0.3 * (1.0 + chain / (1.0 - 0.7 * lowPass * chain)));
    const double level = test::FitSine(out, f, kRate, kSecond / 2, kSecond).amplitude / 0.25;
    EXPECT_NEAR(level, expected, 0.01);
    EXPECT_GT(std::fabs(level - 1.0), 0.1);
}

TEST_F(SceneTypes, NoiseDistAddsNoiseToSilence)
{
    Select(INTERNAL_PARAM_SCN_NOISE_CUSTOM, 2, HOST_PARAM_SCN_NOISE, 66.0f / 255.0f);
    ASSERT_EQ(p->GetParamManager().GetCommandWord(CMD_SCENE_FX), 13);
    const auto out = Process(std::vector<float>(static_cast<size_t>(kSecond), 0.0f));
    EXPECT_GT(Rms(out, kSecond / 2, kSecond), 0.01);
}

TEST_F(SceneTypes, RideAndCrashLoopsPlayTheirOwnRecordingsOnSilence)
{
    std::vector<float> loops[2];
    for (int type : {3, 4})
    {
        p = test::MakeProcessor();
        Select(INTERNAL_PARAM_SCN_NOISE_CUSTOM, type, HOST_PARAM_SCN_NOISE, 1.0f);
        ASSERT_EQ(p->GetParamManager().GetCommandWord(CMD_SCENE_FX), type == 3 ? 23 : 33);
        loops[type - 3] = Process(std::vector<float>(static_cast<size_t>(kSecond), 0.0f));
        EXPECT_GT(Rms(loops[type - 3], kSecond / 2, kSecond), 0.005) << type;
    }
    double difference = 0.0;
    for (size_t i = kSecond / 2; i < kSecond; ++i)
        difference = std::max(difference, static_cast<double>(std::fabs(loops[0][i] - loops[1][i])));
    EXPECT_GT(difference, 0.01);
}

TEST_F(SceneTypes, PitchUpAtFullKnobPlaysAToneAnOctaveHigher)
{
    Select(INTERNAL_PARAM_SCN_ZIP_CUSTOM, 2, HOST_PARAM_SCN_ZIP, 1.0f);
    ASSERT_EQ(p->GetParamManager().GetCommandWord(CMD_SCENE_FX), 18);
    const auto out = Process(test::Sine(1000.0, kRate, kSecond, 0.25));
    EXPECT_NEAR(CrossingFrequency(out, kSecond / 2, kSecond), 2000.0, 40.0);
    EXPECT_GT(Rms(out, kSecond / 2, kSecond), 0.05);
}
