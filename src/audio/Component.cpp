/*
 * Keeps mutual removal links between components: linking adds each side to the other's list,
 * unlinking erases both sides, and releasing drops this component from each partner's list before
 * sending that partner opRemove.
 */
#include "audio/Component.h"

#include <algorithm>

TComponent::TComponent(TComponent* AOwner) : FOwner(AOwner) {}

TComponent::~TComponent() {
    ReleaseFreeNotifications();
}

void TComponent::ReleaseFreeNotifications() {
    // Each notified component unlinks itself from us through RemoveFreeNotification, so take the
    // list first: it changes under the loop otherwise.
    const std::vector<TComponent*> notifies = std::move(FFreeNotifies);
    // A moved-from vector is valid but not guaranteed empty; clearing it lets a second call find
    // nothing to send.
    FFreeNotifies.clear();
    for (TComponent* c : notifies) {
        std::erase(c->FFreeNotifies, this);
        c->Notification(this, TOperation::opRemove);
    }
}

void TComponent::FreeNotification(TComponent* AComponent) {
    if (AComponent == nullptr || AComponent == this) {
        return;
    }
    // A partner already linked is not added again, so each list holds it once.
    if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) == FFreeNotifies.end()) {
        FFreeNotifies.push_back(AComponent);
        AComponent->FFreeNotifies.push_back(this);
    }
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
    if (AComponent == nullptr) {
        return;
    }
    std::erase(FFreeNotifies, AComponent);
    std::erase(AComponent->FFreeNotifies, this);
}

void TComponent::Notification(TComponent*, TOperation) {}
