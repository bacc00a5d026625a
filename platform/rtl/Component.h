#pragma once
// Owned components: a component is destroyed together with its owner, the
// youngest first, so an owner's children never outlive it.
#include <vector>

namespace pcpos::rtl {

// Root of the class tree: handlers name their sender as a TObject.
class TObject {
public:
    virtual ~TObject() = default;
};

class TComponent : public TObject {
public:
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const noexcept { return owner_; }
    int ComponentCount() const noexcept { return static_cast<int>(components_.size()); }

protected:
    // Owners run this from their own destructor when owned components must go
    // before the owner's derived parts do (a window whose handlers they call).
    void DestroyComponents();

private:
    TComponent* owner_;
    std::vector<TComponent*> components_;
};

}  // namespace pcpos::rtl
