#pragma once

#include "network/CloudHttp.h"

namespace keelwright {

// The cloud code's HTTP over the engine's curl transfers (advanced by Http::Poll each frame).
class CurlCloudHttp final : public ICloudHttp {
public:
    std::shared_ptr<ICloudCall> Send(const CloudRequest& request) override;
};

}  // namespace keelwright
