/*
 * Keeps two-way removal links between components. FreeNotification and RemoveFreeNotification
 * update both sides' lists, and null or self links are ignored. The destructor unlinks itself from
 * each partner, then calls that partner's Notification with opRemove.
 */
#include "audio/AuComponent.h"

#include <algorithm>

namespace {

void AddOnce(std::vector<TComponent*>& List, TComponent* Item) {
    if (std::find(List.begin(), List.end(), Item) == List.end()) {
        List.push_back(Item);
    }
}

void RemoveAll(std::vector<TComponent*>& List, TComponent* Item) {
    List.erase(std::remove(List.begin(), List.end(), Item), List.end());
}

}  // namespace

TComponent::~TComponent() {
    // The partner may unlink others (or itself) from its Notification, so walk a copy.
    const std::vector<TComponent*> Partners = std::move(FFreeNotifies);
    // A moved-from vector is valid but unspecified, so clearing it leaves the list empty.
    FFreeNotifies.clear();
    for (TComponent* Partner : Partners) {
        // Unlinking first means the partner never refers back to this dying component.
        RemoveAll(Partner->FFreeNotifies, this);
        Partner->Notification(this, TOperation::opRemove);
    }
}

void TComponent::FreeNotification(TComponent* AComponent) {
    if (AComponent == nullptr || AComponent == this) {
        return;
    }
    AddOnce(FFreeNotifies, AComponent);
    AddOnce(AComponent->FFreeNotifies, this);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
    if (AComponent == nullptr || AComponent == this) {
        return;
    }
    RemoveAll(FFreeNotifies, AComponent);
    RemoveAll(AComponent->FFreeNotifies, this);
}

void TComponent::Notification(TComponent* /*AComponent*/, TOperation /*Operation*/) {}
