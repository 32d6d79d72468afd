#pragma once

#include "C_src.h"
#include "ParamManager.h"
#include "RhythmFrameOutput.h"
#include "core/PluginDSP.h"
#include "rhythm/BeatManager.h"
#include "rhythm/RhythmDriver.h"
#include "rhythm/RhythmManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

/**
    The object the host wrappers create and drive. It converts the host's audio to the engine's
    48 kHz, cuts it into 32-sample stereo frames with one frame of delay, runs the engine once
    per frame in a fixed order and converts the result back. It also follows the host's tempo
    and transport.
*/
class PluginProcessor : public juce::AudioPluginInstance, private FrameCommandSource
{
public:
    static constexpr int kFrameSize = PluginBase::kFrameSize;
    static constexpr int kEngineRate = PluginBase::kEngineRate;
    static constexpr int kPrimingFrameCount = 32;
    static constexpr int kCarryCapacity = 32;
    /** The meters are published once every this many engine frames. */
    static constexpr int kMeterPeriodFrames = 91;
    static constexpr int kMeterLevels = 20;
    static constexpr double kTailSeconds = 30.0;
    static constexpr double kDefaultBpm = 120.0;
    static constexpr float kConverterCutoff = 0.9f;

    PluginProcessor();
    ~PluginProcessor() override;

    const juce::String getName() const override { return "VORNAX Plug-in"; }
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioPluginInstance::processBlock;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    const juce::String getInputChannelName(int channelIndex) const override { return juce::String(channelIndex + 1); }
    const juce::String getOutputChannelName(int channelIndex) const override { return juce::String(channelIndex + 1); }
    bool isInputChannelStereoPair(int) const override { return true; }
    bool isOutputChannelStereoPair(int) const override { return true; }
    bool silenceInProducesSilenceOut() const override { return false; }
    double getTailLengthSeconds() const override { return kTailSeconds; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    // The processor's own parameter operations; the HostParameter objects forward to them.
    int getNumParameters() override { return HOST_PARAM_NONE; }
    const juce::String getParameterName(int index) override;
    float getParameter(int index) override;
    const juce::String getParameterText(int index) override;
    void setParameter(int index, float newValue) override;
    juce::String GetParameterTextForValue(int index, float value) const;
    float GetParameterValueForText(int index, const juce::String& text) const;

    int getNumPrograms() override { return 0; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}

    void getStateInformation(juce::MemoryBlock& destData) override;
    void getCurrentProgramStateInformation(juce::MemoryBlock& destData) override { getStateInformation(destData); }
    void setStateInformation(const void* data, int sizeInBytes) override;
    void setCurrentProgramStateInformation(const void* data, int sizeInBytes) override
    {
        setStateInformation(data, sizeInBytes);
    }

    void fillInPluginDescription(juce::PluginDescription& description) const override;

    /** The last tempo read from the host, in BPM. */
    double GetHostBpm() const { return hostBpm.load(); }
    ParamManager& GetParamManager() { return paramManager; }
    const PluginDSP& GetDsp() const { return *dsp; }
    /** For benchmarks: after the parameter model has written a frame's command block, overlay
        rewrites it (nullptr: none). Set it while no block is being processed. */
    void SetCommandOverlay(FrameCommandSource* overlay) { commandOverlay = overlay; }
    /** The beat clock; the parameter model sets its nudge. */
    BeatManager& GetBeatManager() { return *beatManager; }

    /** Adds the frame's beat and rhythm words to the model's command block and copies it into
        the engine's block, framed by the ready word. */
    void CommandWrite(unsigned short* dspBlock, const RhythmFrameOutput& rhythm);
    void CommandWrite(unsigned short* dspBlock) { CommandWrite(dspBlock, rhythmFrame); }

    /** Gestures of host parameters; any thread. The host is called on the message thread, in
        the order of the calls. Ending with related also ends the parameter's group. */
    void beginParameterChangeGesture(HostParamIndex_t i) { paramManager.RequestGestureBegin(i); }
    void endParameterChangeGesture(HostParamIndex_t i, bool related) { paramManager.RequestGestureEnd(i, related); }

    // What the parameter model hands to the rhythm sequencer; any thread.
    void PrepareToSetRhythmAfxOscMode(const int* modeState);
    void PrepareToSetOverdubMode(const int* modeState);
    void ReleaseRhythmKey();
    void SetOverdubBeatLength(int overdubBeat);
    const RhythmManager& GetRhythmManager() const { return *rhythmManager; }
    const BeatManager& GetBeatManager() const { return *beatManager; }

private:
    bool CanProcess() const { return prepared && convertersValid; }
    void AllocateScratch(int maximumBlock);
    void ProcessChunk(juce::AudioBuffer<float>& buffer, int offset, int length);
    int BeforeSRC(const juce::AudioBuffer<float>& buffer, int offset, int length);
    int AfterSRC(int produced);
    void CopySampleAfterSRC(juce::AudioBuffer<float>& buffer, int offset, int length, int fresh);
    void DSPProcess(float* left, float* right, int m);
    int FillInputFifo(const float* left, const float* right, int available);
    int DrainOutputFifo(float* left, float* right, int room);
    void RunFrame();
    void WriteFrameCommands(unsigned short* block) override;
    void CreateRhythmFxCommand();
    void FillRhythmFrame();
    bool IsOverdubLampLit() const;
    void WriteRhythmCommands(const RhythmCommandOutput& out);
    void PostRhythmLamps(const RhythmCommandOutput& out);
    void UpdateMeters();
    void UpdatePlayInfo();
    void FollowHostTempo(double bpm);

    ParamManager paramManager;

    bool primingActive = true;
    int primingFrames = 0;
    int hostRate = 0;
    bool prepared = false;
    bool convertersValid = false;

    float inFifoL[kFrameSize] = {};
    float inFifoR[kFrameSize] = {};
    float outFifoL[kFrameSize] = {};
    float outFifoR[kFrameSize] = {};
    int inFill = 0;
    int outFill = 0;

    float carryL[kCarryCapacity] = {};
    float carryR[kCarryCapacity] = {};
    int carryCount = 0;
    float lastOutL = 0.0f;
    float lastOutR = 0.0f;

    double ppqPosition = 0.0;
    bool isPlaying = false;
    bool wasPlaying = false;
    std::atomic<double> hostBpm{kDefaultBpm};
    int meterFrameCounter = 0;
    RhythmFrameOutput rhythmFrame;

    std::unique_ptr<C_src> srcInL, srcOutL, srcInR, srcOutR;
    std::unique_ptr<PluginDSP> dsp;
    FrameCommandSource* commandOverlay = nullptr;
    std::unique_ptr<BeatManager> beatManager;
    std::unique_ptr<RhythmManager> rhythmManager;
    std::unique_ptr<RhythmDriver> rhythmDriver;

    // Scratch for one chunk of a host block, sized in prepareToPlay.
    int maxChunk = 0;
    std::vector<float> engineL, engineR, hostOutL, hostOutR;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PluginProcessor)
};
