#pragma once

// A clock for the parameter model that moves only when a test moves it: timers fire, in time
// order, as the test advances the time, and every start is recorded with the thread it came
// from.

#include "ParamManager.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace vornax::test
{
class FakeParamClock : public ParamClock
{
public:
    struct Start
    {
        int timerId;
        int milliseconds;
        std::thread::id thread;
    };

    /** Puts this clock into the model; the model's timers then fire only from Advance and Fire. */
    void Attach(ParamManager& m)
    {
        model = &m;
        m.SetClock(this);
    }

    std::int64_t GetMicroTime() const override
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return now;
    }
    void StartTimer(int timerId, int milliseconds) override
    {
        const std::lock_guard<std::mutex> lock(mutex);
        timers[timerId] = {milliseconds, now + Micros(milliseconds)};
        starts.push_back({timerId, milliseconds, std::this_thread::get_id()});
    }
    void StopTimer(int timerId) override
    {
        const std::lock_guard<std::mutex> lock(mutex);
        timers.erase(timerId);
    }
    bool IsTimerRunning(int timerId) const override
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return timers.count(timerId) != 0;
    }
    int GetTimerInterval(int timerId) const override
    {
        const std::lock_guard<std::mutex> lock(mutex);
        const auto it = timers.find(timerId);
        return it == timers.end() ? 0 : it->second.milliseconds;
    }

    /** Moves the time on, firing every timer that falls due on the way, earliest first. */
    void AdvanceMicros(std::int64_t micros)
    {
        const std::int64_t target = GetMicroTime() + micros;
        for (;;)
        {
            int due = 0;
            {
                const std::lock_guard<std::mutex> lock(mutex);
                std::int64_t earliest = target + 1;
                for (const auto& [id, timer] : timers)
                    if (timer.deadline < earliest)
                        earliest = timer.deadline, due = id;
                if (due == 0)
                    break;
                now = earliest;
                auto& timer = timers[due];
                timer.deadline = now + Micros(timer.milliseconds); // as a running timer re-arms
            }
            model->timerCallback(due);
        }
        const std::lock_guard<std::mutex> lock(mutex);
        now = target;
    }
    void AdvanceMs(int milliseconds) { AdvanceMicros(Micros(milliseconds)); }

    /** Fires a timer now, as if it had fallen due. */
    void Fire(int timerId)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            if (const auto it = timers.find(timerId); it != timers.end())
                it->second.deadline = now + Micros(it->second.milliseconds);
        }
        model->timerCallback(timerId);
    }

    std::vector<Start> TakeStarts()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        auto out = std::move(starts);
        starts.clear();
        return out;
    }

private:
    struct Timer
    {
        int milliseconds;
        std::int64_t deadline;
    };
    static std::int64_t Micros(int milliseconds) { return std::int64_t{milliseconds} * 1000; }

    mutable std::mutex mutex;
    ParamManager* model = nullptr;
    std::int64_t now = 1000000000; // an arbitrary start, far from 0
    std::map<int, Timer> timers;
    std::vector<Start> starts;
};
} // namespace vornax::test
