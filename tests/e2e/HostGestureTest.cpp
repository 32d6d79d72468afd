// The plug-in's own changes as a real host sees them: the built VST3 loaded through JUCE's
// hosting, with a listener on every parameter recording begin / value / end and their thread.

#include "HostRecorder.h"
#include "MessagePump.h"
#include "PluginHost.h"

#include <gtest/gtest.h>

#include <random>

using vornax::test::Begin;
using vornax::test::End;
using vornax::test::HostEvent;
using vornax::test::Value;

namespace
{
// Positions in the plug-in's parameter list. The tests use them both to match recorded events and
// to index getParameters(), so they hold only while the plug-in keeps its parameter order.
constexpr int kAuto = 0;
constexpr int kInternalBpm = 1;
// A followed tempo's gesture ends this long after its post.
constexpr double kTempoGestureMs = 1500.0;
constexpr double kRate = 48000.0;
constexpr int kBlock = 256;

// Host value of a tempo given in hundredths of a BPM, with 4,000 (40 BPM) at 0 and 99,999 at 1.
// For 128 BPM, 12,800 gives 8,800 / 95,999, about 0.0917.
float BpmValue(int bpmX100) { return static_cast<float>(bpmX100 - 4000) / 95999.0f; }

class ParameterRecorder : public juce::AudioProcessorParameter::Listener, public vornax::test::HostEventLog
{
public:
    void parameterValueChanged(int index, float value) override { Add(HostEvent::kValue, index, value); }
    void parameterGestureChanged(int index, bool starting) override
    {
        // A gesture carries no value, so 0 fills the field.
        Add(starting ? HostEvent::kBegin : HostEvent::kEnd, index, 0.0f);
    }
};

class HostGestures : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::String error;
        plugin = vornax::host::LoadPlugin(juce::File(VORNAX_VST3_BUNDLE), kRate, kBlock, error);
        ASSERT_NE(plugin, nullptr) << error;
        plugin->setPlayHead(&head);
        plugin->prepareToPlay(kRate, kBlock);
        // Added only after loading and preparing, so whatever the parameters report during those
        // steps stays out of the log.
        for (auto* p : plugin->getParameters())
            p->addListener(&recorder);
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even when an assertion in SetUp has failed, so there may be no
        // plug-in to take down.
        if (plugin == nullptr)
            return;
        for (auto* p : plugin->getParameters())
            p->removeListener(&recorder);
        plugin->releaseResources();
        plugin.reset();
    }

    /** Plays blocks in about real time until done() or timeoutMs. */
    bool PlayUntil(const std::function<bool()>& done, double timeoutMs, const std::function<void()>& perBlock = {})
    {
        // The calling thread acts as the audio thread and runs no message loop here. The deadline
        // is taken from the clock, not from the samples played, because the gestures under test
        // end by a timer.
        juce::AudioBuffer<float> audio(2, kBlock);
        juce::MidiBuffer midi;
        const double end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
        while (juce::Time::getMillisecondCounterHiRes() < end)
        {
            // Runs before the block is processed, so a tempo it sets on the play head already
            // applies to this block.
            if (perBlock)
                perBlock();
            // processBlock writes its output into the same buffer, so the input has to be silenced
            // again for each block.
            audio.clear();
            plugin->processBlock(audio, midi);
            head.samplePosition += kBlock;
            if (done())
                return true;
            juce::Thread::sleep(2);
        }
        // One last look, for an event that came during the final sleep.
        return done();
    }

    bool Contains(const HostEvent& e)
    {
        // A copy, since the plug-in's message thread may add events while this thread searches.
        // Both iterators must come from that one copy.
        const auto events = recorder.Copy();
        return std::find(events.begin(), events.end(), e) != events.end();
    }

    /** The audio thread is this one; everything must come from the plug-in's one message thread. */
    void ExpectAllOnThePluginMessageThread()
    {
        // An empty log passes, so callers first check that the events they expect have come.
        const auto events = recorder.Copy();
        const auto audioThread = std::this_thread::get_id();
        for (const auto& e : events)
        {
            EXPECT_NE(e.thread, audioThread) << e;
            EXPECT_EQ(e.thread, events.front().thread) << e;
        }
    }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // plug-in goes before the recorder and the play head it points to, and JUCE itself goes last.
    juce::ScopedJuceInitialiser_GUI juce;
    vornax::host::TransportPlayHead head;
    ParameterRecorder recorder;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
};
} // namespace

TEST_F(HostGestures, TempoFollowPostsTheTempoAndEndsItsGestureAfterAboutOneAndAHalfSeconds)
{
    head.bpm = 128.0;
    ASSERT_TRUE(PlayUntil(
        [&]
        {
            return Contains(End(kInternalBpm));
        },
        kTempoGestureMs + vornax::test::kPatientMs));
    const auto events = recorder.Copy();
    const std::vector<HostEvent> expected = {Begin(kInternalBpm), Value(kInternalBpm, BpmValue(12800)),
                                             End(kInternalBpm)};
    // Stops the test on a mismatch, because the lines below index the first and third events.
    ASSERT_EQ(events, expected);
    const double held = events[2].timeMs - events[0].timeMs;
    EXPECT_GE(held, kTempoGestureMs - vornax::test::kTimerEarlyMs);
    EXPECT_NEAR(plugin->getParameters()[kInternalBpm]->getValue(), BpmValue(12800), 1.0e-6f);
    ExpectAllOnThePluginMessageThread();
}

TEST_F(HostGestures, SlowHostTempoPostsTheMinimumAndSwitchesAutoOffFirst)
{
    // Below the 40 BPM minimum: unclamped, 3,000 would give a host value of -1,000 / 95,999. The
    // expected tempo value is 0 instead, and the two gestures overlap, with Auto's beginning and
    // ending first.
    head.bpm = 30.0;
    ASSERT_TRUE(PlayUntil(
        [&]
        {
            return Contains(End(kInternalBpm));
        },
        kTempoGestureMs + vornax::test::kPatientMs));
    const std::vector<HostEvent> expected = {Begin(kAuto),        Value(kAuto, 0.0f),
                                             Begin(kInternalBpm), Value(kInternalBpm, 0.0f),
                                             End(kAuto),          End(kInternalBpm)};
    EXPECT_EQ(recorder.Copy(), expected);
    EXPECT_EQ(plugin->getParameters()[kAuto]->getValue(), 0.0f);
    ExpectAllOnThePluginMessageThread();
}

TEST_F(HostGestures, RandomTempoChangesKeepGesturesBalanced)
{
    std::mt19937 random(7);
    // Reaches past both ends of the 40 to 999.99 BPM range, so the limits are exercised too.
    std::uniform_real_distribution<double> tempo(20.0, 1100.0);
    int block = 0;
    // The condition is never met, so this plays for the full three seconds and its result says
    // nothing.
    PlayUntil(
        []
        {
            return false;
        },
        3000.0,
        [&]
        {
            head.bpm = tempo(random);
            if (++block % 40 == 0)
                plugin->getParameters()[kAuto]->setValue(1.0f); // the host switches Auto back on
        });
    // A last tempo, followed with Auto on; then every gesture ends by its timer.
    plugin->getParameters()[kAuto]->setValue(1.0f);
    head.bpm = 120.0;
    EXPECT_TRUE(PlayUntil(
        [&]
        {
            // Balance alone is not enough: the log may already be balanced before the last tempo
            // has been posted. 120 BPM is 8,000 / 95,999.
            return Contains(Value(kInternalBpm, BpmValue(12000))) && vornax::test::GesturesBalanced(recorder.Copy());
        },
        kTempoGestureMs + vornax::test::kPatientMs));
    const auto events = recorder.Copy();
    // Keeps the balance check from passing on a log in which hardly anything happened.
    EXPECT_GT(events.size(), 10u);
    EXPECT_TRUE(vornax::test::GesturesBalanced(events));
    ExpectAllOnThePluginMessageThread();
}
