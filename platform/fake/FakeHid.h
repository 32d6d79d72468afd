#pragma once

#include "platform/hid/HidBackend.h"
#include "platform/hid/RunLoop.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vornax::platform
{
using Report = std::vector<unsigned char>;

/**
    A simulated unit for tests: input reports are injected, every output report is recorded byte
    for byte, and requests are answered by a script as the real unit would answer them.
*/
class FakeHidUnit
{
public:
    enum class Answer
    {
        Ignore, // never answers
        Once,   // answers each request at once
        Twice,  // answers each request twice
        Hold    // keeps the answers until ReleaseHeldAnswers (a late answer)
    };

    FakeHidUnit(std::string path, std::uint16_t vendorId, std::uint16_t productId);

    const HidDeviceInfo& Info() const { return info; }
    void InjectReport(Report report) { input.push_back(std::move(report)); }
    const std::vector<Report>& OutputReports() const { return outputs; }
    void ClearOutputReports() { outputs.clear(); }
    void SetColourAnswer(Answer a, unsigned char colour)
    {
        colourAnswer = a;
        colourValue = colour;
    }
    void SetLinkAnswer(Answer a) { linkAnswer = a; }
    void ReleaseHeldAnswers();
    /** Output reports refused from now on (a unit that stopped taking them); each refusal is
        seen by the send after it. */
    void SetRefuseWrites(bool refuse) { refuseWrites = refuse; }
    bool IsPresent() const { return present; }
    int OpenCount() const { return opens; }

    // Used by the fake backend.
    void SetPresent(bool p) { present = p; }
    void NoteOpened() { ++opens; }
    HidReadResult Read(unsigned char* buffer, std::size_t capacity);
    bool Write(const unsigned char* data, std::size_t length);

private:
    void AnswerRequest(const Report& request);
    void Deliver(Answer a, const Report& answer);

    HidDeviceInfo info;
    bool present = true;
    bool refuseWrites = false;
    bool writeRefused = false;
    int opens = 0;
    std::deque<Report> input;
    std::vector<Report> outputs;
    std::vector<Report> held;
    Answer colourAnswer = Answer::Ignore;
    unsigned char colourValue = 0;
    Answer linkAnswer = Answer::Ignore;
};

/** The simulated USB bus; MakeBackend gives backends that see its units. */
class FakeHidBus : public std::enable_shared_from_this<FakeHidBus>
{
public:
    /** A device at path; a device already there is replaced (another device took the node). */
    std::shared_ptr<FakeHidUnit> Plug(const std::string& path, std::uint16_t vendorId, std::uint16_t productId);
    void Unplug(const std::string& path);
    /** A present device that refuses to be opened (no permission). */
    void SetOpenRefused(const std::string& path, bool refused);
    std::unique_ptr<HidBackend> MakeBackend();

    std::vector<HidDeviceInfo> Enumerate() const;
    std::shared_ptr<FakeHidUnit> Find(const std::string& path) const;
    bool IsOpenRefused(const std::string& path) const;

private:
    std::map<std::string, std::shared_ptr<FakeHidUnit>> units;
    std::map<std::string, bool> openRefused;
};

/** A run loop that a test turns by hand. */
class ManualRunLoop : public RunLoop
{
public:
    void AddSource(RunLoopSource& source) override;
    void RemoveSource(RunLoopSource& source) override;
    void Turn(int turns = 1);
    std::size_t SourceCount() const { return sources.size(); }

private:
    std::vector<RunLoopSource*> sources;
};
} // namespace vornax::platform
