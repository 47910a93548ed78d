#include "can/gatewaybinding.h"

namespace tarvo {

namespace {
std::shared_ptr<GatewayBinding> &slot()
{
    static std::shared_ptr<GatewayBinding> binding;
    return binding;
}
} // namespace

GatewayBinding &GatewayBindingSeam()
{
    static GatewayBinding notAvailable;
    return slot() ? *slot() : notAvailable;
}

void SetGatewayBindingSeam(std::shared_ptr<GatewayBinding> binding) { slot() = std::move(binding); }

} // namespace tarvo
