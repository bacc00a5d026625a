#include "ApartmentPump.h"

#include <QMetaObject>

#include "toolkit/Application.h"

namespace pcpos::toolkit {

ApartmentPump::ApartmentPump(std::shared_ptr<ole::Apartment> apartment) : apartment_(std::move(apartment)) {
    apartment_->SetWaker([this] { Wake(); });
}

ApartmentPump::~ApartmentPump() { apartment_->SetWaker(nullptr); }

void ApartmentPump::Wake() {
    if (scheduled_.exchange(true)) return;
    QMetaObject::invokeMethod(
        this, [this] { Drain(); }, Qt::QueuedConnection);
}

void ApartmentPump::Drain() {
    scheduled_.store(false);
    RunShowingErrors([this] { apartment_->RunPending(); });
    // Work that failed leaves the rest queued; come back for it.
    if (apartment_->PendingCount() > 0) Wake();
}

}  // namespace pcpos::toolkit
