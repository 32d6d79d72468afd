// One table of every section against the performance targets. Each row is one way of driving the
// engine; for it the whole plug-in (processBlock, 512-sample blocks of a 1 kHz sine, on a thread
// of its own, timed by that thread's CPU clock) gives its real-time factor at 44.1 and 48 kHz,
// and the engine alone its mean and 99th-percentile time per 32-sample frame.
//
// The plug-in columns always take the sine; the engine columns take each row's own input (silence
// for the idle_silence and silence_after_echo_tail rows, whose first 1500 frames are not timed).
//
// The Scene FX rows come from the dispatch numbers: a number gets its rows once selecting it
// changes the output, so an effect that lands gets measured without touching this file.

#include "EngineScenarios.h"
#include "PluginProcessor.h"
#include "scene/SceneFxTypes.h"

#include <juce_events/juce_events.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using vornax::test::EngineHarness;
using FrameWords = std::function<void(EngineHarness&, long, float*, float*)>;

constexpr int kBlock = 512;
constexpr int kFrame = EngineHarness::kFrame;
constexpr double kPluginSeconds = 20.0; // of audio per plug-in measurement
constexpr int kPluginRuns = 3;          // the best of them counts: the machine may be shared
constexpr long kEngineFrames = 30000;   // 20 s at 48 kHz
constexpr long kWarmFrames = 1500;      // run before timing, so effects and tails are under way
constexpr double kFrameBudgetUs = 1e6 * kFrame / 48000.0;

struct Row
{
    std::string name;
    void (*prepare)(EngineHarness&);
    FrameWords frame;
};

void NoPreparation(EngineHarness&) {}

/** Writes a row's words over the parameter model's block, frame by frame. */
class RowOverlay : public FrameCommandSource
{
public:
    explicit RowOverlay(const Row& r) : row(r) { row.prepare(words); }

    void WriteFrameCommands(unsigned short* block) override
    {
        float in[kFrame];
        row.frame(words, frame++, in, in);
        block[vornax::CMD_READY] = vornax::kCommandNotReady;
        for (int w = 1; w < vornax::kCommandWordCount; ++w)
            block[w] = words.words[static_cast<size_t>(w)];
        block[vornax::CMD_READY] = vornax::kCommandReady;
        words.words[vornax::CMD_BEAT_TICKS] = 0;
    }

private:
    const Row& row;
    EngineHarness words; // only its command words are used
    long frame = 0;
};

double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

/** The whole plug-in's real-time factor for a row at a host rate, processBlock on its own thread. */
double PluginFactor(const Row& row, double rate)
{
    PluginProcessor processor;
    RowOverlay overlay(row);
    processor.prepareToPlay(rate, kBlock);
    processor.SetCommandOverlay(&overlay);
    const long warmBlocks = static_cast<long>(kWarmFrames * kFrame * rate / 48000.0) / kBlock;
    const long blocks = static_cast<long>(kPluginSeconds * rate) / kBlock;
    std::vector<float> sine(static_cast<size_t>((warmBlocks + blocks) * kBlock));
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = static_cast<float>(0.5 * std::sin(2.0 * 3.14159265358979 * 1000.0 * static_cast<double>(i) / rate));
    double factor = 0.0;
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> block(2, kBlock);
            juce::MidiBuffer midi;
            double start = 0.0;
            for (long b = 0; b < warmBlocks + blocks; ++b)
            {
                if (b == warmBlocks)
                    start = ThreadCpuSeconds();
                const float* in = sine.data() + b * kBlock;
                std::copy(in, in + kBlock, block.getWritePointer(0));
                std::transform(in, in + kBlock, block.getWritePointer(1),
                               [](float x)
                               {
                                   return -x;
                               });
                processor.processBlock(block, midi);
            }
            factor = static_cast<double>(blocks * kBlock) / rate / (ThreadCpuSeconds() - start);
        });
    audio.join();
    processor.SetCommandOverlay(nullptr);
    return factor;
}

struct FrameTimes
{
    double meanUs, p99Us;
};

FrameTimes EngineTimes(const Row& row)
{
    vornax::test::ScopedFlushDenormals ftz;
    EngineHarness engine;
    engine.SkipSampleLoad();
    row.prepare(engine);
    float inL[kFrame], inR[kFrame], outL[kFrame], outR[kFrame];
    std::vector<double> us;
    us.reserve(static_cast<size_t>(kEngineFrames));
    for (long f = 0; f < kWarmFrames + kEngineFrames; ++f)
    {
        row.frame(engine, f, inL, inR);
        const auto start = std::chrono::steady_clock::now();
        engine.RunFrame(inL, inR, outL, outR);
        const std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
        if (f >= kWarmFrames)
            us.push_back(elapsed.count());
    }
    double total = 0.0;
    for (double t : us)
        total += t;
    std::sort(us.begin(), us.end());
    return {total / static_cast<double>(us.size()), us[static_cast<size_t>(0.99 * static_cast<double>(us.size() - 1))]};
}

/** A Scene FX number at a knob (or sweeping when knob < 0) and push, a sine at 0.5. */
FrameWords SceneRow(int number, int knob, int push)
{
    return [=](EngineHarness& e, long frame, float* inL, float* inR)
    {
        e.words[vornax::CMD_SCENE_FX] = static_cast<unsigned short>(number);
        e.words[vornax::CMD_SCN_KNOB_PUSH] = static_cast<unsigned short>(push);
        const long phase = frame % 510;
        e.words[vornax::CMD_SCN_KNOB_ROT] = static_cast<unsigned short>(knob >= 0     ? knob
                                                                        : phase < 255 ? phase
                                                                                      : 510 - phase);
        if (frame % 375 == 0)
            e.words[vornax::CMD_BEAT_TICKS] = vornax::kBeatTickHalf;
        for (int i = 0; i < kFrame; ++i)
        {
            inL[i] = 0.5f * std::sin(0.1309f * static_cast<float>(frame * kFrame + i));
            inR[i] = -inL[i];
        }
    };
}

/** True when the dispatch table has an effect for the number. */
bool HasEffect(int number) { return PluginBase::SceneFxDispatchTable()[number - 1].run != nullptr; }

std::vector<Row> Rows()
{
    std::vector<Row> rows;
    const auto& scenarios = vornax::bench::EngineScenarios();
    auto named = [&](const char* name)
    {
        for (const auto& s : scenarios)
            if (std::strcmp(s.name, name) == 0)
                rows.push_back({s.name, s.prepare, s.frame});
    };
    named("idle");
    named("idle_silence");
    named("silence_after_echo_tail");
    for (int n = 1; n <= vornax::kSceneFxDispatchCount; ++n)
    {
        if (!HasEffect(n))
            continue;
        for (int push : {0, 255})
            for (int knob : {4, 255, -1})
                rows.push_back({"scene_" + std::to_string(n) + (knob < 0 ? "_sweep" : "_knob" + std::to_string(knob)) +
                                    "_push" + std::to_string(push),
                                NoPreparation, SceneRow(n, knob, push)});
    }
    for (const char* name : {"release_echo_40bpm_length8_held", "release_vinyl_brake_held", "release_backspin_filling",
                             "drums_every_sixteenth_999bpm", "rhythm_roll_repositions_drums_999bpm",
                             "rhythm_trans_gate_steps_drums_999bpm", "rhythm_add_zone4_push255_drums_999bpm",
                             "rhythm_rev_delay_zone4_push255_drums_999bpm", "rhythm_offset_zone4_push255_drums_999bpm",
                             "add_fx_on", "heaviest_mix"})
        named(name);
    return rows;
}
} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const std::string only = argc > 1 ? argv[1] : "";
    std::printf("| %-46s | %9s | %9s | %9s | %9s | %7s |\n", "row", "x @44.1k", "x @48k", "mean us", "p99 us", "p99 %");
    std::printf("|%s|%s|%s|%s|%s|%s|\n", std::string(48, '-').c_str(), std::string(11, '-').c_str(),
                std::string(11, '-').c_str(), std::string(11, '-').c_str(), std::string(11, '-').c_str(),
                std::string(9, '-').c_str());
    for (const auto& row : Rows())
    {
        if (!only.empty() && row.name.find(only) == std::string::npos)
            continue;
        double at441 = 0.0, at48 = 0.0;
        for (int run = 0; run < kPluginRuns; ++run)
        {
            at441 = std::max(at441, PluginFactor(row, 44100.0));
            at48 = std::max(at48, PluginFactor(row, 48000.0));
        }
        const auto times = EngineTimes(row);
        std::printf("| %-46s | %9.0f | %9.0f | %9.2f | %9.2f | %6.2f%% |\n", row.name.c_str(), at441, at48,
                    times.meanUs, times.p99Us, 100.0 * times.p99Us / kFrameBudgetUs);
        std::fflush(stdout);
    }
    return 0;
}
