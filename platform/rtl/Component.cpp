#include "Component.h"

#include <algorithm>

namespace pcpos::rtl {

TComponent::TComponent(TComponent* AOwner) : owner_(AOwner) {
    if (owner_) owner_->components_.push_back(this);
}

TComponent::~TComponent() {
    DestroyComponents();
    if (owner_) {
        auto& siblings = owner_->components_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
}

void TComponent::DestroyComponents() {
    while (!components_.empty()) {
        TComponent* child = components_.back();
        // Detached first, so the child's destructor does not search this list again.
        child->owner_ = nullptr;
        components_.pop_back();
        delete child;
    }
}

}  // namespace pcpos::rtl
