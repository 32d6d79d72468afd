/*
 * Runs the engine through nested loops of effect type, tempo, knob zone and frame, and looks for
 * values that leave their range instead of comparing exact output. Each pair of type and tempo
 * starts from a reset engine. Within a frame the knob words are set first, then Drive adds the
 * triggers, roll command and gate level, Run advances the frame count, and ExpectSound reads the
 * frame just finished, so that order must hold.
 */
#include "RhythmEffectsFixture.h"

#include <algorithm>
#include <cmath>

using namespace vornax;

// Every rhythm effect at the slowest, a middle and the fastest tempo, through every knob zone
// and push step, with the drums playing: the output stays finite, the delay's fade within 0..1
// and the roll inside its memory.

namespace
{
struct Tempo
{
    const char* name;
    int beatMs;
};
constexpr Tempo kTempos[] = {{"40 BPM", 1500}, {"120 BPM", 500}, {"999.99 BPM", 60}};
constexpr int kZones = 5;
constexpr int kPushSteps = 16;
constexpr int kRotations[] = {0, 20, 128, 255};

class RhythmEffectsSweep : public test::RhythmEffectsFixture
{
protected:
    /** The sequencer's side of one frame for effect `type`. */
    void Drive(int type, long k)
    {
        // Taken before Run advances the frame, so these are the same ticks that RunInput hands to
        // the engine.
        const unsigned short ticks = Ticks(frame, tickBeatMs);
        for (int slot = 0; slot < kVoiceSlotCount; ++slot)
            test::Trigger(engine, slot, (ticks & kBeatTickSixteenth) != 0 ? kVoiceTriggerHit : 0);
        // A roll gets its commands on quarter-beat ticks only, with 0 between them. At 120 BPM
        // frame 187 gives 68, and frame 375, a multiple of 3 but not of 7, gives 69.
        if (type == AUDIO_RHYTHM_FX_ROLL && (ticks & kBeatTickQuarter) != 0)
            engine.words[CMD_ROLL_COMMAND] = k % 7 == 0 ? 85 : (k % 3 == 0 ? 69 : 68);
        else
            engine.words[CMD_ROLL_COMMAND] = type == AUDIO_RHYTHM_FX_ROLL ? 0 : 85;
        engine.words[CMD_TRANS_GATE_LEVEL] = static_cast<unsigned short>((k / 3) % 101);
    }

    void ExpectSound(long k)
    {
        for (int i = 0; i < kFrame; ++i)
        {
            const size_t n = static_cast<size_t>((frame - 1) * kFrame + i);
            ASSERT_TRUE(std::isfinite(outL[n]) && std::isfinite(outR[n])) << k;
        }
        const float fade = Dsp().rhythmDelay.rhythmDelayFade;
        ASSERT_TRUE(fade >= 0.0f && fade <= 1.0f) << k;
        ASSERT_LE(Dsp().roll.writePos, DelayMemory::kRhythmRollPairs);
        ASSERT_TRUE(std::isfinite(Dsp().rhythmDelay.highPassState[0]));
    }
};
} // namespace

TEST_F(RhythmEffectsSweep, EveryEffectTempoZoneAndPushStepStaysFinite)
{
    for (int type = AUDIO_RHYTHM_FX_ROLL; type <= AUDIO_RHYTHM_FX_OFFSET; ++type)
        for (const Tempo& tempo : kTempos)
        {
            SCOPED_TRACE(::testing::Message() << "type " << type << " at " << tempo.name);
            engine.Reset();
            test::PrepareRhythmEngine(engine);
            // The frame count and the recordings restart together, because ExpectSound turns the
            // frame number into an index into the output vectors.
            frame = 0;
            inL.clear(), inR.clear(), outL.clear(), outR.clear();
            tickBeatMs = tempo.beatMs;
            engine.words[CMD_BEAT_MS] = static_cast<unsigned short>(tempo.beatMs);
            engine.words[CMD_RHYTHM_AUDIO_FX] = static_cast<unsigned short>(type);

            // Two beats per zone, the push stepping through its 16 steps and the rotation
            // cycling within them.
            const long zoneFrames = 2L * 48 * tempo.beatMs / kFrame;
            long k = 0;
            for (int zone = 0; zone < kZones; ++zone)
                for (long f = 0; f < zoneFrames; ++f, ++k)
                {
                    // The steps run from 0 to 17 * 15 = 255. At 120 BPM a zone lasts 1500 frames,
                    // so frame 750 is step 8 and gives 136.
                    const int push = std::min(255, 17 * static_cast<int>(f * kPushSteps / zoneFrames));
                    const int rotation = kRotations[(f / 7) % 4];
                    engine.words[CMD_RYTM_KNOB_ZONE] = static_cast<unsigned short>(zone);
                    engine.words[CMD_RYTM_KNOB_PUSH] = static_cast<unsigned short>(push);
                    engine.words[CMD_RYTM_KNOB_ROT] = static_cast<unsigned short>(rotation);
                    engine.words[CMD_TRANS_MIX] = static_cast<unsigned short>(rotation);
                    Drive(type, k);
                    Run(1.5f);
                    ExpectSound(k);
                }
            // This ring must still be all zero after the run, so a nonzero stray write into it
            // shows up here.
            const float* next = Dsp().delayMemory.pitchRingDefault;
            EXPECT_TRUE(std::all_of(next, next + 2 * DelayMemory::kPitchRingDefaultPairs,
                                    [](float x)
                                    {
                                        return x == 0.0f;
                                    }));
        }
}
