// TComponent: the component base of the audio engine (owner, name, removal notification).
//
// Threads: components are created, named, linked through FreeNotification and destroyed on the
// thread that owns them (the UI thread in the program); none of this is guarded by a lock.
#pragma once

#include <string>
#include <vector>

enum class TOperation { opInsert, opRemove };

class TComponent {
public:
    // AOwner is informative only: the owner keeps its components alive (by value or unique_ptr)
    // and releases them in the reverse order of their creation.
    explicit TComponent(TComponent* AOwner = nullptr) : FOwner(AOwner) {}
    // Tells every component linked through FreeNotification that this one goes away.
    virtual ~TComponent();

    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const noexcept { return FOwner; }
    const std::string& Name() const noexcept { return FName; }
    void SetName(std::string AName) { FName = std::move(AName); }

    // Links this component and AComponent both ways: whichever is destroyed first calls the
    // other's Notification(itself, opRemove). A component that refers to another (an output to
    // its input) links itself so that it never keeps a dangling reference.
    void FreeNotification(TComponent* AComponent);
    void RemoveFreeNotification(TComponent* AComponent);

protected:
    // Called when a linked component is being destroyed; AComponent may be compared, never used.
    virtual void Notification(TComponent* AComponent, TOperation Operation);

private:
    TComponent* FOwner;
    std::string FName;
    std::vector<TComponent*> FFreeNotifies;
};
