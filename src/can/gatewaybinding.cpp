/*
 * Resolves the gateway binding in force: the binding installed in the slot when there is one,
 * otherwise a Teq gateway binding made once on first use.
 */
#include "can/gatewaybinding.h"

#include "can/gatewayteq.h"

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
    static const std::shared_ptr<GatewayBinding> gateway = MakeTeqGatewayBinding();
    return slot() ? *slot() : *gateway;
}

void SetGatewayBindingSeam(std::shared_ptr<GatewayBinding> binding) { slot() = std::move(binding); }

} // namespace tarvo
