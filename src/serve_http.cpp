// The HTTP branches of `tarv serve`. Until the HTTP transports are part of this build an
// address refuses to serve rather than silently falling back to standard input and output.
#include "serve.h"

namespace tarv {

CmdTask serve_http(std::string addr, fenk_mcp::ServerInfo) {
  co_return std::unexpected(CmdError::text("TARV_HTTP_ADDR '" + addr +
                                           "' is set, but serving over HTTP is not built yet "
                                           "in this version"));
}

}  // namespace tarv
