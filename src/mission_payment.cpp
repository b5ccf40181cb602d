// The "approve-payment" example: the payment-release workflow as a mission stream.
#include "commands.h"
#include "mission.h"

namespace tarv::mission {

/// The "approve-payment" example. Needs the statechart workflow gate, which this build
/// does not have yet.
CmdTask run_approve_payment() {
  co_return std::unexpected(CmdError::text(
      "`tarv mission --json --example approve-payment` is not built yet in this version (it "
      "needs the statechart workflow gate)"));
}

}  // namespace tarv::mission
