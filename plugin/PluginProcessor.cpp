/*
 * Moves host audio through an engine that works at one fixed rate in small frames, and keeps that
 * engine supplied with tempo, transport and parameter words. processBlock reads the play head
 * once, then sends each chunk through BeforeSRC, DSPProcess, AfterSRC and CopySampleAfterSRC.
 * DSPProcess runs RunFrame for each full input FIFO, and the engine is given this object as the
 * source of its command block. Rhythm results go into the parameter model's words first, and
 * CommandWrite then copies those words into the block. prepareToPlay must run before audio is
 * processed, because it sets up the converters and sizes the scratch buffers.
 */
#include "PluginProcessor.h"

#include "HostParameter.h"
#include "gui/PluginEditor.h"

#include <algorithm>
#include <cmath>

namespace
{
// Stands in for the block size when the host announces zero or less, so that maxChunk stays
// positive and the loop in processBlock advances.
constexpr int kUnknownBlockSize = 4096;
// Extra samples in each scratch vector beyond the largest output expected for one chunk.
constexpr int kScratchMargin = 64;
constexpr int kMaxEngineWord = vornax::kCommandWordCount;
constexpr int kFirstRhythmKey = 1;
constexpr int kLastRhythmKey = RhythmBase::kRhythmKeyCount;
constexpr unsigned short kDefaultLoopBeats = 4;
constexpr unsigned short kLongLoopBeats = 8;
constexpr int kOverdubRecord = 1;
constexpr int kOverdubPlay = 2;

// Far beyond any tempo the model accepts, and small enough that the count fits an int.
constexpr double kLargestTrackedBpm = 1.0e6;

int RoundedCentiBpm(double bpm) { return static_cast<int>(std::min(bpm, kLargestTrackedBpm) * 100.0 + 0.5); }
} // namespace

PluginProcessor::PluginProcessor()
    : juce::AudioPluginInstance(BusesProperties()
                                    .withInput("Input", juce::AudioChannelSet::stereo(), true)
                                    .withOutput("Output", juce::AudioChannelSet::stereo(), true))
{
    srcInL = std::make_unique<C_src>();
    srcOutL = std::make_unique<C_src>();
    srcInR = std::make_unique<C_src>();
    srcOutR = std::make_unique<C_src>();
    dsp = std::make_unique<PluginDSP>();
    dsp->InitBuffer();
    // The clock comes first because the model, the sequencer and the driver are all handed it; the
    // driver also needs the sequencer and so comes last.
    beatManager = std::make_unique<BeatManager>();
    paramManager.SetBeatManagerPointer(beatManager.get());
    rhythmManager = std::make_unique<RhythmManager>(beatManager.get());
    rhythmManager->InitializeBeatOverDub();
    rhythmManager->InitializeBeatOverDubBeatLength(kDefaultLoopBeats);
    rhythmDriver = std::make_unique<RhythmDriver>(*beatManager, *rhythmManager);

    // Added in enum order, so a parameter's position in the host's list is also its
    // HostParamIndex_t.
    for (int i = 0; i < HOST_PARAM_NONE; ++i)
        addHostedParameter(std::make_unique<HostParameter>(*this, static_cast<HostParamIndex_t>(i)));

    // Done last: the methods the model calls on this object use rhythmManager without a null
    // check, so it must exist by now.
    paramManager.SetAudioProcessor(this);
}

PluginProcessor::~PluginProcessor()
{
    // The host parameters belong to the base class and still exist here, so open gestures can be
    // closed on them.
    paramManager.EndAllOpenGestures();
    // paramManager is a member and outlives this body, so it must let go of the clock before the
    // clock is destroyed.
    paramManager.SetNullPointerForBeatManager();
    rhythmDriver.reset();
    beatManager.reset();
    rhythmManager.reset();
    dsp.reset();
    srcInL.reset();
    srcOutL.reset();
    srcInR.reset();
    srcOutR.reset();
}

// Input and output must match, since processing writes back into the buffer it reads. A layout
// with both buses disabled passes the first test but is refused by the second, being neither mono
// nor stereo.
bool PluginProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    if (in != out)
        return false;
    return in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo();
}

juce::AudioProcessorEditor* PluginProcessor::createEditor() { return new PluginEditor(this, &paramManager); }

// ---------------------------------------------------------------------------------------------
// Parameters

const juce::String PluginProcessor::getParameterName(int index)
{
    return paramManager.GetHostParamName(static_cast<HostParamIndex_t>(index));
}

float PluginProcessor::getParameter(int index)
{
    return paramManager.GetHostParamFloat(static_cast<HostParamIndex_t>(index));
}

const juce::String PluginProcessor::getParameterText(int index)
{
    return paramManager.GetHostParamText(static_cast<HostParamIndex_t>(index));
}

void PluginProcessor::setParameter(int index, float newValue)
{
    paramManager.SetHostParamFloat(static_cast<HostParamIndex_t>(index), newValue);
}

juce::String PluginProcessor::GetParameterTextForValue(int index, float value) const
{
    // Goes through the integer scale because the text is made from integers. The parameter itself
    // is not changed.
    const auto& element = paramManager.GetHostParamElement(static_cast<HostParamIndex_t>(index));
    return element.GetParamTextFor(element.ConvertHostToIntScaling(value));
}

float PluginProcessor::GetParameterValueForText(int index, const juce::String& text) const
{
    const auto& element = paramManager.GetHostParamElement(static_cast<HostParamIndex_t>(index));
    const auto trimmed = text.trim();
    // A button accepts only "ON", in upper or lower case; other text, "1" included, gives off.
    const bool isButton =
        element.GetParamType() == PARAM_TYPE_BUTTON || element.GetParamType() == PARAM_TYPE_BUTTON_UNSAVED;
    if (isButton)
        return trimmed.equalsIgnoreCase("ON") ? 1.0f : 0.0f;
    // The smallest value that shows at least the percent typed, so a text shown by the host reads
    // back as itself: 75% of 0..255 is 191.25, and 191 would show "74%".
    const double percent = juce::jlimit(0.0, 100.0, trimmed.upToFirstOccurrenceOf("%", false, false).getDoubleValue());
    const int min = element.GetMinParamInt();
    const int max = element.GetMaxParamInt();
    int v = min + static_cast<int>(std::floor(percent / 100.0 * (max - min)));
    // Continues the example above: the floor gives 191, which shows 74, so one step leads to 192,
    // which shows 75. Only whole percents are compared, so a typed 12.5 stops at the first value
    // showing 12 or more. The test against max ends the search at the top of the range.
    while (v < max && element.GetParamTextFor(v).getIntValue() < static_cast<int>(percent))
        ++v;
    return element.ConvertIntToHostScaling(v);
}

// ---------------------------------------------------------------------------------------------
// State

void PluginProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    destData.reset();
    paramManager.GetAllParamState(destData);
}

void PluginProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    // The changes of a restore reach the engine as a restore until the next audio block.
    const ParamManager::ScopedRestore restore(paramManager);
    // Null or empty data leaves the parameters as they are.
    if (data != nullptr && sizeInBytes > 0)
        paramManager.SetAllParamState(juce::MemoryBlock(data, static_cast<size_t>(sizeInBytes)));
}

// ---------------------------------------------------------------------------------------------
// Description

void PluginProcessor::fillInPluginDescription(juce::PluginDescription& d) const
{
    if (wrapperType == wrapperType_VST3)
        d.pluginFormatName = "VST3";
    else if (wrapperType == wrapperType_LV2)
        d.pluginFormatName = "LV2";
    else
    {
        // In a macOS bundle the binary lies in Name.component/Contents/MacOS, so three steps up
        // reach the folder whose extension tells the format. If no extension matches,
        // pluginFormatName keeps the value the caller passed in.
        const auto bundle = juce::File::getSpecialLocation(juce::File::currentExecutableFile)
                                .getParentDirectory()
                                .getParentDirectory()
                                .getParentDirectory();
        const auto extension = bundle.getFileExtension();
        if (extension == ".component")
            d.pluginFormatName = "AudioUnit";
        else if (extension == ".dll" || extension == ".vst")
            d.pluginFormatName = "VST";
        else if (extension == ".dpm")
            d.pluginFormatName = "RTAS";
    }

    d.descriptiveName = "VORNAX Plug-in";
    d.hasSharedContainer = false;
    d.isInstrument = false;
    d.manufacturerName = "Brindle Corporation";
    d.name = "VORNAX Plug-in";
    // Fixed at the widest supported layout, also while the host runs the plug-in in mono.
    d.numInputChannels = 2;
    d.numOutputChannels = 2;
    d.deprecatedUid = 0x62673367;
    d.uniqueId = 0x62673367;
    d.version = "1.1.0";
}

// ---------------------------------------------------------------------------------------------
// Lifecycle

void PluginProcessor::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const int r = static_cast<int>(sampleRate);
    // hostRate starts at 0, so the first call sets up the converters. Later calls at the same
    // whole-number rate keep them and the earlier convertersValid result.
    if (r != hostRate)
    {
        hostRate = r;
        // Each result gets its own variable so that all four converters are initialised even if an
        // early one fails; chaining the calls with && would skip the rest.
        const bool inL = srcInL->Init(r, kEngineRate, kConverterCutoff) == 1;
        const bool outL = srcOutL->Init(kEngineRate, r, kConverterCutoff) == 1;
        const bool inR = srcInR->Init(r, kEngineRate, kConverterCutoff) == 1;
        const bool outR = srcOutR->Init(kEngineRate, r, kConverterCutoff) == 1;
        convertersValid = inL && outL && inR && outR;
    }
    // Must follow the converter setup, because the sizes come from the converters' own limits.
    AllocateScratch(maximumExpectedSamplesPerBlock > 0 ? maximumExpectedSamplesPerBlock : kUnknownBlockSize);

    // Samples left from the previous run must not lead the new one. The frame FIFOs and the
    // priming state are reset in releaseResources, not here.
    std::fill(std::begin(carryL), std::end(carryL), 0.0f);
    std::fill(std::begin(carryR), std::end(carryR), 0.0f);
    carryCount = 0;
    srcInL->Clear();
    srcOutL->Clear();
    srcInR->Clear();
    srcOutR->Clear();
    meterFrameCounter = 0;
    prepared = true;
    // Lifts the suspension set by releaseResources; without this processBlock would keep returning
    // early.
    suspendProcessing(false);
}

void PluginProcessor::AllocateScratch(int maximumBlock)
{
    maxChunk = maximumBlock;
    if (!convertersValid)
        return;
    // Sizes follow the signal path: the most engine samples one chunk can give, then the most host
    // samples those can give. At equal rates both are the chunk length, so a maximum block of 512
    // gives vectors of 512 + 64 = 576.
    const int engineSamples = hostRate == kEngineRate ? maxChunk : srcInL->MaxOutputFor(maxChunk);
    const int hostSamples = hostRate == kEngineRate ? engineSamples : srcOutL->MaxOutputFor(engineSamples);
    engineL.assign(static_cast<size_t>(engineSamples + kScratchMargin), 0.0f);
    engineR.assign(engineL.size(), 0.0f);
    hostOutL.assign(static_cast<size_t>(hostSamples + kScratchMargin), 0.0f);
    hostOutR.assign(hostOutL.size(), 0.0f);
}

void PluginProcessor::releaseResources()
{
    // Comes first so that processBlock returns early while the state below is wiped. prepared
    // stays true, so the suspension alone holds processing off until the next prepareToPlay.
    suspendProcessing(true);
    inFill = 0;
    outFill = 0;
    // The next stream builds up its frame of delay again from the start, with the engine bypassed
    // meanwhile.
    primingActive = true;
    primingFrames = 0;
    std::fill(std::begin(inFifoL), std::end(inFifoL), 0.0f);
    std::fill(std::begin(inFifoR), std::end(inFifoR), 0.0f);
    std::fill(std::begin(outFifoL), std::end(outFifoL), 0.0f);
    std::fill(std::begin(outFifoR), std::end(outFifoR), 0.0f);
    std::fill(std::begin(carryL), std::end(carryL), 0.0f);
    std::fill(std::begin(carryR), std::end(carryR), 0.0f);
    carryCount = 0;
    srcInL->Clear();
    srcInR->Clear();
    dsp->InitBuffer();
    dsp->ClearBuffer();
    srcOutL->Clear();
    srcOutR->Clear();
    meterFrameCounter = 0;
}

// ---------------------------------------------------------------------------------------------
// Host block

void PluginProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    // Leaves the buffer exactly as the host passed it.
    if (isSuspended())
        return;

    // Output channels without a matching input may hold leftover data, so they are silenced.
    const int numIn = getTotalNumInputChannels();
    for (int c = numIn; c < buffer.getNumChannels(); ++c)
        buffer.clear(c, 0, buffer.getNumSamples());

    // Unprepared, or at a rate the converters refuse: the audio passes through untouched. A
    // finished restore is still unmarked, or its related corrections would stay off for good.
    if (!CanProcess() || numIn == 0)
    {
        paramManager.ClearRestoringIfIdle();
        return;
    }

    // Read once per host block, so all chunks share one tempo and one position. It also runs for
    // an empty block, which then has no chunks.
    UpdatePlayInfo();
    const int n = buffer.getNumSamples();
    // The scratch vectors hold only maxChunk samples' worth, and a host may send more than it
    // announced. With a maxChunk of 512, a block of 1200 is handled as 512, 512 and 176.
    for (int offset = 0; offset < n; offset += maxChunk)
        ProcessChunk(buffer, offset, std::min(maxChunk, n - offset));
}

void PluginProcessor::ProcessChunk(juce::AudioBuffer<float>& buffer, int offset, int length)
{
    // Three counts are in play: length host samples go in, produced engine samples come out of the
    // input converters, and fresh host samples come back. fresh can differ from length in either
    // direction, and CopySampleAfterSRC evens that out.
    const int produced = BeforeSRC(buffer, offset, length);
    DSPProcess(engineL.data(), engineR.data(), produced);
    const int fresh = AfterSRC(produced);
    CopySampleAfterSRC(buffer, offset, length, fresh);
}

int PluginProcessor::BeforeSRC(const juce::AudioBuffer<float>& buffer, int offset, int length)
{
    const float* inL = buffer.getReadPointer(0, offset);
    // With one input channel the engine gets the same signal on both sides.
    const float* inR = getTotalNumInputChannels() > 1 ? buffer.getReadPointer(1, offset) : inL;
    if (hostRate == kEngineRate)
    {
        std::copy(inL, inL + length, engineL.data());
        std::copy(inR, inR + length, engineR.data());
        return length;
    }
    int producedL = 0;
    int producedR = 0;
    srcInL->Convert(length, inL, engineL.data(), &producedL);
    srcInR->Convert(length, inR, engineR.data(), &producedR);
    // Only the part that both channels have is used, so the engine never reads stale samples on
    // one side.
    return std::min(producedL, producedR);
}

int PluginProcessor::AfterSRC(int produced)
{
    if (hostRate == kEngineRate)
    {
        std::copy(engineL.data(), engineL.data() + produced, hostOutL.data());
        std::copy(engineR.data(), engineR.data() + produced, hostOutR.data());
        return produced;
    }
    int producedL = 0;
    srcOutL->Convert(produced, engineL.data(), hostOutL.data(), &producedL);
    // In mono the right converter is skipped and hostOutR is left as it was; CopySampleAfterSRC
    // does not read it, as the output is mono too.
    if (getTotalNumInputChannels() > 1)
    {
        int producedR = 0;
        srcOutR->Convert(produced, engineR.data(), hostOutR.data(), &producedR);
        producedL = std::min(producedL, producedR);
    }
    return producedL;
}

void PluginProcessor::CopySampleAfterSRC(juce::AudioBuffer<float>& buffer, int offset, int length, int fresh)
{
    // The carry and the fresh samples form one queue; the first `length` of it are written and
    // the rest, at most kCarryCapacity, waits for the next block.
    const bool stereoOut = getTotalNumOutputChannels() > 1 && buffer.getNumChannels() > 1;
    // For example, 5 carried and 510 fresh samples against a length of 512 give 512 written and 3
    // kept. If 508 fresh ones follow, the total is 511, so one sample is filled by repeating.
    // Samples beyond kCarryCapacity are dropped.
    const int total = carryCount + fresh;
    const int written = std::min(length, total);
    const int kept = std::min(total - written, kCarryCapacity);

    auto emit = [&](float* out, const float* carry, float* carryStore, const float* freshSamples, float& last)
    {
        for (int i = 0; i < written; ++i)
            out[i] = i < carryCount ? carry[i] : freshSamples[i - carryCount];
        // carry and carryStore are the same array. The output loop has to read it first, and here
        // q is never below i, so each slot is read before it is overwritten.
        for (int i = 0; i < kept; ++i)
        {
            const int q = written + i;
            carryStore[i] = q < carryCount ? carry[q] : freshSamples[q - carryCount];
        }
        // Kept across calls, so a call that has nothing to write can still hold the previous level
        // instead of jumping to zero.
        if (written > 0)
            last = out[written - 1];
        // Fewer samples than asked for: repeat the last one (from an earlier block if need be).
        std::fill(out + written, out + length, last);
    };

    emit(buffer.getWritePointer(0, offset), carryL, carryL, hostOutL.data(), lastOutL);
    if (stereoOut)
        emit(buffer.getWritePointer(1, offset), carryR, carryR, hostOutR.data(), lastOutR);
    // Set only after both channels are done: emit sees carryCount by reference, and an earlier
    // change would make the right channel read its queue wrongly.
    carryCount = kept;
}

// ---------------------------------------------------------------------------------------------
// 48 kHz frames

void PluginProcessor::DSPProcess(float* left, float* right, int m)
{
    int inPos = 0;
    int outPos = 0;
    // Runs until the input is used up, whether or not as much output was written. Positions that
    // were not drained keep their input, so a first chunk of 16 samples leaves as it came.
    while (inPos < m)
    {
        // Tested at the top of a pass, so the last priming frame is still run as one. Each priming
        // frame takes one sample fewer than it gives, so 32 of them add up to the 32 samples of
        // delay.
        if (primingActive && primingFrames >= kPrimingFrameCount)
            primingActive = false;

        // Input is copied out before output is written because both use the same buffer. After
        // priming the two counts move together: starting just after a frame, a chunk of 20 takes
        // 20 and drains 20. The next takes 12 and drains 12, runs a frame, then takes and drains
        // 8.
        inPos += FillInputFifo(left + inPos, right + inPos, m - inPos);
        outPos += DrainOutputFifo(left + outPos, right + outPos, m - outPos);

        if (inFill == kFrameSize)
        {
            // Overwrites the whole output FIFO, which is why draining comes before it.
            RunFrame();
            inFill = 0;
            outFill = kFrameSize;
        }
    }
}

int PluginProcessor::FillInputFifo(const float* left, const float* right, int available)
{
    // While priming each frame takes one sample fewer and repeats its last one, so the path
    // builds up its one-frame delay over the first frames.
    const int frameInput = primingActive ? kFrameSize - 1 : kFrameSize;
    int count = available;
    // Tested against the full frame size even while priming. With 20 stored and 12 available the
    // frame completes after taking 11, and the last sample waits for the next frame. With 31
    // stored and 1 available, count is 0 and the repeated sample alone completes the frame.
    const bool completes = available + inFill >= kFrameSize;
    if (completes)
        count = frameInput - inFill;

    std::copy(left, left + count, inFifoL + inFill);
    std::copy(right, right + count, inFifoR + inFill);

    if (!completes)
    {
        inFill += count;
        return count;
    }
    if (primingActive)
    {
        inFifoL[kFrameSize - 1] = inFifoL[kFrameSize - 2];
        inFifoR[kFrameSize - 1] = inFifoR[kFrameSize - 2];
        ++primingFrames;
    }
    inFill = kFrameSize;
    return count;
}

int PluginProcessor::DrainOutputFifo(float* left, float* right, int room)
{
    const int count = std::min(room, outFill);
    if (count == 0)
        return 0;
    std::copy(outFifoL, outFifoL + count, left);
    std::copy(outFifoR, outFifoR + count, right);
    // Moves the undrained rest to the front, since both filling and draining start at index 0.
    std::copy(outFifoL + count, outFifoL + outFill, outFifoL);
    std::copy(outFifoR + count, outFifoR + outFill, outFifoR);
    outFill -= count;
    return count;
}

void PluginProcessor::RunFrame()
{
    // Priming frames skip the engine, so they write no commands and do not count towards the
    // meters.
    if (primingActive)
    {
        std::copy(std::begin(inFifoL), std::end(inFifoL), outFifoL);
        std::copy(std::begin(inFifoR), std::end(inFifoR), outFifoR);
        return;
    }

    // Passing this object lets the engine fetch the frame's commands through WriteFrameCommands.
    // Meters advance only for frames that report success.
    if (dsp->ProcessFrame(*this, inFifoL, inFifoR, outFifoL, outFifoR))
        UpdateMeters();
}

void PluginProcessor::WriteFrameCommands(unsigned short* block)
{
    // Must come before CommandWrite, which copies the words and the rhythmFrame values prepared
    // here. The overlay comes last, so its words win.
    CreateRhythmFxCommand();
    CommandWrite(block);
    if (commandOverlay != nullptr)
        commandOverlay->WriteFrameCommands(block);
}

void PluginProcessor::CreateRhythmFxCommand()
{
    RhythmFrameContext context;
    context.bpm = paramManager.GetBpmDependOnAuto();
    context.knobRot = static_cast<unsigned short>(paramManager.GetHostParamInt(HOST_PARAM_RYTM_KNOB_ROT));
    context.knobPush = static_cast<unsigned short>(paramManager.GetHostParamInt(HOST_PARAM_RYTM_KNOB_PUSH));
    context.overdubLampLit = IsOverdubLampLit();
    // Done before the driver runs, so that this frame's lamp comparison already starts from
    // nothing posted.
    if (paramManager.TakeLampsOutdated())
        rhythmDriver->ForgetPostedLamps();
    rhythmDriver->RunFrame(context);
    WriteRhythmCommands(rhythmDriver->GetOutput());
    PostRhythmLamps(rhythmDriver->GetOutput());
    FillRhythmFrame();
}

bool PluginProcessor::IsOverdubLampLit() const
{
    const int overdub = paramManager.GetHostParamInt(HOST_PARAM_OVERDUB);
    const bool releaseHeld =
        paramManager.GetHostParamInt(HOST_PARAM_RLS_ON) == paramManager.GetHostParamMax(HOST_PARAM_RLS_ON);
    // The lamp is lit in record or play unless release is fully on. An armed release keeps it lit
    // for any non-zero overdub value, even while release is held.
    return ((overdub == kOverdubRecord || overdub == kOverdubPlay) && !releaseHeld) ||
           (paramManager.IsRhythmReleaseArmed() && overdub != 0);
}

void PluginProcessor::WriteRhythmCommands(const RhythmCommandOutput& out)
{
    using namespace vornax;
    // These words go only into the model. CommandWrite may still change some of them, zeroing the
    // mix on mute or turning triggers into stops, before the engine gets them.
    paramManager.SetCommandWord(CMD_RHYTHM_AUDIO_FX, out.audioFxType);
    paramManager.SetCommandWord(CMD_TRANS_MIX, out.transMix);
    paramManager.SetCommandWord(CMD_ROLL_COMMAND, out.rollCommand);
    paramManager.SetCommandWord(CMD_ROLL_ARGS, 0);
    paramManager.SetCommandWord(CMD_ROLL_ARGS + 1, 0);
    paramManager.SetCommandWord(CMD_TRANS_GATE_LEVEL, out.transGate);
    // Rewritten every frame, so a stop forced during a release is not left behind.
    for (int v = 0; v < kDrumVoiceCount; ++v)
        paramManager.SetCommandWord(CMD_VOICE_TRIGGER + v, out.voiceTriggers[static_cast<size_t>(v)]);
}

void PluginProcessor::PostRhythmLamps(const RhythmCommandOutput& out)
{
    for (int n = 0; n < out.lampChangeCount; ++n)
    {
        const auto& change = out.lampChanges[static_cast<size_t>(n)];
        // A lamp no editor took (none is open, or its queue was full) is posted again next frame.
        if (paramManager.PostMessageToGui(CTRL_ROLL + change.key, change.lamp, GUI_MSG_ILLUMINATION, kRhythmLampText))
            rhythmDriver->MarkLampPosted(change.key, change.lamp);
    }
    if (out.overdubLamp != 0)
        paramManager.PostMessageToGui(CTRL_OVERDUB, out.overdubLamp, GUI_MSG_ILLUMINATION, kOverdubLampText);
}

void PluginProcessor::FillRhythmFrame()
{
    // The engine's beat word follows the clock itself, not the nudged view of the sequencer.
    rhythmFrame.halfBeat = beatManager->GetDirectBeatFlag(BEAT_INDEX_1_2_BEAT) != 0;
    rhythmFrame.quarterBeat = beatManager->GetDirectBeatFlag(BEAT_INDEX_1_4_BEAT) != 0;
    rhythmFrame.eighthBeat = beatManager->GetDirectBeatFlag(BEAT_INDEX_1_8_BEAT) != 0;
    rhythmFrame.sixteenthBeat = beatManager->GetDirectBeatFlag(BEAT_INDEX_1_16_BEAT) != 0;
    rhythmFrame.releaseRequestCount = rhythmManager->GetReleaseReqCount();
    rhythmFrame.hitLevels = rhythmDriver->GetOutput().hitLevels;
}

void PluginProcessor::PrepareToSetRhythmAfxOscMode(const int* modeState)
{
    // modeState is indexed by key number, so it needs at least kLastRhythmKey + 1 entries; entry 0
    // is not read.
    for (int key = kFirstRhythmKey; key <= kLastRhythmKey; ++key)
        rhythmManager->SetRhythmKeyMode(key, modeState[key]);
}

void PluginProcessor::PrepareToSetOverdubMode(const int* modeState)
{
    rhythmManager->SetRhythmKeyMode(RhythmBase::kOverdubKey, modeState[RhythmBase::kOverdubKey]);
}

void PluginProcessor::ReleaseRhythmKey() { rhythmManager->ReleaseRhythmKey(); }

void PluginProcessor::SetOverdubBeatLength(int overdubBeat)
{
    // A setting of 1 selects 8 beats; any other value selects 4.
    rhythmManager->InitializeBeatOverDubBeatLength(overdubBeat == 1 ? kLongLoopBeats : kDefaultLoopBeats);
}

void PluginProcessor::CommandWrite(unsigned short* dspBlock, const RhythmFrameOutput& rhythm)
{
    using namespace vornax;
    unsigned short ticks = 0;
    // Several beats can fall in the same frame, so their flags are combined into one word.
    ticks |= rhythm.halfBeat ? kBeatTickHalf : 0;
    ticks |= rhythm.quarterBeat ? kBeatTickQuarter : 0;
    ticks |= rhythm.eighthBeat ? kBeatTickEighth : 0;
    ticks |= rhythm.sixteenthBeat ? kBeatTickSixteenth : 0;
    paramManager.SetCommandWord(CMD_BEAT_TICKS, ticks);

    // Replaces the triggers WriteRhythmCommands set earlier in this frame, so a pending release
    // stops all voices whatever the sequencer asked for.
    if (rhythm.releaseRequestCount != 0)
        for (int v = 0; v < kDrumVoiceCount; ++v)
            paramManager.SetCommandWord(CMD_VOICE_TRIGGER + v, kVoiceTriggerStop);

    const bool mute = paramManager.IsRhythmMute();
    // Needs no undo: the mix and the hit levels are written anew each frame, so sound returns once
    // the mute ends.
    if (mute)
        paramManager.SetCommandWord(CMD_TRANS_MIX, 0);
    for (int v = 0; v < kDrumVoiceCount; ++v)
        paramManager.SetCommandWord(CMD_VOICE_HIT_LEVEL + v, mute ? 0 : rhythm.hitLevels[static_cast<size_t>(v)]);

    // The block is marked not ready while its words change and ready only after the last one, so
    // the ready word must be written last. The loop starts at 1 to leave word 0 alone.
    dspBlock[CMD_READY] = kCommandNotReady;
    for (int w = 1; w < kMaxEngineWord; ++w)
        dspBlock[w] = paramManager.GetCommandWord(w);
    // Replaces the value the loop has just copied with the one TakeCommandWord returns.
    dspBlock[CMD_RELEASE_END] = paramManager.TakeCommandWord(CMD_RELEASE_END);
    dspBlock[CMD_READY] = kCommandReady;

    // Tells the model only when the block really carries the value 1, and only after the block is
    // complete.
    if (dspBlock[CMD_RELEASE_END] == 1)
        paramManager.OnReleaseEndHandedOver();
}

void PluginProcessor::UpdateMeters()
{
    // 91 frames of 32 samples at 48 kHz make about 61 ms between updates.
    if (++meterFrameCounter < kMeterPeriodFrames)
        return;

    auto publish = [this](InternalParamIndex_t meter, float value)
    {
        // Rounds to the nearest of 20 steps: 0.5 becomes 10, while 0.02 becomes 0 and is not
        // published. A level below the one already stored is skipped as well, so this code never
        // lowers a meter.
        const int level = static_cast<int>(value * static_cast<float>(kMeterLevels) + 0.5f);
        if (level > 0 && level >= paramManager.GetInternalParamInt(meter))
            paramManager.SetInternalParamInt(meter, level, true);
    };
    publish(INTERNAL_PARAM_INPUT_PEAK_METER, dsp->inputMeter);
    publish(INTERNAL_PARAM_OUTPUT_PEAK_METER, dsp->outputMeter);
    // Cleared so that the next period measures its own peak.
    dsp->inputMeter = 0.0f;
    dsp->outputMeter = 0.0f;
    meterFrameCounter = 0;
}

void PluginProcessor::UpdatePlayInfo()
{
    // The defaults are set first and stay in force when there is no play head or it gives no
    // position.
    double bpm = kDefaultBpm;
    ppqPosition = 0.0;
    bool hasPosition = false;
    isPlaying = false;
    if (auto* head = getPlayHead())
    {
        if (const auto position = head->getPosition())
        {
            bpm = position->getBpm().orFallback(kDefaultBpm);
            // A position that is not finite counts as none, which keeps it away from the beat
            // clock.
            if (const auto ppq = position->getPpqPosition(); ppq.hasValue() && std::isfinite(*ppq))
            {
                ppqPosition = *ppq;
                hasPosition = true;
            }
            isPlaying = position->getIsPlaying();
        }
    }
    // A host that reports no usable tempo is treated like one without a play head.
    if (!std::isfinite(bpm) || bpm <= 0.0)
        bpm = kDefaultBpm;

    const bool autoOn = paramManager.GetHostParamInt(HOST_PARAM_AUTO) == paramManager.GetHostParamMax(HOST_PARAM_AUTO);
    // Jitter below a hundredth is ignored: 120.0 and 120.001 both round to 12000.
    if (RoundedCentiBpm(bpm) != RoundedCentiBpm(hostBpm.load()))
    {
        // Stored with Auto on or off, so GetHostBpm stays current either way.
        hostBpm.store(bpm);
        if (autoOn)
        {
            // The beat words follow the host at once: the post below is dropped when the
            // parameter already holds this tempo.
            paramManager.UpdateBeatWords();
            FollowHostTempo(bpm);
        }
    }

    paramManager.ClearRestoringIfIdle();
    // Without a musical position the clock runs on from where it is.
    if (isPlaying && hasPosition)
        beatManager->SetBaseBeatPlayPosition(ppqPosition, autoOn);
    // Comparing with the previous block reports each start or stop once instead of in every block.
    // The clock has already been set, so a start is handled at the new position.
    if (isPlaying && !wasPlaying)
        paramManager.OnTransportStart();
    else if (!isPlaying && wasPlaying)
        paramManager.OnTransportStop();
    wasPlaying = isPlaying;
}

void PluginProcessor::FollowHostTempo(double bpm)
{
    // In range the tempo is posted as it is; beyond InternalBpm's range it is clamped and the
    // related correction switches Auto off.
    const int min = paramManager.GetHostParamMin(HOST_PARAM_INTERNAL_BPM);
    const int max = paramManager.GetHostParamMax(HOST_PARAM_INTERNAL_BPM);
    // The parameter counts in hundredths, so 128.5 BPM becomes 12850. The limits are checked on
    // the double, before the cast, so a huge tempo cannot overflow the int.
    const double v = bpm * 100.0;
    if (v < min)
        paramManager.RequestTempoPost(min, true);
    else if (v > max)
        paramManager.RequestTempoPost(max, true);
    else
        paramManager.RequestTempoPost(static_cast<int>(v + 0.5), false);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* p = new PluginProcessor();
    // Done here and not in the constructor, so code that builds a PluginProcessor directly has to
    // make this call itself if it needs it. The caller owns the returned object.
    p->GetParamManager().InitHid(true);
    return p;
}
