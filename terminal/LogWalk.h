#pragma once
// The walk over a log result's list of transactions that the window and
// pcpos-cli share: the list and its bounds are read once, then each entry is
// fetched in index order and handed on. Every failure is raised at the point
// it happens, so what was handed on before it stays handed on.
#include <functional>

#include "PcPosContract.h"
#include "automation/Unknown.h"
#include "automation/Variant.h"

namespace pcpos {

class LogWalk {
public:
    // Reads the list and its bounds; a result without a list, or with bounds
    // that cannot be read, is an error.
    explicit LogWalk(_PcPosLogResult* result);

    ole::LONG Lower() const { return lower_; }
    ole::LONG Upper() const { return upper_; }

    using Visitor = std::function<void(_PcPosLog* entry, ole::LONG index)>;

    // Hands on each entry with its index. `held` is emptied before each fetch
    // and holds the entry while it is visited; after the walk it keeps the
    // last one. An empty list visits nothing and leaves `held` alone.
    void Visit(ole::ComPtr<_PcPosLog>& held, const Visitor& visit) const;
    // The same, each entry released once it has been visited.
    void Visit(const Visitor& visit) const;

private:
    ole::SafeArrayPtr logs_;  // the caller's copy
    ole::LONG lower_ = 0;
    ole::LONG upper_ = 0;
};

}  // namespace pcpos
