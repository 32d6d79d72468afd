/*
 * Simulates the USB layer in memory: a bus maps paths to units, its backends open units as
 * devices, and a device passes reads and writes straight to its unit. A write may queue its answer
 * within the same call, and a later Read collects it. A backend shares ownership of the bus and a
 * device that of its unit, so an open device outlives an unplug and then sees failures. Nothing
 * here runs by itself; ManualRunLoop performs its sources only when Turn is called.
 */
#include "FakeHid.h"

#include "hid/HidReport.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace vornax::platform
{
namespace
{
class FakeHidDevice : public HidDevice
{
public:
    explicit FakeHidDevice(std::shared_ptr<FakeHidUnit> u) : unit(std::move(u)) {}
    HidReadResult ReadReport(unsigned char* buffer, std::size_t capacity) override
    {
        return unit->Read(buffer, capacity);
    }
    bool WriteReport(const unsigned char* data, std::size_t length) override { return unit->Write(data, length); }

private:
    std::shared_ptr<FakeHidUnit> unit;
};

class FakeHidBackend : public HidBackend
{
public:
    explicit FakeHidBackend(std::shared_ptr<FakeHidBus> b) : bus(std::move(b)) {}
    std::vector<HidDeviceInfo> Enumerate() override { return bus->Enumerate(); }
    std::unique_ptr<HidDevice> Open(const std::string& path) override
    {
        auto unit = bus->Find(path);
        // A refused or unknown path returns before NoteOpened, so OpenCount counts successful
        // opens only.
        if (unit == nullptr || bus->IsOpenRefused(path))
            return nullptr;
        unit->NoteOpened();
        return std::make_unique<FakeHidDevice>(unit);
    }

private:
    std::shared_ptr<FakeHidBus> bus;
};
} // namespace

FakeHidUnit::FakeHidUnit(std::string path, std::uint16_t vendorId, std::uint16_t productId)
    : info{std::move(path), vendorId, productId}
{
}

HidReadResult FakeHidUnit::Read(unsigned char* buffer, std::size_t capacity)
{
    // Checked before the queue, so reports still waiting are not delivered once the unit is gone.
    if (!present)
        return {HidReadResult::Status::Failed, 0};
    if (input.empty())
        return {HidReadResult::Status::Empty, 0};
    const Report r = std::move(input.front());
    input.pop_front();
    // Copies at most capacity bytes but returns the report's own size: a 70-byte report read into
    // 64 bytes fills the buffer, returns 70 and loses the rest. An injected empty report skips the
    // copy and comes back as Report with length 0, not as Empty.
    if (!r.empty())
        std::memcpy(buffer, r.data(), std::min(capacity, r.size()));
    return {HidReadResult::Status::Report, r.size()};
}

bool FakeHidUnit::Write(const unsigned char* data, std::size_t length)
{
    if (!present)
        return false;
    // As the real backend: the write is taken at once and done later, so a refusal shows as
    // the failure of the next send.
    const bool earlierRefused = std::exchange(writeRefused, false);
    if (refuseWrites)
        writeRefused = true;
    else
    {
        outputs.emplace_back(data, data + length);
        // The reference into outputs stays valid because answering adds to input or held, not to
        // outputs.
        AnswerRequest(outputs.back());
    }
    return !earlierRefused;
}

void FakeHidUnit::AnswerRequest(const Report& request)
{
    // The size check also covers the fixed offsets read below. Requests of a type other than
    // colour or link, such as the keep-alive, are recorded but get no answer.
    if (request.size() < HidReport::kSize || request[0] != HidReport::kRequest)
        return;
    Report answer(HidReport::kSize, 0);
    answer[0] = HidReport::kResponse;
    answer[HidReport::kTypeByte] = request[HidReport::kTypeByte];
    if (request[HidReport::kTypeByte] == HidReport::kColourType)
    {
        answer[HidReport::kCodeByte] = 1;
        answer[HidReport::kDataByte] = colourValue;
        Deliver(colourAnswer, answer);
    }
    else if (request[HidReport::kTypeByte] == HidReport::kLinkType)
    {
        answer[HidReport::kCodeByte] = static_cast<unsigned char>(HidReport::kIdentifierLength);
        // The identifier is echoed, so a caller can match the answer to the instance that asked.
        std::copy_n(request.begin() + HidReport::kDataByte, HidReport::kIdentifierLength,
                    answer.begin() + HidReport::kDataByte);
        Deliver(linkAnswer, answer);
    }
}

void FakeHidUnit::Deliver(Answer a, const Report& answer)
{
    switch (a)
    {
        case Answer::Ignore: break;
        case Answer::Once: input.push_back(answer); break;
        case Answer::Twice:
            input.push_back(answer);
            input.push_back(answer);
            break;
        case Answer::Hold: held.push_back(answer); break;
    }
}

void FakeHidUnit::ReleaseHeldAnswers()
{
    // Held answers join the end of the queue in the order they were made, behind reports already
    // waiting.
    for (auto& r : held)
        input.push_back(std::move(r));
    held.clear();
}

std::shared_ptr<FakeHidUnit> FakeHidBus::Plug(const std::string& path, std::uint16_t vendorId, std::uint16_t productId)
{
    // Marks the old unit absent, so devices still open on it start to fail; overwriting the map
    // entry alone would leave them working.
    Unplug(path);
    auto unit = std::make_shared<FakeHidUnit>(path, vendorId, productId);
    units[path] = unit;
    return unit;
}

void FakeHidBus::Unplug(const std::string& path)
{
    auto it = units.find(path);
    if (it == units.end())
        return;
    it->second->SetPresent(false);
    units.erase(it);
}

// Kept by path, apart from the units: it can be set before Plug, survives a replug and leaves
// devices already open alone.
void FakeHidBus::SetOpenRefused(const std::string& path, bool refused) { openRefused[path] = refused; }

// shared_from_this needs the bus to be owned by a shared_ptr; on a bus without one it throws.
std::unique_ptr<HidBackend> FakeHidBus::MakeBackend() { return std::make_unique<FakeHidBackend>(shared_from_this()); }

std::vector<HidDeviceInfo> FakeHidBus::Enumerate() const
{
    std::vector<HidDeviceInfo> list;
    // Listed in path order, including units that refuse to be opened.
    for (auto& [path, unit] : units)
        list.push_back(unit->Info());
    return list;
}

std::shared_ptr<FakeHidUnit> FakeHidBus::Find(const std::string& path) const
{
    auto it = units.find(path);
    return it == units.end() ? nullptr : it->second;
}

bool FakeHidBus::IsOpenRefused(const std::string& path) const
{
    auto it = openRefused.find(path);
    return it != openRefused.end() && it->second;
}

void ManualRunLoop::AddSource(RunLoopSource& source)
{
    // Adding a source twice keeps one entry, so it is performed once per turn. The pointers are
    // not owned: a source must be removed before it is destroyed.
    if (std::find(sources.begin(), sources.end(), &source) == sources.end())
        sources.push_back(&source);
}

void ManualRunLoop::RemoveSource(RunLoopSource& source)
{
    sources.erase(std::remove(sources.begin(), sources.end(), &source), sources.end());
}

void ManualRunLoop::Turn(int turns)
{
    for (int t = 0; t < turns; ++t)
    {
        // Sources may add or remove others while they run. The copy keeps the iteration valid, the
        // lookup skips a source removed earlier in the same turn, and one added now first runs in
        // the next turn.
        const auto snapshot = sources;
        for (auto* s : snapshot)
            if (std::find(sources.begin(), sources.end(), s) != sources.end())
                s->Perform();
    }
}
} // namespace vornax::platform
