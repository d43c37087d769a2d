// Inside the layer only: libcurl's process-wide set-up, shared by every transfer kind.
#pragma once

namespace inet {

// curl_global_init is not safe to race with other curl calls; once per process is enough.
void InitCurlOnce();

}  // namespace inet
