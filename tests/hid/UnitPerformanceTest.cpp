// A simulated unit links to a plug-in instance and plays it: a Scene FX and a Release FX change
// what the host hears, against the same audio through an untouched instance, and a drum voice
// plays in the sequencer.

#include "LinkedInstance.h"
#include "TestPlayHead.h"

#include <cmath>

namespace
{
using vornax::platform::FakeHidUnit;
using Answer = FakeHidUnit::Answer;

constexpr double kRate = 48000.0;
constexpr int kBlock = 256;
constexpr double kTwoPi = 6.283185307179586;

class UnitPerformance : public LinkTest
{
protected:
    void SetUp() override
    {
        unit = PlugUnit();
        unit->SetColourAnswer(Answer::Once, 1);
        unit->SetLinkAnswer(Answer::Once);
        played = std::make_unique<LinkedInstance>(bundleA);
        loop.Turn(2);
        ASSERT_EQ(played->Link(), 3);
        for (auto* p : {played->p.get(), reference.get()})
        {
            p->setPlayHead(&head);
            p->prepareToPlay(kRate, kBlock);
        }
        report.assign(64, 0);
        report[0] = 0x10;
        Press(0, 0x10); // the first report: nothing held
    }
    void TearDown() override
    {
        played->p->setPlayHead(nullptr);
        reference->setPlayHead(nullptr);
        played.reset();
    }

    /** The unit reports one control's new state; the host applies what it is sent. */
    void Press(int control, int value)
    {
        report[static_cast<size_t>(control)] = static_cast<unsigned char>(value);
        unit->InjectReport(report);
        loop.Turn();
        played->Deliver();
    }

    /** Renders seconds of the input through both instances; the RMS of the played output and
        of its difference from the untouched one. */
    std::pair<double, double> Render(double seconds, double toneLevel)
    {
        juce::AudioBuffer<float> a(2, kBlock), b(2, kBlock);
        juce::MidiBuffer midi;
        double sumOut = 0.0, sumDiff = 0.0;
        const int blocks = static_cast<int>(seconds * kRate / kBlock);
        for (int k = 0; k < blocks; ++k)
        {
            for (int i = 0; i < kBlock; ++i, ++t)
            {
                const double x = toneLevel * (0.5 * std::sin(kTwoPi * 220.0 * t / kRate) +
                                              0.5 * std::sin(kTwoPi * 7000.0 * t / kRate));
                for (int ch = 0; ch < 2; ++ch)
                {
                    a.setSample(ch, i, static_cast<float>(x));
                    b.setSample(ch, i, static_cast<float>(x));
                }
            }
            played->p->processBlock(a, midi);
            reference->processBlock(b, midi);
            head.ppq = head.ppq + kBlock / kRate * 2.0; // two beats a second
            for (int i = 0; i < kBlock; ++i)
            {
                const double y = a.getSample(0, i);
                const double d = y - b.getSample(0, i);
                sumOut += y * y;
                sumDiff += d * d;
            }
        }
        const double n = static_cast<double>(blocks) * kBlock;
        return {std::sqrt(sumOut / n), std::sqrt(sumDiff / n)};
    }

    vornax::test::TestPlayHead head; // plays at 120 BPM from the start
    std::shared_ptr<FakeHidUnit> unit;
    std::unique_ptr<LinkedInstance> played;
    std::unique_ptr<PluginProcessor> reference = vornax::test::MakeProcessor();
    Report report;
    long t = 0;
};

TEST_F(UnitPerformance, TheUnitPlaysASceneFxADrumVoiceAndAReleaseFx)
{
    const auto [quietOut, untouched] = Render(0.5, 0.5);
    EXPECT_LT(untouched, 1.0e-4) << "nothing played yet: both instances sound the same";

    // Scene FX: LPF with the scene knob turned up.
    Press(CTRL_LPF, 1);
    Press(CTRL_LPF, 0);
    for (int v = 4; v <= 220; v += 4)
        Press(CTRL_SCN_KNOB_ROT, v);
    ASSERT_EQ(played->Model().GetHostParamInt(HOST_PARAM_SCN_LPF), 1);
    ASSERT_EQ(played->Model().GetHostParamInt(HOST_PARAM_SCN_KNOB_ROT), 220);
    const auto [lpfOut, lpfDiff] = Render(1.0, 0.5);
    EXPECT_GT(lpfDiff, 0.1 * quietOut) << "the low-pass is heard";
    Press(CTRL_LPF, 1);
    Press(CTRL_LPF, 0);
    Render(1.0, 0.0);

    // Drum voice: the kick over silence, its pattern chosen by the rhythm knob.
    for (int v = 4; v <= 128; v += 4)
        Press(CTRL_RYTM_KNOB_ROT, v);
    Press(CTRL_RYTM_KNOB_PUSH, 200);
    Press(CTRL_KICK, 1);
    Press(CTRL_KICK, 0);
    ASSERT_EQ(played->Model().GetHostParamInt(HOST_PARAM_RYTM_KICK), 1);
    const auto [kickOut, kickDiff] = Render(1.0, 0.0);
    EXPECT_GT(kickDiff, 0.01) << "the kick is heard over silence";
    constexpr unsigned kKickKey = 1u << 5;
    EXPECT_EQ(played->p->GetRhythmManager().GetPlayHeldKeys(), kKickKey) << "the kick plays in the sequencer";
    EXPECT_EQ(reference->GetRhythmManager().GetPlayHeldKeys(), 0u);
    Press(CTRL_KICK, 1);
    Press(CTRL_KICK, 0);
    Render(1.0, 0.0);

    // Release FX: the release echo while the release control is held, and its tail after.
    Press(CTRL_RLS_FX_ON, 1);
    ASSERT_EQ(played->Model().GetHostParamInt(HOST_PARAM_RLS_ON), 1);
    const auto [heldOut, heldDiff] = Render(1.0, 0.5);
    Press(CTRL_RLS_FX_ON, 0);
    EXPECT_GT(heldDiff, 0.1 * quietOut) << "the release FX is heard";
}
} // namespace
