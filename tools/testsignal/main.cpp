// vornax_testsignal: writes a demo signal (drum-like clicks on every beat and a decaying chord)
// as a 16-bit stereo WAV, so the demo needs no downloaded audio. It is written as it is made, so
// any length fits in memory.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>

namespace
{
constexpr int kDefaultRate = 48000;
constexpr double kDefaultSeconds = 8.0;
// Bytes that follow the RIFF size field before the samples: 4 for "WAVE", 24 for the format chunk
// with its header, 8 for the data chunk's header.
constexpr uint32_t kHeaderBytes = 36;
constexpr uint32_t kBytesPerFrame = 4;
constexpr double kBpm = 120.0;
constexpr double kPi = 3.14159265358979323846;
constexpr double kChord[] = {220.0, 261.63, 329.63}; // A minor
constexpr double kChordSeconds = 2.0;

double Click(double t)
{
    // A short pitch-dropping sine with a fast decay: a kick-like click.
    const double f = 60.0 + 140.0 * std::exp(-t * 40.0);
    // After a beat of 0.5 s the decay is down to exp(-9), about 0.0001, so restarting the click
    // makes no audible jump.
    return std::sin(2.0 * kPi * f * t) * std::exp(-t * 18.0);
}

double Chord(double t)
{
    double s = 0.0;
    for (double f : kChord)
        s += std::sin(2.0 * kPi * f * t) + 0.3 * std::sin(4.0 * kPi * f * t);
    // The three notes with their overtones add up to at most 3 * 1.3 = 3.9, so dividing by 4 keeps
    // the result within -1 to 1.
    return s * std::exp(-t * 1.2) / 4.0;
}

// WAV fields are little-endian, so the low byte goes first whatever the machine's own order.
void Put16(std::ofstream& out, uint16_t v) { out.put(char(v & 0xff)).put(char(v >> 8)); }
void Put32(std::ofstream& out, uint32_t v)
{
    Put16(out, uint16_t(v & 0xffff));
    Put16(out, uint16_t(v >> 16));
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 4)
    {
        std::fprintf(stderr, "usage: vornax_testsignal <out.wav> [sample rate] [seconds]\n");
        return 2;
    }
    // Text that isn't a number gives 0 here and fails the range check below.
    const int rate = argc >= 3 ? std::atoi(argv[2]) : kDefaultRate;
    if (rate < 8000 || rate > 384000)
    {
        std::fprintf(stderr, "vornax_testsignal: sample rate must be 8000..384000\n");
        return 2;
    }
    const double seconds = argc == 4 ? std::atof(argv[3]) : kDefaultSeconds;
    // Keeps the RIFF size, header bytes plus data, within 32 bits: at most 1073741814 frames.
    const double maxFrames = (std::numeric_limits<uint32_t>::max() - kHeaderBytes) / kBytesPerFrame;
    // Written as a negation so that NaN is refused too.
    if (!(seconds > 0.0) || seconds * rate > maxFrames)
    {
        std::fprintf(stderr, "vornax_testsignal: seconds must be above 0 and fit a WAV file\n");
        return 2;
    }
    const auto frames = static_cast<uint32_t>(seconds * rate);

    std::ofstream out(argv[1], std::ios::binary);
    if (!out)
    {
        std::fprintf(stderr, "vornax_testsignal: cannot write %s\n", argv[1]);
        return 1;
    }
    const uint32_t dataBytes = frames * kBytesPerFrame;
    out.write("RIFF", 4);
    // The sizes come before the samples, so the frame count must be final here. One second at
    // 48000 Hz gives 192000 data bytes and 192036 in this field.
    Put32(out, kHeaderBytes + dataBytes);
    out.write("WAVEfmt ", 8);
    Put32(out, 16);
    Put16(out, 1); // PCM
    Put16(out, 2);
    Put32(out, static_cast<uint32_t>(rate));
    Put32(out, static_cast<uint32_t>(rate) * kBytesPerFrame);
    Put16(out, kBytesPerFrame);
    Put16(out, 16);
    out.write("data", 4);
    Put32(out, dataBytes);

    const double beat = 60.0 / kBpm;
    for (uint32_t i = 0; i < frames; ++i)
    {
        const double t = static_cast<double>(i) / rate;
        const double click = Click(std::fmod(t, beat));
        const double left = 0.45 * click + 0.4 * Chord(std::fmod(t, kChordSeconds));
        // The right channel reads the chord 10 ms ahead, which makes the two sides differ.
        const double right = 0.45 * click + 0.4 * Chord(std::fmod(t + 0.01, kChordSeconds));
        // The peak is at most 0.45 + 0.4 = 0.85, so the rounded sample fits 16 bits without
        // clamping.
        Put16(out, static_cast<uint16_t>(static_cast<int16_t>(std::lround(left * 32767.0))));
        Put16(out, static_cast<uint16_t>(static_cast<int16_t>(std::lround(right * 32767.0))));
    }
    return out ? 0 : 1;
}
