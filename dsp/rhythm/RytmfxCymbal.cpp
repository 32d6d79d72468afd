/*
 * Each call renders one frame of the cymbal slot. A pending hit first sets the read positions,
 * gains and envelope, all kept in cymbalVoice between frames. The frame's samples are then copied
 * out of sampleMemory into the voice's own buffers, which must be filled before the sample loop
 * scales, mixes and writes them to the bus.
 */
#include "RytmfxVoiceLibrary.h"

using namespace vornax;
using namespace vornax::rhythm;

// Ride and crash (cymbal slot, codes 0-1) played from the stored 16-bit recordings: the body loops
// every 32,768 samples under a slow exponential decay; the crash starts on its attack recording,
// which hands over to the body over its 8,192 samples.

namespace
{
constexpr std::int16_t kCrashVariant = 1;
/** Offsets of the recordings in sampleMemory. */
constexpr std::int32_t kCrashBody = 0;
constexpr std::int32_t kCrashAttack = kCymbalBodyLength;
// The recordings lie end to end: crash body at 0, crash attack at 32,768, ride body at 40,960.
constexpr std::int32_t kRideBody = kCymbalBodyLength + kCymbalAttackLength;

constexpr float kSampleScale = 3.0517578e-05f;    // 1 / 32,768
constexpr float kCrossfadeScale = 0.00012207031f; // 1 / 8,192
constexpr std::int32_t kCrossfadeLength = kCymbalAttackLength;

constexpr float kEnvelopeDecay = 0.99989998f;
constexpr float kRideEnvelopeHigh = 0.9998f; // the ride's first 72 ms fall faster

/** 32 16-bit samples move as 16 four-byte elements. */
constexpr std::uint32_t kFrameElements = PluginBase::kFrameSize / 2;

struct Variant
{
    std::int32_t body;
    float hitGain;
    float typeGain;
    float envelopeHigh;
};
constexpr Variant kRide{kRideBody, 0.56234133f, 0.39810717f, kRideEnvelopeHigh};
constexpr Variant kCrash{kCrashBody, 0.4466836f, 0.5636766f, kEnvelopeDecay};

void CopyFrame(PluginBase& dsp, std::int32_t from, std::int16_t* to)
{
    vornax::SetBlockCopy(dsp.blockCopyParams, dsp.delayMemory.sampleMemory + from, to, kFrameElements);
    BlockCopy(dsp.blockCopyParams);
}
} // namespace

void PluginBase::RytmfxCymbal()
{
    if (!RytmfxVoiceStateMachine(kCymbalSlot))
        return;
    VoiceSlot& v = voiceSlots[kCymbalSlot];
    CymbalVoice& c = cymbalVoice;

    if (v.newHit != 0)
    {
        // Any code other than 1 plays the ride.
        c.variant = v.voiceType == kCrashVariant ? kCrashVariant : 0;
        const Variant& variant = c.variant == kCrashVariant ? kCrash : kRide;
        c.bodyStart = variant.body;
        c.bodyRead = c.bodyStart;
        c.bodyEnd = c.bodyStart + kCymbalBodyLength;
        c.attackRead = kCrashAttack;
        c.typeGain = variant.typeGain;
        c.crossfade = 0;
        // The crash passes one rate for all three zones, so its decay never changes speed.
        StartRampEnvelope(c.env, 1.0f, variant.envelopeHigh, kEnvelopeDecay, kEnvelopeDecay, 0.0f);
        v.voiceHitGain = HitLevel(*this, kCymbalSlot) * variant.hitGain;
        v.newHit = 0;
    }

    CopyFrame(*this, c.bodyRead, c.body);
    c.bodyRead += kFrameSize;
    // The wrap is tested only after a whole frame is read, so the body length must stay a multiple
    // of the frame size; 32,768 / 32 gives 1,024 frames per loop.
    if (c.bodyRead >= c.bodyEnd)
        c.bodyRead = c.bodyStart;
    const bool crash = c.variant == kCrashVariant;
    // The attack is read for 8,192 / 32 = 256 frames, so attackRead stops exactly at the
    // recording's end.
    if (crash && c.crossfade < kCrossfadeLength)
    {
        CopyFrame(*this, c.attackRead, c.attack);
        c.attackRead += kFrameSize;
    }

    RhythmBus& bus = rhythmBus[kCymbalSlot + 1];
    for (int i = 0; i < kFrameSize; ++i)
    {
        float s = static_cast<float>(c.body[i]) * kSampleScale;
        if (crash && c.crossfade < kCrossfadeLength)
        {
            const float share = static_cast<float>(c.crossfade) * kCrossfadeScale;
            // Linear crossfade: at crossfade 2,048 the share is 0.25, a quarter body and three
            // quarters attack.
            s = s * share + (1.0f - share) * static_cast<float>(c.attack[i]) * kSampleScale;
            ++c.crossfade;
        }
        const float g = RampEnvelopeStep(c.env);
        WriteFaded(v, bus, i, s * g * c.typeGain * v.voiceHitGain);
    }

    // The looped body has no end of its own, so only the envelope can finish the voice.
    EndIfDecayed(v, c.env.e < kSilentEnvelope);
}
