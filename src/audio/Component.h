// The component base of the audio engine: an owner, a name and the removal notification that lets
// one component drop its reference to another before that one is destroyed.
//
// Threads: components are created, linked and destroyed on the UI thread only.
#pragma once

#include <string>
#include <vector>

enum class TOperation { opInsert, opRemove };

class TComponent {
public:
    explicit TComponent(TComponent* AOwner = nullptr);
    virtual ~TComponent();

    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return FOwner; }
    const std::string& Name() const { return FName; }
    void SetName(std::string AName) { FName = std::move(AName); }

    // Asks to be told (through Notification with opRemove) when AComponent is destroyed.
    // The link is mutual, so whichever of the two goes first unlinks the other.
    void FreeNotification(TComponent* AComponent);
    void RemoveFreeNotification(TComponent* AComponent);

protected:
    virtual void Notification(TComponent* AComponent, TOperation Operation);

    // Sends the removal notification now, as the destructor would. A component whose members
    // others use while it lives (an input a running output reads) calls it first in its own
    // destructor, so that they let go before those members are gone. Idempotent.
    void ReleaseFreeNotifications();

private:
    TComponent* FOwner;
    std::string FName;
    std::vector<TComponent*> FFreeNotifies;
};
