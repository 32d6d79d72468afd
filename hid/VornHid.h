#pragma once

/**
    The process-wide link to the VORNAX unit, shared by every instance of one plug-in bundle.
    This build has no USB transport yet: GetInstance never yields a link, so no unit is ever
    connected, and the listener interfaces are already those the parameter model implements.
*/
class VornHid
{
public:
    /** Told when the unit comes or goes. */
    class ListenerForConnect
    {
    public:
        virtual ~ListenerForConnect() = default;
        virtual void NotifyHidConnectionState(bool connected) = 0;
    };

    /** Handed each 64-byte report of the unit. */
    class ListenerForReceive
    {
    public:
        virtual ~ListenerForReceive() = default;
        virtual void NotifyHidHostInData(unsigned char* report) = 0;
    };

    /** The shared link, or null when it cannot be obtained. */
    static VornHid* GetInstance() { return nullptr; }
    /** Releases one reference taken by GetInstance. */
    static void ReleaseInstance() {}

    void AddConnectListener(ListenerForConnect*) {}
    void RemoveConnectListener(ListenerForConnect*) {}
    void AddReceiveListener(ListenerForReceive*) {}
    void RemoveReceiveListener(ListenerForReceive*) {}
    bool IsConnect() const { return false; }
};
