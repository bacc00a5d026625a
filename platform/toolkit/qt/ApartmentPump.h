#pragma once
// Drains the automation apartment on Qt's event loop: work posted from any
// thread runs on the GUI thread, between messages, in order.
#include <QObject>
#include <atomic>
#include <memory>

#include "automation/Apartment.h"

namespace pcpos::toolkit {

class ApartmentPump : public QObject {
    Q_OBJECT
public:
    explicit ApartmentPump(std::shared_ptr<ole::Apartment> apartment);
    ~ApartmentPump() override;

private:
    void Wake();
    void Drain();

    std::shared_ptr<ole::Apartment> apartment_;
    // One queued drain at a time, however many posts arrive before it runs.
    std::atomic<bool> scheduled_{false};
};

}  // namespace pcpos::toolkit
