#pragma once

#include "ParamManager.h"

/** Runs the delivery on the message thread: at once after a request made there, and by polling
    for requests made on threads that must not post messages (the audio thread). */
class ParamManager::DeliveryPump : private juce::Timer, private juce::AsyncUpdater
{
public:
    // How often the message thread looks for requests raised on other threads.
    static constexpr int kPollMs = 5;

    explicit DeliveryPump(ParamManager& m) : model(m) { startTimer(kPollMs); }
    ~DeliveryPump() override
    {
        stopTimer();
        cancelPendingUpdate();
    }
    void Wake() { triggerAsyncUpdate(); }

private:
    void timerCallback() override { model.DeliverHostRequests(); }
    void handleAsyncUpdate() override { model.DeliverHostRequests(); }

    ParamManager& model;
};
