/*
 * Answers each URL with NotRetrieved, which http_fetch reports as allowed.
 */
#include "server/fetch.h"

namespace tarv::fetch {

FetchOutcome AckFetcher::get(const std::string&) const { return NotRetrieved{}; }

}  // namespace tarv::fetch
