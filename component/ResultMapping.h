#pragma once
// How an exchange with the terminal becomes the record the host receives:
// the status a transaction or a log result carries, the terminal's fields,
// and the detail of what went wrong. Internal to the component.
#include <string>

#include "Exchange.h"
#include "ReferenceComponent.h"
#include "Results.h"
#include "Settings.h"

namespace pcpos::component {

// The outcome with card numbers masked in the terminal's every text and in
// the detail (which may quote the terminal).
ExchangeOutcome Masked(const ExchangeOutcome& o);

// Terminal fields stay empty unless the terminal's sale_result ended the
// sale; the detail of what went wrong goes to OptionalField. Amount and order
// id are the ones the sale was started with, unless the terminal names its own
// order id.
TransactionData SaleData(const ExchangeOutcome& o, const Settings& s);

// A log result without entries: the status, and the detail after its text.
LogData FailedLog(ResultStatus status, const std::string& detail);

// The terminal's journal entries, or the failure that left none.
LogData LogDataOf(const ExchangeOutcome& o);

}  // namespace pcpos::component
