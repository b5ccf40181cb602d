#pragma once
// The payment-release process that the workflow demo and the "approve-payment" mission
// run: its chart, and a governed server in workflow mode over it.

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "cli/cmd_error.h"
#include "server/server.h"

namespace tarv::demo {

/// The payment_release chart: draft → validated → awaiting_approval → approved → released,
/// with a reject transition out of awaiting_approval. 592 bytes of SCXML.
std::string_view payment_release_chart();

/// A server whose policy allow-lists only the five actions (validate, submit, approve,
/// release, reject; each needs workflow.act, the only grant), with no catalog tool, no
/// egress host and the deny-everything approver, logging to the keyed database `db`, with
/// the payment_release workflow installed.
std::expected<std::unique_ptr<server::TarvServer>, CmdError> payment_server(
    const std::string& db, const std::filesystem::path& workspace);

}  // namespace tarv::demo
