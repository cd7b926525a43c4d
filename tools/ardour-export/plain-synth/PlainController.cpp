/*
 * Implements the controller's interface lookup and its hold on the host's component handler, which
 * terminate and the destructor both let go.
 */
#include "PlainController.h"

namespace plain
{
using namespace Steinberg;
using namespace Steinberg::Vst;

PlainController::~PlainController() { setComponentHandler (nullptr); }

bool PlainController::lookUp (const TUID iid, void** object)
{
    auto* self = static_cast<IEditController*> (this);
    return offer (iid, FUnknown_iid, self, object) || offer (iid, IPluginBase_iid, self, object) ||
           offer (iid, IEditController_iid, self, object);
}

tresult PlainController::terminate() { return setComponentHandler (nullptr); }

tresult PlainController::setComponentHandler (IComponentHandler* next)
{
    // The new handler gets its reference before the old one is released, so passing the handler
    // already held never drops its count to zero in between.
    if (next != nullptr)
        next->addRef();
    if (handler != nullptr)
        handler->release();
    handler = next;
    return kResultOk;
}
} // namespace plain
