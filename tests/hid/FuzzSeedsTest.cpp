// The seeds of the unit-report fuzzer are real performances on the unit: this test makes them,
// plays each through a linked instance, and checks that the committed seeds are these.

#include "../fuzz/HidReportFuzzInput.h"
#include "LinkedInstance.h"

#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace
{
using vornax::fuzz::AddChunk;
using Bytes = std::vector<std::uint8_t>;

/** A state report with the given controls held. */
Bytes State(std::initializer_list<std::pair<int, int>> held)
{
    // Control numbers are used directly as byte offsets, so a control left out of the list stays
    // 0, which means released.
    Bytes r(64, 0);
    r[0] = 0x10;
    for (auto [n, v] : held)
        r[static_cast<size_t>(n)] = static_cast<std::uint8_t>(v);
    return r;
}

std::map<std::string, Bytes> Seeds()
{
    std::map<std::string, Bytes> seeds;
    Bytes play{3}; // linked
    // Each entry is a full snapshot, not a change: the shift must be repeated in the second and
    // third shift reports to stay held while the snare and then the volume button join it. An
    // empty state lets go of everything.
    for (const auto& r :
         {State({}), State({{CTRL_SCN_ECHO, 1}}), State({{CTRL_SCN_KNOB_ROT, 128}}), State({{CTRL_KICK, 1}}), State({}),
          State({{CTRL_CUSTOM_SHIFT, 1}}), State({{CTRL_CUSTOM_SHIFT, 1}, {CTRL_SNARE, 1}}),
          State({{CTRL_CUSTOM_SHIFT, 1}, {CTRL_SNARE, 1}, {CTRL_COMM_OSC_VOL_PLUS, 1}}), State({}),
          State({{CTRL_RLS_FX_ON, 1}}), State({{CTRL_RLS_FX_ON, 1}, {CTRL_MOD, 1}}), State({})})
        AddChunk(play, vornax::fuzz::kState, r);
    seeds["performance.bin"] = play;

    Bytes answers{2}; // waiting for the link
    AddChunk(answers, vornax::fuzz::kResponse, Bytes{0x18, 0, 0, 2, 1, 1});
    // 5 header bytes plus 32 data bytes make 37, which agrees with the 32 stored in byte 4. The
    // next chunk drops the last byte, so its 36 bytes fall one short of the length it announces.
    Bytes echo(37, 0x41);
    echo[0] = 0x18;
    echo[1] = echo[2] = 0;
    echo[3] = 3;
    echo[4] = 32;
    AddChunk(answers, vornax::fuzz::kResponse, echo);
    AddChunk(answers, vornax::fuzz::kResponse, Bytes(echo.begin(), echo.begin() + 36));
    AddChunk(answers, vornax::fuzz::kRaw, Bytes{0xF0});
    seeds["answers.bin"] = answers;

    Bytes lengths{3};
    const Bytes decimal = State({{CTRL_TAP, 1}, {CTRL_AUTO, 1}});
    // Cuts the same report to 0, 4, 8 and so on up to 64 bytes, 17 chunks in all, to cover
    // truncated and empty state reports.
    for (std::size_t n = 0; n <= 64; n += 4)
        AddChunk(lengths, vornax::fuzz::kState, Bytes(decimal.begin(), decimal.begin() + static_cast<long>(n)));
    seeds["lengths.bin"] = lengths;

    // Unplugged while playing, plugged again, plug-and-play off and on, the link button.
    Bytes connection{2};
    AddChunk(connection, vornax::fuzz::kState, State({{CTRL_ROLL, 1}}));
    // The event is carried by the chunk's length, not its content: event 2 is two zero bytes and
    // event 0 an empty chunk.
    for (int event : {0, 1, 2, 2, 3, 3})
        AddChunk(connection, vornax::fuzz::kConnection, Bytes(static_cast<std::size_t>(event), 0));
    AddChunk(connection, vornax::fuzz::kState, State({{CTRL_ROLL, 1}, {CTRL_SCN_ECHO, 1}}));
    seeds["connection.bin"] = connection;
    return seeds;
}

TEST(FuzzSeeds, AreRealPerformancesAndMatchTheCommittedOnes)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File out(VORNAX_TEST_FUZZ_SEED_OUT);
    out.createDirectory();
    for (const auto& [name, bytes] : Seeds())
    {
        // Each seed plays without fault through an instance.
        LinkContext context;
        // The link is not initialised here, so the link state comes from the seed's own bytes
        // through the first callback below.
        LinkedInstance a(context, false);
        vornax::fuzz::ForEachReport(
            bytes.data(), bytes.size(),
            [&](int state)
            {
                a.Model().SetInternalParamInt(INTERNAL_PARAM_LINK, state, false);
            },
            [&](const unsigned char* report, std::size_t length)
            {
                a.Model().NotifyHidHostInData(report, length);
            });
        a.Deliver();

        // Written before the comparison, so a failing run still leaves the new seed ready to copy.
        // The stream is a temporary and closes at the end of the statement.
        std::ofstream(out.getChildFile(name).getFullPathName().toStdString(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // A missing committed file reads as no bytes and so fails the comparison below, just as an
        // outdated one does.
        std::ifstream committed(std::string(VORNAX_TEST_FUZZ_CORPUS) + "/" + name, std::ios::binary);
        const Bytes stored{std::istreambuf_iterator<char>(committed), std::istreambuf_iterator<char>()};
        EXPECT_EQ(stored, bytes) << name << ": copy the seeds from " << out.getFullPathName()
                                 << " to tests/fuzz/corpus/hid_report";
    }
}
} // namespace
